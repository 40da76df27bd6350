#include "CloudProgressWindow.h"

namespace
{
juce::Array<CloudProgressWindow*>& running()
{
    static juce::Array<CloudProgressWindow*> windows;
    return windows;
}
} // namespace

class CloudProgressWindow::Content : public juce::Component
{
public:
    Content (CloudProgressWindow& owner, bool withBar, bool withCancel) : bar (progress)
    {
        statusLabel.setJustificationType (juce::Justification::centredLeft);
        statusLabel.setFont (juce::Font (15.0f));
        addAndMakeVisible (statusLabel);
        if (withBar)
            addAndMakeVisible (bar);
        if (withCancel)
        {
            cancelButton.setButtonText (TRANS ("Cancel"));
            cancelButton.onClick = [&owner] { owner.cancel(); };
            addAndMakeVisible (cancelButton);
        }
        setSize (420, withBar || withCancel ? 130 : 80);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (16, 12);
        statusLabel.setBounds (area.removeFromTop (40));
        if (bar.isVisible())
            bar.setBounds (area.removeFromTop (22));
        if (cancelButton.isVisible())
            cancelButton.setBounds (area.removeFromBottom (28).withSizeKeepingCentre (120, 28));
    }

    double progress = -1.0;   // busy
    juce::Label statusLabel;
    juce::ProgressBar bar;
    juce::TextButton cancelButton;
};

CloudProgressWindow::CloudProgressWindow (Options o, Job j, Done d)
    : options (std::move (o)), job (std::move (j)), done (std::move (d))
{
}

CloudProgressWindow* CloudProgressWindow::launch (Options options, Job job, Done done)
{
    auto* self = new CloudProgressWindow (std::move (options), std::move (job), std::move (done));
    auto content = std::make_unique<Content> (*self, self->options.withBar, self->options.withCancel);
    self->content = content.get();

    juce::DialogWindow::LaunchOptions launchOptions;
    launchOptions.dialogTitle = self->options.title;
    launchOptions.content.setOwned (content.release());
    launchOptions.escapeKeyTriggersCloseButton = false;
    launchOptions.useNativeTitleBar = false;
    launchOptions.resizable = false;
    launchOptions.componentToCentreAround = juce::TopLevelWindow::getActiveTopLevelWindow();
    self->window.reset (launchOptions.create());
    self->window->setTitleBarButtonsRequired (0, false);
    self->window->setVisible (true);
    self->window->enterModalState (true);

    running().add (self);
    self->worker = std::thread ([self] {
        const auto r = self->job ([self] (const juce::String& text) { self->setStatus (text); }, self->abort);
        {
            std::lock_guard<std::mutex> g (self->statusLock);
            self->result = r;
        }
        self->finished = true;
    });
    self->startTimer (50);
    return self;
}

CloudProgressWindow* CloudProgressWindow::latest()
{
    return running().isEmpty() ? nullptr : running().getLast();
}

void CloudProgressWindow::endAll()
{
    while (auto* window = latest())
        delete window;   // the destructor aborts and waits for the worker
}

CloudProgressWindow::~CloudProgressWindow()
{
    stopTimer();
    running().removeAllInstancesOf (this);
    abort.abort();
    if (worker.joinable())
        worker.join();   // the job ends on its own; its exchanges look at the abort
    if (window != nullptr)
        window->exitModalState (0);
}

void CloudProgressWindow::setStatus (const juce::String& text)
{
    std::lock_guard<std::mutex> g (statusLock);
    status = text;
}

juce::String CloudProgressWindow::statusText() const
{
    std::lock_guard<std::mutex> g (statusLock);
    return status;
}

juce::Component* CloudProgressWindow::contentComponent() const { return content; }

void CloudProgressWindow::cancel()
{
    if (! options.withCancel || abort.aborted())
        return;
    abort.abort();
    setStatus (TRANS ("Cancelling..."));
    content->cancelButton.setEnabled (false);
}

void CloudProgressWindow::timerCallback()
{
    content->statusLabel.setText (statusText(), juce::dontSendNotification);
    if (! finished)
        return;

    stopTimer();
    worker.join();
    running().removeAllInstancesOf (this);
    window->exitModalState (0);
    window.reset();
    juce::String r;
    {
        std::lock_guard<std::mutex> g (statusLock);
        r = result;
    }
    auto whenDone = std::move (done);
    delete this;
    if (whenDone != nullptr)
        whenDone (r);
}

#include "JobWindow.h"

#include "AlertWindowAlerts.h"

#include <vector>

namespace
{
juce::Array<JobWindow*>& running()
{
    static juce::Array<JobWindow*> windows;
    return windows;
}

// What waits for every running job to end (endAllThen); message thread only.
std::vector<std::function<void()>>& whenNoneRuns()
{
    static std::vector<std::function<void()>> waiting;
    return waiting;
}
} // namespace

class JobWindow::Content : public juce::Component
{
public:
    Content (const Options& options, std::function<void()> onCancel) : bar (progress)
    {
        statusLabel.setJustificationType (juce::Justification::centredLeft);
        statusLabel.setFont (juce::Font (15.0f));
        statusLabel.setText (shown (options.firstStatus), juce::dontSendNotification);
        addAndMakeVisible (statusLabel);
        if (options.bar != Bar::none)
        {
            if (options.bar == Bar::determinate)
            {
                // The dark scheme's fill would hardly show on its dark track:
                // a bar that tells how far the job is takes the light
                // scheme's green in both themes.
                bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff62b097));
                progress = 0.0;
            }
            addAndMakeVisible (bar);
        }
        cancelButton.setButtonText (TRANS ("Cancel"));
        cancelButton.onClick = std::move (onCancel);
        const bool withCancel = options.withCancel || options.cancelBeforeStart != nullptr;
        if (withCancel)
            addAndMakeVisible (cancelButton);
        // A status of two lines with a long one (a wait that says why it is
        // not stopped) takes a third line's room rather than be squeezed.
        const auto twoLines = [] (const juce::String& t) { return t.containsChar ('\n') && t.length() > 60; };
        statusHeight = twoLines (options.firstStatus) || twoLines (options.begunStatus) ? 60 : 40;
        int width = 420, height = (options.bar != Bar::none || withCancel ? 130 : 80) + statusHeight - 40;
        if (options.body != nullptr)
        {
            body = options.body;
            addAndMakeVisible (options.body);
            width = juce::jmax (width, options.body->getWidth() + 32);
            height += options.body->getHeight() + 12;
        }
        setSize (width, height);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    void resized() override
    {
        auto area = getLocalBounds().reduced (16, 12);
        statusLabel.setBounds (area.removeFromTop (statusHeight));
        if (bar.isVisible())
            bar.setBounds (area.removeFromTop (22));
        if (cancelButton.isVisible())
            cancelButton.setBounds (area.removeFromBottom (28).withSizeKeepingCentre (120, 28));
        if (body != nullptr)
            body->setBounds (area.removeFromTop (body->getHeight() + 12).withTrimmedTop (12)
                                 .withSizeKeepingCentre (body->getWidth(), body->getHeight()));
    }

    // A status may break its line as "\n\r" (the woofer-system steps put the
    // unit's name under the sweep that way). The framework draws that as two
    // breaks, an empty line between, and three lines no longer fit above the
    // bar: each break is drawn as one.
    static juce::String shown (const juce::String& status)
    {
        return status.replace ("\r\n", "\n").replace ("\n\r", "\n").replaceCharacter ('\r', '\n');
    }

    void show (const juce::String& status, double fraction, bool determinate)
    {
        if (status.isNotEmpty())
            statusLabel.setText (shown (status), juce::dontSendNotification);
        if (determinate)
            progress = fraction < 0.0 ? -1.0 : juce::jlimit (0.0, 1.0, fraction);
    }

    double progress = -1.0;   // busy
    int statusHeight = 40;
    juce::Component::SafePointer<juce::Component> body;
    juce::Label statusLabel;
    juce::ProgressBar bar;
    juce::TextButton cancelButton;
};

// The job's window. The window manager's close (Alt+F4, a panel's close, a
// close message from another program) is the window's Cancel, refused as
// Cancel is where none is offered: the framework's dialog would hide itself
// and leave its modal state while the job runs on unattended, and the page
// under it would take clicks meant for after the job.
class JobWindow::Frame : public juce::DialogWindow
{
public:
    Frame (JobWindow& o, std::unique_ptr<Content> content)
        : juce::DialogWindow (o.options.title, juce::Colours::lightgrey, false, true, scaleAround (anchor())),
          owner (o)
    {
        setContentOwned (content.release(), true);
        centreAroundComponent (anchor(), getWidth(), getHeight());
        setResizable (false, false);
        setUsingNativeTitleBar (false);
        setTitleBarButtonsRequired (0, false);
        setAlwaysOnTop (anyAlwaysOnTop());
    }

    void closeButtonPressed() override { owner.cancel(); }

    // Shown while a question is up, the window comes under it (see show)
    // and leaves it the keyboard: the framework's raise of a window shown
    // would take it, and a window manager asked to activate the window
    // would give it a moment later.
    void visibilityChanged() override
    {
        if (! AlertWindowAlerts::questionShown())
            juce::DialogWindow::visibilityChanged();
    }

private:
    static juce::Component* anchor() { return juce::TopLevelWindow::getActiveTopLevelWindow(); }

    static float scaleAround (juce::Component* c)
    {
        return c != nullptr ? juce::Component::getApproximateScaleFactorForComponent (c) : 1.0f;
    }

    // As the framework's own dialogs: above a window kept on top (a level
    // panel of the tray), or it would open hidden under it. An alert is kept
    // above every window of the program: a job window that joined its layer
    // would cover it.
    static bool anyAlwaysOnTop()
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i);
                c != nullptr && c->isAlwaysOnTop() && dynamic_cast<juce::AlertWindow*> (c) == nullptr)
                return true;
        return false;
    }

    JobWindow& owner;
};

JobWindow::JobWindow (Options o, Job j, Done d) : options (std::move (o)), job (std::move (j)), done (std::move (d))
{
}

JobWindow* JobWindow::launchWait (Options options, std::shared_ptr<std::atomic<bool>> ended, Done done)
{
    return launch (
        std::move (options),
        [ended] (JobControl& job) {
            while (! ended->load() && ! job.stopRequested() && ! JobWindow::endingAll())
                job.wait (20);
            return juce::String();
        },
        std::move (done));
}

JobWindow* JobWindow::launch (Options options, Job job, Done done)
{
    auto* self = new JobWindow (std::move (options), std::move (job), std::move (done));
    if (self->options.cancelBeforeStart != nullptr)
        self->options.withCancel = true;
    auto content = std::make_unique<Content> (self->options, [self] { self->cancel(); });
    self->content = content.get();
    if (self->options.bar == Bar::determinate)
        self->control.setProgress (0.0);

    self->hiddenContent = std::move (content);
    self->launchedMs = juce::Time::getMillisecondCounter();
    if (self->options.showAfterMs <= 0)
        self->show();

    running().add (self);
    // An end of every job is on its way: this one ends with the others.
    if (! whenNoneRuns().empty() && ! self->options.finishBeforeQuit)
        self->endWithoutDone();
    self->worker = std::thread ([self] {
        self->result = self->job (self->control);
        // The result stands from here on (when the job did not hand it over
        // itself): a Cancel before the timer passes it on is refused, never
        // shown as taken and then ignored.
        self->control.handOver();
        self->finished = true;
    });
    self->startTimer (50);
    return self;
}

void JobWindow::show()
{
    // A job that has ended closes at the next tick: no window flashes up.
    if (window != nullptr || hiddenContent == nullptr || finished)
        return;
    window = std::make_unique<Frame> (*this, std::move (hiddenContent));
    // No click reaches the pages while the job runs; a question the user
    // has up stays in front of the window, answerable, with the keyboard.
    AlertWindowAlerts::enterModalUnderQuestion (*window);
}

std::unique_ptr<juce::Component> JobWindow::picture (const Options& options, double fraction, const juce::String& status)
{
    auto content = std::make_unique<Content> (options, [] {});
    content->show (status, fraction, options.bar == Bar::determinate);
    return content;
}

JobWindow* JobWindow::latest()
{
    for (int i = running().size(); --i >= 0;)
        if (running()[i]->shown())
            return running()[i];
    return nullptr;
}

bool JobWindow::anyRunning() { return ! running().isEmpty(); }

namespace
{
// Read by tests' holds on other threads.
std::atomic<bool>& endAllRunning()
{
    static std::atomic<bool> running { false };
    return running;
}
} // namespace

void JobWindow::endAll()
{
    whenNoneRuns().clear();
    endAllRunning() = true;
    while (! running().isEmpty())
    {
        auto* window = running().getLast();
        if (window->options.finishBeforeQuit)
        {
            // Ends on its own (the worker is joined), then its `done`.
            window->worker.join();
            window->close();
        }
        else
            delete window;   // the destructor asks the job to stop and waits for it
    }
    endAllRunning() = false;
}

bool JobWindow::endingAll() { return endAllRunning().load(); }

void JobWindow::endAllThen (std::function<void()> then)
{
    if (running().isEmpty())
    {
        if (then != nullptr)
            then();
        return;
    }
    whenNoneRuns().push_back (std::move (then));
    for (auto* window : running())
        if (! window->options.finishBeforeQuit)
            window->endWithoutDone();
}

void JobWindow::endWithoutDone()
{
    withoutDone = true;
    // A Cancel says so in the window; a job that has handed over its result
    // is stopped all the same (its result is not passed on).
    if (! control.requestCancel (TRANS ("Cancelling...")))
        control.requestStop();
    content->cancelButton.setEnabled (false);
}

bool JobWindow::anyAskingBeforeQuit()
{
    for (auto* window : running())
        if (window->options.askBeforeQuit)
            return true;
    return false;
}

JobWindow::~JobWindow()
{
    stopTimer();
    running().removeAllInstancesOf (this);
    control.requestStop();
    if (worker.joinable())
        worker.join();   // the job ends on its own; its waits and exchanges look at the stop
    if (window != nullptr)
        window->exitModalState (0);
}

juce::Component* JobWindow::contentComponent() const { return content; }

bool JobWindow::cancelOffered() const
{
    const bool beforeStart = options.cancelBeforeStart == nullptr || ! options.cancelBeforeStart->started();
    return endOffered != nullptr
           || (options.withCancel && beforeStart && ! control.stopRequested() && ! control.handedOver());
}

void JobWindow::offerEnd (std::function<void()> end, const juce::String& note, bool showNow)
{
    if (! options.finishBeforeQuit || end == nullptr)
        return;
    // A quit that waits is always shown, at once or from the timer.
    if (showNow)
        show();
    endOffered = std::move (end);
    endNote = note;
    content->show (endNote, control.fraction(), options.bar == Bar::determinate);
    content->addAndMakeVisible (content->cancelButton);
    content->cancelButton.setEnabled (true);
    content->resized();
}

void JobWindow::cancel()
{
    // The program ends here: the job is not waited for.
    if (endOffered != nullptr)
    {
        const auto end = endOffered;
        end();
        return;
    }
    if (! options.withCancel)
        return;
    // Work queued elsewhere is dropped only before it has begun: the one
    // decision between the two is taken here.
    if (options.cancelBeforeStart != nullptr && ! options.cancelBeforeStart->cancel())
    {
        content->cancelButton.setEnabled (false);
        return;
    }
    // Refused once the job has handed over its result: the button is no
    // longer offered, and the result is passed on as it is.
    control.requestCancel (TRANS ("Cancelling..."));
    content->cancelButton.setEnabled (false);
}

void JobWindow::timerCallback()
{
    if (! finished && window == nullptr && juce::Time::getMillisecondCounter() - launchedMs >= (juce::uint32) options.showAfterMs)
        show();
    const bool begun = options.cancelBeforeStart != nullptr && options.cancelBeforeStart->started()
                       && options.begunStatus.isNotEmpty();
    content->show (endOffered != nullptr ? endNote : begun ? options.begunStatus : control.status(), control.fraction(),
                   options.bar == Bar::determinate);
    if (! cancelOffered())
        content->cancelButton.setEnabled (false);
    if (! finished)
        return;
    worker.join();
    close();
}

void JobWindow::close()
{
    stopTimer();
    running().removeAllInstancesOf (this);
    if (window != nullptr)
        window->exitModalState (0);
    window.reset();
    const auto r = result;
    auto whenDone = withoutDone ? Done() : std::move (done);
    delete this;
    if (whenDone != nullptr)
        whenDone (r);
    if (running().isEmpty() && ! whenNoneRuns().empty())
    {
        auto waiting = std::move (whenNoneRuns());
        whenNoneRuns().clear();
        for (auto& then : waiting)
            if (then != nullptr)
                then();
    }
}

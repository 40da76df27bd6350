/*
 * Shows a column of topic buttons beside a text and, on a click, puts a video area below that
 * text. A click runs straight through: buttonClicked() picks the file name, showVideo() replaces
 * the area and loads the file into it, and videoLoadingFinished() either starts it or passes the
 * error text to showFailure. Both std::function members get their defaults in the constructor and
 * can be replaced before a click.
 */
#include "HelpComponent.h"

#include "controller/Folders.h"
#include "ui/AlertWindowAlerts.h"

HelpComponent::HelpComponent()
{
    videoFile = [] (const juce::String& name) { return Folders().helpVideo (name); };
    // Through the program's alerts: the message names the video's path,
    // which they wrap within the box.
    showFailure = [] (const juce::String& title, const juce::String& message) {
        shellAlerts().showWarning (title, message);
    };

    closeButton.setButtonText (TRANS ("Close"));
    text.setText (TRANS ("Store the current group acoustic settings to the memory of the KVO monitors and subwoofers. Set optional settings, like RSM Power Saving, before storing . Stored settings will be activated when the KVO monitors and subwoofers have the Stored Switch in the ON position (if available on back panel), and are powered up without RNX."),
                  juce::dontSendNotification);
    text.setFont (juce::Font (15.0f, juce::Font::plain).withTypefaceStyle ("Regular"));
    text.setJustificationType (juce::Justification::topLeft);
    text.setEditable (false, false, false);
    text.setName ("new label");

    // Clicks are told apart by the button's address, so a translated caption changes nothing in
    // buttonClicked().
    const std::pair<juce::TextButton*, juce::String> topics[] {
        { &placementButton, TRANS ("Placement") }, { &cablingButton, TRANS ("Cabling") },
        { &layoutButton, TRANS ("Layout") }, { &groupButton, TRANS ("Group") }, { &tuneFitButton, TRANS ("TuneFit") },
        { &subAlignButton, TRANS ("SubAlign") }, { &lowReachButton, TRANS ("LowReach") },
    };
    addAndMakeVisible (closeButton);
    addAndMakeVisible (text);
    for (auto& [button, name] : topics)
    {
        button->setButtonText (name);
        addAndMakeVisible (*button);
    }
    for (auto* b : { &closeButton, &placementButton, &cablingButton, &layoutButton, &groupButton, &tuneFitButton,
                     &subAlignButton, &lowReachButton })
    {
        b->setName ("new button");
        b->addListener (this);
    }
    // Triggers the first resized(), which places the buttons and the text; the video area does not
    // exist yet.
    setSize (800, 600);
}

HelpComponent::~HelpComponent() = default;

void HelpComponent::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    g.fillAll (lf.isColourSpecified (juce::ResizableWindow::backgroundColourId)
                   ? lf.findColour (juce::ResizableWindow::backgroundColourId)
                   : juce::Colours::black);
}

void HelpComponent::resized()
{
    // The buttons are placed from the right and bottom edges: at 800 by 600 the column starts at x
    // = 0 and its first row at y = 32.
    const int w = getWidth(), h = getHeight();
    closeButton.setBounds (w - 155, h - 88, 150, 32);
    text.setBounds (184, h - 568, 640, 72);
    placementButton.setBounds (w - 800, h - 568, 150, 32);
    cablingButton.setBounds (w - 800, h - 512, 150, 32);
    // Counts rows of 56 pixels: at height 600 the four buttons land at y = 176, 232, 288 and 344.
    int i = 0;
    for (auto* b : { &layoutButton, &groupButton, &tuneFitButton, &subAlignButton })
        b->setBounds (w - 800, h - 424 + 56 * i++, 150, 32);
    lowReachButton.setBounds (w - 800, h - 192, 150, 32);
}

void HelpComponent::buttonClicked (juce::Button* b)
{
    if (b == &layoutButton)
        showVideo (kLayoutVideo);
    else if (b == &groupButton)
        showVideo (kGroupVideo);
    // The other topics have no page of their own yet; "Close" leaves the
    // window to its title bar.
}

void HelpComponent::showVideo (const juce::String& name)
{
    // A new area replaces the old one, so a topic always starts from the beginning.
    video = std::make_unique<HelpVideoArea>();
    addAndMakeVisible (*video);
    // Fixed numbers, as resized() does not touch the area: at 800 by 600 it starts where the text
    // ends, at 32 + 72 = 104.
    video->setBounds (200, 104, 528, 360);

    // videoFile must hold a function, since calling an empty one throws.
    const auto file = videoFile (name);
    const auto result = video->load (file);
    videoLoadingFinished (juce::URL (file), result);
}

void HelpComponent::videoLoadingFinished (const juce::URL&, juce::Result result)
{
    if (result.wasOk())
    {
        if (video != nullptr)
            video->play();
        return;
    }
    // The new area stays in place after a failure, plain black because play() was not called.
    if (showFailure != nullptr)
        showFailure (TRANS ("Couldn't load the file!"), result.getErrorMessage());
}

/*
 * Builds the About dialog and fills its version line in two stages. The constructor lays out the
 * labels, shows the bare version and starts the update check; the check's answer comes back as a
 * remark that versionText turns into the final line. The dialog listens to the link label's mouse
 * events as well as its own, so the handlers tell the two apart by the event's component.
 */
#include "RNXAbout.h"

#include "BinaryData.h"
#include "ui/DesktopOpener.h"
#include "cloud/JuceHttpClient.h"
#include "cloud/CloudClient.h"

namespace
{
const juce::String ownVersion = RNX_VERSION_TEXT;

// Gives an empty root when no cloud client exists, so the dialog can be built without one.
juce::String calibrationRootOfController()
{
    return myCloud != nullptr ? myCloud->calibrationRoot : juce::String();
}
} // namespace

RNXAbout::RNXAbout() : RNXAbout (std::make_shared<JuceHttpClient>(), calibrationRootOfController()) {}

RNXAbout::RNXAbout (std::shared_ptr<HttpClient> http, const juce::String& calibrationRoot)
{
    openLink = [] (const juce::String& address) { return DesktopOpener::open (address); };

    title.setText (TRANS ("Varkelo RNX"), juce::dontSendNotification);
    title.setFont (juce::Font (20.0f, juce::Font::bold));
    version.setFont (juce::Font (15.0f));
    // Drops everything up to and including "://" for display; a click still opens the full
    // kProductPage.
    link.setText (juce::String (kProductPage).fromFirstOccurrenceOf ("://", false, false), juce::dontSendNotification);
    link.setFont (juce::Font (15.0f));
    for (auto* l : { &title, &version, &link })
    {
        l->setJustificationType (juce::Justification::centred);
        l->setEditable (false, false, false);
        l->setColour (juce::TextEditor::textColourId, juce::Colours::black);
        l->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
        l->setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (*l);
    }
    link.addMouseListener (this, false);
    // Over the other labels the pointer is over the dialog itself.
    title.setInterceptsMouseClicks (false, false);
    version.setInterceptsMouseClicks (false, false);

    picture = juce::Drawable::createFromImageData (BinaryData::splash_png, BinaryData::splash_pngSize);
    setSize (484, 438);

    // Until the service answers (up to two questions of 5 s each) the line
    // shows the version alone; the dialog is usable meanwhile.
    version.setText (TRANS ("RNX Version:") + " " + ownVersion, juce::dontSendNotification);
    // The first function captures http and calibrationRoot by value and touches no member, so the
    // request does not depend on the dialog's fields. The remark travels as text: its enum number
    // is written as a string and cast back in the second function.
    check = UpdateCheck::runBeside (
        [http, calibrationRoot] {
            const auto remark = UpdateCheck::aboutRemark (
                [&] { return UpdateCheck::isRNXUpdateAvailable (*http, calibrationRoot, ownVersion); });
            return juce::String ((int) remark);
        },
        [this] (const juce::String& remark) {
            version.setText (versionText ((UpdateCheck::Remark) remark.getIntValue()), juce::dontSendNotification);
            answered = true;
        });
}

RNXAbout::~RNXAbout()
{
    link.removeMouseListener (this);
}

juce::String RNXAbout::versionText (UpdateCheck::Remark remark)
{
    // Any remark other than the two named reads as no connection.
    const auto text = remark == UpdateCheck::Remark::updateAvailable ? TRANS ("(Update available)")
                      : remark == UpdateCheck::Remark::upToDate      ? TRANS ("(Up-to-date)")
                                                                     : TRANS ("(No cloud connection)");
    return TRANS ("RNX Version:") + " " + ownVersion + " " + text;
}

void RNXAbout::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    picture = juce::Drawable::createFromImageData (BinaryData::splash_png, BinaryData::splash_pngSize);
    if (picture != nullptr)
    {
        // The drawable's own origin is subtracted because its bounds need not start at 0. Rounding
        // keeps the picture on whole pixels: 484 wide with a 301 wide picture at origin 0 gives
        // 91.5, drawn at 92.
        const auto size = picture->getDrawableBounds();
        picture->drawAt (g, std::round ((getWidth() - size.getWidth()) / 2.0f - size.getX()),
                         std::round ((getHeight() - size.getHeight()) / 2.0f - size.getY()), 1.0f);
    }
}

void RNXAbout::resized()
{
    // The dialog lies over the window it was opened from, so the page is laid
    // out to that window's size, not to its own 484 x 438: the lines keep
    // their place under the logo, which is centred in the page.
    const int w = juce::roundToInt ((float) getWidth());
    // Half the height beyond the design's: at 438 it is 0, at 900 it is 231, which puts the title
    // at 471. A lower page gives a negative shift.
    const int shift = (getHeight() - kDesignHeight) / 2;
    title.setBounds (0, 240 + shift, w, 24);
    version.setBounds (0, 270 + shift, w, 24);
    link.setBounds (0, 304 + shift, w, 24);
}

void RNXAbout::underlineLink (bool on)
{
    // getFont returns a copy, so the changed font must be set again.
    auto font = link.getFont();
    font.setUnderline (on);
    link.setFont (font);
}

// Entering the dialog itself, as when the pointer moves off the link, takes the underline away
// again.
void RNXAbout::mouseEnter (const juce::MouseEvent& e)
{
    const bool onLink = e.eventComponent == &link;
    link.setMouseCursor (onLink ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    underlineLink (onLink);
}

void RNXAbout::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent == &link)
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void RNXAbout::mouseUp (const juce::MouseEvent& e)
{
    // Only a click released over the link opens the page.
    if (e.eventComponent == &link && link.getLocalBounds().contains (e.getPosition()) && openLink != nullptr)
        openLink (kProductPage);
}

#pragma once

#include "CloudPageHost.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The page on which the user writes a problem report for the support team,
// optionally with the current setup (packed) and one picture of the room.
// Send hands the report to the support transfer in a progress window with
// Cancel; on success the main control panel returns.
class CloudSupport : public juce::Component, private juce::Button::Listener
{
public:
    explicit CloudSupport (CloudPageHost host);
    ~CloudSupport() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // What the image chooser's answer does: the file is checked and read
    // beside the message thread (the picture's disk may not answer) and,
    // when it is not too large, attached (a file that cannot be decoded is
    // attached all the same and shows nothing). Only the latest pick is
    // taken; a page gone meanwhile takes nothing.
    void imagePicked (const juce::File& file);

    bool hasImage() const { return imageChosen; }
    juce::String getImagePath() const { return imagePath; }
    juce::String getAttachMode() const { return attachMode; }

    juce::ToggleButton attachSetupToggle;
    juce::Label setupLabel, imageHintLabel, counterLabel, placeholderLabel, carriesLabel;
    juce::Component imageArea;
    juce::TextButton removeImageButton, cancelButton, sendButton;
    juce::TextEditor descriptionEditor;

private:
    void buttonClicked (juce::Button*) override;
    void textChanged();
    void chooseImage();
    void removeImage();
    void send();
    void sent (const juce::String& result);
    void pictureRead (const juce::String& path, bool tooLarge, const juce::Image& picture);
    static void drawPlaceholder (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour);

    CloudPageHost host;
    juce::Image chosenPicture;
    bool imageChosen = false;
    juce::String imagePath { "NoPath" };
    unsigned picks = 0;   // the latest pick's number: an older read arriving later is dropped
    juce::String attachMode;
    bool focusGiven = false;
};

/*
 * Lets the user write a support request, attach a picture and the current setup, and send it. A
 * picked picture is read by a background task and comes back to the message thread through
 * pictureRead(), where a pick number sorts out stale reads. send() gathers the text, the attach
 * mode and the picture's path on the message thread, and a progress window then runs the transfer
 * without touching the page. Its result string comes back to sent(), which either shows a warning
 * and keeps the page or confirms and returns to the main panel. Callbacks that may arrive late
 * hold a guarded pointer, since the page can be deleted in the meantime.
 */
#include "CloudSupport.h"

#include "CloudLabels.h"
#include "CloudProgressWindow.h"
#include "cloud/CloudClient.h"
#include "cloud/SupportRequest.h"
#include "controller/Alerts.h"
#include "controller/MainController.h"
#include "jobs/ControllerTasks.h"
#include "ui/SetupFileChooser.h"

namespace
{
// The counter's texts spell this limit out as "/1000", in the constructor and in textChanged(), so
// a new limit has to be changed there too.
constexpr int kMaxCharacters = 1000;
} // namespace

CloudSupport::CloudSupport (CloudPageHost h) : host (std::move (h))
{
    setName ("CloudSupport");
    attachSetupToggle.setName ("new toggle button");
    attachSetupToggle.setToggleState (true, juce::dontSendNotification);
    setUpCloudLabel (setupLabel, TRANS ("Attach current setup file with this request."), juce::Justification::centredLeft);
    setUpCloudLabel (imageHintLabel, TRANS ("Attach an image from your listening environment (max 15MB)."),
                     juce::Justification::centredLeft);
    setUpCloudLabel (counterLabel, "0/1000", juce::Justification::centred);
    setUpCloudLabel (placeholderLabel, TRANS ("Problem Description"), juce::Justification::centredLeft);
    placeholderLabel.setColour (juce::Label::textColourId, juce::Colours::grey);
    // What goes to the support team besides the text and the attachments.
    setUpCloudLabel (carriesLabel,
                     TRANS ("Also sent: your e-mail address, the versions, your approximate location and your loudspeakers."),
                     juce::Justification::centredLeft);
    carriesLabel.setFont (juce::Font (13.0f));
    carriesLabel.setMinimumHorizontalScale (1.0f);
    for (auto* l : { &setupLabel, &imageHintLabel, &counterLabel, &placeholderLabel, &carriesLabel })
        l->setName ("new label");
    imageArea.setName ("new component");
    // A bare component that draws nothing: it takes the clicks, while paint() of the page draws
    // the placeholder and the picture within its bounds.
    imageArea.setInterceptsMouseClicks (true, false);

    removeImageButton.setName ("new button");
    removeImageButton.setButtonText ("X");
    removeImageButton.setVisible (false);
    removeImageButton.setEnabled (false);

    descriptionEditor.setName ("new text editor");
    descriptionEditor.setMultiLine (true);
    descriptionEditor.setReturnKeyStartsNewLine (true);
    descriptionEditor.setReadOnly (false);
    descriptionEditor.setScrollbarsShown (true);
    descriptionEditor.setCaretVisible (true);
    descriptionEditor.setPopupMenuEnabled (true);
    descriptionEditor.setInputRestrictions (kMaxCharacters);
    descriptionEditor.onTextChange = [this] { textChanged(); };

    cancelButton.setButtonText (TRANS ("Cancel"));
    sendButton.setButtonText (TRANS ("Send"));
    for (auto* b : { &removeImageButton, &cancelButton, &sendButton })
        b->addListener (this);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &attachSetupToggle, &setupLabel, &imageHintLabel, &imageArea, &counterLabel, &carriesLabel,
             &descriptionEditor, &placeholderLabel, &cancelButton, &sendButton })
        addAndMakeVisible (c);
    // Added after the image area so that it lies above it, in its top right corner, and takes the
    // clicks there. It is not made visible until a picture is attached.
    addChildComponent (removeImageButton);

    imageArea.addMouseListener (this, false);
    placeholderLabel.addMouseListener (this, false);
    removeImageButton.addMouseListener (this, false);

    setSize (800, 600);
    setSize (600, 400);
}

CloudSupport::~CloudSupport()
{
    imageArea.removeMouseListener (this);
    placeholderLabel.removeMouseListener (this);
    removeImageButton.removeMouseListener (this);
}

// The square is fitted to the shorter side less 4 pixels, so that the strokes stay inside the
// area: 51 by 52 gives a box of 47, and the plus sign's arms are then 11.75 long.
void CloudSupport::drawPlaceholder (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    // A dashed square with a plus sign.
    const auto box = area.withSizeKeepingCentre (juce::jmin (area.getWidth(), area.getHeight()) - 4,
                                                 juce::jmin (area.getWidth(), area.getHeight()) - 4);
    g.setColour (colour);
    const float dashes[] = { 4.0f, 3.0f };
    for (const auto& side : { juce::Line<float> (box.getTopLeft(), box.getTopRight()),
                              juce::Line<float> (box.getTopRight(), box.getBottomRight()),
                              juce::Line<float> (box.getBottomRight(), box.getBottomLeft()),
                              juce::Line<float> (box.getBottomLeft(), box.getTopLeft()) })
        g.drawDashedLine (side, dashes, 2, 1.5f);
    const auto c = box.getCentre();
    const float arm = box.getWidth() * 0.25f;
    g.drawLine (c.x - arm, c.y, c.x + arm, c.y, 2.0f);
    g.drawLine (c.x, c.y - arm, c.x, c.y + arm, 2.0f);
}

void CloudSupport::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffd1d6d8));
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));

    const auto area = imageArea.getBounds().toFloat();
    drawPlaceholder (g, area, getLookAndFeel().findColour (juce::Label::textColourId).withAlpha (0.7f));
    // The image is drawn with the context's current opacity, which the placeholder's 0.7 alpha
    // colour would otherwise have left lowered.
    g.setOpacity (1.0f);
    if (imageChosen && chosenPicture.isValid())
        g.drawImage (chosenPicture, area, juce::RectanglePlacement::centred);

    // Focus can only be taken once the editor is on screen, which the constructor is too early
    // for, so the first paint that finds it showing does it. The flag keeps later repaints from
    // pulling the focus back to the editor.
    if (! focusGiven && descriptionEditor.isShowing())
    {
        focusGiven = true;
        descriptionEditor.grabKeyboardFocus();
    }
}

void CloudSupport::resized()
{
    const int cx = getWidth() / 2, h = getHeight();
    attachSetupToggle.setBounds (cx + 236, 35, 28, 24);
    setupLabel.setBounds (cx - 249, 27, 288, 40);
    imageHintLabel.setBounds (cx - 249, 64, 408, 24);
    imageArea.setBounds (cx + 207, 70, 51, 52);
    removeImageButton.setBounds (cx + 243, 71, 15, 15);
    counterLabel.setBounds (cx - 254, 115, 64, 24);
    descriptionEditor.setBounds (cx - 246, 141, 504, juce::roundToInt (h * 0.6183));
    // Below the description where the page is tall enough, else beside the counter.
    const int below = descriptionEditor.getBottom() + 2;
    // At a height of 600 the description is 371 high and ends at 512, so below is 514 and 42
    // pixels remain above the button row: the label goes there, 36 high. At 400 it ends at 388 and
    // the remainder is negative, so the label moves up beside the counter.
    if (h - 44 - below >= 20)
        carriesLabel.setBounds (cx - 246, below, 504, juce::jmin (36, h - 44 - below));
    else
        carriesLabel.setBounds (cx - 186, 115, 380, 24);
    placeholderLabel.setBounds (cx - 240, 142, 136, 24);
    cancelButton.setBounds (cx - 242, h - 40, 150, 32);
    sendButton.setBounds (cx + 110, h - 40, 150, 32);
}

void CloudSupport::textChanged()
{
    counterLabel.setText (juce::String (descriptionEditor.getTotalNumChars()) + "/1000", juce::dontSendNotification);
    placeholderLabel.setVisible (descriptionEditor.isEmpty());
}

// The hand cursor marks what reacts to a click: the remove button, and the image area as long as
// no picture is attached.
void CloudSupport::mouseEnter (const juce::MouseEvent& e)
{
    if (e.eventComponent == &removeImageButton || (e.eventComponent == &imageArea && ! imageChosen))
        e.eventComponent->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else if (e.eventComponent == &imageArea)
        imageArea.setMouseCursor (juce::MouseCursor::NormalCursor);
}

void CloudSupport::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent == &imageArea)
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

// The placeholder label lies over the editor and catches the click meant for it, so it passes the
// focus on. A click on an attached picture does nothing: it has to be removed before another can
// be chosen this way.
void CloudSupport::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &placeholderLabel)
        descriptionEditor.grabKeyboardFocus();
    else if (e.eventComponent == &imageArea && ! imageChosen)
        chooseImage();
}

void CloudSupport::chooseImage()
{
    // The program's own chooser: the framework's lists the folder with a
    // listing that writes past its buffer on a name that is not UTF-8.
    juce::Component::SafePointer<CloudSupport> self (this);
    SetupFileChooser::current().chooseToOpen (
        SetupFileChooser::Purpose::supportPicture, TRANS ("Select an Image"), juce::File::getSpecialLocation (juce::File::userPicturesDirectory), "*.png;*.jpg;*.jpeg",
        [self] (const juce::File& file) {
            // An empty File leaves the page as it was.
            if (self != nullptr && file != juce::File())
                self->imagePicked (file);
        });
}

void CloudSupport::imagePicked (const juce::File& file)
{
    // Each pick takes the next number, and its read counts only while that number is still the
    // latest. If file A gets 1 and file B gets 2, a read of A that ends last compares 1 with 2 and
    // is dropped.
    const auto pick = ++picks;
    const auto path = file.getFullPathName();
    juce::Component::SafePointer<CloudSupport> self (this);
    struct Read
    {
        bool tooLarge = false;
        juce::Image picture;
    };
    // Owned by both functions below: the first fills it in the background, the second reads it
    // afterwards, so neither depends on the page still being there.
    auto read = std::make_shared<Read>();
    ControllerTasks::shared().post (
        [file, read] {
            // A file of exactly the limit still passes. The size is looked at first so that an
            // oversized picture is never decoded.
            if (file.existsAsFile() && file.getSize() > SupportRequest::kMaxImageBytes)
                read->tooLarge = true;
            else
                read->picture = juce::ImageFileFormat::loadFrom (file);
        },
        [self, pick, path, read] {
            if (self != nullptr && self->picks == pick)
                self->pictureRead (path, read->tooLarge, read->picture);
        });
}

void CloudSupport::pictureRead (const juce::String& path, bool tooLarge, const juce::Image& picture)
{
    imagePath = path;
    if (tooLarge)
    {
        host.alerts.showWarning (TRANS ("Image Size Error"), TRANS ("Image size is too large, please select a smaller image!"));
        return;
    }
    chosenPicture = picture;
    imageChosen = true;
    removeImageButton.setVisible (true);
    removeImageButton.setEnabled (true);
    repaint();
}

// Puts the page back to having no picture. imagePath is not reset; send() derives the attach mode
// from imageChosen, not from the path.
void CloudSupport::removeImage()
{
    ++picks;   // a read still on its way attaches nothing
    chosenPicture = {};
    imageChosen = false;
    removeImageButton.setVisible (false);
    removeImageButton.setEnabled (false);
    repaint();
}

void CloudSupport::buttonClicked (juce::Button* b)
{
    if (b == &removeImageButton)
        removeImage();
    else if (b == &sendButton)
        send();
    else if (b == &cancelButton && host.showMainPanel != nullptr)
        host.showMainPanel();   // this page is gone afterwards
}

void CloudSupport::send()
{
    const auto description = descriptionEditor.getText().trim();
    // The trimmed text is written back with a change notification, so the counter and the
    // placeholder follow it. A description of nothing but spaces ends up empty and is refused
    // below.
    descriptionEditor.setText (description, true);
    if (description.isEmpty())
    {
        host.alerts.showWarning (TRANS ("Error"),
                                 TRANS ("Problem description is empty. Describe the problem in the text box and then press send!"));
        return;
    }
    // The picture may have changed since it was picked: the request checks
    // its size again beside the message thread, before anything is sent (its
    // disk may not answer), and a refusal comes back as "ImageTooLarge".

    const bool withSetup = attachSetupToggle.getToggleState();
    // Both switches together give one of four modes: with the setup toggle on and no picture, for
    // example, "AttachSetup". The mode is kept in a member because getAttachMode() reports it.
    attachMode = withSetup ? (imageChosen ? "AttachSetupAndImage" : "AttachSetup")
                           : (imageChosen ? "AttachImage" : "DoNotAttach");

    // Collected here on the message thread, because the job runs beside it and must not read the
    // page's widgets.
    const SupportRequest::Content content { attachMode, description, imagePath };
    auto& controller = host.controller;
    auto& cloud = host.cloud;
    juce::Component::SafePointer<CloudSupport> self (this);
    // Opened without a busy bar but with Cancel. The job captures the controller and the client by
    // reference instead of the page, so these two must outlive the transfer, while the page need
    // not.
    CloudProgressWindow::launch (
        { "Get Support", false, true },
        [&controller, &cloud, content] (const CloudProgressWindow::Status& status, HttpAbort& abort) {
            return SupportRequest (controller, cloud).send (content, status, &abort);
        },
        [self] (const juce::String& result) {
            if (self != nullptr)
                self->sent (result);
        });
}

// Cancelling is answered with silence, and like the failures it leaves the page and its text in
// place for another Send. Any string not named here, an empty one included, is reported as a
// server failure.
void CloudSupport::sent (const juce::String& result)
{
    if (result == "Cancelled")
        return;
    if (result == "ImageTooLarge")
        host.alerts.showWarning (TRANS ("Image Size Error"), TRANS ("Image size is too large, please select a smaller image!"));
    else if (result == "CompressFailed")
        host.alerts.showWarning (TRANS ("Request Failed"), TRANS ("An error occurred while compressing attachment(s)!"));
    else if (result == "UploadFailed")
        host.alerts.showWarning (TRANS ("Request Failed"),
                                 TRANS ("An exception occurred while uploading attachment(s) to the Cloud!"));
    else if (result != "MessageSent")
        host.alerts.showWarning (TRANS ("Request Failed"),
                                 TRANS ("An exception occurred in server while sending your request to Varkelo Support Team!"));
    else
    {
        // The message comes before the panel change because host is a member of this page and
        // cannot be used once the page is gone.
        host.alerts.showMessage (TRANS ("Support Request Sent"),
                                 TRANS ("Varkelo support team will contact you through this email address:") + "\r\n"
                                     + host.cloud.identity().userEmail);
        if (host.showMainPanel != nullptr)
            host.showMainPanel();   // this page is gone afterwards
    }
}

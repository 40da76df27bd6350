/*
 * Takes an email address and a password, sends them on the cloud client's worker and leads either
 * to the main panel or to a warning. startLogin checks the fields and asks, loginAnswered stores
 * the login id and starts a second request for the identity, and identityRead ends the busy state
 * and leaves the page. Both replies come back through the message queue with a SafePointer, so an
 * answer for a deleted page is dropped. host.showMainPanel deletes the page, so no member may be
 * used after that call.
 */
#include "CloudLogin.h"

#include "CloudLabels.h"
#include "cloud/CloudClient.h"
#include "controller/Alerts.h"
#include "controller/SettingsStore.h"

CloudLogin::CloudLogin (Host h) : host (std::move (h))
{
    setName ("CloudLogin");

    setUpCloudLabel (introLabel,
                     TRANS ("Please log in by using your Varkelo Community account. If you have forgotten your password, or you want to create a new account please click on address below."),
                     juce::Justification::centred);
    setUpCloudLabel (communityLink, CloudClient::kCommunitySite, juce::Justification::centred);
    setUpCloudLabel (keepLoggedInLabel, TRANS ("Keep me logged-in to the Varkelo Cloud"), juce::Justification::centredLeft);
    setUpCloudLabel (emailPlaceholder, TRANS ("Email Address"), juce::Justification::centredLeft);
    setUpCloudLabel (passwordPlaceholder, TRANS ("Password"), juce::Justification::centredLeft);
    setUpCloudLabel (progressLabel, {}, juce::Justification::centred);
    emailPlaceholder.setColour (juce::Label::textColourId, juce::Colours::grey);
    passwordPlaceholder.setColour (juce::Label::textColourId, juce::Colours::grey);

    emailEditor.setMultiLine (false);
    passwordEditor.setMultiLine (false);
    passwordEditor.setPasswordCharacter ((juce::juce_wchar) 0x2022);
    // The placeholder is a label of its own in front of the editor, so it has to vanish with the
    // first character and return when the field is emptied.
    emailEditor.onTextChange = [this] { emailPlaceholder.setVisible (emailEditor.isEmpty()); };
    passwordEditor.onTextChange = [this] { passwordPlaceholder.setVisible (passwordEditor.isEmpty()); };

    loginButton.setButtonText (TRANS ("Login"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    loginButton.addListener (this);
    cancelButton.addListener (this);
    keepLoggedInToggle.setToggleState (true, juce::dontSendNotification);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &introLabel, &communityLink, &emailEditor, &passwordEditor, &keepLoggedInLabel, &keepLoggedInToggle,
             &cancelButton, &loginButton, &progressLabel })
        addAndMakeVisible (c);
    // The placeholders lie over the left end of their editors.
    addAndMakeVisible (emailPlaceholder);
    addAndMakeVisible (passwordPlaceholder);

    // Mouse events go to the label under the pointer, not to the page, so the page listens to
    // these three: the link for its click, the placeholders because they cover part of their
    // editors and would keep the click from them. The false leaves out events of child components.
    communityLink.addMouseListener (this, false);
    emailPlaceholder.addMouseListener (this, false);
    passwordPlaceholder.addMouseListener (this, false);

    setSize (600, 400);
}

CloudLogin::~CloudLogin()
{
    communityLink.removeMouseListener (this);
    emailPlaceholder.removeMouseListener (this);
    passwordPlaceholder.removeMouseListener (this);
}

void CloudLogin::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffd1d6d8));
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    // The first paint on screen puts the caret into the address field.
    if (! paintedOnce && emailEditor.isShowing())
    {
        // Set only when the editor is on screen, since it cannot take the focus earlier; until
        // then each paint tries again. Afterwards the flag keeps repaints from pulling the caret
        // out of the password field.
        paintedOnce = true;
        emailEditor.grabKeyboardFocus();
    }
}

void CloudLogin::resized()
{
    // Columns are measured from the middle and the buttons from the bottom edge. At 600 by 400 the
    // address field spans x = 119 to 471, and Login starts at x = 312, y = 358. A placeholder
    // starts 6 pixels inside its editor, so the two have to be moved together.
    const int w = getWidth(), h = getHeight();
    introLabel.setBounds (w / 2 - 196, 68, 392, 52);
    communityLink.setBounds (w / 2 - 196, 128, 392, 32);
    emailEditor.setBounds (w / 2 - 181, 208, 352, 28);
    emailPlaceholder.setBounds (w / 2 - 175, 209, 97, 24);
    passwordEditor.setBounds (w / 2 - 181, 271, 352, 28);
    passwordPlaceholder.setBounds (w / 2 - 175, 272, 73, 24);
    keepLoggedInLabel.setBounds (w / 2 - 183, 319, 239, 32);
    keepLoggedInToggle.setBounds (w / 2 + 149, 322, 24, 24);
    progressLabel.setBounds (w / 2 - 196, 360, 392, 24);
    cancelButton.setBounds (w / 2 - 166, h - 42, 150, 32);
    loginButton.setBounds (w / 2 + 12, h - 42, 150, 32);
}

void CloudLogin::showLinkHover (bool over)
{
    communityLink.setMouseCursor (over ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    auto font = communityLink.getFont();
    font.setUnderline (over);
    communityLink.setFont (font);
}

void CloudLogin::mouseEnter (const juce::MouseEvent& e)
{
    // Also called when the pointer enters the page itself or a placeholder; the comparison is
    // false then, which takes the underline off the link again. mouseExit does not touch the
    // underline.
    showLinkHover (e.eventComponent == &communityLink);
}

void CloudLogin::mouseExit (const juce::MouseEvent& e)
{
    if (e.eventComponent == &communityLink)
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void CloudLogin::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == &communityLink)
    {
        if (host.openWebPage != nullptr)
            host.openWebPage (CloudClient::kCommunitySite);
    }
    else if (e.eventComponent == &emailPlaceholder && emailEditor.isEnabled())
        emailEditor.grabKeyboardFocus();
    else if (e.eventComponent == &passwordPlaceholder && passwordEditor.isEnabled())
        passwordEditor.grabKeyboardFocus();
}

void CloudLogin::buttonClicked (juce::Button* b)
{
    if (b == &loginButton)
        startLogin();
    else if (b == &cancelButton && host.showMainPanel != nullptr)
        host.showMainPanel();   // this page is gone afterwards
}

// Cancel is left out of the list on purpose of use: it must work while a request is on its way.
// Without a progress text the label is cleared, so setBusy (false) also removes the last message.
void CloudLogin::setBusy (bool isNowBusy, const juce::String& progress)
{
    busy = isNowBusy;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &emailEditor, &passwordEditor, &loginButton,
                                                                        &keepLoggedInToggle })
        c->setEnabled (! busy);
    progressLabel.setText (progress, juce::dontSendNotification);
}

void CloudLogin::startLogin()
{
    // A second request must not start while one is on its way, whichever way this method is
    // reached.
    if (busy)
        return;
    const auto email = emailEditor.getText().trim();
    const auto password = passwordEditor.getText().trim();
    // The trimmed texts are put back so that the user sees what is sent. The true lets
    // onTextChange run, so a field that held only blanks shows its placeholder again.
    emailEditor.setText (email, true);
    passwordEditor.setText (password, true);

    if (email.isEmpty() || password.isEmpty())
    {
        const auto message = email.isEmpty() && password.isEmpty() ? TRANS ("Email Address and Password cannot be empty!")
                             : email.isEmpty()                       ? TRANS ("Email Address cannot be empty!")
                                                                     : TRANS ("Password cannot be empty!");
        host.alerts.showWarning (TRANS ("Error"), message);
        return;
    }

    setBusy (true, TRANS ("Logging in to the Varkelo Cloud..."));
    juce::Component::SafePointer<CloudLogin> self (this);
    // Bound to the client itself, not to the page's host member, because the worker may still run
    // after Cancel has deleted the page. The email and password are captured as copies for the
    // same reason.
    auto& cloud = host.cloud;
    cloud.runBeside ([self, &cloud, email, password] {
        const auto reply = cloud.login (email, password);
        juce::MessageManager::callAsync ([self, reply] {
            if (self != nullptr)
                self->loginAnswered (reply);
        });
    });
}

void CloudLogin::loginAnswered (const LoginReply& reply)
{
    if (reply.ok())
    {
        host.settings.set (CloudClient::kLoginSetting, reply.loginId);
        if (! keepLoggedInToggle.getToggleState())
            host.cloud.keepLoggedIn = false;

        // The page stays busy from the first request into the second; only the progress text
        // changes, so Login cannot be pressed between them.
        setBusy (true, TRANS ("Reading your user data..."));
        juce::Component::SafePointer<CloudLogin> self (this);
        auto& cloud = host.cloud;
        cloud.runBeside ([self, &cloud] {
            cloud.initializeUserInfo();
            // Read on the worker directly after the request and handed over as a plain bool, so
            // the message thread gets the result that belongs to this login.
            const bool loggedIn = cloud.identity().loggedIn;
            juce::MessageManager::callAsync ([self, loggedIn] {
                if (self != nullptr)
                    self->identityRead (loggedIn);
            });
        });
        return;
    }

    // From here on the login has failed: the fields are enabled again before the warning, and
    // their contents stay for another try.
    setBusy (false);
    if (reply.outcome == "WrongCredential")
    {
        host.alerts.showWarning (TRANS ("Login failed"), TRANS ("Please check your email address and password and try again."));
        return;
    }
    // The service's own text is shown as it is; a time-out or a refused
    // connection also says what it means.
    auto message = reply.outcome;
    if (reply.unreachable)
        message << "\n" << TRANS ("The Varkelo Cloud could not be reached. Please check the network connection and try again.");
    host.alerts.showWarning (TRANS ("Login failed"), message);
}

void CloudLogin::identityRead (bool loggedIn)
{
    // Ends the busy state that loginAnswered carried over, before either dialog, so that the page
    // can be used again if the identity was not read.
    setBusy (false);
    if (! loggedIn)
    {
        host.alerts.showWarning (TRANS ("Login failed"), TRANS ("There was a problem with login ID!"));
        return;
    }
    host.alerts.showMessage (TRANS ("Logged in"), TRANS ("You are now logged in to the Varkelo Cloud."));
    if (host.showMainPanel != nullptr)
        host.showMainPanel();   // this page is gone afterwards
}

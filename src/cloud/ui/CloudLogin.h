#pragma once

#include "cloud/LoginReply.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class Alerts;
class CloudClient;
class SettingsStore;

// The page on which the user logs in to the cloud with the e-mail address and
// password of the community web site. The requests run on the cloud client's
// worker; meanwhile the page shows what it waits for and only Cancel works.
// A successful login stores the login id, reads the user's identity, confirms
// and goes back to the main control panel.
class CloudLogin : public juce::Component, private juce::Button::Listener
{
public:
    // What the page needs of the application.
    struct Host
    {
        CloudClient& cloud;
        SettingsStore& settings;      // where "LoginID" is kept
        Alerts& alerts;
        std::function<void()> showMainPanel;                     // replaces (and deletes) this page
        std::function<void (const juce::String&)> openWebPage;
    };

    explicit CloudLogin (Host host);
    ~CloudLogin() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    // True while a request is on its way.
    bool isBusy() const { return busy; }

    juce::TextEditor emailEditor, passwordEditor;
    juce::TextButton loginButton, cancelButton;
    juce::ToggleButton keepLoggedInToggle;
    juce::Label introLabel, keepLoggedInLabel, emailPlaceholder, passwordPlaceholder, communityLink, progressLabel;

private:
    void buttonClicked (juce::Button*) override;
    void startLogin();
    void loginAnswered (const LoginReply& reply);
    void identityRead (bool loggedIn);
    void setBusy (bool isNowBusy, const juce::String& progress = {});
    void showLinkHover (bool over);

    Host host;
    bool paintedOnce = false;
    bool busy = false;
};

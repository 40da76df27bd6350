/*
 * Lets the user pick a cloud setup, fetches it in a progress window and has the host read it as
 * the current setup. openChosen checks the choice and its name, then launches the job; its result
 * word goes to opened, which reports a failure or passes the file's path to host.openSetup. The
 * page can be deleted during either wait, so the job and the callbacks hold references, copies or
 * a SafePointer instead of relying on the page.
 */
#include "CloudOpen.h"

#include "CloudProgressWindow.h"
#include "controller/NameRules.h"
#include "cloud/CloudBackup.h"
#include "cloud/CloudSetupJobs.h"
#include "outside/FolderListing.h"
#include "controller/Alerts.h"
#include "controller/MainController.h"

CloudOpen::CloudOpen (CloudPageHost h)
    : slots ({ -178, 325, 151, 342, { 103, 144, 183 }, { -173, -174, -173 }, { 95, 136, 176 } }), host (std::move (h))
{
    setName ("CloudOpen");
    titleLabel.setText (TRANS ("Select one setup from the Cloud and then press Open"), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    openButton.setButtonText (TRANS ("Open"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    openButton.addListener (this);
    cancelButton.addListener (this);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (slots);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (openButton);
    setSize (600, 400);
    // host is declared after slots and so is initialized after it; the loading has to wait for the
    // constructor's body, where both are ready.
    slots.load (host.cloud);
}

CloudOpen::~CloudOpen() = default;

void CloudOpen::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void CloudOpen::resized()
{
    const int cx = getWidth() / 2, h = getHeight();
    titleLabel.setBounds (cx - 167, 64, 328, 24);
    // The slots cover the whole page. They were added before the two buttons, which therefore lie
    // in front and still get their clicks.
    slots.setBounds (getLocalBounds());
    cancelButton.setBounds (cx - 166, h - 37, 150, 32);
    openButton.setBounds (cx + 18, h - 36, 150, 32);
}

void CloudOpen::buttonClicked (juce::Button* b)
{
    if (b == &openButton)
        openChosen();
    else if (b == &cancelButton && host.showMainPanel != nullptr)
        host.showMainPanel();   // this page is gone afterwards
}

void CloudOpen::openChosen()
{
    const auto entry = slots.chosen();
    if (entry.isEmpty())
    {
        host.alerts.showWarning (TRANS ("Action Required"), TRANS ("Please select a setup from the Cloud, then press Open."));
        return;
    }
    // The name comes from the service and will name files: it must pass the name rules.
    const auto name = CloudBackup::setupNameOf (entry);
    if (! isValidSetupName (name))
    {
        host.alerts.showWarning (TRANS ("Open from Cloud error"),
                                 TRANS ("The name of this setup cannot be used for a setup file."));
        return;
    }

    // The job runs with the controller and the client themselves, not through the page's host
    // member, so it does not depend on the page; only the result callback needs it, and checks
    // self first.
    auto& controller = host.controller;
    auto& cloud = host.cloud;
    juce::Component::SafePointer<CloudOpen> self (this);
    CloudProgressWindow::launch (
        { "Open from Cloud", true, false },
        [&controller, &cloud, name] (const CloudProgressWindow::Status& status, HttpAbort& abort) {
            return CloudSetupJobs (controller, cloud).open (name, status, &abort);
        },
        [self, name] (const juce::String& result) {
            if (self != nullptr)
                self->opened (name, result);
        });
}

void CloudOpen::opened (const juce::String& name, const juce::String& result)
{
    // The result words are compared exactly, case included. Anything other than "UnzipFailed" and
    // "Success", an empty result too, is reported as a failed download.
    if (result == "UnzipFailed")
    {
        host.alerts.showWarning (TRANS ("Open from Cloud error"), TRANS ("Could not extract setup.zip downloaded from Cloud!"));
        return;
    }
    if (result != "Success")
    {
        host.alerts.showWarning (TRANS ("Open from Cloud error"), TRANS ("Could not download the setup file from Cloud!"));
        return;
    }
    // Success is told only once the setup was read (beside the message
    // thread: this page may have gone by then, the host has not).
    // By the name's bytes: a setup "~a" is "~a.kvo" in "Setup Files".
    const auto path = FolderListing::childFile (host.controller.setupFilesFolder, name + ".kvo").getFullPathName();
    // Takes the host as a parameter and captures nothing, so it can be copied into the callback
    // below and used there without the page.
    const auto failed = [] (const CloudPageHost& h) {
        h.alerts.showWarning (TRANS ("Open from Cloud error"),
                              TRANS ("The setup file downloaded from the Cloud could not be read."));
    };
    // Without an opener nothing can read the downloaded file, so this counts as a failed read and
    // not as a success.
    if (host.openSetup == nullptr)
        return failed (host);
    // A copy of the host, with its functions and its references to the application's objects,
    // keeps the callback working if the page is deleted while the setup is being read.
    const auto shell = host;
    host.openSetup (path, [shell, failed] (bool read) {
        if (! read)
            return failed (shell);
        shell.alerts.showMessage ({}, TRANS ("Setup file downloaded from Varkelo Cloud."));
        if (shell.showMainPanel != nullptr)
            shell.showMainPanel();   // the page is gone afterwards
    });
}

/*
 * Lets the user pick one of the setups kept in the cloud and replace it with the current one,
 * optionally copying the old one to this computer first. The slots load their list as soon as the
 * page is built. Replace runs its checks on the message thread and then starts the exchange in a
 * progress window; the result comes back to replaced(), which leaves the page open on failure and
 * returns to the main panel on success.
 */
#include "CloudUserSpace.h"

#include "CloudProgressWindow.h"
#include "controller/NameRules.h"
#include "cloud/CloudBackup.h"
#include "cloud/CloudSetupJobs.h"
#include "controller/Alerts.h"
#include "controller/MainController.h"

// The x values count from the page's centre: at a width of 600 the names start at 300 - 202 = 98
// and end at 462, just before the toggles at 468.
CloudUserSpace::CloudUserSpace (CloudPageHost h)
    : slots ({ -202, 364, 168, 383, { 104, 145, 185 }, { -197, -197, -197 }, { 96, 139, 178 } }), host (std::move (h))
{
    setName ("CloudUserSpace");
    titleLabel.setText (TRANS ("You can keep max 3 measurements to the Cloud. Select one to replace"),
                        juce::dontSendNotification);
    titleLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    copyLabel.setText (TRANS ("Copy selected setup to local computer before replacing."), juce::dontSendNotification);
    copyLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    replaceButton.setButtonText (TRANS ("Replace"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    replaceButton.addListener (this);
    cancelButton.addListener (this);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &titleLabel, &slots, &copyLabel, &copyToggle,
                                                                        &cancelButton, &replaceButton })
        addAndMakeVisible (c);
    setSize (600, 400);
    slots.load (host.cloud);
}

CloudUserSpace::~CloudUserSpace() = default;

void CloudUserSpace::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void CloudUserSpace::resized()
{
    const int cx = getWidth() / 2, h = getHeight();
    titleLabel.setBounds (cx - 238, 58, 488, 32);
    // The slots get the page's full bounds, so that their centre and heights agree with the page's
    // own.
    slots.setBounds (getLocalBounds());
    copyLabel.setBounds (cx - 202, 246, 340, 32);
    copyToggle.setBounds (cx + 167, 250, 22, 24);
    cancelButton.setBounds (cx - 158, h - 43, 150, 32);
    replaceButton.setBounds (cx + 26, h - 44, 150, 32);
}

void CloudUserSpace::buttonClicked (juce::Button* b)
{
    if (b == &replaceButton)
        replaceChosen();
    else if (b == &cancelButton && host.showMainPanel != nullptr)
        host.showMainPanel();   // this page is gone afterwards
}

void CloudUserSpace::replaceChosen()
{
    const auto entry = slots.chosen();
    // Also empty while the list is still loading, as slots that are not visible do not count as
    // picked.
    if (entry.isEmpty())
    {
        host.alerts.showWarning (TRANS ("Action Required"), TRANS ("Please select one setup to replace."));
        return;
    }
    const bool copyFirst = copyToggle.getToggleState();
    auto& controller = host.controller;
    auto& cloud = host.cloud;
    // The name matters only for a copy, since it then has to serve as a file name on this
    // computer.
    if (copyFirst && ! isValidSetupName (CloudBackup::setupNameOf (entry)))
    {
        host.alerts.showWarning (TRANS ("Error"), TRANS ("The name of this setup cannot be used for a setup file."));
        return;
    }
    // The copy would land on the files that are to be packed and uploaded.
    if (copyFirst && CloudSetupJobs (controller, cloud).wouldOverwriteCurrent (entry))
    {
        host.alerts.showWarning (TRANS ("Action Required"),
                                 TRANS ("The selected setup has the name of the current setup and cannot be copied over it. Switch the copy off, or save the current setup under another name first."));
        return;
    }

    juce::Component::SafePointer<CloudUserSpace> self (this);
    // Shown with a busy bar and without Cancel. The job works on references to the controller and
    // the client, which must outlive it, and does not touch the page.
    CloudProgressWindow::launch (
        { "Setup Replace", true, false },
        [&controller, &cloud, entry, copyFirst] (const CloudProgressWindow::Status& status, HttpAbort& abort) {
            return CloudSetupJobs (controller, cloud).replace (entry, copyFirst, status, &abort);
        },
        [self] (const juce::String& result) {
            if (self != nullptr)
                self->replaced (result);
        });
}

void CloudUserSpace::replaced (const juce::String& result)
{
    // Anything but "success" counts as failure; the page and the pick stay, so the user can try
    // again.
    if (result != "success")
    {
        host.alerts.showWarning (TRANS ("Error"), TRANS ("Could not replace the setup file in the Cloud!"));
        return;
    }
    host.alerts.showMessage ({}, TRANS ("Setup file saved to the Varkelo Cloud."));
    if (host.showMainPanel != nullptr)
        host.showMainPanel();   // this page is gone afterwards
}

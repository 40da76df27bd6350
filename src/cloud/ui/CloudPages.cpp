#include "CloudPages.h"

#include "CloudLogin.h"
#include "CloudOpen.h"
#include "CloudProgressWindow.h"
#include "CloudSupport.h"
#include "CloudUserSpace.h"
#include "ProductRegistration.h"

#include "ui/AlertWindowAlerts.h"
#include "ui/AppGlobals.h"
#include "ui/DesktopOpener.h"
#include "ui/PageHost.h"
#include "ui/RNXSettings.h"
#include "ui/WindowWrapper.h"
#include "cloud/CloudSetupJobs.h"
#include "controller/MainController.h"
#include "controller/NameRules.h"
#include "jobs/ControllerTasks.h"
#include "cloud/CloudClient.h"

namespace CloudPages
{
namespace
{
void showMainPanel()
{
    if (auto* host = PageHost::current())
        host->showMainPanel (false);
}

void openWebPage (const juce::String& address)
{
    DesktopOpener::open (address);
}

void show (juce::Component* page)
{
    if (auto* host = PageHost::current())
        host->showPage (page);
    else
        delete page;
}

// `open` reads the setup the cloud's open downloaded (none for the pages
// that open nothing).
CloudPageHost pageHost (SetupOpener open = {})
{
    return { *myController, *myCloud, shellAlerts(), showMainPanel, std::move (open) };
}

// Not logged in: the warning and the login page; true when logged in.
bool loggedInOrAsked()
{
    if (myCloud->identity().loggedIn)
        return true;
    shellAlerts().showWarning (TRANS ("Action Required"), TRANS ("Please log in to the Varkelo Cloud and try again!"));
    showLogin();
    return false;
}

// Runs the request beside the message thread and hands its answer back there.
void askBeside (std::function<juce::String()> request, std::function<void (const juce::String&)> answered)
{
    myCloud->runBeside ([request, answered] {
        const auto reply = request();
        juce::MessageManager::callAsync ([answered, reply] { answered (reply); });
    });
}
} // namespace

bool handleUserMenu (int itemId)
{
    if (itemId == loginOrLogoutItem)
    {
        if (myController != nullptr && myCloud->identity().loggedIn)
            logout();
        else
            showLogin();
        return true;
    }
    if (itemId == productRegistrationItem)
    {
        showProductRegistration();
        return true;
    }
    if (itemId == supportItem)
    {
        showSupport();
        return true;
    }
    return false;
}

bool handleFileMenu (int itemId, SetupOpener open, Leaver leave)
{
    if (itemId == openFromCloudItem)
        openFromCloud (std::move (open), std::move (leave));
    else if (itemId == saveToCloudItem)
        saveToCloud();
    else
        return false;
    return true;
}

void showSupport()
{
    if (myController == nullptr || ! loggedInOrAsked())
        return;
    show (new CloudSupport (pageHost()));
}

void listCloudSetups (SetupOpener open);

void openFromCloud (SetupOpener open, Leaver leave)
{
    if (myController == nullptr)
        return;
    closeAllSecondaryWindows();
    // The page shown is left as File > Open leaves it before the list's page
    // (or the login page) replaces it: its unanswered Save As dialogs end, a
    // confirmed edit on its way (a group's rename) and a Save As whose Save
    // was pressed are waited for, and a page holding what the user has not
    // confirmed puts it back.
    auto* controller = myController;
    const unsigned instance = controller->instance;
    leave ([controller, instance, open] {
        if (myController != controller || controller->instance != instance)
            return;
        // A setup read only in part is never written over a file: the user is
        // told so before the list, and the open goes on over it, as File >
        // Open goes on over it.
        if (controller->currentSetupPath.isNotEmpty() && controller->isSetupSaveBlocked())
            shellAlerts().showWarning (TRANS ("Setup not saved"),
                       TRANS ("The setup file could not be read completely. It will not be saved over a setup "
                              "file; save it under a new name to keep it."));
        // The setup in place is saved when the setup picked from the list
        // opens (the opener's leaving save), not now: what the user changes
        // while the list is up is in the file left.
        listCloudSetups (open);
    });
}

void listCloudSetups (SetupOpener open)
{
    if (myController == nullptr || ! loggedInOrAsked())
        return;
    auto* cloud = myCloud;
    askBeside ([cloud] { return CloudBackup (*cloud).getSetupsInCloud(); },
               [open] (const juce::String& list) {
                   if (myController == nullptr)
                       return;
                   if (list.isEmpty())
                       shellAlerts().showWarning (TRANS ("Open from Cloud Error"),
                                                  TRANS ("Cannot connect to the Varkelo Cloud, please check your Internet connection and try again!"));
                   else if (list == "NoSetupFound")
                       shellAlerts().showMessage (TRANS ("Cloud space is empty"), TRANS ("There is no setup in your Cloud space!"));
                   else
                       show (new CloudOpen (pageHost (open)));
               });
}

void saveToCloud()
{
    if (myController == nullptr)
        return;
    closeAllSecondaryWindows();
    if (! loggedInOrAsked())
        return;
    // The name is read here: the setup may change while the question is on its way.
    auto* client = myCloud;
    const auto name = CloudSetupJobs (*myController, *client).currentSetupName();
    // A setup opened from a file of a longer name: the cloud would refuse
    // its archive, so the user learns the limit before anything is sent.
    if (name.getNumBytesAsUTF8() > (size_t) maxSetupNameBytes)
    {
        juce::Logger::writeToLog ("Save to Cloud refused: the setup name is longer than the limit.");
        shellAlerts().showWarning (TRANS ("Save to Cloud Error"),
                                   TRANS ("This setup cannot be saved to the Cloud under its name. Save it under a shorter name first.")
                                       + "\n" + setupNameTooLongText());
        return;
    }
    askBeside (
        [client, name] {
            CloudBackup backup (*client);
            const auto space = backup.checkUserSpace (name);
            if (space == "Full")
                backup.getSetupsInCloud();
            return space;
        },
        [] (const juce::String& space) {
            if (myController == nullptr)
                return;
            auto& current = *myController;
            auto& cloud = *myCloud;
            if (space.isEmpty())
                shellAlerts().showWarning (TRANS ("Save to Cloud Error"),
                                           TRANS ("Cannot connect to the Varkelo Cloud, please check your Internet connection and try again!"));
            else if (space == "Full")
                show (new CloudUserSpace (pageHost()));
            else if (space == "NotFull")
                CloudProgressWindow::launch (
                    { "Save to Cloud", true, false },
                    [&current, &cloud] (const CloudProgressWindow::Status& status, HttpAbort& abort) {
                        return CloudSetupJobs (current, cloud).save (status, &abort);
                    },
                    [] (const juce::String& result) {
                        if (result == "success")
                            shellAlerts().showMessage ({}, TRANS ("Setup file saved to Varkelo Cloud."));
                        else
                            shellAlerts().showWarning (TRANS ("Save to Cloud Error"),
                                                       TRANS ("Could not upload setup file to the Cloud!"));
                    });
        });
}

void showLogin()
{
    if (myController == nullptr || applicationProperties == nullptr)
        return;
    show (new CloudLogin ({ *myCloud, *applicationProperties->getUserSettings(), shellAlerts(),
                            showMainPanel, openWebPage }));
}

void logout()
{
    if (myController == nullptr)
        return;
    auto& cloud = *myCloud;
    if (! cloud.logout())
    {
        shellAlerts().showWarning (TRANS ("Logout Failed"), TRANS ("Could not log out from your Cloud account!"));
        return;
    }
    shellAlerts().showMessage (TRANS ("Logged out"), TRANS ("You logged out from your Cloud account!"));
    // The anonymous identity comes from the service: beside the message thread.
    cloud.runBeside ([&cloud] { cloud.initializeUserInfo(); });
}

void showProductRegistration()
{
    if (myController == nullptr)
        return;
    // The units' places and barcodes are the controller thread's too: the
    // page's copy of them is taken under its lock on the task thread (a
    // measurement may hold it for seconds) and the page comes with it.
    struct Copy
    {
        std::vector<ProductRegistration::Unit> units;
        int count = 0;
    };
    auto copy = std::make_shared<Copy>();
    auto* controller = myController;
    const unsigned made = controller->instance;
    ControllerTasks::shared().post (
        [controller, copy] {
            std::lock_guard<std::mutex> lock (controller->controllerMutex);
            std::vector<Device*> devices;
            if (controller->setup != nullptr)
                for (auto& d : controller->setup->devices)
                    devices.push_back (d.get());
            copy->units = ProductRegistration::placedUnits (devices);
            copy->count = (int) devices.size();
        },
        [controller, made, copy] {
            if (myController == controller && controller->instance == made)
                show (new ProductRegistration ({ std::move (copy->units), copy->count, shellAlerts(), showMainPanel,
                                                 openWebPage }));
        });
}

juce::Component* rebuild (juce::Component& page, SetupOpener open)
{
    if (myController == nullptr || applicationProperties == nullptr)
        return nullptr;
    if (dynamic_cast<CloudSupport*> (&page) != nullptr)
        return new CloudSupport (pageHost());
    if (dynamic_cast<CloudLogin*> (&page) != nullptr)
        return new CloudLogin ({ *myCloud, *applicationProperties->getUserSettings(), shellAlerts(),
                                 showMainPanel, openWebPage });
    if (dynamic_cast<CloudOpen*> (&page) != nullptr)
        return new CloudOpen (pageHost (std::move (open)));
    if (dynamic_cast<CloudUserSpace*> (&page) != nullptr)
        return new CloudUserSpace (pageHost());
    return nullptr;
}
} // namespace CloudPages

#include "CloudPages.h"

#include "CloudLogin.h"
#include "ProductRegistration.h"

#include "AlertWindowAlerts.h"
#include "AppGlobals.h"
#include "DesktopOpener.h"
#include "MainComponent.h"
#include "MonitorControllerComponent.h"
#include "RNXSettings.h"
#include "controller/MainController.h"

namespace CloudPages
{
namespace
{
void showMainPanel()
{
    if (mainComponent != nullptr)
        mainComponent->setCurrentDisplayedComponent (new MonitorControllerComponent());
}

void openWebPage (const juce::String& address)
{
    DesktopOpener::open (address);
}

void show (juce::Component* page)
{
    if (mainComponent != nullptr)
        mainComponent->setCurrentDisplayedComponent (page);
    else
        delete page;
}
} // namespace

bool handleUserMenu (int itemId)
{
    if (itemId == loginOrLogoutItem)
    {
        if (myController != nullptr && myController->cloud.identity().loggedIn)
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
    return false;
}

void showLogin()
{
    if (myController == nullptr || applicationProperties == nullptr)
        return;
    show (new CloudLogin ({ myController->cloud, *applicationProperties->getUserSettings(), shellAlerts(),
                            showMainPanel, openWebPage }));
}

void logout()
{
    if (myController == nullptr)
        return;
    auto& cloud = myController->cloud;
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
    const auto devices = myController->getDevices();
    show (new ProductRegistration ({ ProductRegistration::placedUnits (devices), (int) devices.size(), shellAlerts(),
                                     showMainPanel, openWebPage }));
}
} // namespace CloudPages

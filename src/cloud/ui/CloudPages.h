#pragma once

// The cloud entries of the menus, as the main window's menu calls them
// (message thread): the login page, the logout, the product-registration
// and support pages of the User menu, and the File menu's "Open from Cloud"
// and "Save to Cloud", each reaching the cloud client (myCloud) and the
// page host. Requests run beside the message thread.
#include <juce_core/juce_core.h>

#include <functional>

namespace juce
{
class Component;
}

namespace CloudPages
{
// Item ids of the User menu and its Services submenu.
constexpr int loginOrLogoutItem = 1;
constexpr int productRegistrationItem = 2;
constexpr int supportItem = 3;
// Item ids of the File menu.
constexpr int openFromCloudItem = 5;
constexpr int saveToCloudItem = 6;

// How the setup the cloud's open downloaded is opened (the shell's, as
// File > Open leaves a setup): `read` with whether it was read whole.
using SetupOpener = std::function<void (const juce::String& path, std::function<void (bool read)> read)>;

// How a way out leaves the page shown before a page of its own replaces it
// (the shell's, as File > Open leaves it): `then` once it may go on.
using Leaver = std::function<void (std::function<void()> then)>;

// Runs the entry and returns true when the id is one of the above.
bool handleUserMenu (int itemId);
bool handleFileMenu (int itemId, SetupOpener open, Leaver leave);

void showLogin();
void logout();
void showProductRegistration();
void showSupport();
void openFromCloud (SetupOpener open, Leaver leave);
void saveToCloud();

// A new page of the same class as a displayed login, support, open-from-cloud
// or replace page (built again in the current language); nullptr for any
// other page.
juce::Component* rebuild (juce::Component& page, SetupOpener open);
} // namespace CloudPages

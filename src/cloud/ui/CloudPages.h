#pragma once

// The User menu's cloud entries, as the main window's menu calls them
// (message thread): the login page, the logout and the product-registration
// page, each reaching the controller's cloud client and the page host.
namespace CloudPages
{
// Item ids of the User menu and its Services submenu.
constexpr int loginOrLogoutItem = 1;
constexpr int productRegistrationItem = 2;

// Runs the entry and returns true when the id is one of the above.
bool handleUserMenu (int itemId);

void showLogin();
void logout();
void showProductRegistration();
} // namespace CloudPages

#pragma once

namespace juce
{
class Component;
}

class MainPanel;

// What a page may ask of the main window's page host. Pages reach the host
// through this (never through each other, nor through the host's own class or
// the main control panel's), so every page can be built and tested alone.
class PageHost
{
public:
    virtual ~PageHost() = default;

    // Back to the normal page with the last used setup read again. The
    // calling page is deleted: the caller must do nothing afterwards.
    virtual void loadMainPage() = 0;

    // Makes a page created for this call the displayed page and takes it
    // over; the previous page (possibly the caller) is deleted.
    virtual void showPage (juce::Component* page) = 0;

    // Shows a new main control panel on the setup as it is (nothing is read
    // again); with `applyGroup` the panel then applies the active group. The
    // previous page (possibly the caller) is deleted.
    virtual void showMainPanel (bool applyGroup) = 0;

    // Closes every secondary window and call-out box.
    virtual void closeSecondaryWindows() = 0;

    // The displayed page, or nullptr.
    virtual juce::Component* getCurrentPage() const = 0;

    // The main control panel while it is the displayed page, else nullptr.
    virtual MainPanel* mainPanel() const = 0;

    // The host of the main window, or nullptr while there is none.
    static PageHost* current();

protected:
    static void setCurrent (PageHost* host);
};

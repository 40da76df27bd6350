#pragma once

namespace juce
{
class Component;
}

// What a page may ask of the main window's page host. Pages reach the host
// through this (never through each other, nor through the host's own class),
// so every page can be built and tested alone.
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

    // Closes every secondary window and call-out box.
    virtual void closeSecondaryWindows() = 0;

    // The host of the main window, or nullptr while there is none.
    static PageHost* current();

protected:
    static void setCurrent (PageHost* host);
};

/*
 * Answers the acoustic views' questions about the main window by asking PageHost::current() afresh
 * on each call, and opens or finds their secondary windows. A missing host or page counts as
 * nothing shown.
 */
#include "EditorShell.h"

#include "ui/AppGlobals.h"
#include "ui/MainPanel.h"
#include "ui/PageHost.h"
#include "ui/WindowWrapper.h"

namespace EditorShell
{
juce::Component* displayedPage()
{
    auto* host = PageHost::current();
    return host != nullptr ? host->getCurrentPage() : nullptr;
}

bool pageShown (const juce::String& id)
{
    auto* page = displayedPage();
    return page != nullptr && page->getComponentID().equalsIgnoreCase (id);
}

bool liveCalibrationShown()
{
    auto* page = displayedPage();
    // pageShown comes first: it is false without a page, so page is not null when its properties
    // are read.
    return pageShown ("TuneFit") && (bool) page->getProperties()["calibrationComplete"];
}

void groupEdited()
{
    if (auto* host = PageHost::current())
        if (auto* panel = host->mainPanel())
            panel->updateTooltipsAfterGroupEdit();
}

void openWindow (juce::Component* content, const juce::String& title, int width, int height)
{
    openInNewWindow (content, title, width, height);
}

juce::Component* findWindow (const std::function<bool (juce::Component&)>& test)
{
    // An entry without a component, or whose component is no ResizableWindow, fails the cast and
    // is passed over.
    for (auto& entry : windows)
        if (auto* window = dynamic_cast<juce::ResizableWindow*> (entry.getComponent()))
            if (auto* content = window->getContentComponent(); content != nullptr && test (*content))
                return window;
    return nullptr;
}
} // namespace EditorShell

// The tray's presence is read from the X server the framework already uses.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "SystemTrayComponent.h"

#include "ui/AppGlobals.h"
#include "BinaryData.h"
#include "InfoPanel.h"
#include "ui/RNXSettings.h"
#include "controller/MainController.h"

SystemTrayComponent::SystemTrayComponent()
{
    lastPanelLevel = 0.0f;
    const auto colour = juce::ImageCache::getFromMemory (BinaryData::tray_colour_png, BinaryData::tray_colour_pngSize);
    const auto mono = juce::ImageCache::getFromMemory (BinaryData::tray_template_png, BinaryData::tray_template_pngSize);
    setIconImage (colour, mono);
    setIconTooltip ("RNX4");
    listen (true);
}

SystemTrayComponent::~SystemTrayComponent()
{
    listen (false);
}

// One list serves both directions, so the destructor leaves the same broadcasters the constructor
// joined, and one added here is covered at both ends. If there is no controller at construction,
// nothing registers later.
void SystemTrayComponent::listen (bool on)
{
    if (myController == nullptr)
        return;
    auto& c = *myController;
    for (auto* b : { &c.level().volumeBroadcaster, &c.spareBroadcaster, &c.knobActionBroadcaster, &c.groupBroadcaster,
                     &c.level().bypassBroadcaster, &c.level().dimBroadcaster, &c.level().muteBroadcaster })
        on ? b->addChangeListener (this) : b->removeChangeListener (this);
}

bool SystemTrayComponent::desktopHasTray()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return false;

    // A tray manager owns a selection named after the screen number, _NET_SYSTEM_TRAY_S0 on screen
    // 0. Interning with True only looks the name up: 0 means the server has no such atom, so there
    // is no owner to ask for.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    const auto screen = x->xScreenNumberOfScreen (x->xDefaultScreenOfDisplay (display));
    const juce::String name = "_NET_SYSTEM_TRAY_S" + juce::String (screen);
    const auto selection = x->xInternAtom (display, name.toRawUTF8(), True);
    return selection != 0 && x->xGetSelectionOwner (display, selection) != 0;
}

juce::Point<int> SystemTrayComponent::panelPosition (int location, juce::Rectangle<int> area)
{
    // The codes run down one column after the other: 0 to 2 left, 3 to 5 centre, 6 to 8 right. In
    // an area of 1920 x 1040 at the origin, 4 gives (960 - 210, 520 - 90) = (750, 430) and 8 gives
    // (1500, 860).
    const int left = area.getX();
    const int centre = area.getX() + (int) (area.getWidth() * 0.5 - panelWidth / 2);
    const int right = area.getX() + area.getWidth() - panelWidth;
    const int top = area.getY();
    const int middle = area.getY() + area.getHeight() / 2 - panelHeight / 2;
    const int bottom = area.getY() + area.getHeight() - panelHeight;

    switch (location)
    {
        case 1: return { left, middle };
        case 2: return { left, bottom };
        case 3: return { centre, top };
        case 4: return { centre, middle };
        case 5: return { centre, bottom };
        case 6: return { right, top };
        case 7: return { right, middle };
        case 8: return { right, bottom };
        default: return { left, top };
    }
}

juce::Rectangle<int> SystemTrayComponent::defaultUserArea()
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    if (auto* main = displays.getPrimaryDisplay())
        return main->userArea;
    // With no display at all the area is empty, and panelPosition then gives negative coordinates
    // for the right and bottom places.
    return displays.displays.isEmpty() ? juce::Rectangle<int>() : displays.displays.getReference (0).userArea;
}

void SystemTrayComponent::performResume()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->perform (juce::ApplicationCommandTarget::InvocationInfo (21));
}

void SystemTrayComponent::mouseDown (const juce::MouseEvent&)
{
    if (resumeUserInterface != nullptr)
        resumeUserInterface();
}

void SystemTrayComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* settings = applicationProperties != nullptr ? applicationProperties->getUserSettings() : nullptr;
    if (settings == nullptr || myController == nullptr)
        return;

    // An absent delay reads as -1, the value that also turns the panel off.
    const int delay = settings->getIntValue ("toastPanelDelay_s", -1);
    const int location = settings->getIntValue ("toastPanelLocation", 0);
    if (delay == -1)
        return;
    // Once minimised to the tray the program shows the panel even if its process counts as the
    // foreground one.
    if (! appMinimizedToTray && isForeground != nullptr && isForeground())
        return;

    const float level = MASTER_LEVEL_POSITION;
    // A volume notice that leaves the level where the last panel showed it adds nothing, so it is
    // dropped. Mute, dim and the other sources usually leave the level alone and must pass, hence
    // the test on the source.
    if (level == lastPanelLevel && source == &myController->level().volumeBroadcaster)
        return;
    lastPanelLevel = level;

    // The panel deletes itself when its time has passed.
    auto* panel = new InfoPanel (delay);
    const auto at = panelPosition (location, mainUserArea != nullptr ? mainUserArea() : juce::Rectangle<int>());
    panel->setBounds (at.x, at.y, panelWidth, panelHeight);
    panel->setAlwaysOnTop (true);
    panel->setVisible (true);
    panel->addToDesktop (0);
}

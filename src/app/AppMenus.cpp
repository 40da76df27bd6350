/*
 * Turns the program's state into popup menus for the menu bar: build picks a builder by index,
 * which reads the MenuBarState, or the user settings for one menu, and returns a finished
 * PopupMenu by value. Nothing is kept between calls, so ticks and greyed items are only as fresh
 * as the last build. Submenu items share one id range with their parent menu, while different
 * menus reuse the same ids, so a choice is identified by menu index and id together.
 */
#include "AppMenus.h"
#include "ui/Language.h"
#include "ui/ComposedName.h"

#include "setup_pages/GroupPresetMenu.h"

namespace AppMenus
{
namespace
{
using juce::PopupMenu;

PopupMenu fileMenu (const MenuBarState& s)
{
    PopupMenu recent;
    // The id carries the list position: recentFiles[3] gets id 23, and the limit of 10 keeps the
    // ids within 20..29. The first empty name ends the list. With no entries, JUCE greys the Open
    // Recent submenu.
    for (int i = 0; i < juce::jmin (maxRecent, s.recentFiles.size()); ++i)
    {
        if (s.recentFiles[i].isEmpty())
            break;
        recent.addItem (firstRecentId + i, ComposedName::of (s.recentFiles[i]));
    }

    PopupMenu m;
    m.addItem (1, TRANS ("New"), s.panelShown);
    m.addSeparator();
    m.addItem (2, TRANS ("Open..."));
    m.addSubMenu (TRANS ("Open Recent"), recent);
    m.addSeparator();
    m.addItem (3, TRANS ("Save"), s.panelShown);
    m.addItem (4, TRANS ("Save As..."), s.panelShown);
    m.addSeparator();
    m.addItem (5, TRANS ("Open from Cloud"));
    m.addItem (6, TRANS ("Save to Cloud"), s.panelShown);
    m.addSeparator();
    m.addItem (7, TRANS ("Import RNX3 Setup..."));
    m.addSeparator();
    m.addItem (8, TRANS ("Exit"));
    return m;
}

PopupMenu groupPresetMenu (const MenuBarState& s)
{
    const bool p = s.panelShown;

    PopupMenu levels;
    // ControllerLink::fillMenuState allows this when the calibrated level is -120 or lower: -120
    // enables the item, -20 greys it. Preset2 has no such condition.
    levels.addItem (12, TRANS ("Set Current Level to Preset1"), p && s.presetFromLevelAllowed);
    levels.addItem (13, TRANS ("Set Current Level to Preset2"), p);

    PopupMenu m;
    m.addItem (1, TRANS ("Add"), p);
    m.addItem (2, TRANS ("Duplicate"), p);
    m.addItem (3, TRANS ("Edit"), p);
    // The availability is asked only while the panel is shown, and the answer stands until the
    // menu is built again.
    m.addItem (4, TRANS ("Calibrate"), p && GroupPresetMenu::calibrationAvailable());
    m.addSeparator();
    m.addItem (5, TRANS ("Delete"), p);
    m.addSeparator();
    m.addItem (6, TRANS ("Tone Contour Shaper"), p);
    m.addItem (10, TRANS ("Standard Loudness SPL Calibration"), p && GroupPresetMenu::referenceLevelAvailable());
    m.addSubMenu (TRANS ("Set Preset Levels"), levels, p);
    m.addSeparator();
    m.addItem (7, TRANS ("Store to Loudspeakers"), p);
    m.addSeparator();
    m.addItem (96, TRANS ("View Summary"), p);
    return m;
}

// Ids run across the submenus: 1..4 for power, 6 and 7 for the limit, 8 and 9 for the LED, with 5
// and 14 at the top level. ControllerLink::externalControlMenuItem matches id 5 of this menu, so
// renumbering it here would cut off the USB controller switch.
PopupMenu setupMenu (const MenuBarState& s)
{
    PopupMenu power;
    power.addItem (1, TRANS ("Automatic Wake Up System with RNX"), true, s.automaticPowerUp);
    power.addItem (2, TRANS ("Automatic Shut Down System with RNX"), true, s.automaticShutDown);
    power.addSeparator();
    power.addItem (3, TRANS ("Wake Up All"));
    power.addItem (4, TRANS ("Shut Down All"));

    PopupMenu limit;
    limit.addItem (6, TRANS ("Set to Current Level"));
    limit.addItem (7, TRANS ("Remove"));

    PopupMenu led;
    // The stored flag is inverted: 0 ticks On, and any other value ticks Off.
    led.addItem (8, TRANS ("On"), true, s.ledOff == 0);
    led.addItem (9, TRANS ("Off"), true, s.ledOff != 0);

    PopupMenu m;
    m.addSubMenu (TRANS ("KVO System Power"), power);
    m.addItem (5, TRANS ("Enable USB Controller"), true, s.knobEnabled);
    m.addSeparator();
    m.addSubMenu (TRANS ("Max Level Restriction"), limit);
    m.addSeparator();
    m.addSubMenu (TRANS ("LED State"), led);
    m.addSeparator();
    m.addItem (14, TRANS ("Edit Layout"), s.panelShown);
    return m;
}

PopupMenu settingsMenu (juce::PropertySet& settings, const juce::StringPairArray& languageList)
{
    // A missing theme counts as dark and case is ignored; any other text ticks Light, so exactly
    // one of the two is ticked.
    const bool dark = settings.getValue ("theme", "dark").equalsIgnoreCase ("dark");
    PopupMenu theme;
    theme.addItem (2, TRANS ("Use Dark Theme"), true, dark);
    theme.addItem (3, TRANS ("Use Light Theme"), true, ! dark);

    // Seconds, with -1 for Never, also when nothing is stored. From 2 to 5 the id is the delay
    // plus 3, so 2 ticks id 5; a stored 10 ticks nothing.
    const int delay = settings.getIntValue ("toastPanelDelay_s", -1);
    PopupMenu visible;
    visible.addItem (4, TRANS ("Never"), true, delay == -1);
    visible.addItem (5, TRANS ("For 2sec."), true, delay == 2);
    visible.addItem (6, TRANS ("For 3sec."), true, delay == 3);
    visible.addItem (7, TRANS ("For 4sec."), true, delay == 4);
    visible.addItem (8, TRANS ("For 5sec."), true, delay == 5);

    // The array order defines both the stored location and the id: location 4 ticks Center Center,
    // id 14. Reordering the texts would change what a saved setting means.
    static const char* const positions[] { "Left Top", "Left Center", "Left Bottom",
                                           "Center Top.", "Center Center", "Center Bottom",
                                           "Right Top", "Right Center", "Right Bottom" };
    const int location = settings.getIntValue ("toastPanelLocation", 0);
    PopupMenu position;
    for (int i = 0; i < 9; ++i)
        position.addItem (10 + i, TRANS (positions[i]), true, location == i);

    PopupMenu levelPanel;
    levelPanel.addSubMenu (TRANS ("Visible"), visible);
    levelPanel.addSubMenu (TRANS ("Position"), position);

    const bool shortcuts = settings.getBoolValue ("keyboardshortcutsenabled", false);
    PopupMenu keys;
    keys.addItem (19, TRANS ("Enabled"), true, shortcuts);
    keys.addItem (20, TRANS ("Disabled"), true, ! shortcuts);

    // No choice (or one that names no language) leaves the program in English:
    // the menu ticks what is in use.
    const auto* row = Language::find (settings.getValue ("language"));
    const juce::String language = row != nullptr ? row->setting : "English";
    PopupMenu languages;
    const auto& keysOfList = languageList.getAllKeys();
    // Ids follow the list's order, so the third key gets id 23. There is room for 80 languages
    // before the ids reach 101, which the tooltip items use.
    for (int k = 0; k < keysOfList.size(); ++k)
        languages.addItem (firstLanguageId + k, keysOfList[k], true, keysOfList[k] == language);
    languages.addSeparator();

    const bool tips = settings.getBoolValue ("EnableTooltips", true);
    PopupMenu tooltips;
    tooltips.addItem (101, TRANS ("Enabled"), true, tips);
    tooltips.addItem (102, TRANS ("Disabled"), true, ! tips);

    PopupMenu m;
    m.addItem (1, TRANS ("MIDI Settings"));
    m.addSubMenu (TRANS ("Theme"), theme);
    m.addSubMenu (TRANS ("Level Panel"), levelPanel);
    m.addSubMenu (TRANS ("Keyboard shortcuts"), keys);
    m.addSubMenu (TRANS ("Language"), languages);
    m.addSubMenu (TRANS ("Tooltips"), tooltips);
    return m;
}

PopupMenu userMenu (const MenuBarState& s)
{
    PopupMenu services;
    services.addItem (2, TRANS ("Product Registration"), s.loggedIn);
    services.addItem (3, TRANS ("Get Support"), s.loggedIn);

    PopupMenu m;
    // Login and Logout share id 1, so its handler has to go by the login state.
    if (s.loggedIn)
    {
        m.addSectionHeader (s.userName);
        m.addItem (1, TRANS ("Logout"));
    }
    else
    {
        m.addItem (1, TRANS ("Login"));
    }
    m.addSubMenu (TRANS ("Services"), services, s.loggedIn);
    return m;
}

PopupMenu helpMenu (const MenuBarState& s)
{
    PopupMenu m;
    m.addItem (1, TRANS ("RNX Manual"));
    m.addItem (3, TRANS ("Export Setup to Desktop"), s.panelShown);
    m.addItem (4, TRANS ("About"));
    return m;
}
} // namespace

// The order must match the Index enum, which build's cases go by. The texts are translated anew on
// each call.
juce::StringArray names()
{
    return { TRANS ("File"), TRANS ("Group Preset"), TRANS ("Setup"),
             TRANS ("Settings"), TRANS ("User"), TRANS ("Help") };
}

juce::PopupMenu build (int index, const MenuBarState& state, juce::PropertySet& userSettings,
                       const juce::StringPairArray& languageList)
{
    switch (index)
    {
        case file:        return fileMenu (state);
        case groupPreset: return groupPresetMenu (state);
        case setup:       return setupMenu (state);
        case settings:    return settingsMenu (userSettings, languageList);
        case user:        return userMenu (state);
        case help:        return helpMenu (state);
        default:          return {};
    }
}
} // namespace AppMenus

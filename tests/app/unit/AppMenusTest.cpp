/*
 * Builds each menu through AppMenus::build and checks its items' texts, ticks and enabled flags.
 * The fixture flattens the built menu into a map keyed by path, so a test names an item by a
 * string such as "Open Recent/20". Every call of items() or ticked() builds the menu anew from the
 * fixture's state, settings and languages, so a test changes one of these and asks again. A map
 * fetched earlier keeps the old values.
 */
#include "app/AppMenus.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
struct Item
{
    juce::String text;
    bool enabled, ticked;
    bool header;
};

// Every item of a menu and its sub-menus by "path/id" (sub-menus by name);
// an item inside a disabled sub-menu counts as disabled.
void collect (const juce::PopupMenu& menu, const juce::String& path, bool enabled, std::map<juce::String, Item>& out)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& i = it.getItem();
        // Sub-menus are tested for first and keyed by name, since their item ID is usually 0 and
        // they would overwrite each other. Headers share the key "header", so one menu can show
        // only one of them here, and separators leave no entry.
        if (i.subMenu != nullptr)
        {
            out[path + i.text] = { i.text, enabled && i.isEnabled, false, false };
            collect (*i.subMenu, path + i.text + "/", enabled && i.isEnabled, out);
        }
        else if (i.isSectionHeader)
            out[path + "header"] = { i.text, false, false, true };
        else if (! i.isSeparator)
            out[path + juce::String (i.itemID)] = { i.text, enabled && i.isEnabled, i.isTicked, false };
    }
}

struct AppMenusTest : ::testing::Test
{
    std::unique_ptr<juce::PropertySet> settings;
    // Keys of this array compare without case, so the case-sensitive match that the "german" step
    // expects must come from the menu code.
    juce::StringPairArray languages { true };
    MenuBarState state;

    void SetUp() override
    {
        settings = std::make_unique<juce::PropertySet>();
        // The tests expect English at id 22 and German at 25, which fits their second and fifth
        // places here when counted from 21. A change to this list means checking those ids.
        for (auto* l : { "Chinese", "English", "Finnish", "French", "German", "Italian", "Japanese", "Korean", "Portuguese", "Spanish" })
            languages.set (l, l);
    }

    std::map<juce::String, Item> items (int index)
    {
        std::map<juce::String, Item> out;
        collect (AppMenus::build (index, state, *settings, languages), {}, true, out);
        return out;
    }

    // The result follows the map's string order, not the menu's: "5" comes before "LED State/9",
    // and expected lists must be written that way. An empty prefix matches the whole menu.
    std::vector<juce::String> ticked (int index, const juce::String& prefix)
    {
        std::vector<juce::String> result;
        for (auto& [path, item] : items (index))
            if (path.startsWith (prefix) && item.ticked)
                result.push_back (path);
        return result;
    }
};
} // namespace

TEST_F (AppMenusTest, PanelItemsAreEnabledOnlyOnTheMainControlPanel)
{
    // Group Preset 4 and 10 are left out because they stay off even with the panel shown, as
    // checked after the loop.
    const std::pair<int, const char*> panelOnly[] {
        { AppMenus::file, "1" }, { AppMenus::file, "3" }, { AppMenus::file, "4" }, { AppMenus::file, "6" },
        { AppMenus::groupPreset, "1" }, { AppMenus::groupPreset, "2" }, { AppMenus::groupPreset, "3" },
        { AppMenus::groupPreset, "5" }, { AppMenus::groupPreset, "6" },
        { AppMenus::groupPreset, "7" }, { AppMenus::groupPreset, "96" },
        { AppMenus::groupPreset, "Set Preset Levels/12" }, { AppMenus::groupPreset, "Set Preset Levels/13" },
        { AppMenus::setup, "14" }, { AppMenus::help, "3" },
    };
    const std::pair<int, const char*> always[] {
        { AppMenus::file, "2" }, { AppMenus::file, "Open Recent" }, { AppMenus::file, "5" }, { AppMenus::file, "7" },
        { AppMenus::file, "8" }, { AppMenus::setup, "KVO System Power/1" }, { AppMenus::setup, "5" },
        { AppMenus::setup, "Max Level Restriction/6" }, { AppMenus::setup, "LED State/9" },
        { AppMenus::settings, "1" }, { AppMenus::help, "1" }, { AppMenus::help, "4" },
    };

    state.recentFiles = { "/home/u/a.kvo" }; // the framework disables an empty sub-menu
    for (bool shown : { false, true })
    {
        state.panelShown = shown;
        for (auto& [menu, path] : panelOnly)
        {
            auto all = items (menu);
            // The count is asserted first because operator[] would insert a missing path with
            // enabled false, which would pass while shown is false.
            ASSERT_EQ (all.count (path), 1u) << menu << " " << path;
            EXPECT_EQ (all[path].enabled, shown) << menu << " " << path;
        }
        for (auto& [menu, path] : always)
        {
            auto all = items (menu);
            ASSERT_EQ (all.count (path), 1u) << menu << " " << path;
            EXPECT_TRUE (all[path].enabled) << menu << " " << path;
        }
    }

    // The calibration pages come later: Calibrate and the reference level stay off.
    state.panelShown = true;
    EXPECT_FALSE (items (AppMenus::groupPreset)["4"].enabled);
    EXPECT_FALSE (items (AppMenus::groupPreset)["10"].enabled);

    // A loudness-calibrated group keeps "Set Current Level to Preset1" off.
    state.presetFromLevelAllowed = false;
    // The panel is still shown, so only presetFromLevelAllowed can turn 12 off; its neighbour 13
    // shows that the flag reaches no further.
    EXPECT_FALSE (items (AppMenus::groupPreset)["Set Preset Levels/12"].enabled);
    EXPECT_TRUE (items (AppMenus::groupPreset)["Set Preset Levels/13"].enabled);
}

TEST_F (AppMenusTest, OpenRecentListsPathsUntilTheFirstEmptyEntry)
{
    // Entry i gets id 20 + i. The empty string at index 2 would be 22 and the path after it 23;
    // both must be absent, so the gap ends the list and is not skipped over.
    state.recentFiles = { "/home/u/a.kvo", "/home/u/b.kvo", "", "/home/u/after-gap.kvo" };
    auto all = items (AppMenus::file);
    EXPECT_EQ (all["Open Recent/20"].text, "/home/u/a.kvo");
    EXPECT_EQ (all["Open Recent/21"].text, "/home/u/b.kvo");
    EXPECT_EQ (all.count ("Open Recent/22"), 0u);
    EXPECT_EQ (all.count ("Open Recent/23"), 0u);

    state.recentFiles.clear();
    // Twelve paths, /f0 to /f11: the tenth gets id 29, and the eleventh would be 30.
    for (int i = 0; i < 12; ++i)
        state.recentFiles.add ("/f" + juce::String (i));
    all = items (AppMenus::file);
    EXPECT_EQ (all.count ("Open Recent/29"), 1u);
    EXPECT_EQ (all.count ("Open Recent/30"), 0u) << "ten entries at most";
}

TEST_F (AppMenusTest, SettingsTicksFollowTheSettings)
{
    using V = std::vector<juce::String>;

    // Defaults: dark theme, panel never, left top, shortcuts off, English (no language chosen), tooltips on.
    EXPECT_EQ (ticked (AppMenus::settings, "Theme/"), V { "Theme/2" });
    EXPECT_EQ (ticked (AppMenus::settings, "Level Panel/Visible/"), V { "Level Panel/Visible/4" });
    EXPECT_EQ (ticked (AppMenus::settings, "Level Panel/Position/"), V { "Level Panel/Position/10" });
    EXPECT_EQ (ticked (AppMenus::settings, "Keyboard shortcuts/"), V { "Keyboard shortcuts/20" });
    EXPECT_EQ (ticked (AppMenus::settings, "Language/"), V { "Language/22" });
    EXPECT_EQ (items (AppMenus::settings)["Language/22"].text, "English");
    EXPECT_EQ (ticked (AppMenus::settings, "Tooltips/"), V { "Tooltips/101" });

    settings->setValue ("theme", "DARK");
    EXPECT_EQ (ticked (AppMenus::settings, "Theme/"), V { "Theme/2" });
    settings->setValue ("theme", "blue");
    EXPECT_EQ (ticked (AppMenus::settings, "Theme/"), V { "Theme/3" });

    // Each of these values moves a tick away from its default: shortcuts from 20 to 19, tooltips
    // from 101 to 102, the position from 10 to 18. Comparing the whole list also proves that the
    // old tick is gone.
    settings->setValue ("toastPanelDelay_s", 3);
    settings->setValue ("toastPanelLocation", 8);
    settings->setValue ("keyboardshortcutsenabled", true);
    settings->setValue ("language", "German");
    settings->setValue ("EnableTooltips", false);
    EXPECT_EQ (ticked (AppMenus::settings, "Level Panel/Visible/"), V { "Level Panel/Visible/6" });
    EXPECT_EQ (ticked (AppMenus::settings, "Level Panel/Position/"), V { "Level Panel/Position/18" });
    EXPECT_EQ (ticked (AppMenus::settings, "Keyboard shortcuts/"), V { "Keyboard shortcuts/19" });
    EXPECT_EQ (ticked (AppMenus::settings, "Language/"), V { "Language/25" });
    EXPECT_EQ (ticked (AppMenus::settings, "Tooltips/"), V { "Tooltips/102" });
    EXPECT_EQ (items (AppMenus::settings)["Language/25"].text, "German");

    // Values outside the items tick none; the language compares with case, and
    // a value that names no language leaves English in use.
    settings->setValue ("toastPanelDelay_s", 7);
    settings->setValue ("toastPanelLocation", 9);
    settings->setValue ("language", "german");
    // This prefix covers both Visible and Position, so one empty list proves that neither has a
    // tick.
    EXPECT_EQ (ticked (AppMenus::settings, "Level Panel/"), V {});
    EXPECT_EQ (ticked (AppMenus::settings, "Language/"), V { "Language/22" });
}

TEST_F (AppMenusTest, SetupTicksFollowTheSetup)
{
    using V = std::vector<juce::String>;
    EXPECT_EQ (ticked (AppMenus::setup, ""), V { "LED State/8" });

    state.automaticPowerUp = true;
    state.automaticShutDown = true;
    state.knobEnabled = true;
    state.ledOff = 2;
    // The extra parentheses keep the commas between the braces from splitting the macro's
    // arguments; the lists with a single entry need none.
    EXPECT_EQ (ticked (AppMenus::setup, ""), (V { "5", "KVO System Power/1", "KVO System Power/2", "LED State/9" }));
}

TEST_F (AppMenusTest, UserMenuFollowsTheLogin)
{
    auto out = items (AppMenus::user);
    EXPECT_EQ (out["1"].text, "Login");
    // collect passes a disabled parent down, so Services being off is enough to make 2 and 3 count
    // as disabled.
    EXPECT_FALSE (out["Services"].enabled);
    EXPECT_FALSE (out["Services/2"].enabled);
    EXPECT_FALSE (out["Services/3"].enabled);
    EXPECT_EQ (out.count ("header"), 0u);

    state.loggedIn = true;
    state.userName = "jo@example.org";
    out = items (AppMenus::user);
    EXPECT_EQ (out["header"].text, "jo@example.org");
    EXPECT_EQ (out["1"].text, "Logout");
    EXPECT_TRUE (out["Services/2"].enabled);
    EXPECT_TRUE (out["Services/3"].enabled);
}

TEST_F (AppMenusTest, NamesAndIndexesOutsideTheBar)
{
    EXPECT_EQ (AppMenus::names(), (juce::StringArray { "File", "Group Preset", "Setup", "Settings", "User", "Help" }));
    // With six names the valid indexes are 0 to 5, so 6 and -1 are the nearest on either side;
    // both must give a menu without items.
    EXPECT_TRUE (items (6).empty());
    EXPECT_TRUE (items (-1).empty());
}

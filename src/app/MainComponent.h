#pragma once


#include "MenuBarState.h"
#include "ui/MainPanel.h"
#include "ui/PageHost.h"
#include "ui/RNXTooltip.h"
#include "ui/VarkeloLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The main window's content: the menu bar at the top, the one displayed page
// (which it owns) and a 40-pixel band at the bottom with the logo. It is also
// the model of the six menus.
class MainComponent : public juce::Component, public juce::MenuBarModel, public PageHost
{
public:
    MainComponent();
    ~MainComponent() override;

    // Makes a page created for this call the displayed page; the previous one
    // is deleted. A handler that calls it must do nothing afterwards.
    void setCurrentDisplayedComponent (juce::Component* page);

    // Back to the normal page with the last used setup read again: the main
    // control panel, or the layout editor when there is no setup.
    void Load();

    // The window's close button on a page other than the main panel: what
    // runs is asked to end (a measurement, a cloud run; the message thread
    // goes on meanwhile) and an open question of the page is answered with
    // its Cancel; once the jobs have ended and the question's code has gone
    // on, the page's messages and warnings close and the last setup is read
    // again (Load). A second press on the way does nothing more. While a
    // data folder's copy runs the user is asked first (DataCopyWindow::
    // leaveWhenNoneRuns); a copy's follow-up that showed another page
    // meanwhile (an open's main panel) ends the leave there.
    void leavePageByCloseButton();

    void loadLogo();

    // The page host's interface for the pages.
    void loadMainPage() override { Load(); }
    void showPage (juce::Component* page) override { setCurrentDisplayedComponent (page); }
    void showMainPanel (bool applyGroup) override;
    void closeSecondaryWindows() override;
    juce::Component* getCurrentPage() const override { return currentPage.get(); }
    MainPanel* mainPanel() const override;

    bool mainPanelShown() const;
    // Gives the main control panel the keyboard focus (so the shortcuts act)
    // unless something in the window already has it.
    void focusMainPanel();
    MenuBarState menuState() const;

    // Switches the look of the window and of every window that has none of
    // its own, stores the choice as "theme" and sets the language's typeface
    // on the new look.
    void applyTheme (bool dark);
    // The ten interface languages: English name to translated name.
    const juce::StringPairArray& languages() const { return languageList; }

    // "theme" (default "dark") is dark when it reads "dark" in any case.
    static bool themeIsDark();

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;

    static constexpr int logoBandHeight = 40;

private:
    void attachMenuBar();
    void replacePage (juce::Component* page);
    void attachShortcuts();
    // The close's steps once the page's confirmed edits have settled.
    void leavePageSettled();
    void leavePageStep();
    // The template read beside, then the main panel (the layout page when
    // it could not be read).
    void importTemplateThenShowPage();

    juce::SharedResourcePointer<RNXTooltip> tooltipWindow;
    juce::StringPairArray languageList { true };
    juce::MenuBarComponent menuBar;
    std::unique_ptr<VarkeloLookAndFeel> darkLookAndFeel, lightLookAndFeel;
    std::unique_ptr<juce::Drawable> logoDrawable;
    std::unique_ptr<juce::Component> currentPage;
    // The page the close button is leaving, while it is on its way.
    bool leavingPage = false;
    juce::Component::SafePointer<juce::Component> pageLeft;
};

// The main window's page host, or nullptr: the shell's own handle on it (views
// use `PageHost::current()`).
extern MainComponent* mainComponent;

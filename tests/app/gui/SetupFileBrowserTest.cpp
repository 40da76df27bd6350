// The program's own file chooser as a user meets it on a real X server: the
// keys typed and the clicks given through the server, in the modal dialog
// the program shows. It lists "Setup Files" (and every folder the user goes
// to) by raw names: a name that is not UTF-8, which the framework's browser
// listed past the end of its buffer, is left out with a note.
#include "GuiFixture.h"
#include "MainPanelFixture.h"

#include "ScriptedAlerts.h"
#include "StallingDialogDisk.h"
#include "XInput.h"
#include "app/DURe4Zododovuded.h"
#include "app/MainComponent.h"
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "controller/NameRules.h"
#include "outside/MountTable.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/ComposedName.h"
#include "ui/FileDialogMemory.h"
#include "ui/FileDialogPlaces.h"
#include "ui/SetupFileBrowser.h"
#include "ui/SetupFileChooser.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <typeinfo>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// Opens a chooser and delivers messages until it has answered (the user's
// steps run meanwhile); an empty File when it never did (the test fails).
juce::File chosenBy (const std::function<void (SetupFileChooser::Chosen)>& open)
{
    auto got = std::make_shared<std::optional<juce::File>>();
    open ([got] (const juce::File& f) { *got = f; });
    EXPECT_TRUE (GuiFixture::dispatchUntil ([got] { return got->has_value(); })) << "the dialog never ended";
    return got->value_or (juce::File());
}

using Keys = std::vector<std::vector<std::string>>;

// The chords that type a text on the server's US keyboard.
Keys typing (const std::string& text)
{
    Keys keys;
    for (const char c : text)
    {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            keys.push_back ({ std::string (1, c) });
        else if (c >= 'A' && c <= 'Z')
            keys.push_back ({ "Shift_L", std::string (1, c) });
        else if (c == '/')
            keys.push_back ({ "slash" });
        else if (c == '.')
            keys.push_back ({ "period" });
        else if (c == ' ')
            keys.push_back ({ "space" });
        else if (c == '-')
            keys.push_back ({ "minus" });
        else if (c == '~')
            keys.push_back ({ "Shift_L", "asciitilde" });
        else if (c == '_')
            keys.push_back ({ "Shift_L", "underscore" });
        else
            ADD_FAILURE() << "no key for " << c;
    }
    return keys;
}

Keys press (const std::string& key) { return { { key } }; }
Keys operator+ (Keys a, const Keys& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

SetupFileBrowser* shownBrowser()
{
    auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
    return window != nullptr ? dynamic_cast<SetupFileBrowser*> (window->getContentComponent()) : nullptr;
}

using Condition = std::function<bool (SetupFileBrowser&)>;

// One step of a user: waits until the dialog shows what the step needs,
// looks (a test's check), then types.
struct Step
{
    Condition when;
    Keys keys;
    std::function<void (SetupFileBrowser&)> look = nullptr;
};

// Plays the steps against the modal dialog while the test waits in the
// chooser: gives the dialog's window the input focus as a window manager
// does, then takes each step once its condition holds. A step that never
// comes cancels the dialog (and the test fails on `gaveUp`).
class User : private juce::Timer
{
public:
    explicit User (std::vector<Step> s) : steps (std::move (s)) { startTimer (20); }
    ~User() override { stopTimer(); }

    size_t taken = 0;
    bool gaveUp = false;
    juce::String seen;   // what the dialog showed when a step never came
    int limitMs = kHangLimitMs;
    std::function<void (SetupFileBrowser&)> whenShown;

private:
    void timerCallback() override
    {
        auto* b = shownBrowser();
        if (b == nullptr)
            return;
        const auto now = juce::Time::getMillisecondCounter();
        if (! focused)
        {
            if (whenShown)
                whenShown (*b);
            focused = XInput::focus (b->getTopLevelComponent()->getWindowHandle());
            since = now;
            return;
        }
        if (now - since > (juce::uint32) limitMs)
        {
            auto* focus = juce::Component::getCurrentlyFocusedComponent();
            seen = "folder " + b->currentFolder().getFullPathName() + ", row " + b->rowText (b->fileList().getSelectedRow())
                   + ", name \"" + b->nameBox().getText() + "\", location \"" + b->locationBox().getText() + "\", note \""
                   + b->noteText() + "\", focus " + (focus != nullptr ? typeid (*focus).name() : "none");
            gaveUp = true;
            stopTimer();
            b->cancel();
            return;
        }
        // A key the toolkit has read but not yet handed on waits for the
        // next X event: a small pointer move is one and changes nothing.
        if (now - lastNudge > 300)
        {
            lastNudge = now;
            nudge = ! nudge;
            const auto at = b->getScreenBounds().getTopLeft();
            XInput::move (at.x + (nudge ? 3 : 2), at.y + 2);
        }
        if (taken >= steps.size())
            return;
        auto& s = steps[taken];
        if (s.when && ! s.when (*b))
            return;
        if (s.look)
            s.look (*b);
        for (const auto& k : s.keys)
            XInput::chord (k);
        ++taken;
        since = juce::Time::getMillisecondCounter();
    }

    std::vector<Step> steps;
    bool focused = false, nudge = false;
    juce::uint32 since = 0, lastNudge = 0;
};

Condition inFolder (const juce::File& f)
{
    return [f] (SetupFileBrowser& b) { return b.currentFolder() == f; };
}
Condition selected (const juce::String& row)
{
    return [row] (SetupFileBrowser& b) { return b.rowText (b.fileList().getSelectedRow()) == row; };
}
Condition named (const juce::String& text)
{
    return [text] (SetupFileBrowser& b) { return b.nameBox().getText() == text; };
}
Condition noted (const juce::String& part)
{
    return [part] (SetupFileBrowser& b) { return b.noteText().contains (part); };
}
Condition locationTyped (const juce::String& text)
{
    return [text] (SetupFileBrowser& b) { return b.locationBox().hasKeyboardFocus (false) && b.locationBox().getText() == text; };
}
Condition both (Condition a, Condition b)
{
    return [a, b] (SetupFileBrowser& s) { return a (s) && b (s); };
}

// Drops the powers that read past a folder's permissions for this thread
// (tests run as root), and gives them back when it goes.
class WithoutFilePowers
{
public:
    WithoutFilePowers()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        ok = ::syscall (SYS_capget, &header, saved) == 0;
        if (! ok)
            return;
        __user_cap_data_struct dropped[2] = { saved[0], saved[1] };
        for (const int cap : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER })
            dropped[cap / 32].effective &= ~(1u << (cap % 32));
        ok = ::syscall (SYS_capset, &header, dropped) == 0;
    }
    ~WithoutFilePowers()
    {
        if (ok)
            ::syscall (SYS_capset, &header, saved);
    }
    bool dropped() const { return ok; }

private:
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
    bool ok = false;
};

struct SetupFileBrowserTest : GuiFixture
{
    juce::File setupFiles, archiv;
    ScriptedAlerts alerts;
    // Every call of the dialog's disk in every test: none on the message thread.
    StallingDialogDisk dialogDisk;
    juce::String savedHome;

    void SetUp() override
    {
        GuiFixture::SetUp();
        installShellAlerts (&alerts);
        savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        ::setenv ("HOME", folder.getFile().getFullPathName().toRawUTF8(), 1);
        setupFiles = folder.getFile().getChildFile ("Setup Files");
        archiv = setupFiles.getChildFile ("Archiv");
        archiv.createDirectory();
        archiv.getChildFile ("inner.kvo").replaceWithText ("i");
        for (const auto* n : { "alpha.kvo", "Beta.kvo", "mixdown.kvo", "setup 2.kvo", "setup 10.kvo", "Zeta.kvo",
                               "notes.txt", ".hidden.kvo" })
            setupFiles.getChildFile (n).replaceWithText (n);
        const auto raw = FolderListing::child (FolderListing::pathOf (setupFiles), "Regie 100\x80 Studio Aufstellung.kvo");
        std::ofstream (raw) << "euro";
    }

    void TearDown() override
    {
        installShellAlerts (nullptr);
        ::setenv ("HOME", savedHome.toRawUTF8(), 1);
        FolderRemoval::removeAll (setupFiles);
        GuiFixture::TearDown();
    }

    // The dialog's folder read and its checks answered.
    static void settle (SetupFileBrowser& b) { ASSERT_TRUE (dispatchUntil ([&] { return b.waitUntilAnswered (10); })); }

    static juce::StringArray rowsOf (const SetupFileBrowser& b)
    {
        juce::StringArray rows;
        for (int i = 0; i < b.numberOfRows(); ++i)
            rows.add (b.rowText (i));
        return rows;
    }

    // The program's chooser, played by the user's steps.
    juce::File play (SetupFileBrowser::Mode mode, std::vector<Step> steps, const juce::File& start = {},
                     SetupFileChooser::Purpose purpose = SetupFileChooser::Purpose::setupFiles)
    {
        const auto count = steps.size();
        User user (std::move (steps));
        if (const char* limit = std::getenv ("RNX_DIALOG_STEP_MS"))
            user.limitMs = std::atoi (limit);
        const auto from = start == juce::File() ? setupFiles : start;
        const auto chosen = chosenBy ([&] (SetupFileChooser::Chosen then) {
            if (mode == SetupFileBrowser::Mode::open)
                SetupFileChooser::current().chooseToOpen (purpose, "RNX4 - Open the KVO File...", from, "*.kvo", then);
            else
                SetupFileChooser::current().chooseToSave (purpose, "RNX4 - Save As...", from, "*.kvo", then);
        });
        EXPECT_FALSE (user.gaveUp) << "the dialog never showed what step " << user.taken + 1 << " waited for: " << user.seen;
        EXPECT_EQ (user.taken, count);
        return chosen;
    }
};

const std::vector<juce::String> kOrdered = { "Archiv/", "alpha.kvo", "Beta.kvo", "mixdown.kvo",
                                             "setup 2.kvo", "setup 10.kvo", "Zeta.kvo" };
} // namespace

TEST_F (SetupFileBrowserTest, FoldersComeFirstThenANaturalOrderWithoutCaseAndNamesThatAreNotUtf8AreLeftOutWithANote)
{
    SetupFileBrowser browser ("RNX4 - Open the KVO File...", setupFiles, "*.kvo", SetupFileBrowser::Mode::open);
    settle (browser);
    EXPECT_EQ (rowsOf (browser), juce::StringArray (kOrdered.data(), (int) kOrdered.size()));
    EXPECT_EQ (browser.unnamedLeftOut(), 1);
    EXPECT_TRUE (browser.noteText().contains ("Entries whose names cannot be shown are left out."));
}

// Keyboard alone, in the dialog the program shows: the focus starts in the
// list to open, in the name box to save, and each row ends with a choice.
TEST_F (SetupFileBrowserTest, TheKeyboardAloneOpensAndSaves)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    struct Case
    {
        const char* what;
        SetupFileBrowser::Mode mode;
        std::vector<Step> steps;
        juce::File expected;
        int questions = 0;
    };
    using M = SetupFileBrowser::Mode;
    auto listFocused = [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true) && b.fileList().getSelectedRow() == 0; };
    auto nameFocused = [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); };
    std::vector<Case> cases = {
        { "open: Down and Return", M::open, { { listFocused, press ("Down") }, { selected ("alpha.kvo"), press ("Return") } },
          setupFiles.getChildFile ("alpha.kvo") },
        { "open: Return enters a folder, Return chooses", M::open,
          { { listFocused, press ("Return") }, { both (inFolder (archiv), selected ("inner.kvo")), press ("Return") } },
          archiv.getChildFile ("inner.kvo") },
        { "open: letters jump to a name", M::open,
          { { listFocused, typing ("setup 1") }, { selected ("setup 10.kvo"), press ("Return") } },
          setupFiles.getChildFile ("setup 10.kvo") },
        { "open: End, Page Up, Home", M::open,
          { { listFocused, press ("End") }, { selected ("Zeta.kvo"), press ("Prior") }, { selected ("Archiv/"), press ("Next") },
            { selected ("Zeta.kvo"), press ("Home") }, { selected ("Archiv/"), press ("Down") }, { selected ("alpha.kvo"), press ("Return") } },
          setupFiles.getChildFile ("alpha.kvo") },
        { "open: Backspace and Alt+Up go up to the folder left", M::open,
          { { listFocused, press ("Return") }, { inFolder (archiv), press ("BackSpace") },
            { both (inFolder (setupFiles), selected ("Archiv/")), press ("Return") },
            { inFolder (archiv), { { "Alt_L", "Up" } } },
            { both (inFolder (setupFiles), selected ("Archiv/")), press ("Down") }, { selected ("alpha.kvo"), press ("Return") } },
          setupFiles.getChildFile ("alpha.kvo") },
        { "open: Tab to the name box, a name typed", M::open,
          { { listFocused, press ("Tab") }, { nameFocused, typing ("Beta.kvo") }, { named ("Beta.kvo"), press ("Return") } },
          setupFiles.getChildFile ("Beta.kvo") },
        { "open: \"/\" in the list starts a path", M::open,
          { { listFocused, press ("slash") },
            { locationTyped ("/"), typing (archiv.getChildFile ("inner.kvo").getFullPathName().substring (1).toStdString()) },
            { [] (SetupFileBrowser& b) { return b.locationBox().getText().endsWith ("inner.kvo"); }, press ("Return"),
              [this] (SetupFileBrowser& b) {
                  EXPECT_TRUE (b.locationBox().hasKeyboardFocus (false));
                  EXPECT_EQ (b.locationBox().getText(), archiv.getChildFile ("inner.kvo").getFullPathName());
              } } },
          archiv.getChildFile ("inner.kvo") },
        { "open: Escape cancels", M::open, { { listFocused, press ("Escape") } }, {} },
        { "save: a name typed", M::save, { { nameFocused, typing ("Neu") }, { named ("Neu"), press ("Return") } },
          setupFiles.getChildFile ("Neu.kvo") },
        { "save: a folder's name enters it", M::save,
          { { nameFocused, typing ("Archiv") }, { named ("Archiv"), press ("Return") }, { both (inFolder (archiv), named ("")), typing ("x") },
            { named ("x"), press ("Return") } },
          archiv.getChildFile ("x.kvo") },
        { "save: Tab round to the list, a file chosen, the replace asked", M::save,
          { { nameFocused, press ("Tab") }, { [] (SetupFileBrowser& b) { return b.confirmButton().hasKeyboardFocus (false); }, { { "Shift_L", "Tab" } } },
            { nameFocused, { { "Shift_L", "Tab" } } },
            { [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true) && ! b.reading(); }, press ("Down") },
            { selected ("Archiv/"), press ("Down") }, { both (selected ("alpha.kvo"), named ("alpha.kvo")), press ("Return") } },
          setupFiles.getChildFile ("alpha.kvo"), 1 },
        { "save: a folder selected leaves the name typed", M::save,
          { { nameFocused, typing ("Mix") }, { named ("Mix"), { { "Shift_L", "Tab" } } },
            { [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true) && ! b.reading(); }, press ("Down") },
            { both (selected ("Archiv/"), named ("Mix")), press ("Tab") }, { nameFocused, press ("Return") } },
          setupFiles.getChildFile ("Mix.kvo") },
        { "save: Escape cancels", M::save, { { nameFocused, typing ("Neu") }, { named ("Neu"), press ("Escape") } }, {} },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings().clear();
        alerts.answers = { Alerts::Answer::yes };
        const auto before = alerts.shown().size();
        EXPECT_EQ (play (c.mode, std::move (c.steps)), c.expected);
        EXPECT_EQ ((int) (alerts.shown().size() - before), c.questions);
    }
}

// Paths typed into the location box or the name box, as a user types them:
// absolute, from home, relative, "..", a folder entered, a file chosen, and
// what cannot be followed said in the dialog (which stays open).
TEST_F (SetupFileBrowserTest, TypedPathsAreFollowedOrTheDialogSaysWhyNot)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    const auto home = folder.getFile();
    using M = SetupFileBrowser::Mode;
    enum class Box { location, name };
    struct Case
    {
        M mode;
        Box box;
        juce::String typed;
        juce::File chosen;      // the dialog closes with this file, or
        juce::File entered;     // it shows this folder, or
        const char* note;       // it says this
        juce::File start = {};
    };
    const auto abs = setupFiles.getFullPathName();
    const std::vector<Case> cases = {
        { M::open, Box::location, abs + "/Archiv", {}, archiv, nullptr },
        { M::open, Box::location, "~/Setup Files/Archiv/", {}, archiv, nullptr },
        { M::open, Box::location, "Archiv/inner.kvo", archiv.getChildFile ("inner.kvo"), {}, nullptr },
        { M::open, Box::location, "..", {}, home, nullptr },
        { M::open, Box::location, "Archiv/../alpha.kvo", setupFiles.getChildFile ("alpha.kvo"), {}, nullptr },
        { M::open, Box::location, "nowhere/x.kvo", {}, {}, "No such folder:" },
        { M::open, Box::location, "missing.kvo", {}, {}, "No such file or folder:" },
        { M::open, Box::location, "notes.txt", {}, {}, "Only these files can be chosen here:" },
        { M::open, Box::location, "alpha.kvo/", {}, {}, "No such folder:" },
        { M::open, Box::name, "~", {}, home, nullptr },
        { M::open, Box::name, "Archiv/inner.kvo", archiv.getChildFile ("inner.kvo"), {}, nullptr },
        { M::save, Box::name, "x/y", {}, {}, "No such folder:" },
        { M::save, Box::name, "Archiv/y", archiv.getChildFile ("y.kvo"), {}, nullptr },
        { M::save, Box::name, abs + "/Studio", setupFiles.getChildFile ("Studio.kvo"), {}, nullptr },
        { M::save, Box::name, "~/Setup Files", {}, setupFiles, nullptr, archiv },
        { M::save, Box::name, "..", {}, setupFiles, nullptr, archiv },
        { M::save, Box::location, abs + "/Archiv/z", archiv.getChildFile ("z.kvo"), {}, nullptr },
        { M::save, Box::location, "/", {}, juce::File ("/"), nullptr },
        // Only a regular file is a file: a FIFO is said, never opened nor replaced.
        { M::open, Box::name, "pipe.kvo", {}, {}, "This is not a file:" },
        { M::open, Box::location, abs + "/pipe.kvo", {}, {}, "This is not a file:" },
        { M::save, Box::name, "pipe", {}, {}, "This is not a file:" },
    };
    ASSERT_EQ (::mkfifo (setupFiles.getChildFile ("pipe.kvo").getFullPathName().toRawUTF8(), 0600), 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.mode == M::open ? "open, " : "save, ") + juce::String (c.box == Box::name ? "name box: " : "location box: ")
                      + c.typed);
        settings().clear();
        const auto start = c.start == juce::File() ? setupFiles : c.start;
        std::vector<Step> steps;
        const auto typed = typing (c.typed.toStdString()) + press ("Return");
        auto listFocused = [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true); };
        if (c.box == Box::name && c.mode == M::open)
            steps.push_back ({ listFocused, press ("Tab") });
        if (c.box == Box::location && c.mode == M::save)
            steps.push_back ({ [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); }, { { "Shift_L", "Tab" } } });
        if (c.box == Box::location)
            // "/" typed in the list starts a path; a relative one is typed after it is taken back.
            steps.push_back ({ listFocused, press ("slash") + press ("BackSpace") });
        steps.push_back ({ [c] (SetupFileBrowser& b) {
                              return (c.box == Box::name ? b.nameBox() : b.locationBox()).hasKeyboardFocus (false)
                                     && (c.box == Box::name || b.locationBox().isEmpty());
                          },
                           typed });
        if (c.entered != juce::File())
            steps.push_back ({ inFolder (c.entered), press ("Escape") });
        if (c.note != nullptr)
            steps.push_back ({ noted (c.note), press ("Escape"), [start] (SetupFileBrowser& b) { EXPECT_EQ (b.currentFolder(), start); } });
        const auto asked = alerts.shown().size();
        EXPECT_EQ (play (c.mode, std::move (steps), start), c.chosen);
        EXPECT_EQ (alerts.shown().size(), asked) << "nothing asked";
    }
}

// The places beside the list (a made-up mount table gives the disks), the
// columns re-sorted by a click on their header, a folder entered by a
// double-click: with the real mouse.
TEST_F (SetupFileBrowserTest, PlacesAndColumnHeadersWorkWithTheMouse)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    const auto home = folder.getFile();
    home.getChildFile ("Desktop").createDirectory();
    const auto documentsSetups = home.getChildFile ("Documents/Varkelo/RNX4/Setup Files");
    documentsSetups.createDirectory();
    const auto disk = home.getChildFile ("mnt-stand-in");
    const Folders folders ([home] (const juce::String& n) { return n == "HOME" ? home.getFullPathName() : juce::String(); });
    // The table names /mnt; the stand-in disk folder is given as the user's
    // disk by the same reading, escapes and all.
    const auto table = "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/tester/GONE\\040STICK vfat rw 0 0\n";
    auto disks = MountTable::userDisksIn (table);
    EXPECT_EQ (disks, juce::StringArray ({ "/media/tester/GONE STICK" }));
    disk.createDirectory();
    disks.add (disk.getFullPathName());
    const auto places = FileDialogPlaces::list (folders, disks, { archiv.getFullPathName(), home.getChildFile ("gone").getFullPathName() });
    juce::StringArray labels;
    for (const auto& p : places)
        labels.add (p.label);
    EXPECT_EQ (labels, juce::StringArray ({ "Home", "Desktop", "Setup Files", "/", "mnt-stand-in", "Archiv" }))
        << "a disk or a recent folder that is no folder is left out";

    SetupFileBrowser browser ("RNX4 - Open the KVO File...", setupFiles, "*.kvo", SetupFileBrowser::Mode::open, places);
    browser.setTopLeftPosition (40, 40);
    browser.addToDesktop (0);
    browser.setVisible (true);
    ASSERT_TRUE (dispatchUntil ([&] { return browser.isShowing() && browser.getPeer() != nullptr; }));
    EXPECT_EQ (browser.titleText(), "RNX4 - Open the KVO File...");

    auto clickPlace = [&] (int row) {
        const auto at = browser.placeList().localAreaToGlobal (browser.placeList().getRowPosition (row, true)).getCentre();
        return XInput::click (at.x, at.y);
    };
    for (const auto& [row, where] : std::vector<std::pair<int, juce::File>> {
             { 2, documentsSetups }, { 3, juce::File ("/") }, { 4, disk }, { 5, archiv }, { 0, home } })
    {
        ASSERT_TRUE (clickPlace (row));
        EXPECT_TRUE (dispatchUntil ([&] { return browser.currentFolder() == where; })) << where.getFullPathName();
    }

    // Back in "Setup Files" by a double-click on its row in home.
    browser.showFolder (folder.getFile());
    settle (browser);
    int row = -1;
    for (int i = 0; i < browser.numberOfRows(); ++i)
        if (browser.rowText (i) == "Setup Files/")
            row = i;
    ASSERT_GE (row, 0);
    const auto rowAt = browser.fileList().localAreaToGlobal (browser.fileList().getRowPosition (row, true)).getCentre();
    XInput::click (rowAt.x, rowAt.y);
    XInput::click (rowAt.x, rowAt.y);
    ASSERT_TRUE (dispatchUntil ([&] { return browser.currentFolder() == setupFiles; }));

    auto& header = dynamic_cast<juce::TableListBox&> (browser.fileList()).getHeader();
    auto clickHeader = [&] (int column) {
        const auto at = header.localAreaToGlobal (header.getColumnPosition (header.getIndexOfColumnId (column, true))).getCentre();
        return XInput::click (at.x, at.y);
    };
    // The files hold their own names: their sizes are the names' lengths.
    ASSERT_TRUE (clickHeader (SetupFileBrowser::sizeColumn));
    EXPECT_TRUE (dispatchUntil ([&] {
        return rowsOf (browser)
               == juce::StringArray ({ "Archiv/", "Beta.kvo", "Zeta.kvo", "alpha.kvo", "mixdown.kvo", "setup 2.kvo", "setup 10.kvo" });
    })) << rowsOf (browser).joinIntoString (", ");
    ASSERT_TRUE (clickHeader (SetupFileBrowser::nameColumn));
    EXPECT_TRUE (dispatchUntil ([&] { return rowsOf (browser) == juce::StringArray (kOrdered.data(), (int) kOrdered.size()); }));
    ASSERT_TRUE (clickHeader (SetupFileBrowser::nameColumn));
    EXPECT_TRUE (dispatchUntil ([&] {
        return rowsOf (browser)
               == juce::StringArray ({ "Archiv/", "Zeta.kvo", "setup 10.kvo", "setup 2.kvo", "mixdown.kvo", "Beta.kvo", "alpha.kvo" });
    })) << "folders stay first in either direction: " << rowsOf (browser).joinIntoString (", ");
    FolderRemoval::removeAll (home.getChildFile ("Documents"));
}

// Two long names that differ only near their end stay apart: the middle is
// cut, and the whole name is the row's tooltip.
TEST_F (SetupFileBrowserTest, ALongNameIsCutInItsMiddleWithTheWholeNameInItsTooltip)
{
    const juce::String stem = juce::String::repeatedString ("Aufstellung Regie ", 13);
    const auto first = stem + "Version A.kvo", second = stem + "Version B.kvo";
    ASSERT_LE (first.getNumBytesAsUTF8(), 255u);
    const auto longFolder = setupFiles.getChildFile ("Lang");
    longFolder.createDirectory();
    // Written directly: a safe write's temporary name would be too long.
    for (const auto& n : { first, second })
        std::ofstream (longFolder.getChildFile (n).getFullPathName().toStdString()) << "-";

    const juce::Font font (14.5f);
    const auto cutA = SetupFileBrowser::cutInMiddle (first, font, 300.0f);
    const auto cutB = SetupFileBrowser::cutInMiddle (second, font, 300.0f);
    EXPECT_NE (cutA, cutB);
    EXPECT_TRUE (cutA.startsWith ("Aufstellung") && cutA.endsWith ("Version A.kvo")) << cutA;
    EXPECT_LE (font.getStringWidthFloat (cutA), 300.0f);
    EXPECT_EQ (SetupFileBrowser::cutInMiddle ("short.kvo", font, 300.0f), "short.kvo");

    SetupFileBrowser browser ("RNX4 - Open the KVO File...", longFolder, "*.kvo", SetupFileBrowser::Mode::open);
    settle (browser);
    ASSERT_EQ (browser.rowText (1), second);
    EXPECT_EQ (browser.nameTooltip (1), second);
    browser.setSize (4000, 500);
    EXPECT_EQ (browser.nameTooltip (1), "") << "a name shown whole needs no tooltip";
}

// A folder that cannot be read shows a note and an empty list; Up and the
// places still work. Tests run as root: the powers that read past a
// folder's permissions are dropped for the dialog's thread.
TEST_F (SetupFileBrowserTest, AFolderThatCannotBeReadIsSaidAndUpAndPlacesStillWork)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    const auto locked = setupFiles.getChildFile ("Locked");
    locked.createDirectory();
    locked.getChildFile ("secret.kvo").replaceWithText ("s");
    ASSERT_EQ (::chmod (locked.getFullPathName().toRawUTF8(), 0), 0);
    {
        WithoutFilePowers powers;
        const int probe = ::open (locked.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY);
        if (probe >= 0)
            ::close (probe);
        if (! powers.dropped() || probe >= 0)
            GTEST_SKIP() << "cannot drop the powers that read past a folder's permissions";
        const auto chosen = play (SetupFileBrowser::Mode::open,
                                  { { noted ("This folder cannot be read."), press ("BackSpace"),
                                      [] (SetupFileBrowser& b) { EXPECT_EQ (b.numberOfRows(), 0); } },
                                    { [this] (SetupFileBrowser& b) { return b.currentFolder() == setupFiles && b.numberOfRows() == 8; },
                                      {},
                                      [] (SetupFileBrowser& b) {
                                          EXPECT_EQ (b.noteText(), "Entries whose names cannot be shown are left out.");
                                          b.showFolder (b.currentFolder().getChildFile ("Locked"));
                                          // The first place, the home folder, by a click.
                                          const auto at = b.placeList().localAreaToGlobal (b.placeList().getRowPosition (0, true)).getCentre();
                                          XInput::click (at.x, at.y);
                                      } },
                                    { inFolder (folder.getFile()), press ("Escape") } },
                                  locked);
        EXPECT_EQ (chosen, juce::File());
    }
    ::chmod (locked.getFullPathName().toRawUTF8(), 0700);
}

// A file or folder deleted while the dialog shows it: choosing it is told
// before anything closes, the rows go, and Up still works.
TEST_F (SetupFileBrowserTest, AFileOrFolderThatHasGoneIsToldBeforeTheDialogCloses)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    const auto gone = setupFiles.getChildFile ("Gone");
    gone.createDirectory();
    gone.getChildFile ("g.kvo").replaceWithText ("g");
    const auto chosen = play (SetupFileBrowser::Mode::open,
                              { { selected ("g.kvo"), press ("Return"), [&] (SetupFileBrowser&) { gone.getChildFile ("g.kvo").deleteFile(); } },
                                { noted ("This file is no longer there:"), {},
                                  [&] (SetupFileBrowser& b) {
                                      EXPECT_EQ (b.numberOfRows(), 0);
                                      FolderRemoval::removeAll (gone);
                                  } },
                                { noted ("This folder is no longer there."), press ("BackSpace") },
                                { both (inFolder (setupFiles), selected ("Archiv/")), press ("Escape") } },
                              gone);
    EXPECT_EQ (chosen, juce::File());
}

// The title is inside the dialog; the last folder, the recent folders and
// the dialog's size are there the next time.
TEST_F (SetupFileBrowserTest, TheNextDialogStartsWhereTheLastChoiceWasMade)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    EXPECT_EQ (play (SetupFileBrowser::Mode::open,
                     { { [] (SetupFileBrowser& b) {
                            // Return enters the row selected, once the listing has come.
                            return b.fileList().hasKeyboardFocus (true) && b.titleText() == "RNX4 - Open the KVO File..."
                                   && selected ("Archiv/") (b);
                        },
                         press ("Return"), [] (SetupFileBrowser& b) { b.setSize (700, 450); } },
                       { selected ("inner.kvo"), press ("Return") } }),
               archiv.getChildFile ("inner.kvo"));
    EXPECT_EQ (settings().getValue ("fileDialogSize"), "700 450");

    EXPECT_EQ (play (SetupFileBrowser::Mode::save,
                     { { [this] (SetupFileBrowser& b) {
                            return b.nameBox().hasKeyboardFocus (false) && b.currentFolder() == archiv && ! b.places().empty()
                                   && b.places().back().kind == FileDialogPlaces::Kind::recent;
                        },
                         press ("Escape"),
                         [this] (SetupFileBrowser& b) {
                             EXPECT_EQ (b.getWidth(), 700);
                             EXPECT_EQ (b.getHeight(), 450);
                             EXPECT_EQ (b.titleText(), "RNX4 - Save As...");
                             ASSERT_FALSE (b.places().empty());
                             EXPECT_EQ (b.places().back().folder, archiv);
                             EXPECT_EQ (b.places().back().kind, FileDialogPlaces::Kind::recent);
                         } } }),
               juce::File());
}

// A listing and places that come late (a slow disk) leave the focus where
// the dialog put it, in the list, and select the first row there: the user's
// Return then enters it. A key typed before the rows came has none to act on.
TEST_F (SetupFileBrowserTest, ALateListingAndLatePlacesLeaveTheFocusInTheList)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    const auto home = folder.getFile();
    dialogDisk.stallOn (setupFiles);
    dialogDisk.stallOn (home);
    EXPECT_EQ (play (SetupFileBrowser::Mode::open,
                     { { [home] (SetupFileBrowser& b) {
                            return b.fileList().hasKeyboardFocus (true) && b.reading()
                                   && std::none_of (b.places().begin(), b.places().end(),
                                                    [&] (const FileDialogPlaces::Place& p) { return p.folder == home; });
                        },
                         {},
                         [this] (SetupFileBrowser&) { dialogDisk.release(); } },
                       { [home] (SetupFileBrowser& b) {
                            return b.fileList().hasKeyboardFocus (true) && selected ("Archiv/") (b)
                                   && std::any_of (b.places().begin(), b.places().end(),
                                                   [&] (const FileDialogPlaces::Place& p) { return p.folder == home; });
                        },
                         press ("Return") },
                       { both (inFolder (archiv), selected ("inner.kvo")), press ("Return") } }),
               archiv.getChildFile ("inner.kvo"));
}

// The list's order as a person reads it: digit runs by value and then by
// length, a letter outside ASCII among its own ("Übung" with the U's).
TEST_F (SetupFileBrowserTest, TheListSortsDigitRunsByValueAndLettersOutsideAsciiAmongTheirOwn)
{
    const auto order = setupFiles.getChildFile ("Order");
    order.createDirectory();
    for (const auto* n : { "take_010.kvo", "take_09.kvo", "take_9.kvo", "\xc3\x9c" "bung.kvo", "alpha.kvo", "Zeta.kvo", "Uhr.kvo" })
        order.getChildFile (juce::String::fromUTF8 (n)).replaceWithText ("-");
    SetupFileBrowser browser ("RNX4 - Open the KVO File...", order, "*.kvo", SetupFileBrowser::Mode::open);
    settle (browser);
    juce::StringArray expected ({ "alpha.kvo", "take_9.kvo", "take_09.kvo", "take_010.kvo" });
    expected.add (juce::String::fromUTF8 ("\xc3\x9c" "bung.kvo"));
    expected.addArray (juce::StringArray ({ "Uhr.kvo", "Zeta.kvo" }));
    EXPECT_EQ (rowsOf (browser), expected);
}

// Each purpose starts in its own folder: an Open moves neither where the
// Import starts nor its recent folders, the Import moves neither of the
// Open's, and the old version's folder is among the Import's places. A
// folder to save in is kept only once the file was written.
TEST_F (SetupFileBrowserTest, EachPurposeStartsInItsOwnFolderAndASaveIsKeptOnceWritten)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    using M = SetupFileBrowser::Mode;
    using P = SetupFileChooser::Purpose;
    settings().clear();
    const auto old = folder.getFile().getChildFile ("Documents/Varkelo/RNXv3/Setup Files");
    ASSERT_TRUE (old.createDirectory());
    old.getChildFile ("old.kvo").replaceWithText ("o");
    auto offers = [] (SetupFileBrowser& b, const juce::File& f) {
        return std::any_of (b.places().begin(), b.places().end(), [&f] (const auto& p) { return p.folder == f; });
    };

    EXPECT_EQ (play (M::open, { { both (inFolder (setupFiles), selected ("Archiv/")), press ("Return") },
                                { selected ("inner.kvo"), press ("Return") } }),
               archiv.getChildFile ("inner.kvo"));
    // The places are read beside the dialog and may come after the listing.
    const Condition ownPlaceShown = [] (SetupFileBrowser& b) {
        return std::any_of (b.places().begin(), b.places().end(), [] (const auto& p) { return p.label == "RNX3 Setup Files"; });
    };
    EXPECT_EQ (play (M::open,
                     { { both (both (inFolder (old), selected ("old.kvo")), ownPlaceShown), press ("Return"),
                         [&] (SetupFileBrowser& b) {
                             EXPECT_FALSE (offers (b, archiv)) << "the Open's recent folder";
                             ASSERT_FALSE (b.places().empty());
                             const auto own = std::find_if (b.places().begin(), b.places().end(),
                                                            [] (const auto& p) { return p.label == "RNX3 Setup Files"; });
                             ASSERT_NE (own, b.places().end());
                             EXPECT_EQ (own->folder, old);
                         } } },
                     old, P::rnx3Setup),
               old.getChildFile ("old.kvo"));
    EXPECT_EQ (play (M::open, { { inFolder (archiv), press ("Escape"),
                                  [&] (SetupFileBrowser& b) { EXPECT_FALSE (offers (b, old)) << "the Import's recent folder"; } } }),
               juce::File());
    EXPECT_EQ (play (M::open, { { inFolder (old), press ("Escape") } }, old, P::rnx3Setup), juce::File());

    // Saved elsewhere: not kept until it is written.
    const auto elsewhere = folder.getFile().getChildFile ("Elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto chosen = play (M::save, { { [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); },
                                           typing ("~/Elsewhere/neu") + press ("Return") } });
    EXPECT_EQ (chosen, elsewhere.getChildFile ("neu.kvo"));
    FileDialogMemory memory (&settings(), P::setupFiles);
    EXPECT_EQ (memory.lastFolder(), archiv);
    EXPECT_FALSE (memory.recentFolders().contains (elsewhere.getFullPathName()));
    SetupFileChooser::setupWritten (chosen);
    EXPECT_EQ (memory.lastFolder(), elsewhere);
    EXPECT_EQ (memory.recentFolders()[0], elsewhere.getFullPathName());
    FolderRemoval::removeAll (folder.getFile().getChildFile ("Documents"));
}

// A name is a name: a listed row or a name typed into the name box that
// begins with "~" is joined to the folder shown, never read as the home
// folder or another user's.
TEST_F (SetupFileBrowserTest, ANameThatBeginsWithATildeIsANameOfTheFolderShown)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    setupFiles.getChildFile ("x").createDirectory();
    const auto tildeFile = FolderListing::child (FolderListing::pathOf (setupFiles), "~a.kvo");
    std::ofstream (tildeFile) << "t";
    for (const auto* n : { "~", "~root" })
    {
        const auto sub = FolderListing::child (FolderListing::pathOf (setupFiles), n);
        ::mkdir (sub.c_str(), 0700);
        std::ofstream (sub + "/in " + (n[1] == 0 ? "tilde" : "root") + ".kvo") << "i";
    }
    const auto rawChild = [this] (const char* n) { return juce::File (FolderListing::child (FolderListing::pathOf (setupFiles), n)); };
    using M = SetupFileBrowser::Mode;
    auto rowNamed = [] (const juce::String& row) {
        return [row] (SetupFileBrowser& b) {
            for (int i = 0; i < b.numberOfRows(); ++i)
                if (b.rowText (i) == row)
                    b.fileList().selectRow (i);
        };
    };
    auto listShown = [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true) && b.numberOfRows() > 0; };
    auto nameFocused = [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); };
    struct Case
    {
        const char* what;
        M mode;
        std::vector<Step> steps;
        juce::File expected;
    };
    std::vector<Case> cases = {
        { "open: the listed \"~a.kvo\"", M::open, { { listShown, press ("Return"), rowNamed ("~a.kvo") } }, rawChild ("~a.kvo") },
        { "open: the listed folder \"~\"", M::open,
          { { listShown, press ("Return"), rowNamed ("~/") },
            { both (inFolder (rawChild ("~")), selected ("in tilde.kvo")), press ("Return") } },
          rawChild ("~/in tilde.kvo") },
        { "open: the listed folder \"~root\"", M::open,
          { { listShown, press ("Return"), rowNamed ("~root/") },
            { both (inFolder (rawChild ("~root")), selected ("in root.kvo")), press ("Return") } },
          rawChild ("~root/in root.kvo") },
        { "open: \"~a.kvo\" typed", M::open,
          { { listShown, press ("Tab") }, { nameFocused, typing ("~a.kvo") + press ("Return") } }, rawChild ("~a.kvo") },
        { "save: \"~b\" typed", M::save, { { nameFocused, typing ("~b") + press ("Return") } }, rawChild ("~b.kvo") },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings().clear();
        EXPECT_EQ (play (c.mode, std::move (c.steps)).getFullPathName(), c.expected.getFullPathName());
    }
}

// A stalled disk never holds the window: the dialog opens on a folder whose
// look stalls, says so, goes up at once; a stalled once-a-second look at the
// folder shown is waited for by nobody, and Escape closes the dialog while
// a call still hangs. The message thread's heartbeat is watched from the
// first stall said in the open dialog to the Escape: the dialog's opening
// and closing (slow in a race-checked build on a busy machine) are no stall.
TEST_F (SetupFileBrowserTest, AStalledDiskNeverHoldsTheWindow)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    const auto slow = setupFiles.getChildFile ("Slow");
    slow.createDirectory();
    dialogDisk.stallOn (slow);

    struct Heartbeat : juce::Timer
    {
        juce::uint32 last = 0, largestGap = 0;
        bool watching = false;
        void watch (bool on)
        {
            last = juce::Time::getMillisecondCounter();
            watching = on;
        }
        void timerCallback() override
        {
            const auto now = juce::Time::getMillisecondCounter();
            if (watching)
                largestGap = juce::jmax (largestGap, now - last);
            last = now;
        }
    } heartbeat;
    heartbeat.startTimer (20);

    juce::uint32 idleStalledSince = 0;
    const auto chosen = play (
        SetupFileBrowser::Mode::open,
        { { noted ("This folder does not answer."), { { "Alt_L", "Up" } },
            [&] (SetupFileBrowser& b) {
                EXPECT_EQ (b.numberOfRows(), 0);
                EXPECT_EQ (b.currentFolder(), slow);
                heartbeat.watch (true);
            } },
          // Up answers while the look at "Slow" still hangs; then the look
          // at the folder shown, once a second, hangs too.
          { [&] (SetupFileBrowser& b) { return b.currentFolder() == setupFiles && b.numberOfRows() == 8; }, {},
            [&] (SetupFileBrowser&) { dialogDisk.stallOn (setupFiles); } },
          { [&] (SetupFileBrowser&) {
               if (dialogDisk.waiting() < 2)
                   return false;
               if (idleStalledSince == 0)
                   idleStalledSince = juce::Time::getMillisecondCounter();
               return juce::Time::getMillisecondCounter() - idleStalledSince > 2000;
           },
            press ("Escape"), [&] (SetupFileBrowser&) { heartbeat.watch (false); } } },
        slow);
    heartbeat.stopTimer();
    EXPECT_EQ (chosen, juce::File());
    EXPECT_LT (heartbeat.largestGap, 2000u) << "the message thread stopped while a call of the dialog hung";
    EXPECT_EQ (dialogDisk.waiting(), 2) << "the dialog closed without waiting for the calls that hang";
}

// What the dialog's notes say belongs to the folder they were said in, and a
// listed folder that went is not entered.
TEST_F (SetupFileBrowserTest, NotesBelongToTheirFolderAndAFolderThatWentIsNotEntered)
{
    SetupFileBrowser browser ("RNX4 - Open the KVO File...", setupFiles, "*.kvo", SetupFileBrowser::Mode::open);
    settle (browser);
    ASSERT_EQ (browser.unnamedLeftOut(), 1);
    browser.locationBox().setText ("nowhere/");
    browser.followLocation();
    ASSERT_TRUE (dispatchUntil ([&] { return browser.noteText().contains ("No such folder:"); }));

    browser.showFolder (archiv);
    settle (browser);
    EXPECT_EQ (browser.unnamedLeftOut(), 0);
    EXPECT_EQ (browser.noteText(), "") << "neither the folder typed nor the names left out elsewhere are this folder's";

    browser.showFolder (setupFiles);
    settle (browser);
    ASSERT_EQ (browser.rowText (0), "Archiv/");
    FolderRemoval::removeAll (archiv);
    browser.activate (0);
    ASSERT_TRUE (dispatchUntil ([&] { return browser.noteText().contains ("No such folder:"); }));
    settle (browser);
    EXPECT_EQ (browser.currentFolder(), setupFiles);
    EXPECT_EQ (browser.rowText (0), "alpha.kvo") << "listed anew without the folder that went";
}

// Letters typed in the list: without case, and afresh after a pause (the
// clock given); a click on a header keeps the row selected.
TEST_F (SetupFileBrowserTest, TypeAheadIgnoresCaseStartsAfreshAfterAPauseAndSortingKeepsTheSelection)
{
    SetupFileBrowser browser ("RNX4 - Open the KVO File...", setupFiles, "*.kvo", SetupFileBrowser::Mode::open);
    settle (browser);
    juce::uint32 now = 50000;
    browser.clock = [&now] { return now; };
    auto type = [&] (char c) { browser.fileList().keyPressed (juce::KeyPress (c, {}, (juce::juce_wchar) c)); };
    auto selectedRow = [&] { return browser.rowText (browser.fileList().getSelectedRow()); };
    const std::vector<std::tuple<const char*, juce::uint32, const char*>> typed = {
        { "b", 0, "Beta.kvo" },        // a capital found by a small letter
        { "z", 1500, "Zeta.kvo" },     // after a pause: "z", not "bz"
        { "s", 1500, "setup 2.kvo" },
        { "e", 300, "setup 2.kvo" },   // within the pause: "se"
        { "M", 1500, "mixdown.kvo" },  // a small letter found by a capital
    };
    for (const auto& [letters, pause, expected] : typed)
    {
        now += pause;
        for (const char* c = letters; *c != 0; ++c)
            type (*c);
        EXPECT_EQ (selectedRow(), expected) << letters;
    }

    auto& header = dynamic_cast<juce::TableListBox&> (browser.fileList()).getHeader();
    header.setSortColumnId (SetupFileBrowser::sizeColumn, true);
    ASSERT_TRUE (dispatchUntil ([&] { return browser.rowText (1) == "Beta.kvo"; }));
    EXPECT_EQ (selectedRow(), "mixdown.kvo");
}

// A kept size larger than the display is fitted into its user area (less the
// window's frame); one that fits is kept; none below the least size.
TEST (SetupFileBrowserSize, AKeptSizeIsFittedToTheDisplaysUserArea)
{
    const juce::Point<int> least { 520, 360 };
    struct Case
    {
        juce::Point<int> kept;
        juce::Rectangle<int> area;
        juce::BorderSize<int> frame;
        juce::Point<int> fitted;
    };
    for (const auto& c : std::vector<Case> {
             { { 1800, 1300 }, { 0, 0, 1280, 1024 }, {}, { 1280, 1024 } },
             { { 1800, 1300 }, { 1920, 24, 1280, 976 }, { 28, 2, 2, 2 }, { 1276, 946 } },
             { { 700, 450 }, { 0, 0, 1280, 1024 }, { 28, 2, 2, 2 }, { 700, 450 } },
             { { 700, 450 }, { 0, 0, 400, 300 }, {}, { 520, 360 } },
             { { 0, 0 }, { 0, 0, 1280, 1024 }, {}, { 0, 0 } },
         })
        EXPECT_EQ (SetupFileBrowser::fittedSize (c.kept, c.area, least, c.frame), c.fitted)
            << c.kept.toString() << " on " << c.area.toString();
}

// What is refused or cannot be done is said in the dialog, which stays open
// with the name as typed: a setup name the rules refuse (with its reason), a
// folder that cannot be written, a file in a folder that became unreadable.
TEST_F (SetupFileBrowserTest, WhatCannotBeDoneIsSaidInTheDialogWithTheNameAsTyped)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    auto nameFocused = [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); };
    struct Case
    {
        const char* what;
        std::function<void (SetupFileBrowser&)> type;   // puts the name in, as typed
        juce::String name;
        const char* note;
    };
    const juce::String tooLong = juce::String::repeatedString ("x", maxSetupNameBytes + 1);
    const std::vector<Case> refused = {
        { "a space at the end", nullptr, "Neu ", "A setup name cannot begin or end with a space." },
        { "a space at the start", nullptr, " Neu", "A setup name cannot begin or end with a space." },
        { "over the limit", [tooLong] (SetupFileBrowser& b) { b.nameBox().setText (tooLong); }, tooLong, "The setup name is too long" },
        { "a tab pasted", [] (SetupFileBrowser& b) { b.nameBox().insertTextAtCaret ("Neu\tx"); }, "Neu\tx",
          "A setup name cannot hold a line break or a tab." },
    };
    // A line break cannot be pasted into the name box (it becomes a space),
    // but another chooser may give one.
    EXPECT_EQ (SetupFileChooser::setupNameRefusal ("Neu\nx"), "A setup name cannot hold a line break or a tab.");
    EXPECT_EQ (SetupFileChooser::setupNameRefusal ("Neu x"), "");
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.what);
        User user ({ { nameFocused, c.type ? Keys {} : typing (c.name.toStdString()), c.type },
                     { named (c.name), press ("Return") },
                     { both (noted (c.note), named (c.name)), press ("Escape") } });
        std::optional<SetupFileChooser::SaveChoice> choice;
        SetupFileChooser::chooseSetupToSave (setupFiles, [&choice] (SetupFileChooser::SaveChoice given, const juce::File&) { choice = given; });
        ASSERT_TRUE (dispatchUntil ([&choice] { return choice.has_value(); }));
        EXPECT_EQ (*choice, SetupFileChooser::SaveChoice::cancelled);
        EXPECT_FALSE (user.gaveUp) << user.seen;
        EXPECT_EQ (user.taken, 3u);
    }

    const auto readOnly = setupFiles.getChildFile ("Nur lesen");
    readOnly.createDirectory();
    const auto locked = setupFiles.getChildFile ("Gesperrt");
    locked.createDirectory();
    locked.getChildFile ("k.kvo").replaceWithText ("k");
    ASSERT_EQ (::chmod (readOnly.getFullPathName().toRawUTF8(), 0555), 0);
    {
        WithoutFilePowers powers;
        if (! powers.dropped() || ::faccessat (AT_FDCWD, readOnly.getFullPathName().toRawUTF8(), W_OK, AT_EACCESS) == 0)
            GTEST_SKIP() << "cannot drop the powers that write past a folder's permissions";
        EXPECT_EQ (play (SetupFileBrowser::Mode::save,
                         { { nameFocused, typing ("Neu") + press ("Return") },
                           { both (noted ("This folder cannot be written: " + readOnly.getFullPathName()), named ("Neu")),
                             press ("Escape") } },
                         readOnly),
                   juce::File());
        EXPECT_EQ (play (SetupFileBrowser::Mode::open,
                         { { selected ("k.kvo"), press ("Return"),
                             [&] (SetupFileBrowser&) { ::chmod (locked.getFullPathName().toRawUTF8(), 0); } },
                           { noted ("This file cannot be read: " + locked.getChildFile ("k.kvo").getFullPathName()),
                             press ("Escape") } },
                         locked),
                   juce::File());
    }
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0700);
    ::chmod (locked.getFullPathName().toRawUTF8(), 0700);
}

// The name box holds what the user means: in Open it is not filled with the
// row the dialog selected itself, a click into it selects its text, and a
// name taken from a row is not carried into another folder (a typed one is).
TEST_F (SetupFileBrowserTest, TheNameBoxHoldsOnlyWhatTheUserMeans)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    auto clickName = [] (SetupFileBrowser& b) {
        const auto at = b.nameBox().getScreenBounds().getCentre();
        XInput::click (at.x, at.y);
    };
    auto listFocused = [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true); };
    EXPECT_EQ (play (SetupFileBrowser::Mode::open,
                     { { both (selected ("inner.kvo"), listFocused), press ("Escape"),
                         [] (SetupFileBrowser& b) { EXPECT_EQ (b.nameBox().getText(), "") << "the first row is not the user's choice"; } } },
                     archiv),
               juce::File());
    EXPECT_EQ (play (SetupFileBrowser::Mode::open,
                     { { both (selected ("Archiv/"), listFocused), press ("Down") },
                       { both (selected ("alpha.kvo"), named ("alpha.kvo")), {}, clickName },
                       { [] (SetupFileBrowser& b) {
                            return b.nameBox().hasKeyboardFocus (false) && b.nameBox().getHighlightedText() == "alpha.kvo";
                        },
                         typing ("Beta.kvo") + press ("Return") } }),
               setupFiles.getChildFile ("Beta.kvo"));

    auto nameFocused = [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); };
    EXPECT_EQ (play (SetupFileBrowser::Mode::save,
                     { { nameFocused, { { "Shift_L", "Tab" } } },
                       { listFocused, press ("Down") + press ("Down") },
                       { named ("alpha.kvo"), press ("Up") + press ("Return") },
                       { both (inFolder (archiv), listFocused), press ("Tab"),
                         [] (SetupFileBrowser& b) { EXPECT_EQ (b.nameBox().getText(), "") << "a row's name stays in its folder"; } },
                       { nameFocused, typing ("Mix") + Keys { { "Shift_L", "Tab" } } },
                       { both (listFocused, named ("Mix")), press ("BackSpace") },
                       { both (inFolder (setupFiles), selected ("Archiv/")), press ("Escape"),
                         [] (SetupFileBrowser& b) { EXPECT_EQ (b.nameBox().getText(), "Mix") << "a typed name is kept"; } } }),
               juce::File());
}

// The keyboard's place is drawn on every control that takes it, and Space
// presses a focused button as Return does.
TEST_F (SetupFileBrowserTest, TheFocusIsDrawnWhereverItIsAndSpacePressesAButton)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    auto ringOn = [] (std::function<juce::Component& (SetupFileBrowser&)> control) {
        return [control] (SetupFileBrowser& b) {
            auto& c = control (b);
            return c.hasKeyboardFocus (true) && b.focusRingAround() == &c;
        };
    };
    auto list = [] (SetupFileBrowser& b) -> juce::Component& { return b.fileList(); };
    auto nameBox = [] (SetupFileBrowser& b) -> juce::Component& { return b.nameBox(); };
    auto ok = [] (SetupFileBrowser& b) -> juce::Component& { return b.confirmButton(); };
    auto cancel = [] (SetupFileBrowser& b) -> juce::Component& { return *b.confirmButton().getParentComponent()->findChildWithID ("cancel"); };
    auto location = [] (SetupFileBrowser& b) -> juce::Component& { return b.locationBox(); };
    auto up = [] (SetupFileBrowser& b) -> juce::Component& { return *b.confirmButton().getParentComponent()->findChildWithID ("up"); };
    auto places = [] (SetupFileBrowser& b) -> juce::Component& { return b.placeList(); };
    // Round from the list: the name box, Open, Cancel, the location, Up
    // (pressed by Space: up to home), the places, and the list again.
    EXPECT_EQ (play (SetupFileBrowser::Mode::open,
                     { { ringOn (list), press ("Tab") }, { ringOn (nameBox), press ("Tab") }, { ringOn (ok), press ("Tab") },
                       { ringOn (cancel), press ("Tab") }, { ringOn (location), press ("Tab") }, { ringOn (up), press ("space") },
                       { both (inFolder (folder.getFile()), ringOn (up)), press ("Tab") }, { ringOn (places), press ("Tab") },
                       { ringOn (list), { { "Shift_L", "Tab" } } },
                       // Space on Cancel closes the dialog.
                       { ringOn (places), press ("Tab") + press ("Tab") + press ("Tab") + press ("Tab") },
                       { ringOn (cancel), press ("space") } }),
               juce::File());
    // Space on Open chooses the name typed.
    EXPECT_EQ (play (SetupFileBrowser::Mode::open,
                     { { ringOn (list), press ("Tab") }, { ringOn (nameBox), typing ("alpha.kvo") + press ("Tab") },
                       { ringOn (ok), press ("space") } }),
               setupFiles.getChildFile ("alpha.kvo"));
}

namespace
{
// Lets the messages through until every job of the dialog's has returned
// and the answers they posted have been delivered.
bool everyAnswerDelivered()
{
    return GuiFixture::dispatchUntil ([] { return DialogWork::running() == 0; }) && GuiFixture::deliverPosted();
}
} // namespace

// An answer that comes after the user moved on is dropped, whatever it
// says: a folder's listing after another folder was asked for, a check of a
// name (a Return on a file whose look stalls) after Up. (A place that
// answers late is tested with the places: each is checked on its own.)
// Each late answer is held until the user's next step has been answered,
// then let go.
TEST_F (SetupFileBrowserTest, ALateAnswerAfterTheUserMovedOnIsDropped)
{
    const auto slow = setupFiles.getChildFile ("Slow");
    slow.createDirectory();
    slow.getChildFile ("left.kvo").replaceWithText ("l");
    const auto innerOnly = juce::StringArray ("inner.kvo");
    struct Case
    {
        const char* what;
        juce::File start;
        juce::File held;
        std::function<void (SetupFileBrowser&)> ask;    // meets the held call
        std::function<void (SetupFileBrowser&)> moveOn; // the user's next step, answered at once
        std::function<void (SetupFileBrowser&)> expect;
    };
    const auto rowOf = [] (SetupFileBrowser& b, const juce::String& text) {
        for (int i = 0; i < b.numberOfRows(); ++i)
            if (b.rowText (i) == text)
                return i;
        return -1;
    };
    const Case cases[] = {
        { "a listing after another folder was asked for", setupFiles, slow,
          [&] (SetupFileBrowser& b) { b.showFolder (slow); }, [&] (SetupFileBrowser& b) { b.showFolder (archiv); },
          [&] (SetupFileBrowser& b) {
              EXPECT_EQ (b.currentFolder().getFullPathName(), archiv.getFullPathName()) << "the dialog went back to a folder it had left";
              EXPECT_EQ (rowsOf (b), innerOnly);
          } },
        { "a check of a file after Up", slow, slow.getChildFile ("left.kvo"),
          [&] (SetupFileBrowser& b) { b.activate (rowOf (b, "left.kvo")); },
          [] (SetupFileBrowser& b) { b.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::altModifier, 0)); },
          [&] (SetupFileBrowser& b) {
              EXPECT_EQ (b.chosen().getFullPathName(), "") << "closed with the file of a folder the user had left";
              EXPECT_EQ (b.currentFolder().getFullPathName(), setupFiles.getFullPathName());
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SetupFileBrowser browser ("RNX4 - Open the KVO File...", c.start, "*.kvo", SetupFileBrowser::Mode::open);
        int done = 0;
        browser.onDone = [&done] { ++done; };
        settle (browser);
        dialogDisk.stallOn (c.held);
        c.ask (browser);
        ASSERT_TRUE (dispatchUntil ([&] { return dialogDisk.waiting() == 1; }));
        c.moveOn (browser);
        ASSERT_TRUE (dispatchUntil ([&] { return ! browser.reading(); }));
        dialogDisk.release();
        ASSERT_TRUE (everyAnswerDelivered());
        c.expect (browser);
        EXPECT_EQ (done, 0);
    }
}

// What the note says about the folder shown goes with it: the names left
// out of the last folder are not said while the next one is read.
TEST_F (SetupFileBrowserTest, TheNoteOfNamesLeftOutGoesWhileTheNextFolderIsRead)
{
    SetupFileBrowser browser ("RNX4 - Open the KVO File...", setupFiles, "*.kvo", SetupFileBrowser::Mode::open);
    settle (browser);
    ASSERT_TRUE (browser.noteText().contains ("Entries whose names cannot be shown are left out."));
    dialogDisk.stallOn (archiv);
    browser.showFolder (archiv);
    ASSERT_TRUE (dispatchUntil ([&] { return dialogDisk.waiting() == 1; }));
    EXPECT_TRUE (browser.reading());
    EXPECT_FALSE (browser.noteText().contains ("Entries whose names cannot be shown are left out."));
    EXPECT_EQ (browser.unnamedLeftOut(), 0);
    dialogDisk.release();
    settle (browser);
    EXPECT_EQ (browser.noteText(), "");
}

// A symbolic link is what it leads to: a link to a setup file is chosen, a
// link to a folder entered.
TEST_F (SetupFileBrowserTest, ALinkIsWhatItLeadsTo)
{
    ASSERT_EQ (::symlink ("alpha.kvo", setupFiles.getChildFile ("Linked.kvo").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("Archiv", setupFiles.getChildFile ("Linked").getFullPathName().toRawUTF8()), 0);
    struct Case
    {
        const char* row;
        juce::File chosen;
        juce::File folderAfter;
    };
    const Case cases[] = {
        { "Linked.kvo", setupFiles.getChildFile ("Linked.kvo"), setupFiles },
        { "Linked/", {}, setupFiles.getChildFile ("Linked") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        SetupFileBrowser browser ("RNX4 - Open the KVO File...", setupFiles, "*.kvo", SetupFileBrowser::Mode::open);
        bool done = false;
        browser.onDone = [&done] { done = true; };
        settle (browser);
        int row = -1;
        for (int i = 0; i < browser.numberOfRows(); ++i)
            if (browser.rowText (i) == c.row)
                row = i;
        ASSERT_GE (row, 0) << rowsOf (browser).joinIntoString (", ");
        browser.activate (row);
        settle (browser);
        EXPECT_EQ (browser.chosen().getFullPathName(), c.chosen.getFullPathName());
        EXPECT_EQ (done, c.chosen != juce::File());
        EXPECT_EQ (browser.currentFolder().getFullPathName(), c.folderAfter.getFullPathName());
        EXPECT_FALSE (browser.noteText().contains ("This is not a file:") || browser.noteText().contains ("No such folder:"))
            << browser.noteText();
    }
}

// What the tests below use besides.
#include "AppProcess.h"
#include "FramedChildren.h"
#include "OpenAlertWindows.h"
#include "PrivateXServer.h"
#include "WindowProperties.h"
#include "ui/VarkeloLookAndFeel.h"

#include <X11/Xlib.h>
#include <cmath>
#include <csignal>

// One stalled place holds no other: a recent folder on a disk that does not
// answer stays out while the disk the user plugged in and the other recent
// folder are offered (and the disk answers a click of the real mouse); once
// it answers it comes in its own place, between them.
TEST_F (SetupFileBrowserTest, AStalledRecentFolderHoldsNoOtherPlace)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    const auto home = folder.getFile();
    const auto disk = home.getChildFile ("mnt-stand-in");
    const auto stalled = home.getChildFile ("Stalled");
    ASSERT_TRUE (disk.createDirectory());
    ASSERT_TRUE (stalled.createDirectory());
    dialogDisk.stallOn (stalled);
    const Folders folders ([home] (const juce::String& n) { return n == "HOME" ? home.getFullPathName() : juce::String(); });

    SetupFileBrowser browser ("RNX4 - Open the KVO File...", setupFiles, "*.kvo", SetupFileBrowser::Mode::open);
    browser.offerPlaces (FileDialogPlaces::sources (folders, [disk] { return juce::StringArray (disk.getFullPathName()); },
                                                    { stalled.getFullPathName(), archiv.getFullPathName() }));
    auto labels = [&] {
        juce::StringArray l;
        for (const auto& p : browser.places())
            l.add (p.label);
        return l;
    };
    ASSERT_TRUE (dispatchUntil ([&] { return labels() == juce::StringArray ({ "Home", "/", "mnt-stand-in", "Archiv" }); }))
        << labels().joinIntoString (", ");
    // The look at the stalled recent folder hangs meanwhile (its thread may
    // reach the stall only after the others have answered), and holds nothing.
    EXPECT_TRUE (dispatchUntil ([&] { return dialogDisk.waiting() == 1; })) << "the look at the stalled recent folder never began";
    EXPECT_EQ (labels(), juce::StringArray ({ "Home", "/", "mnt-stand-in", "Archiv" }));

    browser.setTopLeftPosition (40, 40);
    browser.addToDesktop (0);
    browser.setVisible (true);
    ASSERT_TRUE (dispatchUntil ([&] { return browser.isShowing() && browser.getPeer() != nullptr; }));
    auto clickPlace = [&] (int row) {
        const auto at = browser.placeList().localAreaToGlobal (browser.placeList().getRowPosition (row, true)).getCentre();
        return XInput::click (at.x, at.y);
    };
    ASSERT_TRUE (clickPlace (2));
    EXPECT_TRUE (dispatchUntil ([&] { return browser.currentFolder() == disk && ! browser.reading(); }));
    ASSERT_TRUE (clickPlace (3));
    EXPECT_TRUE (dispatchUntil ([&] { return browser.currentFolder() == archiv && ! browser.reading(); }));

    dialogDisk.release();
    EXPECT_TRUE (dispatchUntil ([&] {
        return labels() == juce::StringArray ({ "Home", "/", "mnt-stand-in", "Stalled", "Archiv" });
    })) << labels().joinIntoString (", ");
    EXPECT_EQ (browser.placeList().getSelectedRow(), 4) << "the place clicked stays selected where it went";
}

// A name written decomposed, as another system writes "Übung" (a "U" and a
// combining diaeresis), is sorted and shown composed, among the U's, and
// chosen by its own bytes from the list and from the name box.
TEST_F (SetupFileBrowserTest, ADecomposedNameIsSortedAndShownComposedAndOpenedByItsBytes)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    const auto written = setupFiles.getChildFile ("Zerlegt");
    ASSERT_TRUE (written.createDirectory());
    const auto decomposed = FolderListing::child (FolderListing::pathOf (written), "U\xcc\x88" "bung.kvo");
    std::ofstream (decomposed) << "d";
    for (const auto* n : { "alpha.kvo", "Uhr.kvo", "Zeta.kvo" })
        written.getChildFile (n).replaceWithText ("-");
    const auto composed = juce::String::fromUTF8 ("\xc3\x9c" "bung.kvo");
    auto listFocused = [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true); };
    auto nameFocused = [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); };

    EXPECT_EQ (play (SetupFileBrowser::Mode::open,
                     { { both (selected ("alpha.kvo"), listFocused), press ("Down"),
                         [&] (SetupFileBrowser& b) {
                             juce::StringArray expected ("alpha.kvo");
                             expected.addArray (juce::StringArray (composed, "Uhr.kvo", "Zeta.kvo"));
                             EXPECT_EQ (rowsOf (b), expected);
                         } },
                       { both (selected (composed), named (composed)), press ("Return") } },
                     written)
                  .getFullPathName()
                  .toStdString(),
               decomposed) << "chosen from the list";
    EXPECT_EQ (play (SetupFileBrowser::Mode::open,
                     { { both (selected ("alpha.kvo"), listFocused), press ("Down") },
                       { both (selected (composed), named (composed)), press ("Tab") },
                       { nameFocused, press ("Return") } },
                     written)
                  .getFullPathName()
                  .toStdString(),
               decomposed) << "chosen from the name box";
}

// A name typed as the list shows it opens the file listed so, whatever its
// bytes on the disk (written decomposed, typed composed); saved under it, the
// listed file is the one replaced. Where several listed files show alike,
// the one with the very bytes typed opens; with none such the dialog says
// so, selects the first of them, and Return then opens the one selected.
// The names are pasted: the server's keyboard has no such letters.
TEST_F (SetupFileBrowserTest, ANameTypedAsTheListShowsItIsTheFileListedSo)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    const auto in = setupFiles.getChildFile ("Zerlegt");
    ASSERT_TRUE (in.createDirectory());
    const auto pathOf = [&in] (const std::string& n) { return FolderListing::child (FolderListing::pathOf (in), n); };
    // Decomposed alone; in both forms; and a Greek iota with diaeresis and
    // acute written twice decomposed: the bare letter with both marks, and
    // the letter with its diaeresis and the acute alone.
    const std::string decomposed = "U\xcc\x88" "bung.kvo", composed = "\xc3\x9c" "bung.kvo";
    const std::string oilDecomposed = "O\xcc\x88" "l.kvo", oilComposed = "\xc3\x96" "l.kvo";
    const std::string iotaTwoMarks = "\xce\xb9\xcc\x88\xcc\x81.kvo", iotaOneMark = "\xcf\x8a\xcc\x81.kvo";
    for (const auto& n : { std::string ("alpha.kvo"), decomposed, oilDecomposed, oilComposed, iotaTwoMarks, iotaOneMark })
        std::ofstream (pathOf (n)) << n;
    const auto iotaTyped = juce::String::fromUTF8 ("\xce\x90.kvo");
    ASSERT_EQ (ComposedName::of (juce::String::fromUTF8 (iotaTwoMarks.c_str())), iotaTyped);
    ASSERT_EQ (ComposedName::of (juce::String::fromUTF8 (iotaOneMark.c_str())), iotaTyped);

    auto listFocused = [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true); };
    auto nameFocused = [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); };
    auto paste = [] (const juce::String& text) { return [text] (SetupFileBrowser& b) { b.nameBox().setText (text); }; };
    const auto typedIn = [&] (const std::string& text, SetupFileBrowser::Mode mode, std::vector<Step> after = {}) {
        const auto typed = juce::String::fromUTF8 (text.c_str());
        std::vector<Step> steps;
        if (mode == SetupFileBrowser::Mode::open)
            steps.push_back ({ both (selected ("alpha.kvo"), listFocused), press ("Tab") });
        steps.push_back ({ nameFocused, {}, paste (typed) });
        steps.push_back ({ named (typed), press ("Return") });
        steps.insert (steps.end(), after.begin(), after.end());
        return play (mode, steps, in).getFullPathName().toStdString();
    };

    EXPECT_EQ (typedIn (composed, SetupFileBrowser::Mode::open), pathOf (decomposed));
    const auto asked = alerts.shown().size();
    EXPECT_EQ (typedIn ("\xc3\x9c" "bung", SetupFileBrowser::Mode::save), pathOf (decomposed)) << "saved over the file listed so";
    ASSERT_EQ (alerts.shown().size(), asked + 1);
    EXPECT_EQ (alerts.last().title, "Replace the file?");

    EXPECT_EQ (typedIn (oilComposed, SetupFileBrowser::Mode::open), pathOf (oilComposed));
    EXPECT_EQ (typedIn (oilDecomposed, SetupFileBrowser::Mode::open), pathOf (oilDecomposed));

    int firstOfThem = -1;
    EXPECT_EQ (typedIn ("\xce\x90.kvo", SetupFileBrowser::Mode::open,
                        { { both (noted ("Several files are listed under this name"), selected (iotaTyped)), press ("Return"),
                            [&] (SetupFileBrowser& b) { firstOfThem = b.fileList().getSelectedRow(); } } }),
               pathOf (iotaTwoMarks));
    EXPECT_EQ (firstOfThem, 4) << "the first of the rows shown alike (after alpha, Öl twice, Übung)";
}

// The same with the look-alikes first in the list, where the listing's own
// selection stands on the first of them: the row the dialog selected is no
// choice of the user's. A name typed composed opens the file with its very
// bytes ("Öl" written composed, listed after the decomposed one); with no
// such file ("xΐ" written with separate accents two ways) the dialog says so.
TEST_F (SetupFileBrowserTest, ANameTypedAsLookAlikesFirstInTheListShowIsNeverTheRowTheDialogSelected)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    const auto in = setupFiles.getChildFile ("Vorn");
    ASSERT_TRUE (in.createDirectory());
    const auto pathOf = [&in] (const std::string& n) { return FolderListing::child (FolderListing::pathOf (in), n); };
    const std::string oilDecomposed = "O\xcc\x88" "l.kvo", oilComposed = "\xc3\x96" "l.kvo";
    const std::string xTwoMarks = "x\xce\xb9\xcc\x88\xcc\x81.kvo", xOneMark = "x\xcf\x8a\xcc\x81.kvo";
    struct Case
    {
        const char* what;
        std::vector<std::string> files;
        std::string typed, expected;
        bool several;
    };
    const Case cases[] {
        { "one of them written as typed", { oilDecomposed, oilComposed, "zeta.kvo" }, oilComposed, oilComposed, false },
        { "none written as typed", { xTwoMarks, xOneMark, "zeta.kvo" }, "x\xce\x90.kvo", xTwoMarks, true },
    };
    auto listFocused = [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true); };
    auto nameFocused = [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (auto& f : in.findChildFiles (juce::File::findFiles, false))
            ASSERT_TRUE (f.deleteFile());
        for (const auto& n : c.files)
            std::ofstream (pathOf (n)) << n;
        const auto typed = juce::String::fromUTF8 (c.typed.c_str());
        const auto firstShown = ComposedName::of (juce::String::fromUTF8 (c.files.front().c_str()));
        ASSERT_EQ (firstShown, typed);
        std::vector<Step> steps {
            { both (selected (firstShown), listFocused), press ("Tab") },
            { nameFocused, {}, [typed] (SetupFileBrowser& b) { b.nameBox().setText (typed); } },
            { named (typed), press ("Return") },
        };
        bool saidSo = false;
        if (c.several)
            steps.push_back ({ both (noted ("Several files are listed under this name"), selected (typed)), press ("Return"),
                               [&saidSo] (SetupFileBrowser&) { saidSo = true; } });
        EXPECT_EQ (play (SetupFileBrowser::Mode::open, steps, in).getFullPathName().toStdString(), pathOf (c.expected));
        EXPECT_EQ (saidSo, c.several);
    }
}

// A name typed as two look-alikes show, then the list sorted by a click on
// its header (which selects the row that was selected again), then back in
// the name box: the row is still no choice of the user's, and Return asks
// which file is meant.
TEST_F (SetupFileBrowserTest, ALookAlikeTypedBeforeASortStillAsksWhichFileIsMeant)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    const auto in = setupFiles.getChildFile ("Sortiert");
    ASSERT_TRUE (in.createDirectory());
    const auto pathOf = [&in] (const std::string& n) { return FolderListing::child (FolderListing::pathOf (in), n); };
    const std::string xTwoMarks = "x\xce\xb9\xcc\x88\xcc\x81.kvo", xOneMark = "x\xcf\x8a\xcc\x81.kvo";
    for (const auto& n : { xTwoMarks, xOneMark, std::string ("zeta.kvo") })
        std::ofstream (pathOf (n)) << n;
    const auto typed = juce::String::fromUTF8 ("x\xce\x90.kvo");
    auto listFocused = [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true); };
    auto nameFocused = [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); };
    auto clickNameHeader = [] (SetupFileBrowser& b) {
        auto& header = dynamic_cast<juce::TableListBox&> (b.fileList()).getHeader();
        const auto at = header.localAreaToGlobal (header.getColumnPosition (header.getIndexOfColumnId (SetupFileBrowser::nameColumn, true)))
                            .getCentre();
        EXPECT_TRUE (XInput::click (at.x, at.y));
    };
    bool asked = false;
    const auto chosen = play (SetupFileBrowser::Mode::open,
                              { { both (selected (typed), listFocused), press ("Tab") },
                                { nameFocused, {}, [typed] (SetupFileBrowser& b) { b.nameBox().setText (typed); } },
                                { named (typed), {}, clickNameHeader },
                                { both ([] (SetupFileBrowser& b) { return b.rowText (0) == "zeta.kvo"; }, listFocused), press ("Tab") },
                                { both (both (nameFocused, named (typed)), selected (typed)), press ("Return") },
                                { both (noted ("Several files are listed under this name"), selected (typed)), press ("Return"),
                                  [&asked] (SetupFileBrowser&) { asked = true; } } },
                              in)
                            .getFullPathName()
                            .toStdString();
    EXPECT_TRUE (asked) << "the row selected again by the sort was taken for the user's choice";
    EXPECT_TRUE (chosen == pathOf (xTwoMarks) || chosen == pathOf (xOneMark)) << chosen;
}

// A file another program writes into the folder shown, or removes from it,
// shows within a moment (the once-a-second look beside the message thread
// sees the folder's entries changed and lists it again there); the row
// selected and the name typed stay.
TEST_F (SetupFileBrowserTest, AFileWrittenOrRemovedShowsWithinAMomentAndTheUsersChoiceStays)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    auto listFocused = [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true); };
    auto nameFocused = [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); };
    auto listed = [] (const juce::String& row) { return [row] (SetupFileBrowser& b) { return rowsOf (b).contains (row); }; };
    auto notListed = [] (const juce::String& row) { return [row] (SetupFileBrowser& b) { return ! rowsOf (b).contains (row); }; };
    const auto kept = both (selected ("mixdown.kvo"), named ("gesucht"));
    auto changed = [] (std::function<void()> change) { return [change] (SetupFileBrowser&) { change(); }; };
    EXPECT_EQ (play (SetupFileBrowser::Mode::open,
                     { { both (selected ("Archiv/"), listFocused), press ("Down") + press ("Down") + press ("Down") },
                       { both (selected ("mixdown.kvo"), named ("mixdown.kvo")), press ("Tab") },
                       { nameFocused, typing ("gesucht") },
                       { named ("gesucht"), {}, changed ([this] { setupFiles.getChildFile ("aaa neu.kvo").replaceWithText ("n"); }) },
                       { both (listed ("aaa neu.kvo"), kept), {},
                         changed ([this] { ASSERT_TRUE (setupFiles.getChildFile ("Beta.kvo").deleteFile()); }) },
                       { both (notListed ("Beta.kvo"), kept), press ("Escape") } }),
               juce::File());
}

// Forty files written into the folder shown, all listed above the row
// selected: the row stays selected, and where it was in view (the list long
// enough below it for that).
TEST_F (SetupFileBrowserTest, TheRowSelectedStaysWhereItWasInViewWhenRowsAppearAboveIt)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    auto listFocused = [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true); };
    const auto rowPlace = [] (SetupFileBrowser& b) {
        auto& list = b.fileList();
        const auto place = list.getRowPosition (list.getSelectedRow(), true);
        return list.getViewport()->getBounds().contains (place) ? place.getY() : -1;
    };
    // A long list, so the row can keep its place with the rows above it.
    for (int i = 1; i <= 40; ++i)
        setupFiles.getChildFile ("zz " + juce::String (i) + ".kvo").replaceWithText ("z");
    int before = -1;
    EXPECT_EQ (play (SetupFileBrowser::Mode::open,
                     { { both (selected ("Archiv/"), listFocused), press ("Down") + press ("Down") + press ("Down") },
                       { selected ("mixdown.kvo"), {},
                         [&] (SetupFileBrowser& b) {
                             before = rowPlace (b);
                             for (int i = 1; i <= 40; ++i)
                                 setupFiles.getChildFile ("aa " + juce::String (i) + ".kvo").replaceWithText ("n");
                         } },
                       { [] (SetupFileBrowser& b) { return rowsOf (b).contains ("aa 40.kvo"); }, press ("Escape"),
                         [&] (SetupFileBrowser& b) {
                             EXPECT_EQ (b.rowText (b.fileList().getSelectedRow()), "mixdown.kvo");
                             EXPECT_EQ (rowPlace (b), before) << "in view, where it was";
                         } } }),
               juce::File());
    EXPECT_GE (before, 0);
}

namespace
{
// Whether the screen shows `colour` (0xRRGGBB) at a position, give or take
// the smoothing of a line's edge.
bool screenShows (int x, int y, juce::Colour colour)
{
    const auto p = XInput::pixel (x, y);
    if (p < 0)
        return false;
    const auto near = [] (long a, int b) { return std::abs ((int) a - b) <= 40; };
    return near ((p >> 16) & 0xff, colour.getRed()) && near ((p >> 8) & 0xff, colour.getGreen()) && near (p & 0xff, colour.getBlue());
}
} // namespace

// The focus ring goes where the list goes: when a note comes under the list
// (the folder is slow to read), the ring is drawn around the list's new
// bounds and no longer around its old ones, on the screen.
TEST_F (SetupFileBrowserTest, TheFocusRingFollowsTheListWhenANoteComesUnderIt)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    // The ring lies two pixels outside the control; this is its lower line's.
    auto ringBelow = [] (SetupFileBrowser& b, int bottom) {
        const auto list = b.fileList().getScreenBounds();
        return screenShows (list.getCentreX(), bottom + 1, b.findColour (juce::TextEditor::focusedOutlineColourId));
    };
    int oldBottom = 0;
    EXPECT_EQ (play (SetupFileBrowser::Mode::open,
                     { { [&] (SetupFileBrowser& b) {
                            return b.fileList().hasKeyboardFocus (true) && b.noteText().isEmpty()
                                   && ringBelow (b, b.fileList().getScreenBounds().getBottom());
                        },
                         press ("BackSpace"),
                         [&] (SetupFileBrowser& b) {
                             oldBottom = b.fileList().getScreenBounds().getBottom();
                             dialogDisk.stallOn (setupFiles);
                         } },
                       { [&] (SetupFileBrowser& b) {
                            return b.noteText().contains ("Reading the folder...") && b.fileList().hasKeyboardFocus (true)
                                   && ringBelow (b, b.fileList().getScreenBounds().getBottom());
                        },
                         {},
                         [&] (SetupFileBrowser& b) {
                             EXPECT_LT (b.fileList().getScreenBounds().getBottom(), oldBottom - 10);
                             EXPECT_FALSE (ringBelow (b, oldBottom)) << "the ring is still drawn around the list's old bounds";
                             dialogDisk.release();
                         } },
                       { both (inFolder (setupFiles), selected ("Archiv/")), press ("Escape") } },
                     archiv),
               juce::File());
}

// Selected text in the text boxes is readable in both themes, and a box the
// focus left shows no selection.
TEST_F (SetupFileBrowserTest, SelectedTextIsReadableAndGoesWhenTheFocusLeaves)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    // The contrast of two colours as the accessibility guidelines reckon it.
    auto luminance = [] (juce::Colour c) {
        auto channel = [] (float v) { return v <= 0.03928f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f); };
        return 0.2126f * channel (c.getFloatRed()) + 0.7152f * channel (c.getFloatGreen()) + 0.0722f * channel (c.getFloatBlue());
    };
    for (const bool dark : { false, true })
    {
        VarkeloLookAndFeel look (dark ? VarkeloLookAndFeel::darkScheme() : VarkeloLookAndFeel::lightScheme());
        const auto box = look.findColour (juce::TextEditor::backgroundColourId);
        const auto selection = box.overlaidWith (look.findColour (juce::TextEditor::highlightColourId));
        const auto text = look.findColour (juce::TextEditor::highlightedTextColourId);
        const auto a = luminance (selection) + 0.05f, b = luminance (text) + 0.05f;
        EXPECT_GE (juce::jmax (a, b) / juce::jmin (a, b), 4.5f) << (dark ? "dark" : "light") << " theme: "
                                                                << text.toDisplayString (false) << " on "
                                                                << selection.toDisplayString (false);
    }

    auto focusedWithAllSelected = [] (juce::TextEditor& (*box) (SetupFileBrowser&)) {
        return [box] (SetupFileBrowser& b) {
            auto& e = box (b);
            return e.hasKeyboardFocus (false) && e.getHighlightedRegion().getLength() == e.getText().length();
        };
    };
    auto location = [] (SetupFileBrowser& b) -> juce::TextEditor& { return b.locationBox(); };
    auto nameBox = [] (SetupFileBrowser& b) -> juce::TextEditor& { return b.nameBox(); };
    auto up = [] (SetupFileBrowser& b) { return b.confirmButton().getParentComponent()->findChildWithID ("up")->hasKeyboardFocus (false); };
    auto listFocused = [] (SetupFileBrowser& b) { return b.fileList().hasKeyboardFocus (true); };
    // From the name box (to save): Open, Cancel, the location (all its text
    // selected), Up; then back round to the name box and on to the location.
    EXPECT_EQ (play (SetupFileBrowser::Mode::save,
                     { { [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); }, typing ("Neu") },
                       { named ("Neu"), { { "Shift_L", "Home" } } },
                       { focusedWithAllSelected (nameBox), press ("Tab") + press ("Tab") + press ("Tab") },
                       { focusedWithAllSelected (location), press ("Tab") },
                       { up, press ("Tab") + press ("Tab") },
                       // The toolkit tells the dialog of a change of focus after the
                       // key that made it: the selections go then, so the step waits
                       // for them to go (a box that keeps its selection never lets it
                       // come, and the user gives up).
                       { both (listFocused,
                               [] (SetupFileBrowser& b) {
                                   return b.nameBox().getHighlightedRegion().isEmpty()
                                          && b.locationBox().getHighlightedRegion().isEmpty();
                               }),
                         press ("Escape") } }),
               juce::File());
}

// "Replace the file?" shows which answer Return gives: the button with the
// keyboard's focus has a ring inside it, on the screen, and the ring moves
// with Tab. Answered No (Tab, Return) the dialog stays; then Yes (Return).
TEST_F (SetupFileBrowserTest, TheReplaceQuestionShowsWhichAnswerReturnGives)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    installShellAlerts (nullptr);   // the program's own question box
    VarkeloLookAndFeel look (VarkeloLookAndFeel::lightScheme());
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    // Answers each question: Tab `tabs[n]` times, then Return, each key once
    // the ring shows on the button with the focus and on no other.
    struct Answerer : juce::Timer
    {
        std::vector<int> tabs;
        juce::StringArray answeredWith;
        juce::Component::SafePointer<juce::AlertWindow> current;
        juce::Component* last = nullptr;
        int tabbed = 0;
        bool answered = false;
        juce::uint32 since = 0;
        juce::String seen;   // what the question showed when it was given up
        juce::String log;

        static bool ringed (juce::Component& button)
        {
            const auto at = button.getScreenBounds();
            return screenShows (at.getX() + 2, at.getCentreY(), button.findColour (juce::TextEditor::focusedOutlineColourId));
        }
        void timerCallback() override
        {
            auto alert = OpenAlertWindows::titled ("Replace the file?");
            if (! OpenAlertWindows::open (alert))
                return;
            if (alert != current)
            {
                current = alert;
                last = nullptr;
                tabbed = 0;
                answered = false;
                since = juce::Time::getMillisecondCounter();
                XInput::focus (alert->getWindowHandle());
                log << "new; ";
                return;
            }
            if (answered)
                return;
            juce::Component* focused = nullptr;
            bool othersPlain = true;
            seen.clear();
            for (auto* child : alert->getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (child))
                {
                    seen << b->getButtonText() << (b->hasKeyboardFocus (false) ? " (focused)" : "")
                         << (ringed (*b) ? " (ringed) " : " ");
                    if (b->hasKeyboardFocus (false))
                        focused = b;
                    else
                        othersPlain = othersPlain && ! ringed (*b);
                }
            if (focused == nullptr || focused == last || ! othersPlain || ! ringed (*focused))
            {
                // Never shown as it should: given up, so that the test ends.
                if (juce::Time::getMillisecondCounter() - since > 20000)
                {
                    answeredWith.add ("none: " + seen);
                    answered = true;
                    alert->exitModalState (0);
                }
                return;
            }
            const auto n = (size_t) answeredWith.size();
            if (n < tabs.size() && tabbed < tabs[n])
            {
                since = juce::Time::getMillisecondCounter();
                last = focused;
                ++tabbed;
                log << "tab from " << seen << "; ";
                XInput::chord ({ "Tab" });
                return;
            }
            answeredWith.add (dynamic_cast<juce::TextButton*> (focused)->getButtonText());
            log << "return on " << seen << "; ";
            answered = true;
            XInput::chord ({ "Return" });
        }
    } answerer;
    answerer.tabs = { 1, 0 };
    answerer.startTimer (20);

    auto nameFocused = [] (SetupFileBrowser& b) { return b.nameBox().hasKeyboardFocus (false); };
    const auto chosen = play (SetupFileBrowser::Mode::save,
                              { { nameFocused, typing ("alpha") + press ("Return") },
                                { [&] (SetupFileBrowser& b) {
                                     if (answerer.answeredWith.size() != 1 || OpenAlertWindows::open (answerer.current))
                                         return false;
                                     // Back in the dialog, as a window manager gives it the focus again.
                                     if (! nameFocused (b))
                                         XInput::focus (b.getTopLevelComponent()->getWindowHandle());
                                     return nameFocused (b);
                                 },
                                  press ("Return") } });
    answerer.stopTimer();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    EXPECT_EQ (answerer.answeredWith.joinIntoString (", "), "No, Yes") << answerer.log;
    EXPECT_EQ (chosen, setupFiles.getChildFile ("alpha.kvo"));
}

namespace
{
// Watches the program's chooser on an X server with a window manager: waits
// until the window manager has framed it and the dialog has fitted itself,
// notes the frame on the screen, then closes it with Escape (or, should the
// key be lost, cancels it itself a while later: on its own timer, which ends
// with it, so nothing of it outlives the test).
struct FramedDialogLook : juce::Timer
{
    juce::Rectangle<int> outer, area, lastSeen;
    juce::String juceSaw, title;
    int stableTicks = 0, ticksSinceDone = 0;
    bool done = false;

    ~FramedDialogLook() override { stopTimer(); }

    void timerCallback() override
    {
        auto* b = shownBrowser();
        auto* window = b != nullptr ? b->getTopLevelComponent() : nullptr;
        if (done)
        {
            // Closed by the key, or else here.
            if (++ticksSinceDone == 100 && b != nullptr)
                b->cancel();
            return;
        }
        if (window == nullptr || window->getPeer() == nullptr)
            return;
        Display* d = XOpenDisplay (nullptr);
        if (d == nullptr)
            return;
        const auto w = (Window) window->getWindowHandle();
        const auto root = DefaultRootWindow (d);
        int x = 0, y = 0;
        Window child = 0;
        XWindowAttributes a {};
        const auto frame = windowNumbers (d, w, "_NET_FRAME_EXTENTS");   // left, right, top, bottom
        const auto work = windowNumbers (d, root, "_NET_WORKAREA");
        const bool seen = XTranslateCoordinates (d, w, root, 0, 0, &x, &y, &child) && XGetWindowAttributes (d, w, &a)
                          && frame.size() == 4 && work.size() >= 4 && a.map_state == IsViewable;
        XCloseDisplay (d);
        if (! seen)
            return;
        const juce::Rectangle<int> now ((int) (x - frame[0]), (int) (y - frame[2]), (int) (a.width + frame[0] + frame[1]),
                                        (int) (a.height + frame[2] + frame[3]));
        // Settled: the same for half a second after the frame came.
        stableTicks = now == lastSeen ? stableTicks + 1 : 0;
        lastSeen = now;
        if (stableTicks < 10)
            return;
        outer = now;
        area = { (int) work[0], (int) work[1], (int) work[2], (int) work[3] };
        juceSaw = window->getBounds().toString();
        if (const auto f = window->getPeer()->getFrameSizeIfPresent())
            juceSaw << " frame " << f->getTop() << " " << f->getLeft() << " " << f->getBottom() << " " << f->getRight();
        title = window->getName();
        done = true;
        XInput::focus (window->getWindowHandle());
        XInput::chord ({ "Escape" });
    }

    // The whole frame on the screen: the title bar below the top edge, Open
    // and Cancel above the lower one; as large as the screen holds.
    void expectWholeAndAsLargeAsTheScreenHolds() const
    {
        ASSERT_TRUE (done) << "the dialog never settled in a frame";
        EXPECT_TRUE (area.contains (outer)) << "the window with its frame, " << outer.toString()
                                            << ", lies outside the screen's user area " << area.toString()
                                            << " (the window's own bounds " << juceSaw << ")";
        EXPECT_EQ (outer.getWidth(), area.getWidth()) << "as wide as the screen holds";
        EXPECT_EQ (outer.getHeight(), area.getHeight()) << "as high as the screen holds";
    }
};

// The child's side of the test below, on the X server with the window
// manager: opens the program's chooser with a size kept on a large screen
// and checks its frame on the screen.
void openFramedChooser (const juce::File& home, bool besideMain)
{
    applicationProperties->getUserSettings()->setValue ("fileDialogSize", "1800 1300");
    // The program's main window, framed, open behind the dialog: the
    // dialog's frame is guessed from it before its own is told.
    std::unique_ptr<juce::DocumentWindow> main;
    if (besideMain)
    {
        main = std::make_unique<juce::DocumentWindow> ("RNX4", juce::Colours::black, 0);
        main->setUsingNativeTitleBar (true);
        main->setBounds (100, 100, 400, 300);
        main->setVisible (true);
        const bool framed = GuiFixture::dispatchUntil ([&main] {
            auto* peer = main->getPeer();
            const auto f = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize {};
            return f && ! f->isEmpty();
        });
        ASSERT_TRUE (framed) << "the window manager never framed the main window";
    }
    FramedDialogLook look;
    look.startTimer (50);
    const auto chosen = chosenBy ([&home] (SetupFileChooser::Chosen then) {
        SetupFileChooser::current().chooseToOpen (SetupFileChooser::Purpose::setupFiles, "RNX4 - Open the KVO File...", home,
                                                  "*.kvo", then);
    });
    look.stopTimer();
    EXPECT_EQ (chosen, juce::File());
    look.expectWholeAndAsLargeAsTheScreenHolds();
    EXPECT_EQ (applicationProperties->getUserSettings()->getValue ("fileDialogSize"), "1800 1300")
        << "the kept size changed by itself";
}

} // namespace

// A size kept on a large screen (1800x1300) opens whole on smaller ones
// under a window manager that frames the window: the frame, title bar
// included, inside the screen's user area, as large as it holds; and the
// kept size stays as the user made it. Each screen is an X server of the
// test's own with a window manager on it, and the dialog opens in a copy of
// this test binary there (a program keeps the display it started on).
TEST_F (SetupFileBrowserTest, AKeptSizeOpensWholeWithItsFrameOnSmallerScreens)
{
    if (std::getenv ("RNX_FRAMED_CHILD") != nullptr)
    {
        openFramedChooser (folder.getFile(), std::getenv ("RNX_FRAMED_BESIDE_MAIN") != nullptr);
        return;
    }
    // Alone, and beside the program's framed main window (its frame the
    // dialog's first guess).
    runFramedChildren (folder.getFile(), { { "1024x768x24", {} }, { "1280x800x24", {} },
                                           { "1024x768x24", { "RNX_FRAMED_BESIDE_MAIN" } },
                                           { "1280x800x24", { "RNX_FRAMED_BESIDE_MAIN" } } });
}

namespace
{
// The program's main window on a real controller over the simulated room,
// under a window manager; the program's own file dialogs.
struct FramedMainWindowTest : MainPanelFixture
{
    std::unique_ptr<DURe4Zododovuded::MainWindow> window;

    void TearDown() override
    {
        window.reset();
        MainPanelFixture::TearDown();
    }

    static juce::MenuBarComponent* menuBar()
    {
        for (auto* child : mainComponent->getChildren())
            if (auto* bar = dynamic_cast<juce::MenuBarComponent*> (child))
                return bar;
        return nullptr;
    }
};
} // namespace

// The same kept size, the dialog opened as a user opens it: File > Open... of
// the program's main window, by the pointer and the keys through the server.
TEST_F (FramedMainWindowTest, FileOpenShowsAKeptSizeWholeOnSmallerScreens)
{
    if (std::getenv ("RNX_FRAMED_CHILD") == nullptr)
    {
        runFramedChildren (folder.getFile(), { { "1024x768x24", {} }, { "1280x800x24", {} } });
        return;
    }
    start();
    window = std::make_unique<DURe4Zododovuded::MainWindow> ("RNX4  framed");
    ASSERT_TRUE (dispatchUntil ([this] {
        auto* peer = window->getPeer();
        const auto f = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize {};
        return f && ! f->isEmpty() && window->isShowing();
    })) << "the window manager never framed the main window";
    settings().setValue ("fileDialogSize", "1800 1300");

    FramedDialogLook look;
    look.startTimer (50);
    auto* bar = menuBar();
    ASSERT_NE (bar, nullptr);
    // A click on "File" once the window stands still; again, should the
    // server lose it under load.
    const auto menuOpen = [] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; };
    for (int attempt = 0; attempt < 3 && ! menuOpen(); ++attempt)
    {
        auto last = window->getScreenBounds();
        int still = 0;
        ASSERT_TRUE (dispatchUntil ([&] {
            const auto now = window->getScreenBounds();
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 20;
        }));
        ASSERT_TRUE (XInput::focus (window->getWindowHandle()));
        const auto file = bar->getScreenBounds();
        ASSERT_TRUE (XInput::click (file.getX() + 15, file.getCentreY()));
        dispatchUntil (menuOpen, 3000);
    }
    // The menu is open: "New", then "Open...".
    ASSERT_TRUE (menuOpen()) << "no File menu; the bar at " << bar->getScreenBounds().toString().toStdString();
    for (const auto* key : { "Down", "Down", "Return" })
        XInput::chord ({ key });
    // The dialog opens, settles, and closes; the menu's action returns.
    ASSERT_TRUE (dispatchUntil ([&look] { return look.done && shownBrowser() == nullptr; }));
    look.stopTimer();
    EXPECT_EQ (look.title, "RNX4 - Open the KVO File...");
    look.expectWholeAndAsLargeAsTheScreenHolds();
    EXPECT_EQ (settings().getValue ("fileDialogSize"), "1800 1300") << "the kept size changed by itself";
}

// A file dialog that comes up while the user has a question up (a follow-up
// opening it while the user is asked something else): it comes under the
// question, which stays the modal window in front with the keyboard on its
// answer, and Return answers it; the dialog then has the keyboard in its
// name box, and Escape closes it with nothing chosen. The dialog took the
// front and the keyboard: the question could not be answered while it was
// open.
TEST_F (SetupFileBrowserTest, ADialogComingUpWhileAQuestionIsUpComesUnderIt)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    installShellAlerts (nullptr);   // the real alert windows
    struct BoxesClosed
    {
        ~BoxesClosed() { OpenAlertWindows::closeAll(); }
    } boxesClosed;   // a failure leaves none up
    std::optional<bool> answer;
    shellAlerts().askYesNo ("Question", "Go on?", [&answer] (bool yes) { answer = yes; });
    const auto box = OpenAlertWindows::titled ("Question");
    ASSERT_TRUE (OpenAlertWindows::open (box));
    auto chosen = std::make_shared<std::optional<juce::File>>();
    const juce::String title ("RNX4 - Save As...");
    SetupFileChooser::current().chooseToSave (SetupFileChooser::Purpose::setupFiles, title, setupFiles, "*.kvo",
                                              [chosen] (const juce::File& f) { *chosen = f; });
    juce::Component::SafePointer<juce::DialogWindow> dialog;
    ASSERT_TRUE (dispatchUntil ([&] {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* d = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)); d != nullptr && d->getName() == title)
                dialog = d;
        return dialog != nullptr && dialog->isShowing() && dialog->getPeer() != nullptr && dialog->isCurrentlyModal (false);
    }, 10000)) << "the dialog never came up";
    auto* browser = dynamic_cast<SetupFileBrowser*> (dialog->getContentComponent());
    ASSERT_NE (browser, nullptr);
    EXPECT_TRUE (box->isCurrentlyModal (true)) << "the dialog took the question's place in front";
    juce::String focused;
    EXPECT_TRUE (dispatchUntil ([&] {
        auto* now = dynamic_cast<juce::TextButton*> (juce::Component::getCurrentlyFocusedComponent());
        focused = now != nullptr ? now->getButtonText() : juce::String ("(none of the buttons)");
        return box->getPeer() != nullptr && box->getPeer()->isFocused() && box->isParentOf (now) && focused == TRANS ("Yes");
    }, 10000)) << "the keyboard is on " << focused;
    ASSERT_TRUE (XInput::chord ({ "Return" }));
    EXPECT_TRUE (dispatchUntil ([&] { return answer.has_value(); }, 10000)) << "the question could not be answered";
    EXPECT_EQ (answer, std::optional<bool> (true));
    EXPECT_FALSE (chosen->has_value());
    EXPECT_TRUE (dispatchUntil ([&] {
        return dialog != nullptr && dialog->isCurrentlyModal (true) && browser->nameBox().hasKeyboardFocus (false);
    }, 10000)) << "the dialog never got the keyboard";
    ASSERT_TRUE (XInput::chord ({ "Escape" }));
    EXPECT_TRUE (dispatchUntil ([&] { return chosen->has_value(); }, 10000));
    EXPECT_EQ (chosen->value_or (juce::File ("/unanswered")), juce::File());
}

// The program's own file chooser lists "Setup Files" (and every folder the
// user goes to) by raw names: a name that is not UTF-8, which the
// framework's browser listed past the end of its buffer, is left out with a
// note, and the rest can be chosen, entered and saved over as before.
#include "GuiFixture.h"

#include "ScriptedAlerts.h"
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "ui/AlertWindowAlerts.h"
#include "ui/SetupFileBrowser.h"
#include "ui/SetupFileChooser.h"

#include <fstream>

namespace
{
struct SetupFileBrowserTest : GuiFixture
{
    juce::File setupFiles;
    ScriptedAlerts alerts;

    void SetUp() override
    {
        GuiFixture::SetUp();
        installShellAlerts (&alerts);
        setupFiles = folder.getFile().getChildFile ("Setup Files");
        setupFiles.getChildFile ("Archiv").createDirectory();
        setupFiles.getChildFile ("a.kvo").replaceWithText ("a");
        setupFiles.getChildFile ("B.KVO").replaceWithText ("b");
        setupFiles.getChildFile ("notes.txt").replaceWithText ("n");
        setupFiles.getChildFile (".hidden.kvo").replaceWithText ("h");
        const auto raw = FolderListing::child (FolderListing::pathOf (setupFiles), "Regie 100\x80 Studio Aufstellung.kvo");
        std::ofstream (raw) << "euro";
    }

    void TearDown() override
    {
        installShellAlerts (nullptr);
        FolderRemoval::removeAll (setupFiles);
        GuiFixture::TearDown();
    }

    static juce::StringArray rowsOf (const SetupFileBrowser& b)
    {
        juce::StringArray rows;
        for (int i = 0; i < b.numberOfRows(); ++i)
            rows.add (b.rowText (i));
        return rows;
    }
};
} // namespace

TEST_F (SetupFileBrowserTest, AFolderWithANameThatIsNotUtf8IsShownWithoutIt)
{
    SetupFileBrowser browser (setupFiles, "*.kvo", SetupFileBrowser::Mode::open);
    EXPECT_EQ (rowsOf (browser), (juce::StringArray { "Archiv/", "B.KVO", "a.kvo" }));
    EXPECT_EQ (browser.unnamedLeftOut(), 1);

    browser.activate (0);
    EXPECT_EQ (browser.currentFolder(), setupFiles.getChildFile ("Archiv"));
    EXPECT_EQ (browser.numberOfRows(), 0);
    browser.showFolder (setupFiles);

    int done = 0;
    browser.onDone = [&done] { ++done; };
    browser.activate (2);
    EXPECT_EQ (done, 1);
    EXPECT_EQ (browser.chosen(), setupFiles.getChildFile ("a.kvo"));
}

TEST_F (SetupFileBrowserTest, SavingAddsTheExtensionAndReplacesAFileOnlyWhenTheUserAgrees)
{
    SetupFileBrowser browser (setupFiles, "*.kvo", SetupFileBrowser::Mode::save);
    int done = 0;
    browser.onDone = [&done] { ++done; };

    browser.nameBox().setText ("Neu");
    browser.confirm();
    EXPECT_EQ (browser.chosen(), setupFiles.getChildFile ("Neu.kvo"));
    EXPECT_TRUE (alerts.shown().empty());

    alerts.answers = { Alerts::Answer::no, Alerts::Answer::yes };
    browser.nameBox().setText ("a");
    browser.confirm();
    EXPECT_EQ (done, 1) << "the user said No: the chooser stays";
    browser.confirm();
    EXPECT_EQ (done, 2);
    EXPECT_EQ (browser.chosen(), setupFiles.getChildFile ("a.kvo"));
    ASSERT_EQ (alerts.shown().size(), 2u);
    EXPECT_EQ (alerts.shown()[0].title, "Replace the file?");

    browser.nameBox().setText ("../x");
    browser.confirm();
    EXPECT_EQ (done, 2) << "a name, not a path";
}

// The dialog the program shows: modal, on the same listing.
TEST_F (SetupFileBrowserTest, TheDialogListsTheFolderAndGivesTheChoice)
{
    juce::StringArray shownRows;
    juce::MessageManager::callAsync ([&shownRows] {
        auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
        auto* browser = window != nullptr ? dynamic_cast<SetupFileBrowser*> (window->getContentComponent()) : nullptr;
        if (browser == nullptr)
            return;
        for (int i = 0; i < browser->numberOfRows(); ++i)
            shownRows.add (browser->rowText (i));
        browser->nameBox().setText ("Neu");
        browser->confirm();
    });
    const auto chosen = SetupFileChooser::current().chooseToSave ("RNX4 - Save As...", setupFiles, "*.kvo");
    EXPECT_EQ (chosen, setupFiles.getChildFile ("Neu.kvo"));
    EXPECT_EQ (shownRows, (juce::StringArray { "Archiv/", "B.KVO", "a.kvo" }));
}

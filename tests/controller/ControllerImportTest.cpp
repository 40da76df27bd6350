#include "ControllerFixture.h"

#include "controller/SetupArchive.h"
#include "controller/SetupOpening.h"
#include "controller/SetupPaths.h"
#include "outside/FolderListing.h"
#include "outside/FolderRemoval.h"
#include "WithoutPermissionBypass.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include "controller/SetupFileOwner.h"

// The import of a previous-version setup file, and what the setup archive
// lets into its copy of the log.
class ControllerImport : public ControllerFixture
{
protected:
    juce::File setupFiles() const { return controller->setupFilesFolder; }

    // A previous-version file beside a data folder of its own, in a folder of the old version.
    juce::File writePreviousVersionSetup (const juce::String& name, const juce::String& roomWidth)
    {
        const auto old = home.get().getChildFile ("Documents/Varkelo/RNXv3/Setup Files");
        old.createDirectory();
        const auto file = FolderListing::childFile (old, name);
        controller->waitForStartupWork();   // it touches the setup too
        juce::MemoryOutputStream out;
        {
            std::lock_guard<std::mutex> g (controller->controllerMutex);
            const double keep = controller->setup->RoomWidth;
            controller->setup->RoomWidth = roomWidth.getDoubleValue();
            controller->setup->write (&out);
            controller->setup->RoomWidth = keep;
        }
        file.replaceWithText (out.toString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1"));
        old.getChildFile ("_" + file.getFileNameWithoutExtension() + "/Group_1/own.wav").create();
        return file;
    }
};

TEST_F (ControllerImport, FailedReadsLeaveTheCurrentSetupAndItsFileUntouched)
{
    start();
    const auto current = setupFiles().getChildFile ("current.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (current.getFullPathName(), true));
    juce::MemoryBlock before;
    ASSERT_TRUE (current.loadFileAsData (before));
    auto* setupBefore = controller->setup.get();

    const auto torn = home.get().getChildFile ("torn.kvo");
    torn.replaceWithText ("Magic: RNXv3_1\r\nDevices: 0\r\nGroups: 2\r\nActive_Group: 1\r\nHeader_End: \r\n");
    const auto folderNamedKvo = home.get().getChildFile ("folder.kvo");
    folderNamedKvo.createDirectory();
    // A whole setup, then past the bound with a hole: only the size may refuse it.
    const auto oversized = writePreviousVersionSetup ("oversized.kvo", "6");
    std::filesystem::resize_file (oversized.getFullPathName().toStdString(),
                                  (std::uintmax_t) SetupPaths::kMaxSetupBytes + 1);

    for (const auto& path : { torn.getFullPathName(), folderNamedKvo.getFullPathName(), oversized.getFullPathName(),
                              home.get().getChildFile ("missing.kvo").getFullPathName(), juce::String() })
    {
        EXPECT_EQ (controller->files().importPreviousSetup (path), MainController::ImportResult::notRead) << path;
        EXPECT_EQ (controller->setup.get(), setupBefore) << "the current setup stays: " << path;
        EXPECT_FALSE (controller->setupLoaded);
        EXPECT_EQ (controller->currentSetupPath, current.getFullPathName());
        EXPECT_TRUE (controller->isThreadRunning());
    }
    EXPECT_FALSE (setupFiles().getChildFile ("torn.kvo").exists());

    juce::MemoryBlock after;
    ASSERT_TRUE (current.loadFileAsData (after));
    EXPECT_EQ (after, before);
}

TEST_F (ControllerImport, ImportedSetupIsStoredWithItsOwnDataAndBecomesCurrent)
{
    start();
    const auto current = setupFiles().getChildFile ("current.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (current.getFullPathName(), false));
    setupFiles().getChildFile ("_current/Group_1/not-this.wav").create();
    const auto previous = writePreviousVersionSetup ("studio.kvo", "7.5");

    EXPECT_EQ (controller->files().importPreviousSetup (previous.getFullPathName()), MainController::ImportResult::imported);
    const auto target = setupFiles().getChildFile ("studio.kvo");
    EXPECT_EQ (controller->currentSetupPath, target.getFullPathName());
    EXPECT_TRUE (controller->setupLoaded);
    EXPECT_DOUBLE_EQ (controller->setup->RoomWidth, 7.5);
    EXPECT_TRUE (target.loadFileAsString().contains ("Magic: RNX4_v2"));
    EXPECT_TRUE (setupFiles().getChildFile ("_studio/Group_1/own.wav").existsAsFile());
    EXPECT_FALSE (setupFiles().getChildFile ("_studio/Group_1/not-this.wav").exists())
        << "the data of the setup open before does not go with the import";
    EXPECT_EQ (controller->files().recentSetupFiles[0], target.getFullPathName());
    EXPECT_EQ (settings->get (SetupFileOwner::kLastUsedSetting), target.getFullPathName());
    EXPECT_TRUE (alerts.shown().empty());
    EXPECT_TRUE (controller->isThreadRunning());
}

namespace
{
std::set<std::string> namesIn (const juce::File& folder)
{
    std::set<std::string> names;
    for (const auto& e : FolderListing::of (folder).entries)
        names.insert (e.raw);
    return names;
}
} // namespace

// An older setup's file name is a name, whatever it begins with: "~a.kvo" is
// stored as "~a.kvo" in "Setup Files" with its data folder "_~a", becomes the
// setup's file (a Save writes it there), and nothing lands in the working
// folder, the home folder, a user's home ("~root") or at the root.
TEST_F (ControllerImport, AFileNameBeginningWithATildeIsStoredUnderThatNameInSetupFiles)
{
    start();
    const TempFolder working;
    const auto workingBefore = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (working.get().setAsCurrentWorkingDirectory());
    struct Back
    {
        juce::File folder;
        ~Back() { folder.setAsCurrentWorkingDirectory(); }
    } back { workingBefore };
    ASSERT_TRUE (folders().settingsFile().getParentDirectory().createDirectory());   // written at the first change
    const auto homeBefore = namesIn (home.get()), rootBefore = namesIn (juce::File ("/"));
    const auto homeName = "_" + home.get().getFileName().toStdString();

    for (const juce::String name : { "~a.kvo", "~", "~~.kvo", "~root" })
    {
        const auto previous = writePreviousVersionSetup (name, "6.5");
        EXPECT_EQ (controller->files().importPreviousSetup (previous.getFullPathName()), MainController::ImportResult::imported)
            << name;
        const auto target = FolderListing::childFile (setupFiles(), name);
        EXPECT_EQ (target.getParentDirectory(), setupFiles()) << name;
        EXPECT_TRUE (target.loadFileAsString().contains ("Magic: RNX4_v2")) << name;
        const auto data = FolderListing::childFile (setupFiles(), "_" + previous.getFileNameWithoutExtension());
        EXPECT_TRUE (data.getChildFile ("Group_1/own.wav").existsAsFile()) << name;
        EXPECT_EQ (controller->currentSetupPath, target.getFullPathName()) << name;
        EXPECT_EQ (controller->files().recentSetupFiles[0], target.getFullPathName()) << name;
        EXPECT_EQ (settings->get (SetupFileOwner::kLastUsedSetting), target.getFullPathName()) << name;

        // File > Save and the quit's save write the same file.
        ASSERT_TRUE (target.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0))) << name;
        EXPECT_TRUE (controller->files().WriteSetup (controller->currentSetupPath, false)) << name;
        EXPECT_GT (target.getLastModificationTime().getYear(), 2020) << name;
    }
    for (const auto& shown : alerts.shown())
        ADD_FAILURE() << "told: " << shown.title << ": " << shown.message;
    EXPECT_TRUE (namesIn (working.get()).empty());
    EXPECT_EQ (namesIn (home.get()), homeBefore);
    for (const auto& name : namesIn (juce::File ("/")))
        EXPECT_TRUE (rootBefore.count (name) == 1) << "written at the root: " << name;
    for (const auto& name : namesIn (home.get().getParentDirectory()))
        EXPECT_NE (name, homeName) << "a data folder beside the home folder";
}

// The imported setup's file could not be written (a folder stands at its
// name, "Setup Files" may not be written): the user is told what the disk
// said, with the path, and the import is not reported done.
TEST_F (ControllerImport, AnImportWhoseFileTheDiskRefusesIsToldWithTheDisksReason)
{
    start();
    struct Case
    {
        const char* name;
        juce::String told;   // after "The setup could not be saved.\n"
    };
    const auto held = FolderListing::childFile (setupFiles(), "~held.kvo");
    const auto locked = setupFiles().getChildFile ("locked.kvo");
    const Case cases[] = {
        { "~held.kvo", "The disk reported an error (Is a directory):\n" + held.getFullPathName() },
        { "locked.kvo", "There is no permission to write there (Permission denied):\n" + locked.getFullPathName() },
    };
    ASSERT_TRUE (held.createDirectory());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto previous = writePreviousVersionSetup (c.name, "6");
        // No data folder to copy: only the setup file's write is refused.
        FolderRemoval::removeAll (previous.getSiblingFile ("_" + previous.getFileNameWithoutExtension()));
        const auto target = FolderListing::childFile (setupFiles(), c.name);
        const bool folderAtName = target.isDirectory();
        const auto told = alerts.shown().size();
        alerts.answers = { Alerts::Answer::yes };   // replace what has that name
        MainController::ImportResult result;
        {
            const bool lock = ! folderAtName;
            if (lock)
            {
                ASSERT_EQ (::chmod (setupFiles().getFullPathName().toRawUTF8(), 0555), 0);
            }
            WithoutPermissionBypass asAUser;
            if (lock && ! asAUser.active())
            {
                ::chmod (setupFiles().getFullPathName().toRawUTF8(), 0755);
                GTEST_SKIP() << "the capabilities that write past permissions could not be dropped";
            }
            result = controller->files().importPreviousSetup (previous.getFullPathName());
            if (lock)
                ::chmod (setupFiles().getFullPathName().toRawUTF8(), 0755);
        }
        EXPECT_EQ (result, MainController::ImportResult::notSaved);
        ASSERT_GT (alerts.shown().size(), told);
        EXPECT_EQ (alerts.last().title, "Setup not saved");
        EXPECT_EQ (alerts.last().message, "The setup could not be saved.\n" + c.told);
        EXPECT_EQ (target.isDirectory(), folderAtName);
        EXPECT_FALSE (target.existsAsFile());
        // The file is not on its way any more: a job that packs it (a
        // support request) is answered at once, not kept waiting for it.
        bool waited = false;
        std::unique_lock<std::mutex> lock (controller->controllerMutex);
        EXPECT_FALSE (controller->files().waitForSetupFileLocked (lock, [&waited] {
            waited = true;
            return true;
        }));
        EXPECT_FALSE (waited) << "the setup's file was left on its way";
    }
}

TEST_F (ControllerImport, AnExistingSetupOfTheSameNameIsReplacedOnlyWhenTheUserAgrees)
{
    start();
    const auto previous = writePreviousVersionSetup ("live.kvo", "6");
    const auto target = setupFiles().getChildFile ("live.kvo");
    target.replaceWithText ("another setup");
    auto* setupBefore = controller->setup.get();

    alerts.answers = { Alerts::Answer::no };
    EXPECT_EQ (controller->files().importPreviousSetup (previous.getFullPathName()), MainController::ImportResult::declined);
    ASSERT_EQ (alerts.shown().size(), 1u);
    EXPECT_TRUE (alerts.at (0).message.contains (target.getFullPathName()));
    EXPECT_EQ (target.loadFileAsString(), "another setup");
    EXPECT_EQ (controller->setup.get(), setupBefore);

    alerts.answers = { Alerts::Answer::yes };
    EXPECT_EQ (controller->files().importPreviousSetup (previous.getFullPathName()), MainController::ImportResult::imported);
    EXPECT_TRUE (target.loadFileAsString().contains ("RoomWidth: 6"));
    EXPECT_NE (controller->setup.get(), setupBefore);
}

// An older setup may give two group presets one name: the import renames the
// later one as the open does, and tells the user so, who saves to keep it.
TEST_F (ControllerImport, RepeatedGroupPresetNamesAreRenamedAndTold)
{
    start();
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        auto& s = *controller->setup;
        while (s.groups.size() < 2)
            s.AddGroup();
        s.groups[0]->Group_Name = "Stage";
        s.groups[1]->Group_Name = "Stage";
    }
    const auto previous = writePreviousVersionSetup ("twice.kvo", "6");

    EXPECT_EQ (controller->files().importPreviousSetup (previous.getFullPathName()), MainController::ImportResult::imported);
    EXPECT_EQ (controller->setup->groups[1]->Group_Name, "Group_2");
    ASSERT_EQ (alerts.shown().size(), 1u);
    EXPECT_EQ (alerts.at (0).title, "Group presets renamed");
    EXPECT_TRUE (alerts.at (0).message.endsWith ("\nStage -> Group_2")) << alerts.at (0).message;
}

// The setup open is the one of the imported file's name: the import, agreed
// to, is written over it (the setup swapped in has that path by then).
TEST_F (ControllerImport, AnImportOverTheOpenSetupsOwnFileIsWritten)
{
    start();
    const auto target = setupFiles().getChildFile ("live.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (target.getFullPathName(), false));
    const auto previous = writePreviousVersionSetup ("live.kvo", "6.5");

    alerts.answers = { Alerts::Answer::yes };
    EXPECT_EQ (controller->files().importPreviousSetup (previous.getFullPathName()), MainController::ImportResult::imported);
    EXPECT_TRUE (target.loadFileAsString().contains ("RoomWidth: 6.5"));
    EXPECT_EQ (controller->currentSetupPath, target.getFullPathName());
}

// Two imports of one name chosen back to back: the first's file is not there
// yet when the second is chosen, but the second asks before it replaces it.
TEST_F (ControllerImport, AnImportOfTheNameOfOneOnItsWayAsksFirst)
{
    start();
    const AsTheProgramsController programs (*controller);   // the follow-ups run only for it
    const auto elsewhere = home.get().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());

    struct Row { const char* name; Alerts::Answer answer; const char* widthKept; };
    for (const auto& row : { Row { "live", Alerts::Answer::no, "RoomWidth: 6" }, Row { "stage", Alerts::Answer::yes, "RoomWidth: 8" } })
    {
        const juce::String file = juce::String (row.name) + ".kvo";
        const auto first = writePreviousVersionSetup (file, "6");
        const auto second = elsewhere.getChildFile (file);
        ASSERT_TRUE (writePreviousVersionSetup ("second.kvo", "8").moveFileTo (second));
        const auto target = setupFiles().getChildFile (file);
        ASSERT_FALSE (target.exists());

        const auto asked = alerts.shown().size();
        alerts.answers = { row.answer };
        std::vector<MainController::ImportResult> results;
        const auto record = [&results] (MainController::ImportResult r) { results.push_back (r); };
        SetupOpening::import (*controller, first.getFullPathName(), record);
        SetupOpening::import (*controller, second.getFullPathName(), record);
        ASSERT_TRUE (waitFor ([&] { return results.size() == 2 && ! SetupOpening::running (*controller); })) << row.name;

        ASSERT_EQ (alerts.shown().size(), asked + 1) << row.name;
        EXPECT_TRUE (alerts.last().message.contains (target.getFullPathName())) << row.name;
        EXPECT_TRUE (target.loadFileAsString().contains (row.widthKept)) << row.name;
        EXPECT_TRUE (controller->files().importTargetsOnTheirWay.empty()) << row.name;
    }
}

// The data folder (many measurement files, perhaps on a slow disk) is copied
// and the setup written beside the message thread: it serves its messages
// meanwhile, the foot of the window says an open is on its way, and no save
// writes the imported setup over the previous file or under another name
// with the previous file's data while the setup is ahead of its path.
TEST_F (ControllerImport, TheMessageThreadIsServedWhileTheImportedSetupIsStored)
{
    start();
    const AsTheProgramsController programs (*controller);   // the follow-ups run only for it
    const auto current = setupFiles().getChildFile ("current.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (current.getFullPathName(), false));
    juce::MemoryBlock before;
    ASSERT_TRUE (current.loadFileAsData (before));
    const auto previous = writePreviousVersionSetup ("studio.kvo", "7.5");
    const auto target = setupFiles().getChildFile ("studio.kvo");
    const auto savedAs = setupFiles().getChildFile ("saved-as.kvo");

    struct Seen
    {
        bool onMessageThread = false, served = false, opening = false, ahead = false;
        bool savedOver = true, savedAs = true;
    } seen;
    juce::WaitableEvent served;
    // A slow copy: it goes on only once a message posted from it was served.
    logger.onceWhenLogged ("Copying the imported setup's data folder", [&] {
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
        {
            seen.onMessageThread = true;   // it would wait for itself
            return;
        }
        juce::MessageManager::callAsync ([&] {
            seen.opening = SetupOpening::running (*controller);
            seen.ahead = controller->files().isSetupAheadOfPath();
            seen.savedOver = controller->files().WriteSetup (controller->currentSetupPath, false);
            seen.savedAs = controller->files().WriteSetup (savedAs.getFullPathName(), true);
            served.signal();
        });
        seen.served = served.wait (kHangLimitMs);
    });
    std::optional<MainController::ImportResult> result;
    SetupOpening::import (*controller, previous.getFullPathName(), [&result] (MainController::ImportResult r) { result = r; });
    ASSERT_TRUE (waitFor ([&] { return result.has_value() && ! SetupOpening::running (*controller); }));
    logger.onceWhenLogged ({}, nullptr);

    EXPECT_FALSE (seen.onMessageThread) << "the copy ran on the message thread";
    EXPECT_TRUE (seen.served);
    EXPECT_TRUE (seen.opening);
    EXPECT_TRUE (seen.ahead);
    EXPECT_FALSE (seen.savedOver);
    EXPECT_FALSE (seen.savedAs);
    EXPECT_FALSE (savedAs.exists());
    juce::MemoryBlock after;
    ASSERT_TRUE (current.loadFileAsData (after));
    EXPECT_EQ (after, before);

    EXPECT_EQ (*result, MainController::ImportResult::imported);
    EXPECT_EQ (controller->currentSetupPath, target.getFullPathName());
    EXPECT_TRUE (target.loadFileAsString().contains ("RoomWidth: 7.5"));
    EXPECT_TRUE (setupFiles().getChildFile ("_studio/Group_1/own.wav").existsAsFile());
    EXPECT_EQ (controller->files().recentSetupFiles[0], target.getFullPathName());
    // The refused Save As is told; the Save of the file open before needs none.
    ASSERT_EQ (alerts.shown().size(), 1u);
    EXPECT_TRUE (alerts.at (0).message.contains (savedAs.getFullPathName()));
}

TEST (SetupArchiveLog, LinesThatMayHoldASecretAreLeftOut)
{
    const juce::String note = "(a line that may hold a secret is left out)";
    struct Row { const char* in; juce::String out; };
    for (const auto& row : { Row { "log lines", "log lines" },
                             Row { "a\r\nb\n", "a\r\nb\n" },
                             Row { "start\nLoginID: someone@example.org\nend", "start\n" + note + "\nend" },
                             Row { "GET x?login_id=abc&user_id=1", note },
                             Row { "Password: hunter2\n", note + "\n" },
                             Row { "bearer TOKEN 123", note } })
        EXPECT_EQ (SetupArchive::withoutSecrets (row.in), row.out) << row.in;
}

TEST_F (ControllerImport, DesktopArchiveCarriesTheLogWithoutSecrets)
{
    start();
    ASSERT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("zip.kvo").getFullPathName(), false));
    const auto logFile = folders().logFile();
    logFile.create();
    logFile.replaceWithText ("ReadSetup START\nlogin_id=private-login\nWriteSetup END\n");
    const auto desktop = home.get().getChildFile ("Desktop");
    desktop.createDirectory();

    ASSERT_TRUE (controller->files().CompressSetup ("Desktop"));
    juce::ZipFile zip (desktop.getChildFile ("zip.zip"));
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (zip.getIndexOfFileName ("rnx4.log")));
    ASSERT_NE (in, nullptr);
    const auto text = in->readEntireStreamAsString();
    EXPECT_TRUE (text.startsWith ("ReadSetup START")) << text;
    EXPECT_TRUE (text.contains ("WriteSetup END")) << text;
    EXPECT_FALSE (text.contains ("private-login")) << text;
}

// A setup and a group folder named with a leading "~" are packed as named:
// the archive on the desktop takes the setup's name, and holds the group's
// files, never another folder's.
TEST_F (ControllerImport, TheArchiveOfASetupNamedWithATildeHoldsItsOwnFiles)
{
    start();
    const auto setup = FolderListing::childFile (setupFiles(), "~a.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (setup.getFullPathName(), false));
    ASSERT_TRUE (FolderListing::childFile (FolderListing::childFile (setupFiles(), "_~a"), "~g").getChildFile ("take.wav").create());
    ASSERT_TRUE (folders().logFile().create());
    const auto desktop = home.get().getChildFile ("Desktop");
    ASSERT_TRUE (desktop.createDirectory());

    ASSERT_TRUE (controller->files().CompressSetup ("Desktop"));
    const auto archive = FolderListing::childFile (desktop, "~a.zip");
    ASSERT_TRUE (archive.existsAsFile());
    juce::ZipFile zip (archive);
    juce::StringArray entries;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        entries.add (zip.getEntry (i)->filename);
    entries.sort (false);
    EXPECT_EQ (entries, juce::StringArray ({ "_~a/~g/take.wav", "rnx4.log", "~a.kvo" }));
}

TEST (SetupArchiveDates, FilesDatedBefore1980GoInDated1980AndTheRestKeepTheirTime)
{
    // A ZIP entry cannot be dated before 1980: a data file copied from an old
    // archive (or a log on a machine whose clock was never set) must still
    // go in whole, with the earliest date an entry can hold.
    const juce::TemporaryFile temp;
    const auto folder = temp.getFile();
    ASSERT_TRUE (folder.getChildFile ("_Room/Recordings").createDirectory());
    const auto setup = folder.getChildFile ("Room.kvo");
    const auto old = folder.getChildFile ("_Room/Recordings/A1.txt");
    const auto recent = folder.getChildFile ("_Room/notes.txt");
    const auto log = folder.getChildFile ("rnx4.log");
    for (const auto& f : { setup, old, recent, log })
        ASSERT_TRUE (f.replaceWithText (f.getFileName()));
    const juce::Time y1970 (1970, 1, 1, 12, 0), earliest (1980, 0, 1, 0, 0), kept (2024, 4, 6, 10, 20);
    ASSERT_TRUE (old.setLastModificationTime (y1970));
    ASSERT_TRUE (log.setLastModificationTime (y1970));
    ASSERT_TRUE (recent.setLastModificationTime (kept));

    const auto archive = folder.getChildFile ("setup.zip");
    ASSERT_TRUE (SetupArchive::write (setup, log, archive));
    juce::ZipFile zip (archive);
    ASSERT_EQ (zip.getNumEntries(), 4);
    struct Row { const char* name; juce::Time time; juce::String text; };
    for (const auto& row : { Row { "_Room/Recordings/A1.txt", earliest, "A1.txt" },
                             Row { "rnx4.log", earliest, "rnx4.log" },
                             Row { "_Room/notes.txt", kept, "notes.txt" } })
    {
        const auto index = zip.getIndexOfFileName (row.name);
        ASSERT_GE (index, 0) << row.name;
        EXPECT_EQ (zip.getEntry (index)->fileTime, row.time) << row.name;
        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
        ASSERT_NE (in, nullptr) << row.name;
        EXPECT_EQ (in->readEntireStreamAsString(), row.text) << row.name;
    }
}

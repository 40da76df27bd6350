#include "MenuActionsFixture.h"

// Setups and groups named with separate accents (a letter and a combining
// mark, as some systems write names): the main window, its menus and the
// tray's level panel show them composed (the framework draws no accent on a
// letter from a separate mark); the file is still opened and written, and the
// group's name kept, by their own bytes.
TEST_F (MenuActionsTest, NamesWithSeparateAccentsAreShownComposedAndKeptByTheirBytes)
{
    openWindow();
    struct Case
    {
        const char* written;
        const char* shown;
    };
    const Case cases[] = {
        { "U\xcc\x88" "bung", "\xc3\x9c" "bung" },                                   // Latin-1: U and a diaeresis
        { "S\xcc\x8c" "ta\xcc\x81" "dio", "\xc5\xa0" "t\xc3\xa1" "dio" },              // Latin Extended-A, then Latin-1
        { "\xce\xb1\xcc\x81" "ria", "\xce\xac" "ria" },                               // Greek alpha and an acute
        { "\xd0\x98\xcc\x86" "ra \xd0\xb5\xcc\x88", "\xd0\x99" "ra \xd1\x91" },       // Cyrillic: a breve, a diaeresis
    };
    for (const auto& c : cases)
    {
        const juce::String written = juce::CharPointer_UTF8 (c.written), shown = juce::CharPointer_UTF8 (c.shown);
        SCOPED_TRACE (shown);
        const auto file = FolderListing::childFile (setupFiles(), written + ".kvo");
        locked ([&] { controller->setup->groups[0]->Group_Name = written; });
        ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
        chooser.answers = { file };
        pick (AppMenus::file, 2);   // Open...
        ASSERT_TRUE (settled());

        EXPECT_EQ (controller->currentSetupPath.toStdString(), file.getFullPathName().toStdString());
        EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name.toStdString(); }), written.toStdString());
        auto* panel = dynamic_cast<MonitorControllerComponent*> (page());
        ASSERT_NE (panel, nullptr);
        // The page takes the new setup's names when the controller's lock
        // is free within a frame, else at its next refresh.
        ASSERT_TRUE (dispatchUntil ([panel] { return panel->showsSetup(); }, 10000));
        EXPECT_EQ (panel->setupNameLabel.getText(), shown + ".kvo");
        ASSERT_FALSE (panel->groupButtons.isEmpty());
        EXPECT_EQ (panel->groupButtons[0]->getButtonText(), shown);

        // File > Open Recent lists the file first, composed.
        juce::StringArray recent;
        const auto fileMenu = mainComponent->getMenuForIndex (AppMenus::file, {});
        for (juce::PopupMenu::MenuItemIterator it (fileMenu, true); it.next();)
            if (it.getItem().itemID >= AppMenus::firstRecentId
                && it.getItem().itemID < AppMenus::firstRecentId + AppMenus::maxRecent)
                recent.add (it.getItem().text);
        ASSERT_FALSE (recent.isEmpty());
        EXPECT_EQ (recent[0], setupFiles().getFullPathName() + "/" + shown + ".kvo");

        // The level panel the tray pops up names the group.
        InfoPanel panelOfTheTray (5);
        EXPECT_EQ (panelOfTheTray.groupName.getText(), shown);
    }
}

TEST_F (MenuActionsTest, SaveAsThenOpenRoundTripsAndRefusesNamesThatCannotBeFiles)
{
    openWindow();
    const auto saved = setupFiles().getChildFile ("Round trip.kvo");
    const juce::String groupName = controller->setup->groups[0]->Group_Name;

    // A name with a colon: the warning, nothing written, the page stays.
    auto* before = page();
    chooser.answers = { setupFiles().getChildFile ("bad:name.kvo") };
    pick (AppMenus::file, 4);
    EXPECT_EQ (page(), before);
    ASSERT_FALSE (alerts.shown().empty());
    EXPECT_EQ (alerts.last().title, "Error");
    EXPECT_TRUE (alerts.last().warning);
    EXPECT_TRUE (lastMessage().endsWith ("\\ / : * ? | < > \" # % & { } $ ! ' @ + = ` ")) << lastMessage();
    EXPECT_FALSE (setupFiles().getChildFile ("bad:name.kvo").exists());

    chooser.answers = { saved };
    pick (AppMenus::file, 4);
    EXPECT_EQ (chooser.titles[1], "RNX4 - Save As...");
    EXPECT_EQ (chooser.folders[1], setupFiles());
    // Written once the copy has looked for a data folder, beside.
    ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == saved.getFullPathName(); }, 10000));
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (controller->currentSetupPath, saved.getFullPathName());
    EXPECT_NE (page(), before) << "a fresh main control panel";
    EXPECT_TRUE (mainComponent->mainPanelShown());

    // A cancelled Open keeps the page; a chosen one reads the file and shows a new panel.
    before = page();
    pick (AppMenus::file, 2);
    EXPECT_EQ (page(), before);
    chooser.answers = { saved };
    pick (AppMenus::file, 2);
    ASSERT_TRUE (settled());
    EXPECT_NE (page(), before);
    EXPECT_EQ (controller->currentSetupPath, saved.getFullPathName());
    EXPECT_EQ (underLock ([&] { return controller->setup->groups[0]->Group_Name; }), groupName);
    EXPECT_EQ (controller->files().recentSetupFiles[0], saved.getFullPathName());

    // Save As cancelled still shows a fresh panel.
    before = page();
    pick (AppMenus::file, 4);
    EXPECT_NE (page(), before);
    EXPECT_TRUE (mainComponent->mainPanelShown());
}

// One limit for a setup's name wherever it goes: Save As takes a name of
// maxSetupNameBytes (in letters of one byte or of several), which the cloud
// archive takes too and whose download name fits a file name; one byte more
// is refused with the limit in the message, and nothing is written.
TEST_F (MenuActionsTest, SaveAsTakesASetupNameUpToTheOneLimitAndTellsItBeyond)
{
    openWindow();
    const auto euro = juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac"));   // three bytes
    const juce::String atLimit[] { juce::String::repeatedString ("n", maxSetupNameBytes),
                                   juce::String::repeatedString (euro, maxSetupNameBytes / 3)
                                       + juce::String::repeatedString ("n", maxSetupNameBytes % 3) };
    for (const auto& name : atLimit)
    {
        ASSERT_EQ (name.getNumBytesAsUTF8(), (size_t) maxSetupNameBytes);
        const auto file = setupFiles().getChildFile (name + ".kvo");
        chooser.answers = { file };
        pick (AppMenus::file, 4);
        // The data folder is copied beside the message thread; the setup file follows it.
        EXPECT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == file.getFullPathName(); }, 10000));
        EXPECT_TRUE (file.existsAsFile()) << name.getNumBytesAsUTF8();
        EXPECT_TRUE (CloudSetupArchive::isSafeName (name));
        EXPECT_LE (("#" + name + ".zip").getNumBytesAsUTF8(), (size_t) 255) << "the download's own name";
    }

    const auto alertsBefore = alerts.shown().size();
    for (const auto& name : { juce::String::repeatedString ("n", maxSetupNameBytes + 1),
                              juce::String::repeatedString (euro, maxSetupNameBytes / 3 + 1) })
    {
        const auto file = setupFiles().getChildFile (name + ".kvo");
        chooser.answers = { file };
        pick (AppMenus::file, 4);
        EXPECT_FALSE (file.exists());
        EXPECT_FALSE (CloudSetupArchive::isSafeName (name));
        ASSERT_GT (alerts.shown().size(), alertsBefore);
        EXPECT_EQ (alerts.last().title, "Error");
        EXPECT_EQ (lastMessage(), "The setup name is too long: it may be at most " + juce::String (maxSetupNameBytes)
                                      + " bytes (" + juce::String (maxSetupNameBytes) + " letters A-Z; other letters take 2 to 4 bytes each).");
    }
}

// File > Save As never holds the message thread for the data folder's copy:
// a few files are copied beside without a window, many in the job window
// with its progress and a Cancel. A Cancel leaves no half-saved setup (no new
// setup file, nothing of its data folder); a copy that ends carries every
// file, names the one it could not copy, and only then writes the setup file.
TEST_F (MenuActionsTest, SaveAsCopiesTheDataFolderBesideAndACancelSavesNothing)
{
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));
    const auto dataA = setupFiles().getChildFile ("_a/Group_1");
    ASSERT_TRUE (dataA.createDirectory());
    dataA.getChildFile ("m0.wav").replaceWithText ("measurement 0");

    // A few files: beside, without a window.
    const auto small = setupFiles().getChildFile ("small.kvo");
    chooser.answers = { small };
    pick (AppMenus::file, 4);
    EXPECT_EQ (JobWindow::latest(), nullptr);
    ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == small.getFullPathName(); }, 10000));
    EXPECT_EQ (setupFiles().getChildFile ("_small/Group_1/m0.wav").loadFileAsString(), "measurement 0");
    ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));

    for (int i = 1; i < 100; ++i)
        dataA.getChildFile ("m" + juce::String (i) + ".wav").replaceWithText ("measurement " + juce::String (i));
    ASSERT_EQ (::mkfifo (dataA.getChildFile ("b fifo").getFullPathName().toRawUTF8(), 0600), 0);
    const auto told = alerts.shown().size();

    // Held at the data's sync, where the window is told how far the copy is
    // and Cancel is taken.
    RecordingCopyDisk disk;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> atSync { false };
    disk.onStep = [&] (const RecordingCopyDisk::Step& step) {
        if (step.kind == RecordingCopyDisk::Kind::syncData)
        {
            atSync = true;
            released.wait();
        }
    };
    CopiesEnd copiesEnd ([&] {
        try
        {
            release.set_value();
        }
        catch (const std::future_error&)
        {
        }
    });
    const auto b = setupFiles().getChildFile ("b.kvo");
    chooser.answers = { b };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() != nullptr; }, 10000)) << "no window for a long copy";
    auto* job = JobWindow::latest();
    EXPECT_EQ (job->title(), "RNX4 - Save As...");
    EXPECT_TRUE (job->hasCancel());
    ASSERT_TRUE (dispatchUntil ([&] { return atSync.load(); }, 10000));
    EXPECT_EQ (job->statusText(), "Copying the data folder...");
    EXPECT_NEAR (job->fractionShown(), 0.95, 1e-9) << "every file written";
    job->cancel();
    release.set_value();
    ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() == nullptr; }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_FALSE (b.exists()) << "no setup file beside a data folder that is not whole";
    EXPECT_FALSE (setupFiles().getChildFile ("_b").exists()) << "nothing of the copy stays";
    EXPECT_EQ (controller->currentSetupPath, a.getFullPathName());
    EXPECT_EQ (alerts.shown().size(), told);

    // Again, to its end.
    disk.onStep = nullptr;
    chooser.answers = { b };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running() && JobWindow::latest() == nullptr; }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_TRUE (b.existsAsFile());
    EXPECT_EQ (controller->currentSetupPath, b.getFullPathName());
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (setupFiles().getChildFile ("_b/Group_1/m" + juce::String (i) + ".wav").loadFileAsString(),
                   "measurement " + juce::String (i));
    ASSERT_EQ (alerts.shown().size(), told + 1);
    EXPECT_EQ (alerts.last().title, "Data not copied");
    EXPECT_TRUE (lastMessage().contains ("Group_1/b fifo")) << lastMessage();
    EXPECT_FALSE (lastMessage().contains (".wav")) << lastMessage();
    EXPECT_TRUE (mainComponent->mainPanelShown());
}

// File > Save As into the setup's own data folder (setup "a", the file
// chosen "_a/inner.kvo"): the setup is saved there with its data as they were
// listed before the copy began, never the copy itself (also the second time,
// when "_a/_inner" is there already), and nothing goes untold.
TEST_F (MenuActionsTest, SaveAsIntoTheSetupsOwnDataFolderCarriesItsData)
{
    openWindow();
    const auto a = setupFiles().getChildFile ("a.kvo");
    const auto dataA = setupFiles().getChildFile ("_a");
    ASSERT_TRUE (dataA.getChildFile ("Group_1").createDirectory());
    ASSERT_TRUE (dataA.getChildFile ("Group_1/m0.wav").replaceWithText ("measurement 0"));
    const auto inner = dataA.getChildFile ("inner.kvo");
    const auto told = alerts.shown().size();
    for (int again = 0; again < 2; ++again)
    {
        SCOPED_TRACE (again == 0 ? "the first time" : "again");
        ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));
        chooser.answers = { inner };
        pick (AppMenus::file, 4);
        ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == inner.getFullPathName(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_TRUE (inner.existsAsFile());
        EXPECT_EQ (dataA.getChildFile ("_inner/Group_1/m0.wav").loadFileAsString(), "measurement 0");
        EXPECT_FALSE (dataA.getChildFile ("_inner/_inner").exists()) << "the copy took in itself";
        EXPECT_EQ (alerts.shown().size(), told) << (alerts.shown().empty() ? juce::String() : lastMessage());
        EXPECT_TRUE (mainComponent->mainPanelShown());
    }
}

// Save As's follow-up writes the setup it was asked on: a setup opened while
// the data folder is copied is not written under the new name beside the old
// setup's data, and the user is told.
TEST_F (MenuActionsTest, ASetupOpenedDuringSaveAsIsNotWrittenUnderTheNewName)
{
    openWindow();
    juce::File other, a;
    writeAThenB (a, other);   // "a.kvo", then "b.kvo"
    ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
    ASSERT_TRUE (setupFiles().getChildFile ("_a/Group_1/m.wav").create());
    CopyHeldAtDataSync held (true);
    auto& hold = *held.hold;
    const auto b = setupFiles().getChildFile ("new.kvo");
    chooser.answers = { b };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([&] { return hold.isHeld(); }, 10000)) << "the copy runs beside the message thread";
    ASSERT_TRUE (controller->files().ReadSetup (other.getFullPathName()));
    hold.release();
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    ASSERT_TRUE (settled());
    EXPECT_FALSE (hold.ranOut.load());
    EXPECT_FALSE (b.exists());
    EXPECT_EQ (controller->currentSetupPath, other.getFullPathName());
    ASSERT_FALSE (alerts.shown().empty());
    EXPECT_EQ (alerts.last().title, "Setup not saved");
    EXPECT_TRUE (lastMessage().startsWith ("Another setup was opened while the data folder was being copied."));
}

TEST_F (MenuActionsTest, OpenAndRecentReportASetupThatCouldNotBeOpened)
{
    openWindow();
    juce::File a, b;
    ASSERT_NO_FATAL_FAILURE (writeAThenB (a, b));

    // Recent id 21 opens entry 1.
    pick (AppMenus::file, 21);
    ASSERT_TRUE (settled());
    EXPECT_EQ (controller->currentSetupPath, a.getFullPathName());
    EXPECT_TRUE (alerts.shown().empty());

    // The list is now a, b; b goes missing (the current setup a is saved first).
    b.deleteFile();
    const auto alertsBefore = alerts.shown().size();
    pick (AppMenus::file, 21);
    ASSERT_TRUE (settled());
    ASSERT_EQ (alerts.shown().size(), alertsBefore + 1);
    EXPECT_EQ (alerts.last().title, "Setup file not opened");
    EXPECT_TRUE (alerts.last().warning);
    EXPECT_TRUE (lastMessage().contains (b.getFullPathName()));
    EXPECT_TRUE (mainComponent->mainPanelShown());
}

TEST_F (MenuActionsTest, SaveWithoutAFileWritesNothingAndNewEndsOnTheLayoutEditor)
{
    openWindow();
    ASSERT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("old.kvo").getFullPathName(), false));
    controller->CreateNewSetup();
    const auto filesBefore = setupFiles().findChildFiles (juce::File::findFiles, false).size();
    pick (AppMenus::file, 3);
    EXPECT_EQ (setupFiles().findChildFiles (juce::File::findFiles, false).size(), filesBefore);
    EXPECT_TRUE (alerts.shown().empty());

    // New: units back to their first input and a new setup in the layout editor.
    controller->files().ReadSetup (setupFiles().getChildFile ("old.kvo").getFullPathName());
    ASSERT_TRUE (dispatchUntil ([this] { return unitsOnline() >= (int) room.units().size(); }, 10000));
    room.network().clearLog();
    pick (AppMenus::file, 1);
    // The units are silenced and reset beside the message thread; the new
    // setup's layout page follows.
    ASSERT_TRUE (dispatchUntil ([this] { return dynamic_cast<CreateLayoutComponent*> (page()) != nullptr; }, 10000));
    auto* editor = dynamic_cast<CreateLayoutComponent*> (page());
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (editor->editExisting);
    EXPECT_EQ (controller->currentSetupPath, "");
    EXPECT_EQ (underLock ([&] { return controller->setup->groups.size(); }), 1u);
    bool silenced = false;
    for (const auto& f : room.network().sentFrames (0xFF, 0x1F))
        silenced = silenced || (f.size() >= 5 && (((uint32_t) f[2] << 16) | ((uint32_t) f[3] << 8) | f[4]) == gainOf (-130.0f));
    EXPECT_TRUE (silenced);
}

// File > Save As into a folder named with any of the characters a folder
// may hold here: the setup and its data folder go into that folder, as it
// is named (never a failure after the dialog, never the folder of the same
// name without the character), and File > Save of the setup opened from
// such a folder, by Open and from the recent list, writes it there.
TEST_F (MenuActionsTest, SaveAsAndSaveWriteIntoTheFolderAsItIsNamed)
{
    openWindow();
    const auto home = folder.getFile().getChildFile ("home");
    const auto a = setupFiles().getChildFile ("a.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (a.getFullPathName(), false));
    ASSERT_TRUE (setupFiles().getChildFile ("_a/Group_1/m0.wav").create());
    const auto plain = home.getChildFile ("Live 2026");
    ASSERT_TRUE (plain.createDirectory());

    juce::Array<juce::File> saved;
    for (const char* c = "\"#@,;:<>*^|?"; *c != 0; ++c)
    {
        const auto chosenFolder = home.getChildFile ("Live" + juce::String::charToString ((juce::juce_wchar) *c) + " 2026");
        SCOPED_TRACE (chosenFolder.getFileName());
        ASSERT_TRUE (chosenFolder.createDirectory());
        ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
        const auto target = chosenFolder.getChildFile ("Take.kvo");
        chooser.answers = { target };
        pick (AppMenus::file, FileMenuActions::saveAsItem);
        ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == target.getFullPathName(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_TRUE (target.existsAsFile());
        EXPECT_TRUE (chosenFolder.getChildFile ("_Take/Group_1/m0.wav").existsAsFile());
        EXPECT_TRUE (mainComponent->mainPanelShown());
        saved.add (target);
    }
    EXPECT_EQ (FolderListing::of (plain).entries.size(), 0u) << "nothing in the folder without the character";
    for (const auto& shown : alerts.shown())
        ADD_FAILURE() << "told: " << shown.title << ": " << shown.message;

    // Opened from its folder, then from the recent list: File > Save writes the file it came from.
    for (const auto& how : { "open", "recent" })
    {
        SCOPED_TRACE (how);
        const auto& file = saved.getReference (3);   // "Live, 2026"
        ASSERT_TRUE (controller->files().ReadSetup (a.getFullPathName()));
        if (juce::String (how) == "open")
        {
            chooser.answers = { file };
            pick (AppMenus::file, FileMenuActions::openItem);
        }
        else
        {
            const int listed = controller->files().recentSetupFiles.filled();
            int at = 0;
            while (at < listed && controller->files().recentSetupFiles[at] != file.getFullPathName())
                ++at;
            ASSERT_LT (at, listed);
            pick (AppMenus::file, AppMenus::firstRecentId + at);
        }
        ASSERT_TRUE (settled());
        ASSERT_EQ (controller->currentSetupPath, file.getFullPathName());
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
        pick (AppMenus::file, FileMenuActions::saveItem);
        ASSERT_TRUE (settled());   // written beside
        EXPECT_GT (file.getLastModificationTime().getYear(), 2020);
        EXPECT_EQ (controller->currentSetupPath, file.getFullPathName());
        EXPECT_TRUE (alerts.shown().empty()) << lastMessage();
    }
}

// A setup opened from a name another system may write (blanks around its
// base, a tab, a "~" with a blank) is saved under that name, byte for byte,
// by File > Save, by the save before another setup is opened and by the
// quit, and keeps it; the setup of the trimmed name beside it is another
// file and stays as it was. Nor is a setup that could not be read
// completely, opened after it, saved over either.
TEST_F (MenuActionsTest, ASetupIsSavedUnderTheNameItWasOpenedFromByteForByte)
{
    openWindow();
    controller->waitForStartupWork();   // its bass-management reset changes the setup
    const auto plain = setupFiles().getChildFile ("plain.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (plain.getFullPathName(), false));
    const auto other = setupFiles().getChildFile ("other.kvo");
    ASSERT_TRUE (plain.copyFileTo (other));
    // Not in the home itself: the chosen file's folder is watched for the
    // message thread's disk calls, and the home holds the program's own files.
    const auto torn = folder.getFile().getChildFile ("home/elsewhere/torn.kvo");
    ASSERT_TRUE (torn.getParentDirectory().createDirectory());
    ASSERT_TRUE (torn.replaceWithText ("Magic: RNX4_v2\r\nDevices: 0\r\nGroups: 2\r\nActive_Group: 1\r\nHeader_End: \r\n"));

    // The opened file's bytes before the way, and a time of its last change
    // that no write keeps.
    juce::File opened;
    juce::MemoryBlock before;
    const auto mark = [&] {
        before.reset();   // a load appends
        ASSERT_TRUE (opened.loadFileAsData (before));
        ASSERT_TRUE (opened.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
    };
    struct Way
    {
        const char* how;
        bool writes;       // the opened file is written
        size_t told;       // alerts shown on the way
        std::function<void()> act;
    };
    const Way ways[] = {
        { "File > Save", true, 0,
          [&] {
              pick (AppMenus::file, FileMenuActions::saveItem);
              EXPECT_TRUE (settled());   // written beside
          } },
        { "File > Open of another setup", true, 0,
          [&] {
              chooser.answers = { other };
              pick (AppMenus::file, FileMenuActions::openItem);
              EXPECT_TRUE (settled());
              EXPECT_EQ (controller->currentSetupPath, other.getFullPathName());
          } },
        { "File > Save after a setup that could not be read", false, 1,
          [&] {
              // Its open saves the setup it leaves first, as any open does.
              chooser.answers = { torn };
              pick (AppMenus::file, FileMenuActions::openItem);
              EXPECT_TRUE (settled());
              EXPECT_FALSE (controller->setupLoaded);
              mark();
              pick (AppMenus::file, FileMenuActions::saveItem);
              EXPECT_TRUE (settled());
          } },
        { "the quit", true, 0, [&] { QuitSteps::prepare ({}); } },
    };
    for (const juce::String name : { "song .kvo", " song2.kvo", "song3\t.kvo", "~tilde .kvo" })
    {
        opened = FolderListing::childFile (setupFiles(), name);
        const auto trimmed = FolderListing::childFile (setupFiles(), name.upToLastOccurrenceOf (".", false, false).trim() + ".kvo");
        ASSERT_NE (trimmed, opened);
        for (const auto& way : ways)
        {
            SCOPED_TRACE ("\"" + name + "\", " + way.how);
            ASSERT_TRUE (plain.copyFileTo (opened));
            ASSERT_TRUE (trimmed.replaceWithText ("another setup of the trimmed name"));
            chooser.answers = { opened };
            pick (AppMenus::file, FileMenuActions::openItem);
            ASSERT_TRUE (settled());
            ASSERT_EQ (controller->currentSetupPath, opened.getFullPathName());
            ASSERT_TRUE (controller->setupLoaded);
            ASSERT_NO_FATAL_FAILURE (mark());
            const auto told = alerts.shown().size();

            way.act();
            if (way.writes)
                EXPECT_GT (opened.getLastModificationTime().getYear(), 2020) << "not written";
            else
            {
                juce::MemoryBlock after;
                ASSERT_TRUE (opened.loadFileAsData (after));
                EXPECT_TRUE (after == before) << "written";
                EXPECT_EQ (opened.getLastModificationTime().getYear(), 2020) << "written";
            }
            EXPECT_EQ (trimmed.loadFileAsString(), "another setup of the trimmed name");
            EXPECT_EQ (alerts.shown().size(), told + way.told) << lastMessage();
            if (juce::String (way.how) == "File > Save")
            {
                // The window, the last setup and the recent list name the file written.
                EXPECT_EQ (controller->currentSetupPath, opened.getFullPathName());
                EXPECT_EQ (controller->files().getSetupName(), name);
                EXPECT_EQ (settings().getValue (SetupFileOwner::kLastUsedSetting), opened.getFullPathName());
                EXPECT_EQ (controller->files().recentSetupFiles[0], opened.getFullPathName());
            }
        }
    }
}

// File > Import RNX3 Setup of a file named "~a.kvo": stored as "~a.kvo" in
// "Setup Files" and shown as the current setup, saved there by File > Save
// and the quit, nothing written in the working folder or at the root. An
// import whose file cannot be written is told, never shown as done.
TEST_F (MenuActionsTest, AnImportOfANameBeginningWithATildeIsStoredInSetupFiles)
{
    openWindow();
    const TemporaryFolderForCwd working;
    const auto old = folder.getFile().getChildFile ("home/Documents/Varkelo/RNXv3/Setup Files");
    ASSERT_TRUE (old.createDirectory());
    const auto previous = FolderListing::childFile (old, "~a.kvo");
    controller->waitForStartupWork();
    juce::MemoryOutputStream text;
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        controller->setup->write (&text);
    }
    ASSERT_TRUE (previous.replaceWithText (text.toString().replace ("Magic: RNX4_v2", "Magic: RNXv3_1")));
    const bool rootHadIt = juce::File ("/~a.kvo").exists();

    chooser.answers = { previous };
    pick (AppMenus::file, FileMenuActions::importItem);
    ASSERT_TRUE (settled());
    const auto stored = FolderListing::childFile (setupFiles(), "~a.kvo");
    EXPECT_TRUE (stored.loadFileAsString().contains ("Magic: RNX4_v2"));
    EXPECT_EQ (controller->currentSetupPath, stored.getFullPathName());
    EXPECT_EQ (controller->files().recentSetupFiles[0], stored.getFullPathName());
    EXPECT_TRUE (alerts.shown().empty()) << lastMessage();
    EXPECT_TRUE (mainComponent->mainPanelShown());

    ASSERT_TRUE (stored.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
    pick (AppMenus::file, FileMenuActions::saveItem);
    ASSERT_TRUE (settled());   // written beside
    EXPECT_GT (stored.getLastModificationTime().getYear(), 2020);
    EXPECT_TRUE (alerts.shown().empty()) << lastMessage();

    // A folder stands at the name of the next one: the write fails and is told.
    const auto held = FolderListing::childFile (setupFiles(), "~a(held).kvo");
    ASSERT_TRUE (held.createDirectory());
    ASSERT_TRUE (previous.copyFileTo (FolderListing::childFile (old, "~a(held).kvo")));
    alerts.answers = { Alerts::Answer::yes };   // replace what has that name
    chooser.answers = { FolderListing::childFile (old, "~a(held).kvo") };
    pick (AppMenus::file, FileMenuActions::importItem);
    ASSERT_TRUE (settled());
    ASSERT_FALSE (alerts.shown().empty());
    EXPECT_EQ (alerts.last().title, "Setup not saved");
    EXPECT_TRUE (lastMessage().endsWith ("\n" + held.getFullPathName())) << lastMessage();

    controller->prepareForQuit();
    EXPECT_TRUE (FolderListing::of (working.folder.getFile()).entries.empty());
    if (! rootHadIt && juce::File ("/~a.kvo").exists())
    {
        ::unlink ("/~a.kvo");
        ADD_FAILURE() << "the quit wrote /~a.kvo";
    }
}

TEST_F (MenuActionsTest, AFailedImportLeavesTheOpenSetupFileByteIdentical)
{
    openWindow();
    controller->waitForStartupWork();   // its bass-management reset changes the setup
    const auto open = setupFiles().getChildFile ("open.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (open.getFullPathName(), false));
    juce::MemoryBlock before;
    ASSERT_TRUE (open.loadFileAsData (before));

    const auto torn = folder.getFile().getChildFile ("home/torn.kvo");
    torn.replaceWithText ("Magic: RNXv3_1\r\nDevices: 0\r\nGroups: 3\r\nHeader_End: \r\n");
    chooser.answers = { torn };
    pick (AppMenus::file, 7);
    ASSERT_TRUE (settled());   // the import goes through the open's queue
    EXPECT_EQ (chooser.titles[chooser.titles.size() - 1], "RNX4 - Import RNX3 Setup...");
    EXPECT_TRUE (chooser.folders.getLast().getFullPathName().endsWith ("Varkelo/RNXv3/Setup Files"));
    ASSERT_FALSE (alerts.shown().empty());
    EXPECT_TRUE (alerts.last().warning);
    EXPECT_TRUE (mainComponent->mainPanelShown());
    EXPECT_EQ (controller->currentSetupPath, open.getFullPathName());

    controller->prepareForQuit();
    juce::MemoryBlock after;
    ASSERT_TRUE (open.loadFileAsData (after));
    EXPECT_EQ (after, before);
}

TEST_F (MenuActionsTest, LevelRestrictionIsClampedReportedAndShownOnThePanel)
{
    openWindow();
    const auto path = setupFiles().getChildFile ("limits.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (path.getFullPathName(), false));
    auto* panel = dynamic_cast<MonitorControllerComponent*> (page());
    ASSERT_NE (panel, nullptr);

    struct Row { float level, restriction; const char* text; };
    for (const auto& row : { Row { -75.0f, -60.0f, "-60" }, Row { -20.5f, -20.5f, "-20.5" }, Row { 0.0f, 0.0f, "0" } })
    {
        // The level as the user sets it, with no restriction yet to keep it down.
        pick (AppMenus::setup, 7);
        ASSERT_TRUE (settled());
        EXPECT_FALSE (panel->restrictionIndicatorShown());
        controller->level().set (row.level, false);
        pick (AppMenus::setup, 6);
        ASSERT_TRUE (settled());
        EXPECT_EQ (underLock ([&] { return controller->setup->Volume_Max_Limit.load(); }), row.restriction);
        EXPECT_EQ (lastMessage(), juce::String ("Max level restriction is set to ") + row.text + " dB.");
        EXPECT_TRUE (panel->restrictionIndicatorShown());
        EXPECT_TRUE (path.loadFileAsString().contains (juce::String ("Volume_Max_Limit: ") + row.text)) << row.text;
    }
    pick (AppMenus::setup, 7);
    ASSERT_TRUE (settled());
    EXPECT_EQ (underLock ([&] { return controller->setup->Volume_Max_Limit.load(); }), 0.0f);
    EXPECT_FALSE (panel->restrictionIndicatorShown());
    EXPECT_EQ (lastMessage(), "Max level restriction is removed.");
}

TEST_F (MenuActionsTest, PowerFlagsAndLedsFollowTheMenuAndTheUnitsHearIt)
{
    openWindow();
    auto& s = *controller->setup;
    const bool wake = s.AutomaticPowerUp, down = s.AutomaticShutDown;
    pick (AppMenus::setup, 1);
    pick (AppMenus::setup, 2);
    EXPECT_EQ (s.AutomaticPowerUp.load(), ! wake);
    EXPECT_EQ (s.AutomaticShutDown.load(), ! down);

    room.network().clearLog();
    pick (AppMenus::setup, 4);
    const auto standby = room.network().sentFrames (0xFF, 0x3A);
    ASSERT_EQ (standby.size(), 4u);
    EXPECT_EQ (standby[0].back(), 0x02);
    EXPECT_EQ (standby[3].back(), 0x00);

    {
        // A measurement holds the controller's lock: the walk over the units
        // waits for it beside the message thread.
        Heartbeat beat;
        HeldLock measurement (controller->controllerMutex);
        pick (AppMenus::setup, 9);
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
        EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
    }
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (s.LEDOFF.load(), 1);
    for (auto* d : controller->getDevices())
        EXPECT_EQ (d->ledOff.load(), 1);
    pick (AppMenus::setup, 8);
    ASSERT_TRUE (settleTasks());
    EXPECT_EQ (s.LEDOFF.load(), 0);
    for (auto* d : controller->getDevices())
        EXPECT_EQ (d->ledOff.load(), 0);

    {
        // The USB knob's switch, clicked twice while a measurement holds the
        // lock: both wait beside the message thread and act in turn.
        const bool knob = s.PowerMateKnopEnabled;
        Heartbeat beat;
        HeldLock measurement (controller->controllerMutex);
        pick (AppMenus::setup, 5);
        pick (AppMenus::setup, 5);
        const int before = beat.beats;
        ASSERT_TRUE (dispatchUntil ([&] { return beat.beats >= before + 20; }));
        EXPECT_EQ (s.PowerMateKnopEnabled.load(), knob) << "switched before the lock was free";
        EXPECT_TRUE (measurement.release()) << "the message thread waited for the lock";
        EXPECT_LT (beat.longest, kStandStillBesideAHeldLockMs) << "the message thread stood still for that long (ms)";
        ASSERT_TRUE (settleTasks());
        EXPECT_EQ (s.PowerMateKnopEnabled.load(), knob);
        EXPECT_EQ (s.knob == nullptr, ! knob);
        pick (AppMenus::setup, 5);
        ASSERT_TRUE (settleTasks());
        EXPECT_EQ (s.PowerMateKnopEnabled.load(), ! knob);
        EXPECT_EQ (s.knob == nullptr, knob);
    }

    pick (AppMenus::setup, 14);
    auto* editor = dynamic_cast<CreateLayoutComponent*> (page());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->editExisting);
}

TEST_F (MenuActionsTest, SettingsAreStoredAndALanguageChangeRebuildsThePageInItsMode)
{
    openWindow();
    struct Row { int id; const char* key; juce::var value; };
    for (const auto& row : { Row { 4, "toastPanelDelay_s", -1 }, Row { 5, "toastPanelDelay_s", 2 }, Row { 8, "toastPanelDelay_s", 5 },
                             Row { 13, "toastPanelLocation", 3 }, Row { 18, "toastPanelLocation", 8 },
                             Row { 102, "EnableTooltips", false }, Row { 101, "EnableTooltips", true } })
    {
        pick (AppMenus::settings, row.id);
        EXPECT_EQ (settings().getValue (row.key), row.value.toString()) << row.id;
    }

    pick (AppMenus::settings, 3);
    EXPECT_EQ (settings().getValue ("theme"), "light");
    EXPECT_FALSE (MainComponent::themeIsDark());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &mainComponent->getLookAndFeel());
    pick (AppMenus::settings, 2);
    EXPECT_TRUE (MainComponent::themeIsDark());

    // German (k = 4): the panel is built again, in German.
    auto* before = page();
    pick (AppMenus::settings, AppMenus::firstLanguageId + 4);
    EXPECT_EQ (settings().getValue ("language"), "German");
    EXPECT_NE (page(), before);
    EXPECT_TRUE (mainComponent->mainPanelShown());
    EXPECT_EQ (TRANS ("File"), "Datei");

    // An edit of the current layout stays an edit.
    pick (AppMenus::setup, 14);
    pick (AppMenus::settings, AppMenus::firstLanguageId + 1);
    auto* editor = dynamic_cast<CreateLayoutComponent*> (page());
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->editExisting);
}

TEST_F (MenuActionsTest, ExportAndManualReportTheirOutcome)
{
    openWindow();
    // A setup never saved cannot be exported.
    controller->CreateNewSetup();
    mainComponent->setCurrentDisplayedComponent (new MonitorControllerComponent());
    const auto before = alerts.shown().size();
    pick (AppMenus::help, 3);
    // The packing runs beside the message thread; its answer comes back here.
    ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > before; }));
    EXPECT_EQ (alerts.last().message,
               "Failed to export the setup to the desktop.\nThe setup has not been saved to a file yet. Save it first.");
    EXPECT_TRUE (alerts.last().warning);

    ASSERT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("show.kvo").getFullPathName(), false));
    Folders().logFile().create();
    ASSERT_FALSE (Folders().desktop().exists()) << "a home without a desktop folder";
    const auto shownBefore = alerts.shown().size();
    pick (AppMenus::help, 3);
    ASSERT_TRUE (dispatchUntil ([&] { return alerts.shown().size() > shownBefore; }));
    EXPECT_EQ (alerts.last().message, "Setup has been exported to the desktop.");
    EXPECT_TRUE (Folders().desktop().getChildFile ("show.zip").existsAsFile());

    // The manual: a folder of that name counts as missing, and the path is named.
    const auto apps = folder.getFile().getChildFile ("apps");
    apps.getChildFile ("RNX4/RNX4Manual.pdf").createDirectory();
    HelpMenuActions::openManual (apps, "true");
    EXPECT_EQ (alerts.last().message, "The RNX manual is not installed. It is expected here:\n"
                                                  + apps.getChildFile ("RNX4/RNX4Manual.pdf").getFullPathName());
    const auto count = alerts.shown().size();
    apps.getChildFile ("RNX4/RNX4Manual.pdf").deleteRecursively();
    apps.getChildFile ("RNX4/RNX4Manual.pdf").create();
    HelpMenuActions::openManual (apps, "true");
    EXPECT_EQ (alerts.shown().size(), count);
}

TEST (SetupMenuRestriction, TextHasUpToSixDigitsAndNoTrailingZeros)
{
    EXPECT_EQ (SetupMenuActions::restrictionFor (-75.0f), -60.0f);
    EXPECT_EQ (SetupMenuActions::restrictionFor (3.0f), 0.0f);
    EXPECT_EQ (SetupMenuActions::restrictionFor (-12.25f), -12.25f);
    EXPECT_EQ (SetupMenuActions::restrictionText (-20.0f), "-20");
    EXPECT_EQ (SetupMenuActions::restrictionText (-20.5f), "-20.5");
    EXPECT_EQ (SetupMenuActions::restrictionText (-0.0f), "0");
    EXPECT_EQ (SetupMenuActions::restrictionText (-33.333333f), "-33.3333");
}

// File > Open chosen while New still resets the units beside the message
// thread: the opened setup is the user's later choice and stays.
TEST_F (MenuActionsTest, AnOpenChosenWhileNewStillRunsIsNotReplacedByTheNewSetup)
{
    openWindow();
    const auto saved = setupFiles().getChildFile ("room.kvo");
    controller->setup->Setup_Name = "Kept room";
    ASSERT_TRUE (controller->files().WriteSetup (saved.getFullPathName(), false));

    // The task thread is held up, as by New's settling pause and unit resets.
    auto& tasks = ControllerTasks::shared();
    std::promise<void> release;
    auto gate = release.get_future().share();
    tasks.post ([gate] { gate.wait(); });
    pick (AppMenus::file, 1);
    chooser.answers = { saved };
    pick (AppMenus::file, 2);
    release.set_value();
    ASSERT_TRUE (settled());
    dispatch (100);
    EXPECT_EQ (controller->currentSetupPath, saved.getFullPathName());
    EXPECT_EQ (underLock ([&] { return controller->setup->Setup_Name; }), "Kept room");
    EXPECT_TRUE (controller->setupLoaded);
    EXPECT_TRUE (mainComponent->mainPanelShown());
}

// File > Open while the poll step hangs on a unit's held-back reply: the
// menu returns at once, the window goes on handling messages and says that it
// is opening, and of two opens chosen one after the other the later one stays.
TEST_F (MenuActionsTest, OpensWaitForASlowPollStepBesideTheWindowAndTheLaterOneStays)
{
    openWindow();
    std::map<juce::String, juce::File> files;
    for (const char* name : { "First", "Second" })
    {
        controller->setup->Setup_Name = name;
        files[name] = setupFiles().getChildFile (juce::String (name) + ".kvo");
        ASSERT_TRUE (controller->files().WriteSetup (files[name].getFullPathName(), false));
    }
    // A setup of no file (nothing is saved first, which waits for the
    // controller's lock), shown by a panel that holds its units already.
    controller->CreateNewSetup();
    ASSERT_EQ (controller->currentSetupPath, "");
    mainComponent->showMainPanel (false);

    // The units' poll replies are held back until the test (or, should the
    // menu not return, a safety thread) lets them go. The state is shared
    // with the handler, which the controller thread may still call after
    // this test's body has ended.
    struct Hold
    {
        std::mutex m;
        std::condition_variable letGo;
        bool holding = true;
        std::atomic<bool> held { false }, releasedBySafety { false };
    };
    auto hold = std::make_shared<Hold>();
    room.network().onCommand (0x08, [hold] (sim::SimNetwork&, sim::SimUnit&, const sim::Bytes&, sim::Bytes&) {
        std::unique_lock<std::mutex> l (hold->m);
        hold->held = hold->held || hold->holding;
        hold->letGo.wait (l, [&] { return ! hold->holding; });
        return false;
    });
    std::thread safety ([hold] {
        std::unique_lock<std::mutex> l (hold->m);
        if (! hold->letGo.wait_for (l, std::chrono::seconds (20), [&] { return ! hold->holding; }))
        {
            hold->releasedBySafety = true;
            hold->holding = false;
            hold->letGo.notify_all();
        }
    });
    const auto letTheStepEnd = [hold] {
        {
            std::lock_guard<std::mutex> l (hold->m);
            hold->holding = false;
        }
        hold->letGo.notify_all();
    };
    ASSERT_TRUE (dispatchUntil ([&] { return hold->held.load(); }));

    bool delivered = false;
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    chooser.answers = { files["First"] };
    pick (AppMenus::file, 2);
    chooser.answers = { files["Second"] };
    pick (AppMenus::file, 2);
    EXPECT_FALSE (hold->releasedBySafety.load()) << "the menu waited for the poll step";
    juce::Label* label = nullptr;
    for (auto* child : window->getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;
    ASSERT_NE (label, nullptr);
    EXPECT_TRUE (dispatchUntil ([&] { return delivered && label->isVisible(); }));
    EXPECT_EQ (label->getText(), "Opening the setup...");
    EXPECT_NE (underLock ([&] { return controller->setup->Setup_Name; }), "Second") << "nothing opened yet: the setup in use";
    EXPECT_EQ (controller->currentSetupPath, "");

    letTheStepEnd();
    safety.join();
    ASSERT_TRUE (settled());
    EXPECT_EQ (underLock ([&] { return controller->setup->Setup_Name; }), "Second");
    EXPECT_EQ (controller->currentSetupPath, files["Second"].getFullPathName());
    EXPECT_EQ (controller->files().recentSetupFiles[0], files["Second"].getFullPathName());
    EXPECT_TRUE (mainComponent->mainPanelShown());
    EXPECT_TRUE (dispatchUntil ([&] { return ! label->isVisible() || ! label->getText().startsWith ("Opening"); }));
}

// The views read the controller's setup on the message thread without its
// lock: an open, a re-read (Cancel back to the main page) and New read and
// wait beside it, but the setup is replaced only once the message thread
// takes the swap up. Messages are held back here until the part beside has
// ended: the panel's setup is still the one it shows, then it follows.
TEST_F (MenuActionsTest, TheSetupIsReplacedOnlyOnTheMessageThread)
{
    openWindow();
    controller->setup->Setup_Name = "Later";
    const auto later = setupFiles().getChildFile ("Later.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (later.getFullPathName(), false));
    controller->CreateNewSetup();
    mainComponent->showMainPanel (false);
    ASSERT_TRUE (settled());

    const std::vector<std::pair<const char*, std::function<void()>>> requests {
        { "open", [&] {
             chooser.answers = { later };
             pick (AppMenus::file, 2);
         } },
        { "re-read", [&] { mainComponent->Load(); } },
        { "new", [&] { pick (AppMenus::file, 1); } },
    };
    for (const auto& [name, request] : requests)
    {
        SCOPED_TRACE (name);
        auto* shown = controller->setup.get();
        const auto generation = controller->setupGeneration.load();
        request();
        ASSERT_TRUE (SetupOpening::running (*controller));
        // No message is handled meanwhile.
        const auto until = juce::Time::getMillisecondCounter() + 10000;
        while (ControllerTasks::shared().busy() && juce::Time::getMillisecondCounter() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ASSERT_FALSE (ControllerTasks::shared().busy());
        EXPECT_EQ (controller->setup.get(), shown);
        EXPECT_EQ (controller->setupGeneration.load(), generation);

        ASSERT_TRUE (settled());
        EXPECT_GT (controller->setupGeneration.load(), generation);
    }
    EXPECT_EQ (controller->currentSetupPath, "");
    EXPECT_FALSE (controller->setupLoaded);
}

// Between New's swap and its follow-up the controller holds the new, empty
// setup while the path is still the open file's: a quit (or any save of the
// current file) then must not write the empty setup over the user's file.
TEST_F (MenuActionsTest, AQuitWhileNewIsOnItsWayLeavesTheOpenFileAsItWas)
{
    openWindow();
    const auto saved = setupFiles().getChildFile ("studio.kvo");
    controller->setup->Setup_Name = "Studio";
    ASSERT_TRUE (controller->files().WriteSetup (saved.getFullPathName(), false));
    ASSERT_EQ (controller->currentSetupPath, saved.getFullPathName());
    juce::MemoryBlock before;
    ASSERT_TRUE (saved.loadFileAsData (before));

    // New's part after the swap (its bass-management reset) waits behind a
    // held task, so the swap is in and the follow-up is not. New first saves
    // the setup it leaves through the task thread, and posts its own parts
    // after that: the gate goes round the queue until the swap is in. The
    // swap counts the generation under the controller's lock before it posts
    // the next part, so a gate that saw none under that lock is queued first.
    const auto generation = controller->setupGeneration.load();
    std::promise<void> release;
    auto gate = release.get_future().share();
    auto* c = controller.get();
    auto goRound = std::make_shared<std::function<void()>>();
    *goRound = [c, gate, generation, weak = std::weak_ptr<std::function<void()>> (goRound)] {
        // A turn of the queue leaves the other parts their time.
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
        {
            std::lock_guard<std::mutex> g (c->controllerMutex);
            if (c->setupGeneration.load() == generation)
            {
                if (auto again = weak.lock())
                    ControllerTasks::shared().post (*again);
                return;
            }
        }
        gate.wait();
    };
    pick (AppMenus::file, 1);
    ControllerTasks::shared().post (*goRound);
    ASSERT_TRUE (dispatchUntil ([&] { return controller->setupGeneration.load() != generation; }, 10000));
    EXPECT_NE (underLock ([&] { return controller->setup->Setup_Name; }), "Studio");
    EXPECT_EQ (controller->currentSetupPath, saved.getFullPathName());

    controller->prepareForQuit();
    EXPECT_FALSE (controller->files().WriteSetup (saved.getFullPathName(), false));
    juce::MemoryBlock after;
    ASSERT_TRUE (saved.loadFileAsData (after));
    EXPECT_TRUE (after == before);

    release.set_value();
    ASSERT_TRUE (settled());
    EXPECT_EQ (controller->currentSetupPath, "");
    // Once New has ended, its setup is saved where the user says.
    const auto other = setupFiles().getChildFile ("new room.kvo");
    EXPECT_TRUE (controller->files().WriteSetup (other.getFullPathName(), false));
}

// File > Open, the recent list and File > Import save the setup they leave
// before the other one comes in: its file then holds what was not yet
// written, such as the level the user set since the last save.
TEST_F (MenuActionsTest, OpenRecentAndImportSaveTheLevelOfTheSetupTheyLeave)
{
    openWindow();
    // A setup of the previous version to import, where the import looks.
    const auto old = folder.getFile().getChildFile ("home/Documents/Varkelo/RNXv3/Setup Files");
    ASSERT_TRUE (old.createDirectory());
    const auto previous = old.getChildFile ("previous.kvo");
    ASSERT_NO_FATAL_FAILURE (writeOlderSetup (previous));
    juce::File a, b;
    ASSERT_NO_FATAL_FAILURE (writeAThenB (a, b));

    struct Row
    {
        const char* how;
        float level;
        const char* written;   // the level's line in the file left
        juce::File left, opened;
        std::function<void()> choose;
    };
    const Row rows[] {
        { "File > Open", -17.5f, "Volume: -17.5", b, a, [&] {
             chooser.answers = { a };
             pick (AppMenus::file, FileMenuActions::openItem);
         } },
        // The list is b, a then a, b: its second entry is the other file.
        { "the recent list", -23.0f, "Volume: -23", a, b, [&] { pick (AppMenus::file, AppMenus::firstRecentId + 1); } },
        { "File > Import", -31.5f, "Volume: -31.5", b, setupFiles().getChildFile ("previous.kvo"), [&] {
             chooser.answers = { previous };
             pick (AppMenus::file, FileMenuActions::importItem);
         } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.how);
        ASSERT_EQ (controller->currentSetupPath, row.left.getFullPathName());
        controller->level().set (row.level, true);
        ASSERT_FALSE (row.left.loadFileAsString().contains (row.written)) << "not saved yet";
        row.choose();
        ASSERT_TRUE (settled());
        EXPECT_EQ (controller->currentSetupPath, row.opened.getFullPathName());
        EXPECT_TRUE (row.left.loadFileAsString().contains (row.written)) << row.left.loadFileAsString();
    }
}

// Open and Save As choose for the setup files, the Import for the old
// version's setups (each purpose keeps its own folders); a Save As is
// reported written, and so remembered, only once its file is on the disk:
// one with a data folder once the copy's follow-up has written it.
TEST_F (MenuActionsTest, EachFileActionNamesItsPurposeAndASaveIsReportedOnlyOnceWritten)
{
    openWindow();
    using P = SetupFileChooser::Purpose;
    const auto lost = folder.getFile().getChildFile ("gone/lost.kvo");
    chooser.answers = { lost };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    ASSERT_TRUE (settled());
    ASSERT_FALSE (lost.existsAsFile());
    EXPECT_TRUE (chooser.writtenFiles.isEmpty()) << "a save that failed is not remembered";

    const auto saved = setupFiles().getChildFile ("kept.kvo");
    chooser.answers = { saved };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    ASSERT_TRUE (settled());
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (chooser.writtenFiles, juce::Array<juce::File> { saved });

    ASSERT_TRUE (setupFiles().getChildFile ("_kept/Group_1").createDirectory());
    ASSERT_TRUE (setupFiles().getChildFile ("_kept/Group_1/m0.wav").replaceWithText ("measurement 0"));
    const auto copied = setupFiles().getChildFile ("copied.kvo");
    chooser.answers = { copied };
    pick (AppMenus::file, 4);
    ASSERT_TRUE (dispatchUntil ([] { return ! DataCopyWindow::running(); }, 10000));
    ASSERT_TRUE (settled());
    // The write's follow-up is posted to the message thread as the task ends.
    ASSERT_TRUE (dispatchUntil ([&] { return controller->currentSetupPath == copied.getFullPathName(); }, 10000));
    ASSERT_TRUE (copied.existsAsFile());
    ASSERT_EQ (setupFiles().getChildFile ("_copied/Group_1/m0.wav").loadFileAsString(), "measurement 0");
    EXPECT_EQ (chooser.writtenFiles, (juce::Array<juce::File> { saved, copied })) << "a Save As with a data folder is not remembered";

    pick (AppMenus::file, 2);
    pick (AppMenus::file, 7);
    EXPECT_EQ (chooser.purposes,
               (std::vector<P> { P::setupFiles, P::setupFiles, P::setupFiles, P::setupFiles, P::rnx3Setup }));
}

// A job window that comes up while the user has a question up: a Duplicate
// held behind the task thread (its wait shows after a moment) and a Delete
// chosen in the same moment, whose question comes up at once. The wait's
// window comes under the question: the question stays the modal component
// in front, above it on the screen, with the keyboard on its focused answer,
// and is answered by a key or a click while the job still runs; the answer
// acts (Yes deletes a group once the thread is free, No keeps them).
// The pages take neither a click nor the keyboard until the job has ended.
// The window took the front of the modal order and the keyboard: the
// question stayed on the screen but answered nothing until the job ended.
TEST_F (MenuActionsTest, AJobWindowComingUpUnderAQuestionLeavesItAnswerableByKeyAndClick)
{
    if (! XInput::available())
        GTEST_SKIP() << "no XTEST extension on this X server";
    openWindow();
    ASSERT_TRUE (controller->files().WriteSetup (setupFiles().getChildFile ("a.kvo").getFullPathName(), false));
    // Two groups: a delete asked after the duplicate may run before it (the
    // duplicate's count of groups waits for the task thread when the lock
    // is busy), and deletes one either way.
    pick (AppMenus::groupPreset, 2);
    ASSERT_TRUE (settled());
    ASSERT_EQ (controller->setup->groups.size(), 2u);
    const AlertsBack alertsBack { *this };
    struct Row
    {
        const char* name;
        bool byKey;
        size_t groupsAdded;
    };
    const Row rows[] = { { "Return on its Yes", true, 0 }, { "a click on its No", false, 1 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ASSERT_TRUE (settled());
        const auto groups = controller->setup->groups.size();
        installShellAlerts (nullptr);   // the real alert windows
        ASSERT_NO_FATAL_FAILURE (giveTheMainWindowTheKeyboard());
        auto held = std::make_unique<HeldTasks>();
        // In one turn: nothing runs between the two.
        pick (AppMenus::groupPreset, 2);   // Duplicate
        pick (AppMenus::groupPreset, 5);   // Delete
        const auto box = OpenAlertWindows::titled (TRANS ("Notification"));
        ASSERT_TRUE (OpenAlertWindows::open (box)) << "the question did not come up at once";
        ASSERT_EQ (JobWindow::latest(), nullptr) << "the job window came first";
        ASSERT_TRUE (dispatchUntil ([] { return JobWindow::latest() != nullptr; }, 10000)) << "the wait never showed";
        auto* job = JobWindow::latest()->contentComponent()->getTopLevelComponent();
        ASSERT_TRUE (dispatchUntil ([&] { return job->isShowing() && job->getPeer() != nullptr && box->getPeer() != nullptr; },
                                    10000));
        EXPECT_TRUE (box->isCurrentlyModal (true)) << "the job window took the question's place in front";
        EXPECT_TRUE (window->isCurrentlyBlockedByAnotherModalComponent());
        // Above the job window on the screen, and the keyboard on its
        // focused answer: the job window's coming took neither.
        juce::String focused;
        EXPECT_TRUE (inFrontWithTheKeyboardOn (box, job, TRANS ("Yes"), focused)) << "the keyboard is on " << focused;
        if (row.byKey)
            ASSERT_TRUE (XInput::chord ({ "Return" }));
        else
            ASSERT_NO_FATAL_FAILURE (clickOn (box, TRANS ("No")));
        EXPECT_TRUE (dispatchUntil ([&] { return ! OpenAlertWindows::open (box); }, 10000))
            << "the question could not be answered while the job ran";
        EXPECT_TRUE (ControllerTasks::shared().busy()) << "the job ended before the answer";
        EXPECT_TRUE (window->isCurrentlyBlockedByAnotherModalComponent()) << "the pages take clicks while the job runs";
        // Nor the keyboard.
        EXPECT_TRUE (deliverPosted());
        EXPECT_FALSE (window->isParentOf (juce::Component::getCurrentlyFocusedComponent()))
            << "the main window took the keyboard while the job window blocks it";
        EXPECT_TRUE (held->release());
        held.reset();
        ASSERT_TRUE (dispatchUntil ([] { return ! JobWindow::anyRunning(); }, 10000));
        ASSERT_TRUE (settled());
        EXPECT_EQ (controller->setup->groups.size(), groups + row.groupsAdded);
    }
}

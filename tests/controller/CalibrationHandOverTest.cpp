/*
 * Checks the files a calibration hands over: stereo.txt and totunefit.json, both from
 * writeSymmetricalEQFile and chosen by its fourth argument, and we_cal_config.txt from
 * writeWEConfigFile. The tests place units in a setup, call the writers and read the files back,
 * as exact text where the layout counts and as parsed JSON elsewhere. The first two files grow
 * from call to call, and pairWritten keeps flags by a unit's index in the device list, so cases
 * that share a fixture clear both in between. The last two tests run the writers beside the
 * polling controller and with the generation of a replaced setup.
 */
#include "CalibrationFixture.h"

#include <gtest/gtest.h>

namespace
{
using HandOver = CalibrationFixture;

// Line breaks come back as stored, so the expected texts can pin down "\r\n" as well.
juce::String fileText (const juce::File& f) { return f.loadFileAsString(); }

// Uses EXPECT because a fatal ASSERT cannot stand in a function that returns a value. On a parse
// error the test is marked failed with the path, and the caller goes on with what the parser left.
juce::var parse (const juce::File& f)
{
    juce::var v;
    EXPECT_TRUE (juce::JSON::parse (f.loadFileAsString(), v).wasOk()) << f.getFullPathName();
    return v;
}

// Properties come in the order they were read from the file, so comparing the joined names checks
// the order of the keys too. Anything but an object gives an empty list.
juce::StringArray keys (const juce::var& object)
{
    juce::StringArray names;
    if (auto* o = object.getDynamicObject())
        for (const auto& p : o->getProperties())
            names.add (p.name.toString());
    return names;
}
} // namespace

TEST_F (HandOver, StereoListLinesForAMirroredPairALoneUnitAndAnOptionalPosition)
{
    auto& left = addUnit (615, "6241A", "Left", 2, 1);
    addUnit (616, "6241A", "Right", 2, 11);
    // This unit's line does not show its model as given: with kxOutput 3 the file name becomes
    // 700_KX_2A and the model column 6030A, while the description keeps "KX Monitor".
    auto& kx = addUnit (700, "KX Monitor", "Rear", 0, 0, "2");
    kx.kxOutput = 3;
    activeGroup().Group_SymmetricalEQ = 1;

    EXPECT_TRUE (calibration().writeSymmetricalEQFile (&left, 0, -6.0, false));
    EXPECT_TRUE (calibration().pairWritten.get (1)) << "the partner is flagged";
    EXPECT_TRUE (calibration().writeSymmetricalEQFile (&kx, 0, -12.5, false));
    EXPECT_TRUE (calibration().writeSymmetricalEQFile (&left, 3, -6.0, false));

    EXPECT_EQ (fileText (work().getChildFile ("stereo.txt")),
               "615.wav\t6241A\t0001\t0001\t000001\t615.gtd\t-6\t6241A_Left\t\r\n"
               "616.wav\t6241A\t0001\t0001\t000001\t616.gtd\t-6\t6241A_Right\t\r\n"
               "700_KX_2A.wav\t6030A\t0001\t0001\t000001\t700_KX_2A.gtd\t-12.5\tKX Monitor_Rear\t\r\n"
               "700_KX_2A.wav\t6030A\t0001\t0001\t000001\t700_KX_2A.gtd\t-12.5\tKX Monitor_Rear\t\r\n"
               "615_3.wav\t6241A\t0001\t0001\t000001\t615_3.gtd\t-6\t6241A_Left\t\r\n"
               "616_3.wav\t6241A\t0001\t0001\t000001\t616_3.gtd\t-6\t6241A_Right\t\r\n");
}

// Each row after the first breaks one condition of a pair. In ring 2, slots 1 and 11 mirror each
// other because they add up to 12, so a partner in slot 10 does not match. The second line of
// stereo.txt tells the outcome: 616.wav for a pair, 615.wav again for a unit alone.
TEST_F (HandOver, AUnitIsListedAloneUnlessItsMirrorMatches)
{
    struct Case
    {
        const char* what;
        int symmetrical;
        const char* partnerModel;
        int x, y, partnerY;
        const char* type;
        bool paired;
    };
    const Case cases[] {
        { "mirrored pair", 1, "6241A", 2, 1, 11, "3", true },
        { "symmetrical EQ off", 0, "6241A", 2, 1, 11, "3", false },
        { "different models", 1, "6231A", 2, 1, 11, "3", false },
        { "not the mirror slot", 1, "6241A", 2, 1, 10, "3", false },
        { "slot 0", 1, "6241A", 2, 0, 0, "3", false },
        { "ring 0", 1, "6241A", 0, 0, 0, "3", false },
        { "unplaced", 1, "6241A", -1, 1, 11, "3", false },
        { "a subwoofer", 1, "6241A", 2, 1, 11, "1", false },
    };
    for (const auto& c : cases)
    {
        // Units and files of the previous row must go first: the new unit has to be at index 0 and
        // its partner at index 1, and old lines in stereo.txt would break the count of two.
        controller->setup->devices.clear();
        activeGroup().models.clear();
        calibration().removeTunefitFiles();
        activeGroup().Group_SymmetricalEQ = c.symmetrical;
        auto& unit = addUnit (615, "6241A", "A", c.x, c.y, c.type);
        addUnit (616, c.partnerModel, "B", c.x, c.partnerY);

        ASSERT_TRUE (calibration().writeSymmetricalEQFile (&unit, 0, -6.0, false)) << c.what;
        // Without trimEnd the final line break would yield a third, empty line. It also cuts the
        // last tab, which does not matter as only the first column is read.
        const auto lines = juce::StringArray::fromLines (fileText (work().getChildFile ("stereo.txt")).trimEnd());
        ASSERT_EQ (lines.size(), 2) << c.what;
        EXPECT_EQ (lines[1].upToFirstOccurrenceOf ("\t", false, false), c.paired ? "616.wav" : "615.wav") << c.what;
        EXPECT_EQ (calibration().pairWritten.get (1), c.paired) << c.what;
    }

    // A unit outside the group hands nothing over.
    auto& out = addUnit (617, "6241A", "C", 1, 1);
    out.model->groupOn = false;
    calibration().removeTunefitFiles();
    // Having nothing to record counts as success, so true does not prove that a file exists.
    EXPECT_TRUE (calibration().writeSymmetricalEQFile (&out, 0, -6.0, false));
    EXPECT_FALSE (work().getChildFile ("stereo.txt").exists());
}

// The units are written in the order 11 to 15 but must come out by sympair. The first call fixes
// date and time, and later calls add their speaker and leave the header's clock values as they
// were.
TEST_F (HandOver, CloudRequestKeepsItsHeaderAndSortsTheUnitsBySympair)
{
    controller->setup->RoomLenght = 4.0;
    controller->setup->RoomWidth = 3.0;
    controller->setup->RoomHeight = 2.5;
    activeGroup().Group_Name = "Group 2";
    activeGroup().Calibration_Description = "Mix position";
    activeGroup().Group_SymmetricalEQ = 1;

    struct Unit { juce::int64 id; const char* model; const char* type; int sympair; };
    const Unit units[] {
        { 11, "6241A", "3", 3 }, { 12, "3260A", "1", 5 }, { 13, "2510R", "2", 1 }, { 14, "6231A", "3", 3 },
        { 15, "R550A", "4", 2 },
    };
    for (const auto& u : units)
    {
        // Units 11 and 13 land in slots 5 and 1 of ring 1, which mirror each other, but their
        // models differ, so they are no pair.
        auto& d = addUnit (u.id, u.model, "Unit " + juce::String (u.id), 1, (int) u.id % 6, u.type);
        d.model->calibrationGroupId = u.sympair;
        d.microVersion = "2.1";
        d.barcode = "AB" + juce::String (u.id);
        ASSERT_TRUE (calibration().writeSymmetricalEQFile (&d, 0, u.id == 11 ? -6.0 : -12.5, true));
        clock = clock + juce::RelativeTime::days (1);   // a later call never rewrites the header
    }
    // A call for a further position raises nmultipoint to 2 but adds no speaker: the list below
    // still holds five units, with 11 in it once.
    ASSERT_TRUE (calibration().writeSymmetricalEQFile (controller->setup->devices[0].get(), 2, -6.0, true));

    const auto file = work().getChildFile ("totunefit.json");
    const auto doc = parse (file);
    EXPECT_EQ (keys (doc).joinIntoString (","),
               "setupname,groupname,groupdescription,roomdimensions,micsn,rnxversion,date,time,nmultipoint,speakers");
    EXPECT_EQ (doc["setupname"].toString(), "My Room.kvo");
    EXPECT_EQ (doc["groupname"].toString(), "Group 2");
    EXPECT_EQ (doc["groupdescription"].toString(), "Mix position");
    EXPECT_EQ (doc["micsn"].toString(), "000001");
    EXPECT_EQ (doc["rnxversion"].toString(), "4.0.0");
    EXPECT_EQ (doc["date"].toString(), "2021-3-7");
    EXPECT_EQ (doc["time"].toString(), "9:5:0");
    EXPECT_EQ ((int) doc["nmultipoint"], 2);

    const auto* speakers = doc["speakers"].getArray();
    ASSERT_NE (speakers, nullptr);
    juce::StringArray order;
    for (const auto& s : *speakers)
        order.add (s["uid"].toString());
    // Units 11 and 14 share class 3 and keep the order in which they were written. The subwoofer
    // was given 5, but is written as 0 and still goes last, so this is no plain numeric sort.
    EXPECT_EQ (order.joinIntoString (","), "13,15,11,14,12") << "1, 2, 3, 3, then the subwoofer's 0";

    const auto& first = speakers->getReference (0);
    EXPECT_EQ (keys (first).joinIntoString (","), "uid,name,model,type,generation,splcategory,firmwareversion,sn,"
                                                   "levelsweep,sympair,subpair,groupdelaycompensation");
    EXPECT_EQ (first["model"].toString(), "2510B");
    EXPECT_EQ (first["type"].toString(), "mon");
    EXPECT_EQ (first["generation"].toString(), "TwowayGen2");
    EXPECT_EQ (first["sn"].toString(), "AB13");
    EXPECT_EQ (first["firmwareversion"].toString(), "2.1");
    EXPECT_EQ ((*speakers)[1]["type"].toString(), "ws");
    EXPECT_EQ ((int) (*speakers)[2]["groupdelaycompensation"], 2) << "a three-way unit's phase-linearity code";
    EXPECT_EQ ((int) (*speakers)[0]["groupdelaycompensation"], 0);
    EXPECT_EQ ((*speakers)[4]["type"].toString(), "sub");
    EXPECT_EQ ((int) (*speakers)[4]["sympair"], 0) << "a subwoofer is in no class";

    // The framework's multi-line form: whole doubles keep one decimal place.
    const auto text = fileText (file);
    EXPECT_TRUE (text.contains ("\"roomdimensions\": [\r\n    4.0,\r\n    3.0,\r\n    2.5\r\n  ],")) << text;
    // Unlike stereo.txt, which writes the same level as -6.
    EXPECT_TRUE (text.contains ("\"levelsweep\": -6.0,")) << text;
    EXPECT_TRUE (text.contains ("\"levelsweep\": -12.5,")) << text;
}

TEST_F (HandOver, CloudRequestStartsAfreshFromAFileThatIsNoObject)
{
    auto& unit = addUnit (615, "6241A", "Left", 2, 1);
    addUnit (616, "6241A", "Right", 2, 11);
    for (const char* old : { "not json {", "[1, 2]", "\"text\"" })
    {
        ASSERT_TRUE (work().getChildFile ("totunefit.json").replaceWithText (old));
        ASSERT_TRUE (calibration().writeSymmetricalEQFile (&unit, 0, -6.0, true)) << old;
        const auto doc = parse (work().getChildFile ("totunefit.json"));
        EXPECT_EQ (doc["setupname"].toString(), "My Room.kvo") << old;
        ASSERT_NE (doc["speakers"].getArray(), nullptr) << old;
        // Here the two records differ: stereo.txt gets a line for the partner as well, this file
        // does not.
        EXPECT_EQ (doc["speakers"].getArray()->size(), 1) << "the measured unit only, its partner is flagged";
        EXPECT_TRUE (calibration().pairWritten.get (1));
    }

    // Created at an optional position: a header without units.
    work().getChildFile ("totunefit.json").deleteFile();
    ASSERT_TRUE (calibration().writeSymmetricalEQFile (&unit, 1, -6.0, true));
    const auto doc = parse (work().getChildFile ("totunefit.json"));
    EXPECT_EQ ((int) doc["nmultipoint"], 1);
    // The key itself is absent, not an empty array.
    EXPECT_FALSE (doc.hasProperty ("speakers"));
}

TEST_F (HandOver, WooferConfigurationListsEachPairWithItsSweepLevel)
{
    calibration().micCorrectionExists ("local", "123456");   // missing: the fallback "000000"
    activeGroup().Group_BE_Mode = 2;
    activeGroup().Group_BE_XOMin = 150;
    activeGroup().Group_BE_XOMax = 250;
    const auto file = work().getChildFile ("we_cal_config.txt");

    // No woofer extension: the placeholder pair and entry only, exactly so.
    addUnit (101, "6241A", "M1", 2, 1);
    ASSERT_TRUE (calibration().writeWEConfigFile());
    const juce::String placeholderPair = "        {\r\n"
                                         "          \"WE_description\": \"-\",\r\n"
                                         "          \"WE_UID\": 0,\r\n"
                                         "          \"WE_model\": \"-\",\r\n"
                                         "          \"Main_description\": \"-\",\r\n"
                                         "          \"Main_UID\": 0,\r\n"
                                         "          \"Main_model\": \"-\",\r\n"
                                         "          \"Gain\": 0\r\n"
                                         "        }\r\n";
    // The whole text is compared, so key order, indentation, the quoted "null" of the second entry
    // and the missing final line break all count. BassExtensionXO comes out as 250, equal to the
    // maximum set above.
    EXPECT_EQ (fileText (file), "{\r\n"
                                "  \"FileVersion\": 1,\r\n"
                                "  \"Measurement\": [\r\n"
                                "    {\r\n"
                                "      \"Positions\": 1,\r\n"
                                "      \"Microphone\": 0,\r\n"
                                "      \"Cal_mode\": 2,\r\n"
                                "      \"BassExtensionXOMIN\": 150,\r\n"
                                "      \"BassExtensionXOMAX\": 250,\r\n"
                                "      \"BassExtensionXO\": 250,\r\n"
                                "      \"Pairs\": [\r\n"
                                + placeholderPair
                                + "      ]\r\n"
                                  "    },\r\n"
                                  "    {\r\n"
                                  "      \"Positions\": 1,\r\n"
                                  "      \"Microphone\": 0,\r\n"
                                  "      \"Cal_mode\": 2,\r\n"
                                  "      \"Pairs\": \"null\"\r\n"
                                  "    }\r\n"
                                  "  ]\r\n"
                                  "}");

    const auto pairs = [&] {
        juce::StringArray out;
        // The document needs a name: the loop walks an array inside it, and a temporary would be
        // gone before the first pass.
        const auto doc = parse (file);
        for (const auto& p : *doc["Measurement"][0]["Pairs"].getArray())
            out.add (p["WE_UID"].toString() + ">" + p["Main_UID"].toString() + "@" + p["Gain"].toString());
        return out.joinIntoString (" ");
    };

    // A lone woofer extension is listed twice.
    auto& w1 = addUnit (201, "R550A", "W1", 2, 1, "4");
    w1.model->setSubwooferPhaseWith ("101", false);
    // Levels go by index in the device list, not by unit id: M1 is 0 and W1 is 1, and further down
    // M2 is 2 and W2 is 3.
    calibration().wooferSweepLevel.set (1, -5);
    ASSERT_TRUE (calibration().writeWEConfigFile());
    EXPECT_EQ (pairs(), "201>101@-5 201>101@-5 0>0@0");

    // Its mirror, of the same model, follows it once.
    addUnit (102, "6241A", "M2", 2, 11);
    auto& w2 = addUnit (202, "R550A", "W2", 2, 11, "4");
    w2.model->setSubwooferPhaseWith ("102", false);
    calibration().wooferSweepLevel.set (3, -7);
    calibration().micCorrectionExists ("local", "1");
    ASSERT_TRUE (calibration().writeWEConfigFile());
    EXPECT_EQ (pairs(), "201>101@-5 202>102@-7 0>0@0");
    EXPECT_TRUE (calibration().pairWritten.get (3));
    EXPECT_EQ ((int) parse (file)["Measurement"][0]["Microphone"], 1);
    const auto before = fileText (file);
    // The flag for index 3 is still set from the call before. A writer that heeded old flags would
    // drop a pair here.
    ASSERT_TRUE (calibration().writeWEConfigFile());
    EXPECT_EQ (fileText (file), before) << "the same setup gives the same file";

    // Out of the group, or paired with no unit: no pair of its own.
    calibration().removeTunefitFiles();
    w2.model->groupOn = false;
    w1.model->setSubwooferPhaseWith ("999", false);
    ASSERT_TRUE (calibration().writeWEConfigFile());
    EXPECT_EQ (pairs(), "0>0@0");
}

TEST_F (HandOver, AFileThatCannotBeWrittenIsAFailure)
{
    auto& unit = addUnit (615, "6241A", "Left", 2, 1);
    controller->workFolder = home.get().getChildFile ("gone/DSP");   // its folder does not exist
    EXPECT_FALSE (calibration().writeSymmetricalEQFile (&unit, 0, -6.0, false));
    EXPECT_FALSE (calibration().writeSymmetricalEQFile (&unit, 0, -6.0, true));
    EXPECT_FALSE (calibration().writeWEConfigFile());
    // A failed write must not create the missing folder on the way either.
    EXPECT_FALSE (home.get().getChildFile ("gone").exists());
}

using HandOverBesideThePoll = ControllerFixture;

// The controller runs its cycles here while a second thread calls all three writers, which do
// their own reading of the setup. The worker does not hold controllerMutex around the calls.
TEST_F (HandOverBesideThePoll, WritersReadTheSetupUnderTheControllersLockWhileItPolls)
{
    network.addUnit (0x100001, "6230A");
    network.addUnit (0x100002, "6230A");
    start();
    ASSERT_TRUE (waitForUnitsOnline (2));
    const auto devices = controller->getDevices();
    {
        // The controller is already polling, so the units are moved under its mutex. The block
        // ends before the worker starts, which leaves the mutex free for it.
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        devices[0]->XPos = devices[1]->XPos = 1;
        devices[0]->YPos = 1;
        devices[1]->YPos = 5;
        // Placed: in the group.
        devices[0]->model->groupOn = devices[1]->model->groupOn = true;
    }

    // A runner's worker hands measurements over while the controller thread polls.
    std::atomic<bool> allWritten { true };
    std::thread worker ([&] {
        for (int i = 0; i < 10; ++i)
            if (! calibration().writeSymmetricalEQFile (devices[(size_t) i % 2], 0, -6.0, false)
                || ! calibration().writeSymmetricalEQFile (devices[0], 0, -6.0, true) || ! calibration().writeWEConfigFile())
                allWritten = false;
    });
    runCycles (20);
    // Joining comes before the checks: the files are complete only then, and an ASSERT that left
    // the test with the thread still joinable would end the program.
    worker.join();

    EXPECT_TRUE (allWritten);
    const auto stereo = juce::StringArray::fromLines (controller->workFolder.getChildFile ("stereo.txt").loadFileAsString().trimEnd());
    // Ten calls with two lines each, whichever of the two units was measured.
    EXPECT_EQ (stereo.size(), 20);
    const auto request = parse (controller->workFolder.getChildFile ("totunefit.json"));
    const auto* speakers = request["speakers"].getArray();
    ASSERT_NE (speakers, nullptr);
    // Measuring the same unit again appends another entry and does not replace the earlier one.
    EXPECT_EQ (speakers->size(), 10);
}

// The pointer to the unit stays valid throughout, so only the generation number can tell the old
// setup from the new one. A call with the old number must return false and leave neither a file
// nor a flag behind.
TEST_F (HandOver, AUnitOfASetupReplacedSinceIsNeverSweptNorRecorded)
{
    auto& left = addUnit (615, "6241A", "Left", 2, 1);
    addUnit (616, "6241A", "Right", 2, 11);
    activeGroup().Group_SymmetricalEQ = 1;
    const unsigned taken = controller->setupGeneration.load();
    // A swap that leaves a unit at the very address the runner holds: the
    // address is in the setup's list again, the setup is not the runner's.
    ++controller->setupGeneration;
    const unsigned now = controller->setupGeneration.load();

    struct Case { const char* what; std::function<bool (unsigned)> call; };
    const Case cases[] {
        { "holdsDevice", [&] (unsigned g) {
              // holdsDevice is called with the mutex held, unlike the writers below, which are
              // called without it.
              std::lock_guard<std::mutex> lock (controller->controllerMutex);
              return controller->holdsDevice (&left, g);
          } },
        { "stereo record", [&] (unsigned g) { return calibration().writeSymmetricalEQFile (&left, 0, -6.0, false, g); } },
        { "cloud record", [&] (unsigned g) { return calibration().writeSymmetricalEQFile (&left, 0, -6.0, true, g); } },
        { "woofer configuration", [&] (unsigned g) { return calibration().writeWEConfigFile (g); } },
    };
    for (const auto& c : cases)
    {
        // The successful call that ends each case leaves its file and possibly the partner's flag,
        // which would fail the next case's checks.
        calibration().removeTunefitFiles();
        calibration().removeTunefitFiles_cloud();
        EXPECT_FALSE (c.call (taken)) << c.what;
        EXPECT_FALSE (work().getChildFile ("stereo.txt").exists()) << c.what;
        EXPECT_FALSE (work().getChildFile ("totunefit.json").exists()) << c.what;
        EXPECT_FALSE (work().getChildFile ("we_cal_config.txt").exists()) << c.what;
        EXPECT_FALSE (calibration().pairWritten.get (1)) << c.what;
        // The same call succeeds with the current number, so the refusal above came from the
        // generation and not from the unit or the folder.
        EXPECT_TRUE (c.call (now)) << c.what << ": the setup's own generation";
    }
}

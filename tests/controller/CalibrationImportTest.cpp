#include "SetupFixture.h"
#include "SimGen2Decoders.h"
#include "SimWooferExtension.h"
#include "calibration/CalibrationImport.h"
#include "models/gen2/WooferExtensionGen2.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* kMonitor = "6230A";      // second-generation two-way
constexpr const char* kSubwoofer = "3260A";    // second-generation subwoofer
constexpr const char* kThreeway = "6241A";
constexpr const char* kWoofer = "R550A";
constexpr const char* kInterface = "5540B";

// A setup of units on line in group 1 with a work folder of its own.
class CalibrationImportTest : public SetupFixture
{
protected:
    void SetUp() override
    {
        SetupFixture::SetUp();
        sim::installGen2Decoders (network);
        sim::installWooferExtension (network);
        work = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("rnx-import-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
        work.createDirectory();
        setup->AddGroup();
    }

    void TearDown() override
    {
        work.deleteRecursively();
        SetupFixture::TearDown();
    }

    // A unit on the network at the next address, its device placed at (ring, slot).
    Device& unit (juce::int64 id, const char* model, int ring = 1, int slot = 0)
    {
        Device& d = addDevice (*setup, id, model, ring, slot);
        const int address = nextAddress++;
        unitAt (address, (uint32_t) id, model);
        d.rid = address;
        d.initialised = true;
        return d;
    }

    // Links every device into group 1, all of them in the group.
    void link()
    {
        setup->setGroup (1);
        for (auto& d : setup->devices)
        {
            d->model->rid = d->rid;
            d->model->groupOn = true;
        }
        network.clearLog();
    }

    void result (juce::int64 id, const juce::String& text, const char* suffix = ".txt")
    {
        work.getChildFile (juce::String (id) + suffix).replaceWithText (text);
    }

    CalibrationImport importer() { return CalibrationImport (*setup, engine.get(), work); }

    double unitState (juce::int64 id, const std::string& key) const
    {
        return sim::stateOr (network.snapshot ((uint32_t) id), key, -999.0);
    }

    DeviceModel& model (size_t i) { return *setup->devices[i]->model; }
    GroupModel& group() { return *setup->activeGroup(); }

    juce::File work;
    int nextAddress = 2;
};

// ---------------------------------------------------------------------------
// Local results
// ---------------------------------------------------------------------------

TEST_F (CalibrationImportTest, TimesOfFlightLessTheGeneratorAlignToTheFarthestUnit)
{
    // The second generation's own generator adds 15.21 ms to every measured time of flight.
    struct Case { const char* near; const char* far; double nearDelay; };
    const Case cases[] = {
        { "0.01841", "0.02021", 1.8 },    // 3.2 and 5.0 ms
        { "0.01721", "0.020", 2.79 },     // 2.0 and 4.79 ms
        { "0,01721", "0,020", 2.79 },     // decimal comma
    };
    juce::int64 id = 600;
    for (const auto& c : cases)
    {
        // A new setup would take the earlier cases' units as new ones.
        for (auto& entry : engine->ridTable)
            entry = 0;
        setup = fresh();
        setup->AddGroup();
        const auto far = id++, near = id++, sub = id++;
        unit (far, kMonitor);
        unit (near, kMonitor, 1, 5);
        unit (sub, kSubwoofer, 1, 3);
        link();
        result (far, "[Time_of_Flight_s] " + juce::String (c.far) + "\n[Level_dB] 0\n");
        result (near, "[Time_of_Flight_s] " + juce::String (c.near) + "\n[Level_dB] 0\n");
        result (sub, "[Time_of_Flight_s] 0.030\n[Level_dB] 0\n");

        const auto outcome = importer().setTuneFitValues();
        EXPECT_TRUE (outcome.ok()) << c.near;
        EXPECT_NEAR (model (0).getDelay(), 0.0, 1e-4) << "the farthest waits for nobody";
        EXPECT_NEAR (model (1).getDelay(), c.nearDelay, 1e-3) << c.near;
        EXPECT_EQ (model (2).getDelay(), 0.0) << "a subwoofer always ends at 0";
        EXPECT_NEAR (unitState (near, "delay.ms"), c.nearDelay, 0.03) << "sent, not only stored";
        EXPECT_NEAR (unitState (far, "delay.ms"), 0.0, 0.03);
    }
}

TEST_F (CalibrationImportTest, LocalImportVisitsUnitsInOrderWithStayOnlineBetween)
{
    unit (615, kMonitor);
    unit (616, kInterface);     // a digital interface takes no result
    unit (617, kMonitor, 1, 5);
    link();
    result (615, "[Time_of_Flight_s] 0.02\n[Level_dB] -1\n");
    result (617, "[Time_of_Flight_s] 0.02\n[Level_dB] -1\n");
    ASSERT_TRUE (importer().setTuneFitValues().ok());

    // Stay-online broadcasts: two around each unit's result, one before each
    // monitor's time of flight, one after, one before and after the pair and
    // level steps with one per unit and pass in the level step, one before each
    // device's re-send and one at the end (each two-way's re-send adds one of its own).
    std::vector<int> unitFrames;
    int stayOnline = 0;
    for (const auto& f : network.sentFrames())
    {
        if (f.size() >= 2 && f[0] == 0xFF && f[1] == 0x04)
            ++stayOnline;
        else if (f.size() >= 2 && f[0] >= 2 && f[0] <= 124)
            unitFrames.push_back (f[0]);
    }
    EXPECT_EQ (stayOnline, 4 + 2 + 1 + 1 + 4 + 1 + 3 + 1 + 2);
    ASSERT_FALSE (unitFrames.empty());
    EXPECT_EQ (unitFrames.front(), setup->devices[0]->rid.load()) << "device-list order";
    EXPECT_EQ (unitFrames.back(), setup->devices[2]->rid.load()) << "the re-send ends with the last unit";
    EXPECT_EQ (std::count (unitFrames.begin(), unitFrames.end(), setup->devices[1]->rid.load()), 0)
        << "the digital interface is neither imported nor re-sent";
}

TEST_F (CalibrationImportTest, NoUsableResultChangesNothingAndMissingFilesAreCounted)
{
    unit (615, kMonitor);
    unit (616, kMonitor, 1, 5);
    link();
    model (0).levelSensitivity = -4.0;
    model (1).levelSensitivity = -1.0;

    // Missing, empty, and files with no line that gives a unit a value: no
    // "[Key] value" line, brackets round something else (a JSON array, JSON
    // nested 100,000 levels deep), a key no reader takes, a key without a
    // number, the unit's model name alone, and a key a reader takes with a
    // value that starts with a digit but is no finite number in single
    // precision (beyond the double range either way, or beyond the float's).
    const auto deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    for (const juce::String& content :
         { juce::String ("<none>"), juce::String(), juce::String ("garbage\n\n"), juce::String ("[1,2,3]\n"), deep,
           juce::String ("[x]\n"), juce::String ("[Foo] 1\n"), juce::String ("[Level_dB] loud\n[Notch_1_Q]\n"),
           juce::String ("[Model] 6230A\n"), juce::String ("[Level_dB] 1e999\n"), juce::String ("[Level_dB] -1e999\n"),
           juce::String ("[Time_of_Flight_s] 1e39\n") })
    {
        SCOPED_TRACE (content.substring (0, 40));
        work.deleteRecursively();
        work.createDirectory();
        if (content != "<none>")
        {
            result (615, content);
            result (616, content);
        }
        const auto dry = importer().checkTuneFitValues();
        EXPECT_FALSE (dry.ok()) << content;
        EXPECT_EQ (dry.missing, juce::StringArray ({ "615", "616" }));
        const auto outcome = importer().setTuneFitValues();
        EXPECT_FALSE (outcome.ok()) << content;
        EXPECT_FALSE (outcome.failure.isEmpty());
        EXPECT_EQ (outcome.missing, juce::StringArray ({ "615", "616" }));
        EXPECT_EQ (group().Group_Calibrated, "Not calibrated!");
        EXPECT_EQ (model (0).getLevelSensitivity(), -4.0) << "levels are not turned into attenuations";
        EXPECT_FALSE (work.getChildFile (CalibrationImport::kLevelsFile).exists());
        EXPECT_TRUE (network.sentFrames().empty()) << "nothing sent";
    }

    // One result of two: applied, and the other unit named. The dry run
    // says so first and changes nothing. A number with a decimal comma counts.
    result (615, "[Foo] 1\n");
    result (616, "[Model] 6230A\n[Level_dB] -2,0\n");
    const auto dry = importer().checkTuneFitValues();
    EXPECT_EQ (dry.applied, 1);
    EXPECT_EQ (dry.missing, juce::StringArray ({ "615" }));
    EXPECT_EQ (group().Group_Calibrated, "Not calibrated!");
    EXPECT_EQ (model (1).getLevelSensitivity(), -1.0);
    EXPECT_TRUE (network.sentFrames().empty());
    const auto outcome = importer().setTuneFitValues();
    EXPECT_TRUE (outcome.ok());
    EXPECT_EQ (outcome.applied, 1);
    EXPECT_EQ (outcome.missing, juce::StringArray ({ "615" }));
    EXPECT_TRUE (group().Group_Calibrated.startsWith ("Calibrated "));
    EXPECT_GT (logger.countContaining ("615"), 0) << "the unit without a result is in the log";
}

TEST_F (CalibrationImportTest, LevelsFileHoldsExactlyItsRecords)
{
    unit (615, kMonitor);
    unit (616, kMonitor, 1, 5);
    unit (618, kInterface, 2, 0);
    link();
    result (615, "[Level_dB] 0\n");
    result (616, "[Level_dB] -2\n");
    work.getChildFile (CalibrationImport::kLevelsFile).replaceWithText (juce::String::repeatedString ("old ", 100));
    ASSERT_TRUE (importer().setTuneFitValues().ok());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (work.getChildFile (CalibrationImport::kLevelsFile).loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), juce::String ("615\t-2\t0\n\r\n616\t0\t0\n\r\n"));
    EXPECT_EQ (work.findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0) << "no temporary left";
}

TEST_F (CalibrationImportTest, CalendarStampOfACalibratedGroup)
{
    EXPECT_EQ (RNXSetup::calibratedStamp (juce::Time (2021, 2, 7, 12, 0)), "Calibrated 7 Mar 2021");
    EXPECT_EQ (RNXSetup::calibratedStamp (juce::Time (2026, 11, 31, 0, 0)), "Calibrated 31 Dec 2026");
}

// ---------------------------------------------------------------------------
// Mirrored pairs and levels
// ---------------------------------------------------------------------------

TEST_F (CalibrationImportTest, MirroredPartnersEvenOutCloseDelays)
{
    struct Case { double a, b; int ring; const char* typeOfA; double endA, endB; };
    const Case cases[] = {
        { 1.10, 1.30, 1, "", 1.10, 1.10 },
        { 1.30, 1.10, 1, "", 1.10, 1.10 },
        { 1.10, 1.37, 1, "", 1.10, 1.10 },    // 0.27 apart: still evened out
        { 1.10, 1.38, 1, "", 1.10, 1.38 },    // beyond the limit
        { 1.10, 1.40, 1, "", 1.10, 1.40 },
        { 1.10, 1.30, 0, "", 1.10, 1.30 },    // ring 0 has no mirror
        { 1.10, 1.30, 1, "1", 1.10, 1.30 },   // subwoofers are never compared
    };
    for (const auto& c : cases)
    {
        setup = fresh();
        setup->AddGroup();
        auto& a = addDevice (*setup, 615, kMonitor, c.ring, c.ring == 0 ? 0 : 1);
        auto& b = addDevice (*setup, 616, kMonitor, c.ring, c.ring == 0 ? 0 : 5);
        addDevice (*setup, 617, kThreeway, 1, 5);   // same place, another model: no partner
        a.typeCode = c.typeOfA;
        b.typeCode = c.typeOfA;
        link();
        model (0).delay = c.a;
        model (1).delay = c.b;
        model (2).delay = 0.5;
        importer().checkSymmetricalEQTOF();
        EXPECT_NEAR (model (0).getDelay(), c.endA, 1e-9) << c.a << " / " << c.b << " ring " << c.ring;
        EXPECT_NEAR (model (1).getDelay(), c.endB, 1e-9) << c.a << " / " << c.b << " ring " << c.ring;
        EXPECT_EQ (model (2).getDelay(), 0.5);
    }
}

TEST_F (CalibrationImportTest, LevelsBecomeAttenuationsBelowTheQuietestUnit)
{
    unit (615, kMonitor);
    unit (616, kMonitor, 1, 5);
    unit (617, kMonitor, 2, 0);
    link();
    model (0).levelSensitivity = -2.0;
    model (1).levelSensitivity = -5.0;
    model (2).levelSensitivity = -3.0;
    importer().calculateLevels();
    const double expected[] = { -3.0, 0.0, -2.0 };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_DOUBLE_EQ (model (i).getLevelSensitivity(), expected[i]) << i;
        EXPECT_DOUBLE_EQ (model (i).getCalibrationLevel(), expected[i]) << i;
    }
    EXPECT_NEAR (unitState (615, "level.dB"), -3.0, 0.01);
}

TEST_F (CalibrationImportTest, SubwoofersSharingAGroupGainTheirAllowance)
{
    const std::pair<int, double> allowances[] = { { 1, 0 }, { 2, 6 }, { 3, 9 }, { 4, 12 }, { 5, 14 }, { 6, 16 }, { 7, 0 } };
    for (auto [n, dB] : allowances)
        EXPECT_EQ (CalibrationImport::subwooferGroupAllowance (n), dB) << n;

    unit (615, kMonitor);
    unit (616, kMonitor, 1, 5);
    unit (617, kSubwoofer, 1, 2);
    unit (618, kSubwoofer, 1, 4);
    link();
    for (size_t i : { 2u, 3u })
    {
        model (i).subwooferGroupId = 1;
        model (i).levelSensitivity = -4.0;
    }
    importer().calculateLevels();
    EXPECT_DOUBLE_EQ (model (0).getLevelSensitivity(), 0.0);
    EXPECT_DOUBLE_EQ (model (1).getLevelSensitivity(), 0.0);
    EXPECT_DOUBLE_EQ (model (2).getLevelSensitivity(), -2.0) << "-4 + 6, then 2 above the quietest";
    EXPECT_DOUBLE_EQ (model (3).getLevelSensitivity(), -2.0);
}

// ---------------------------------------------------------------------------
// Cloud results
// ---------------------------------------------------------------------------

TEST_F (CalibrationImportTest, CloudEntriesGoToTheUnitTheirUidNamesExactly)
{
    unit (615, kMonitor);
    unit (616, kMonitor, 1, 5);
    unit (617, kMonitor, 2, 0);
    unit (618, kInterface, 2, 1);
    link();
    model (2).groupOn = false;
    const auto file = work.getChildFile ("tornx.json");
    file.replaceWithText (R"({"speaker":[
        {"uid":"615","delayrel":0.001,"levelcorrdb":2},
        {"uid":"0616","delayrel":0.004,"levelcorrdb":7},
        {"uid":"617","delayrel":0.004,"levelcorrdb":7},
        {"uid":"618","delayrel":0.004,"levelcorrdb":7},
        {"uid":615,"delayrel":0.0015,"levelcorrdb":3}]})");
    const auto outcome = importer().setTuneFit2Values (file);
    ASSERT_TRUE (outcome.ok());
    EXPECT_NEAR (model (0).getDelay(), 1.5, 1e-4) << "the later entry for 615 wins";
    EXPECT_EQ (model (0).calibrationStatusFlag, 3);
    EXPECT_NE (model (1).calibrationStatusFlag, 3) << "\"0616\" is not 616";
    EXPECT_NE (model (2).calibrationStatusFlag, 3) << "a unit outside the group takes nothing";
    EXPECT_EQ (outcome.missing, juce::StringArray ({ "616" }));
    EXPECT_TRUE (group().Group_Calibrated.startsWith ("Calibrated "));

    // A single object rather than an array.
    file.replaceWithText (R"({"speaker":{"uid":"616","delayrel":0.002,"levelcorrdb":1}})");
    EXPECT_TRUE (importer().setTuneFit2Values (file).ok());
    EXPECT_EQ (model (1).calibrationStatusFlag, 3);
}

TEST_F (CalibrationImportTest, UnusableCloudResultAppliesAndMarksNothing)
{
    unit (615, kMonitor);
    unit (616, kMonitor, 1, 5);
    link();
    model (0).levelSensitivity = -4.0;
    const auto file = work.getChildFile ("tornx.json");
    const char* const contents[] = { nullptr, "", "{\"speaker\":[{\"uid\":\"615\"", "[1,2]", "{\"status\":{}}",
                                     "{\"speaker\":[{\"uid\":\"999\",\"levelcorrdb\":1}]}",
                                     "{\"speaker\":[[615],\"615\",615]}" };
    for (const char* c : contents)
    {
        file.deleteFile();
        if (c != nullptr)
            file.replaceWithText (c);
        const auto outcome = importer().setTuneFit2Values (file);
        EXPECT_FALSE (outcome.ok()) << (c ? c : "(no file)");
        EXPECT_FALSE (outcome.failure.isEmpty());
        EXPECT_EQ (group().Group_Calibrated, "Not calibrated!");
        EXPECT_EQ (model (0).getLevelSensitivity(), -4.0);
        EXPECT_TRUE (network.sentFrames().empty());
    }

    // A result nested too deep for the parser's stack is refused before it is parsed.
    file.replaceWithText (juce::String::repeatedString ("[", 60000));
    EXPECT_TRUE (importer().setTuneFit2Values (file).failure.contains ("nested deeper than 64 levels"));
    EXPECT_EQ (model (0).getLevelSensitivity(), -4.0);
}

// ---------------------------------------------------------------------------
// Woofer-system results
// ---------------------------------------------------------------------------

TEST_F (CalibrationImportTest, WooferExtensionAndItsMainTakeTheirFilesAfterTheGroupsChoices)
{
    unit (588, kWoofer, 1, 0);
    unit (616, kThreeway, 1, 1);
    unit (589, kWoofer, 1, 2);      // paired with a unit the setup lacks
    unit (590, kWoofer, 1, 3);      // outside the group
    link();
    model (0).setSubwooferPhaseWith ("616", true);
    model (2).setSubwooferPhaseWith ("999", true);
    model (3).groupOn = false;
    group().Group_BE_Mode = 2;
    group().Group_BE_XOMax = 250;
    const juce::String json = R"({"XO_to_main": 85.9, "RateFlatness": 0.82, "RateCorrelated": 0.91})";
    result (588, json, "_WS.txt");
    result (616, json, "_Main.txt");
    result (589, json, "_WS.txt");
    result (590, json, "_WS.txt");

    const auto outcome = importer().setWooferExtensionCalValues();
    EXPECT_EQ (outcome.applied, 3);
    EXPECT_EQ (outcome.missing, juce::StringArray()) << "the unknown partner has no file to miss";
    EXPECT_FLOAT_EQ (model (1).qualityFlatness, 0.82f) << "the main monitor took its file";
    EXPECT_FLOAT_EQ (model (0).qualityFlatness, 0.82f);
    EXPECT_FLOAT_EQ (model (3).qualityFlatness, 0.0f) << "outside the group: untouched";

    // The group's mode and crossover reach the unit before its own result.
    int mode = 0, xo = 0;
    model (0).getBassExtension (&mode, &xo);
    EXPECT_EQ (mode, 2);
    EXPECT_FALSE (network.sentFrames ((uint8_t) setup->devices[0]->rid.load(), 0x10).empty());
    EXPECT_EQ (sim::stateOr (network.snapshot (590), "bassExtensionXO", -1), -1) << "nothing sent outside the group";
}

TEST_F (CalibrationImportTest, WooferSystemImportGivesBackMeasurementGainsFirst)
{
    unit (588, kWoofer, 1, 0);
    link();
    auto& we = dynamic_cast<WooferExtensionGen2&> (model (0));
    float f = 100.0f, g = -6.0f;
    we.setLoShelve (0, f, g, false);
    ASSERT_TRUE (we.Sweep2 (-20.0f, 0, true, false, true, false, false));
    ASSERT_TRUE (we.holdsMeasurementGains());
    we.getLoShelve (0, f, g);
    ASSERT_EQ (g, 0.0f);

    importer().setWooferExtensionCalValues();
    EXPECT_FALSE (we.holdsMeasurementGains());
    we.getLoShelve (0, f, g);
    EXPECT_EQ (g, -6.0f);
}
} // namespace

namespace
{
// A result file that opens but that the unit's reader refuses is not applied:
// the import counts only what a unit took, so a step with nothing taken is
// reported as not applied and nothing is copied.
TEST_F (CalibrationImportTest, WooferSystemResultsTheReadersRefuseAreNotCountedAsApplied)
{
    const juce::String good = R"({"XO_to_main": 85.9, "RateFlatness": 0.82, "RateCorrelated": 0.91})";
    const juce::String gateway = "<html>502 Bad Gateway</html>";
    const auto deep = juce::String::repeatedString ("[", 100000) + juce::String::repeatedString ("]", 100000);
    struct Case
    {
        const char* what;
        juce::String extension, main;   // the "_WS.txt" and "_Main.txt" texts
        int applied;
        juce::StringArray missing;
    };
    const std::vector<Case> cases {
        // The extension's file is the pair's result: without it the main's is
        // not taken either, and the user hears of both units.
        { "a gateway page for both", gateway, gateway, 0, { "588", "616" } },
        { "JSON nested too deep for both", deep, deep, 0, { "588", "616" } },
        { "a gateway page for the extension", gateway, good, 0, { "588", "616" } },
        { "a gateway page for the main", good, gateway, 1, { "616" } },
        { "both readable", good, good, 2, {} },
    };
    unit (588, kWoofer, 1, 0);
    unit (616, kThreeway, 1, 1);
    link();
    model (0).setSubwooferPhaseWith ("616", true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        result (588, c.extension, "_WS.txt");
        result (616, c.main, "_Main.txt");
        // The dry run before a cloud run's "Completed" counts as the import does, sending nothing.
        network.clearLog();
        const auto dry = importer().checkWooferExtensionCalValues();
        EXPECT_EQ (dry.applied, c.applied);
        EXPECT_EQ (dry.missing, c.missing);
        EXPECT_TRUE (network.sentFrames().empty());
        const auto outcome = importer().setWooferExtensionCalValues();
        EXPECT_EQ (outcome.applied, c.applied);
        EXPECT_EQ (outcome.ok(), c.applied > 0);
        EXPECT_EQ (outcome.missing, c.missing);
    }
}

// A woofer-system result is a JSON object. A file an optimiser left empty,
// blanks, bytes that are no text, or JSON of another shape parse without an
// error, yet hold no result: each is refused, sets no crossover or quality
// number and is not counted. A refused main monitor's file leaves the
// extension's result applied; a refused extension's file is the pair's: the
// extension keeps its own mode and crossover (not the group's) and the main
// monitor does not take its file either.
TEST_F (CalibrationImportTest, AWooferSystemResultThatIsNoJsonObjectAppliesNothing)
{
    const juce::String good = R"({"XO_to_main": 85.9, "RateFlatness": 0.82, "RateCorrelated": 0.91})";
    const uint8_t noText[] { 0x00, 0xFF, 0xFE, 0x81, 0x00, 0x13 };
    auto text = [] (const char* t) { return juce::MemoryBlock (t, strlen (t)); };
    const std::vector<std::pair<const char*, juce::MemoryBlock>> refused {
        { "an empty file", {} },
        { "blanks", text (" \n\t\r\n  ") },
        { "bytes that are no text", juce::MemoryBlock (noText, sizeof (noText)) },
        { "a number", text ("85") },
        { "a text", text ("\"85\"") },
        { "an array", text ("[{\"XO_to_main\": 85}]") },
        { "null", text ("null") },
    };
    unit (588, kWoofer, 1, 0);
    unit (616, kThreeway, 1, 1);
    link();
    model (0).setSubwooferPhaseWith ("616", true);
    for (const bool mainRefused : { false, true })
        for (const auto& [what, bytes] : refused)
        {
            SCOPED_TRACE (juce::String (what) + (mainRefused ? " as the main monitor's result" : " as the extension's result"));
            const auto refusedId = mainRefused ? 616 : 588;
            auto& unitModel = model (mainRefused ? 1 : 0);
            for (size_t i : { 0u, 1u })
            {
                model (i).setBassExtensionMode (1, false);
                model (i).setBassExtensionXO (120, false);
                model (i).qualityFlatness = 0.5f;
                model (i).qualityCorrelation = 0.6f;
            }
            group().Group_BE_Mode = 3;
            result (588, good, "_WS.txt");
            result (616, good, "_Main.txt");
            const auto file = work.getChildFile (juce::String (refusedId) + (mainRefused ? "_Main.txt" : "_WS.txt"));
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            network.clearLog();

            EXPECT_EQ (importer().checkWooferExtensionCalValues().ok(), mainRefused) << "the dry run says the same";
            const auto outcome = importer().setWooferExtensionCalValues();
            EXPECT_EQ (outcome.applied, mainRefused ? 1 : 0) << "only the extension's result, when it has one";
            EXPECT_EQ (outcome.ok(), mainRefused);
            // Without the extension's result its main monitor took nothing either, and is named too.
            EXPECT_EQ (outcome.missing, mainRefused ? juce::StringArray ("616") : juce::StringArray ({ "588", "616" }));
            int mode = 0, xo = 0;
            unitModel.getBassExtension (&mode, &xo);
            EXPECT_EQ (xo, 120);
            EXPECT_EQ (unitModel.qualityFlatness, 0.5f);
            EXPECT_EQ (unitModel.qualityCorrelation, 0.6f);
            model (0).getBassExtension (&mode, &xo);
            EXPECT_EQ (mode, mainRefused ? 3 : 1) << "the group's mode only with the extension's result";
            EXPECT_EQ (xo, mainRefused ? 85 : 120);
            EXPECT_EQ (model (1).qualityFlatness, 0.5f) << "the main monitor took nothing";
            EXPECT_NE (sim::stateOr (network.snapshot ((uint32_t) refusedId), "bassExtensionXO", -1), 0.0)
                << "no 0 Hz crossover reached the unit";
        }
}
} // namespace

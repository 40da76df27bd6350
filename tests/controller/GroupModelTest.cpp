/*
 * Checks group presets in memory and, for the sine generators, the frames they put on the
 * fixture's simulated network. Groups are filled either through setDeviceToGroup, which picks a
 * model class from the device's model string, or with probe models that record the shelves sent to
 * them and report a chosen delay. Expected generator frames are built with TestSignals and
 * compared byte for byte with what the network logged.
 */
#include "RecordingDeviceModel.h"
#include "SetupFixture.h"
#include "network/vkMessageFormat.h"

namespace
{
// A model whose room for a system delay and whose first shelves a test can see.
class ProbeModel : public RecordingDeviceModel
{
public:
    ProbeModel (const juce::String& cls, int room = 0) : RecordingDeviceModel (cls), vdcRoom (room) {}
    int getMaximumVDCDelay() override { return vdcRoom; }
    void setLoShelve (int, float& f, float& g, bool) override { lo = { f, g }; }
    void setHiShelve (int, float& f, float& g, bool) override { hi = { f, g }; }
    int vdcRoom;
    // No test sends a frequency of -1, so a first value still at -1 means that the setter was
    // never called.
    std::pair<float, float> lo { -1, -1 }, hi { -1, -1 };
};

// The reference stays valid when more probes are added: the vector may move its unique_ptrs, but
// the models they own stay where they are.
ProbeModel& addProbe (GroupModel& g, const juce::String& cls, int room = 0)
{
    g.models.push_back (std::make_unique<ProbeModel> (cls, room));
    return static_cast<ProbeModel&> (*g.models.back());
}
} // namespace

using GroupPreset = SetupFixture;

TEST_F (GroupPreset, NewPresetDefaults)
{
    GroupModel g;
    EXPECT_EQ (g.Group_Name, "Group");
    EXPECT_EQ (g.VolumePreset1, -40.0f);
    EXPECT_EQ (g.VolumePreset2, -50.0f);
    EXPECT_EQ (g.Group_Crossover, 85);
    EXPECT_EQ (g.Group_BE_XOMin, 150);
    EXPECT_EQ (g.Group_BE_XOMax, 250);
    EXPECT_EQ (g.Group_Audio, 4);
    EXPECT_EQ (g.GroupDelayCompensation, 2);
    EXPECT_EQ (g.Group_RoomProfile, 0);
    EXPECT_EQ (g.Loudness_Signal_Level, -23);
    EXPECT_EQ (g.Loudness_Target_Level, 73);
    EXPECT_EQ (g.Loudness_Calibrated_Level, -120.0f);
    EXPECT_EQ (g.calibratedBy, "Not calibrated!");
    EXPECT_EQ (g.Group_Calibrated, "Not calibrated!");
    EXPECT_EQ (g.Calibration_Description, "-");
    EXPECT_EQ (g.Group_Microphone_Serial, "0");
    EXPECT_EQ (g.Group_LP_Shelve.type, "LOWSHELF");
    EXPECT_EQ (g.Group_LP_Shelve.frequency, 100.0);
    EXPECT_EQ (g.Group_HP_Shelve.type, "HISHELF");
    EXPECT_EQ (g.Group_HP_Shelve.frequency, 1000.0);
    EXPECT_EQ (g.Group_HP_Shelve.q, 0.5);
}

TEST_F (GroupPreset, ModelClassByModelString)
{
    struct Case
    {
        const char* model;
        const char* cls;
        int firstChannel;   // stored AES/EBU channel of the first input (-1: not checked)
        bool groupOn;
    };
    // The model string must match exactly. "6230A" gives a TwowayGen2, but "6230a" and "6230A "
    // with a trailing space give an UnKnowDevice that is left out of the group.
    const Case cases[] = {
        { "6220A", "TwowayGen2", 0, true },       { "6230A", "TwowayGen2", 2, true },
        { "6231A", "ThreewayGen2", 2, true },     { "6140A", "TwowayGen1", 2, true },
        { "6160A", "ThreewayGen1", 2, true },     { "4650A", "ThreewayGen1_1", 2, true },
        { "3160A", "SubwooferGen1", 3, true },    { "KX3161A", "KXSubwooferGen1", 3, true },
        { "KX Monitor", "KXMonitorGen1", -1, true }, { "3250A", "SubwooferGen2", 3, true },
        { "5540A", "AesEbuDev", -1, true },       { "5540B", "AesEbuDevGen2", -1, true },
        { "R550A", "WooferExtensionGen2", 2, true }, { "6230a", "UnKnowDevice", -1, false },
        { "6230A ", "UnKnowDevice", -1, false },  { "", "UnKnowDevice", -1, false },
    };
    for (const auto& c : cases)
    {
        GroupModel g;
        Device d;
        d.modelString = c.model;
        d.deviceId = 4242;
        // The 2 lets the table tell a channel equal to the device's own default from a different
        // one: most monitors store 2, the 6220A stores 0 and the subwoofers store 3.
        d.defaultChannels[0] = 2;
        g.setDeviceToGroup (&d);
        ASSERT_EQ (g.models.size(), 1u) << c.model;
        DeviceModel& m = *g.models[0];
        EXPECT_EQ (m.className, c.cls) << c.model;
        EXPECT_EQ (m.groupOn, c.groupOn) << c.model;
        EXPECT_EQ (m.deviceId, 4242) << c.model;
        EXPECT_EQ (m.rid, 0) << c.model;
        if (c.firstChannel >= 0)
        {
            EXPECT_EQ (m.aesEbuChannels[0], c.firstChannel) << c.model;
        }
    }
    EXPECT_TRUE (network.sentFrames().empty()) << "a new model has no address: nothing is sent";
}

TEST_F (GroupPreset, PartialAndFullCopies)
{
    GroupModel g;
    g.Group_Name = "Cal";
    g.VolumeMute = true;
    g.Video_Delay = 12;
    g.Group_Sensitivity = -3;
    g.Group_Calibrated = "Calibrated 5 Mar 2021";
    g.VolumePreset1 = -20;
    g.Group_Crossover = 80;
    g.Group_HP_Shelve.gain = -4;
    Device d;
    d.modelString = "5540B";
    d.deviceId = 99;
    g.setDeviceToGroup (&d);
    // A unit of unknown model must survive both the adding and the copying, with its serial, so
    // that the positions in the list stay the same.
    Device u;
    u.modelString = "NOPE";
    u.deviceId = 98;
    g.setDeviceToGroup (&u);
    g.models[0]->levelSensitivity = -7;
    g.models[0]->calibrationStatusFlag = 3;
    g.models[0]->input = 1;

    // With false the copy keeps the units with their class, serial and input, and settings such as
    // the presets and the crossover. The name, mute, video delay, calibration stamp, shelf gain
    // and the models' level and status go back to the values of a new group or model.
    GroupModel partial (g, false);
    EXPECT_EQ (partial.Group_Name, "Group");
    EXPECT_FALSE (partial.VolumeMute);
    EXPECT_EQ (partial.Video_Delay, 0);
    EXPECT_EQ (partial.Group_Calibrated, "Not calibrated!");
    EXPECT_EQ (partial.VolumePreset1, -20.0f);
    EXPECT_EQ (partial.Group_Crossover, 80);
    EXPECT_EQ (partial.Group_HP_Shelve.gain, 0.0);
    EXPECT_EQ (partial.Group_Sensitivity, 0.0f);
    ASSERT_EQ (partial.models.size(), 2u);
    EXPECT_EQ (partial.models[0]->className, "AesEbuDevGen2");
    EXPECT_EQ (partial.models[0]->levelSensitivity, 0.0);
    EXPECT_EQ (partial.models[0]->calibrationStatusFlag, -1);
    EXPECT_EQ (partial.models[0]->input, 1);
    EXPECT_EQ (partial.models[0]->deviceId, 99);
    EXPECT_EQ (partial.models[1]->className, "UnKnowDevice");
    EXPECT_EQ (partial.models[1]->deviceId, 98);

    GroupModel full (g, true);
    EXPECT_EQ (full.Group_Name, "Cal");
    EXPECT_TRUE (full.VolumeMute);
    EXPECT_EQ (full.Video_Delay, 12);
    EXPECT_EQ (full.Group_Calibrated, "Calibrated 5 Mar 2021");
    EXPECT_EQ (full.Group_HP_Shelve.gain, -4.0);
    EXPECT_EQ (full.Group_Sensitivity, 0.0f) << "the group sensitivity is never copied";
    EXPECT_EQ (full.models[0]->levelSensitivity, -7.0);
    EXPECT_EQ (full.models[0]->calibrationStatusFlag, 3);
}

// The limit is the smallest room among the units, less one: 30 and 45 give 29. AES/EBU interfaces
// and unknown units do not count, so a 2 beside an interface with 0 gives 1. With no unit that
// counts, or when nothing is left (1 - 1 = 0), it is 10.
TEST_F (GroupPreset, MaximumSystemDelay)
{
    struct Case
    {
        std::vector<std::pair<const char*, int>> models;
        int expected;
    };
    const Case cases[] = {
        { {}, 10 },
        { { { "AesEbuDev", 50 }, { "UnKnowDevice", 50 }, { "AesEbuDevGen2", 50 } }, 10 },
        { { { "TwowayGen2", 30 }, { "SubwooferGen2", 45 } }, 29 },
        { { { "TwowayGen2", 1 }, { "SubwooferGen2", 45 } }, 10 },
        { { { "TwowayGen2", 2 }, { "AesEbuDev", 0 } }, 1 },
    };
    for (const auto& c : cases)
    {
        GroupModel g;
        for (auto [cls, room] : c.models)
            addProbe (g, cls, room);
        EXPECT_EQ (g.getMaximumVDCDelay(), c.expected);
    }
}

TEST_F (GroupPreset, ToneProfiles)
{
    GroupModel g;
    auto& in = addProbe (g, "TwowayGen2");
    auto& out = addProbe (g, "TwowayGen2");
    out.groupOn = false;

    g.setProfile_v2 (4);
    EXPECT_EQ (g.Group_HP_Shelve.frequency, 8000.0);
    EXPECT_EQ (g.Group_HP_Shelve.gain, -14.0);
    EXPECT_EQ (in.hi, std::make_pair (8000.0f, -14.0f));
    EXPECT_EQ (in.lo, std::make_pair (100.0f, 0.0f));
    EXPECT_EQ (out.hi.first, -1.0f) << "a unit outside the group keeps its shelves";

    // Profile 0 takes the gain back to 0 but has the shelf at 8000 Hz, not at the 1000 Hz of a new
    // group.
    g.setProfile_v2 (0);
    EXPECT_EQ (g.Group_HP_Shelve.frequency, 8000.0);
    EXPECT_EQ (g.Group_HP_Shelve.gain, 0.0);

    // Profile 5 brings no gain of its own: the 2.5 put into the group here is what the unit
    // receives.
    g.Group_HP_Shelve.gain = 2.5;
    g.setProfile_v2 (5);
    EXPECT_EQ (g.Group_RoomProfile, 5);
    EXPECT_EQ (in.hi, std::make_pair (8000.0f, 2.5f));

    const auto filters = g.getFilterVector();
    ASSERT_EQ (filters.size(), 2u);
    EXPECT_EQ (filters[0].type, "LOWSHELF");
    EXPECT_EQ (filters[1].type, "HISHELF");
    // The low shelf comes first, the high shelf second. A flat filter has a b0 of 1, so with 2.5
    // dB of gain any other value shows that the coefficients were worked out.
    EXPECT_NE (filters[1].b0, 1.0) << "coefficients computed";
}

TEST_F (GroupPreset, SingleSineGenerator)
{
    GroupModel g;
    g.engine = engine.get();
    g.setGroupSineGenerator (0xFF, 85, false, false);
    EXPECT_EQ (network.sentFrames (0xFF, 0x05).size(), 1u) << "the broadcast goes out with no unit online";

    g.setGroupSineGenerator (9, 85, true, true);
    // The log is not cleared between the steps; asking for address 9 leaves out the broadcast sent
    // before.
    EXPECT_TRUE (network.sentFrames (9, 0x05).empty()) << "no unit holds address 9";

    unitAt (9, 0x909, "3250A");
    g.setGroupSineGenerator (9, 85, true, true);
    vrkMessageBuffer want;
    TestSignals::setGeneration2 (&want, 9, false, false, true, false, false, false, false, false, true, true, 46, 85);
    ASSERT_EQ (network.sentFrames (9, 0x05).size(), 1u);
    // The network's log holds frames without the three bytes that close a built message, so these
    // are cut from the expected one.
    EXPECT_EQ (network.sentFrames (9, 0x05)[0], sim::Bytes (want.tx.data, want.tx.data + want.tx.length - 3));
}

TEST_F (GroupPreset, DualSineGeneratorFrameIsByteExact)
{
    GroupModel g;
    g.engine = engine.get();
    Device sub, mon;
    sub.modelString = "3250A";
    sub.deviceId = 0x111;
    mon.modelString = "6230A";
    mon.deviceId = 0x222;
    g.setDeviceToGroup (&sub);
    g.setDeviceToGroup (&mon);
    // setDeviceToGroup adds the model to the group, and the test links the devices itself. The
    // indexes follow the order of the two calls above: the subwoofer first, then the monitor.
    sub.model = g.models[0].get();
    mon.model = g.models[1].get();

    g.setGroupSineGeneratorDual (5, 6, &sub, &mon, 85);

    // Builds the frame expected for one unit inside the combined one. The three closing bytes of
    // the built message are dropped, then the checksum over the remaining bytes is appended, high
    // byte first.
    auto inner = [] (int address) {
        vrkMessageBuffer b;
        TestSignals::setGeneration2 (&b, address, false, false, true, false, false, false, true, true, false, false,
                                     46, 85);
        sim::Bytes frame (b.tx.data, b.tx.data + b.tx.length - 3);
        const uint16_t crc = sim::crc16 (frame.data(), frame.size());
        frame.push_back ((uint8_t) (crc >> 8));
        frame.push_back ((uint8_t) crc);
        return frame;
    };
    sim::Bytes want { 0x01, 0x15, 0x05, 0x0B, 0x00, 0x00, 0x0F, 0xA0 };
    for (int address : { 5, 6 })
    {
        const auto f = inner (address);
        // The length in front of each inner frame includes its two checksum bytes, so it has to be
        // taken after they were appended.
        want.push_back ((uint8_t) f.size());
        want.insert (want.end(), f.begin(), f.end());
    }
    const auto sent = network.sentFrames (0x01, 0x15);
    ASSERT_EQ (sent.size(), 1u);
    // Compared as hex text, so a failure prints both frames in readable form.
    EXPECT_EQ (sim::hex (sent[0]), sim::hex (want));

    // Without a known monitor class the pair is not started at all.
    mon.model = nullptr;
    // The log still holds the first frame, so a count that stays at 1 means this call sent
    // nothing.
    g.setGroupSineGeneratorDual (5, 6, &sub, &mon, 85);
    EXPECT_EQ (network.sentFrames (0x01, 0x15).size(), 1u);
}

/*
 * Replaces offline unit 615 with 616 of the same model and checks the devices, the models of both
 * groups and the files on disk. The fixture gives the models of 615 a level of -7.0 and the others
 * -1.0, so a number shows where the settings went. A swap exchanges the identities of two Device
 * objects: target keeps its place and becomes 616, dragged becomes 615. File tests save the setup
 * first, because the group folders lie in a data folder named after the saved file. A tornx.json
 * in a group's folder selects the cloud branch.
 */
#include "ControllerFixture.h"
#include "calibration/SpeakerSwap.h"

#include <gtest/gtest.h>
#include "controller/SetupFileOwner.h"

// A replacement unit takes over an offline unit's place, settings and
// calibration files.
namespace
{
class SpeakerSwapTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        ControllerFixture::SetUp();
        start();
        // The controller has been started by now, so the setup is filled while holding its mutex.
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        auto& s = *controller->setup;
        target = &add (s, 615, "6241A", 1, 2);
        dragged = &add (s, 616, "6241A", -1, -1);
        other = &add (s, 617, "6250A", 1, 4);
        while (s.groups.size() < 2)
            s.AddGroup();
        s.groups[0]->Group_Name = "Studio";
        s.groups[1]->Group_Name = "Mix";
        // AddGroup leaves the newest group active. Going back to group 1 makes the devices point
        // at the models in groups[0].
        s.setGroup (1);
        target->barcode = "BC-615";
        dragged->barcode = "BC-616";
        for (auto& group : s.groups)
            for (auto& m : group->models)
                m->levelSensitivity = m->deviceId == 615 ? -7.0 : -1.0;
    }

    // The returned reference survives later additions: when the vector grows it moves the owning
    // pointers, not the Device objects.
    static Device& add (RNXSetup& s, juce::int64 id, const juce::String& model, int x, int y)
    {
        auto d = std::make_unique<Device>();
        d->engine = s.engine;
        d->deviceId = id;
        d->modelString = model;
        d->XPos = x;
        d->YPos = y;
        d->getSerialString();
        s.devices.push_back (std::move (d));
        return *s.devices.back();
    }

    // Takes controllerMutex itself, so a test must not hold it when calling: a std::mutex cannot
    // be locked twice by one thread.
    void swap (Device* t, Device* d)
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        calibration().setSwapSpeakers (t, d);
    }

    // The setup saved as Room.kvo, with both group folders made.
    juce::File saveWithFolders()
    {
        const auto path = home.get().getChildFile ("Room.kvo");
        EXPECT_TRUE (controller->files().WriteSetup (path.getFullPathName(), false));
        // The data folder is the file's name without its extension behind an underscore, so
        // Room.kvo goes with _Room.
        const auto data = home.get().getChildFile ("_Room");
        data.getChildFile ("Studio").createDirectory();
        data.getChildFile ("Mix").createDirectory();
        return data;
    }

    // The group index counts from 0, unlike the number given to setGroup. The search goes by
    // current id, so after a swap the same id can lead to other settings.
    DeviceModel* modelOf (size_t group, juce::int64 id)
    {
        for (auto& m : controller->setup->groups[group]->models)
            if (m->deviceId == id)
                return m.get();
        return nullptr;
    }

    // Plain pointers into the setup's device list. They name the roles before the swap; afterwards
    // target carries id 616 and dragged 615.
    Device* target = nullptr;
    Device* dragged = nullptr;
    Device* other = nullptr;
};

// A missing file reads as an empty string in JUCE, so comparing with expected text also fails when
// the file is absent.
juce::String contentOf (const juce::File& f) { return f.loadFileAsString(); }
} // namespace

TEST_F (SpeakerSwapTest, RefusedForAnIdentifiedTargetOrAnotherModel)
{
    // An initialised target is present on the network, so there is nothing to replace and the swap
    // must leave both ids alone.
    target->initialised = true;
    swap (target, dragged);
    EXPECT_EQ (target->deviceId, 615);
    target->initialised = false;

    swap (other, dragged);   // a 6241A dropped onto a 6250A
    EXPECT_EQ (other->deviceId, 617);
    EXPECT_EQ (dragged->deviceId, 616);
    EXPECT_EQ (modelOf (0, 615)->levelSensitivity, -7.0);
}

TEST_F (SpeakerSwapTest, TheReplacementTakesThePlaceAndSettingsInEveryGroup)
{
    // The replacement is online and the target is not. Afterwards dragged stands for the absent
    // 615, so it must have lost this flag.
    dragged->initialised = true;
    swap (target, dragged);

    EXPECT_EQ (target->deviceId, 616);
    EXPECT_EQ (target->getSerialString(), "616");
    EXPECT_EQ (target->XPos, 1) << "the place stays";
    EXPECT_EQ (dragged->deviceId, 615);
    EXPECT_FALSE (dragged->initialised.load());
    EXPECT_EQ (dragged->barcode, "BC-615");
    for (size_t g : { 0u, 1u })
    {
        ASSERT_NE (modelOf (g, 616), nullptr);
        // Settings follow the place, not the unit: the -7.0 of 615 is now found under 616, and the
        // -1.0 of 616 under 615.
        EXPECT_EQ (modelOf (g, 616)->levelSensitivity, -7.0) << "group " << g << ": the old settings of 615";
        EXPECT_EQ (modelOf (g, 616)->getSerialString(), "616");
        EXPECT_EQ (modelOf (g, 615)->levelSensitivity, -1.0);
    }
    EXPECT_EQ (target->model, modelOf (0, 616)) << "the target still points at its model";
}

TEST_F (SpeakerSwapTest, LocalOptimiserFilesAreCopiedNotMoved)
{
    const auto data = saveWithFolders();
    const auto studio = data.getChildFile ("Studio");
    for (auto name : { "615.tt", "615.wav", "615_1.wav", "615.txt" })
        studio.getChildFile (name).replaceWithText (juce::String ("content of ") + name);
    // The replacement already has a file of its own here, and the copy has to overwrite it.
    studio.getChildFile ("616.tt").replaceWithText ("older");
    data.getChildFile ("Mix").getChildFile ("615.gtd").replaceWithText ("mix gtd");

    swap (target, dragged);
    for (auto suffix : { ".tt", ".wav", "_1.wav", ".txt" })
    {
        // Whatever follows the id is kept, so 615_1.wav becomes 616_1.wav.
        EXPECT_EQ (contentOf (studio.getChildFile (juce::String ("616") + suffix)),
                   juce::String ("content of 615") + suffix);
        EXPECT_TRUE (studio.getChildFile (juce::String ("615") + suffix).existsAsFile()) << "the source stays";
    }
    // There was no 615_2.wav, and a missing source must not leave an empty copy.
    EXPECT_FALSE (studio.getChildFile ("616_2.wav").exists());
    EXPECT_EQ (contentOf (data.getChildFile ("Mix").getChildFile ("616.gtd")), "mix gtd") << "every group's folder";
}

TEST_F (SpeakerSwapTest, CloudResultEntryIsRenamedAndRecordingsCopied)
{
    const auto data = saveWithFolders();
    const auto studio = data.getChildFile ("Studio");
    const auto json = studio.getChildFile ("tornx.json");
    // Id 615 stands in two entries and only the first, index 1, may be renamed. The fractions, the
    // nested array and the status are there to show that parsing and writing back keep the values
    // that are not touched.
    json.replaceWithText (R"({"f":[20,40.5],"status":{"currentstate":"done"},"speaker":[
        {"uid":"614","type":"mon","levelcorrdb":1.5},
        {"uid":"615","type":"mon","delayrel":0.0012,"raw":{"Hsmdb":[-1,-2]}},
        {"uid":"615","type":"mon","levelcorrdb":9}]})");
    for (auto name : { "615.wav", "615_1.wav", "615_2.wav", "615.tt" })
        studio.getChildFile (name).replaceWithText (juce::String ("rec ") + name);

    swap (target, dragged);

    juce::var root;
    ASSERT_TRUE (juce::JSON::parse (json.loadFileAsString(), root).wasOk());
    const auto* speakers = root["speaker"].getArray();
    // Stops the test before a null pointer or a short array is read below.
    ASSERT_NE (speakers, nullptr);
    ASSERT_EQ (speakers->size(), 3);
    EXPECT_EQ ((*speakers)[0]["uid"].toString(), "614") << "the other members keep their values";
    EXPECT_EQ ((double) (*speakers)[0]["levelcorrdb"], 1.5);
    EXPECT_EQ ((*speakers)[1]["uid"].toString(), "616");
    EXPECT_EQ ((double) (*speakers)[1]["delayrel"], 0.0012);
    EXPECT_EQ ((double) (*speakers)[1]["raw"]["Hsmdb"][1], -2.0);
    EXPECT_EQ ((*speakers)[2]["uid"].toString(), "615") << "one entry at most";
    EXPECT_EQ (root["status"]["currentstate"].toString(), "done");
    EXPECT_EQ ((double) root["f"][1], 40.5);

    for (auto suffix : { ".wav", "_1.wav", "_2.wav" })
        EXPECT_EQ (contentOf (studio.getChildFile (juce::String ("616") + suffix)), juce::String ("rec 615") + suffix);
    EXPECT_FALSE (studio.getChildFile ("616.tt").exists()) << "the cloud branch copies recordings only";
}

TEST_F (SpeakerSwapTest, AnUnreadableCloudResultStaysAsItWas)
{
    const auto data = saveWithFolders();
    const auto studio = data.getChildFile ("Studio");
    const juce::String broken = R"({"speaker":[{"uid":"615")";
    studio.getChildFile ("tornx.json").replaceWithText (broken);
    studio.getChildFile ("615.wav").replaceWithText ("rec");
    swap (target, dragged);
    // The text breaks off inside the array, so it cannot be parsed and must stay exactly as it
    // was. The failure ends with this file: recordings and ids are handled as usual.
    EXPECT_EQ (contentOf (studio.getChildFile ("tornx.json")), broken);
    EXPECT_EQ (contentOf (studio.getChildFile ("616.wav")), "rec") << "the recordings are still copied";
    EXPECT_EQ (target->deviceId, 616);
}

TEST_F (SpeakerSwapTest, CopiesStayInsideTheSetupsDataFolder)
{
    const auto data = saveWithFolders();
    const auto outside = home.get().getChildFile ("outside");
    outside.createDirectory();
    outside.getChildFile ("615.tt").replaceWithText ("outside source");
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        // Taken from _Room, this name leads to the folder made above. The lock ends with the block
        // because swap() takes the same mutex.
        controller->setup->groups[1]->Group_Name = "../outside";
    }
    // A link in the group folder leads out: neither followed as a target nor as a source.
    const auto studio = data.getChildFile ("Studio");
    const auto victim = outside.getChildFile ("victim.txt");
    victim.replaceWithText ("keep me");
    studio.getChildFile ("615.tt").replaceWithText ("inside");
    // The link is created at the argument and points to the file it is called on. Writing to
    // 616.tt would thus overwrite victim.txt, and copying 615.gra would bring in content from
    // outside.
    ASSERT_TRUE (victim.createSymbolicLink (studio.getChildFile ("616.tt"), true));
    ASSERT_TRUE (outside.getChildFile ("615.tt").createSymbolicLink (studio.getChildFile ("615.gra"), true));

    swap (target, dragged);
    EXPECT_EQ (target->deviceId, 616);
    EXPECT_FALSE (outside.getChildFile ("616.tt").exists()) << "a group name never leads out of the data folder";
    EXPECT_EQ (contentOf (victim), "keep me");
    EXPECT_FALSE (studio.getChildFile ("616.gra").exists());
    EXPECT_TRUE (studio.getChildFile ("615.tt").existsAsFile());
}

TEST_F (SpeakerSwapTest, RenamingTheCloudResultKeepsASingleObjectAndRefusesNonObjects)
{
    const auto data = saveWithFolders();
    const auto json = data.getChildFile ("Studio").getChildFile ("tornx.json");
    json.replaceWithText (R"({"speaker":{"uid":615,"levelcorrdb":2}})");
    // The speaker entry may be a single object instead of an array, and its uid a number: 615
    // still matches "615" and is written back as text.
    EXPECT_TRUE (SpeakerSwap::renameInCloudResult (json, "615", "616"));
    juce::var root;
    ASSERT_TRUE (juce::JSON::parse (json.loadFileAsString(), root).wasOk());
    EXPECT_TRUE (root["speaker"]["uid"].isString()) << "the new uid is a JSON string";
    EXPECT_EQ (root["speaker"]["uid"].toString(), "616");

    json.replaceWithText ("[1,2,3]");
    // The root is an array, so there is no speaker entry to look up; false goes with an unchanged
    // file.
    EXPECT_FALSE (SpeakerSwap::renameInCloudResult (json, "615", "616"));
    EXPECT_EQ (contentOf (json), "[1,2,3]");
}

/*
 * Checks the calls a MainController makes through ControllerHooks, first with a recorder
 * registered and then with none. The recorder notes each call with its thread and one condition
 * taken at that moment, so the first test can judge order, timing and thread afterwards from a
 * plain list. Both tests build the controller, set the hooks before initialize, wait for the
 * start-up work and end with prepareForQuit.
 */
#include "ControllerFixture.h"

#include "controller/ControllerHooks.h"
#include "controller/TileDrop.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>
#include "controller/SetupFileOwner.h"

// The controller's seam to the calibration and the cloud beside it: what it
// asks, when, and that it does without when nothing is registered.
namespace
{
// Records each call with what held at that moment.
class RecordingHooks : public ControllerHooks
{
public:
    explicit RecordingHooks (MainController& c) : controller (c) {}

    struct Call
    {
        std::string name;
        // Hooks with no condition to check pass true, so only their order and thread count.
        bool held;                  // the call's own condition (see each hook)
        std::thread::id thread;
    };

    void makeFolders() override { record ("makeFolders", controller.workFolder.isDirectory()); }
    void copyPackage() override
    {
        record ("copyPackage", controller.systemFolder.getChildFile ("version.txt").existsAsFile());
    }
    // Before the last used setup is read: nothing is read yet.
    void recoverLeftovers (const juce::String&) override
    {
        record ("recoverLeftovers", ! controller.setupLoaded && controller.setupFilesFolder.isDirectory());
    }
    void startCloud() override { record ("startCloud", controller.pollEnabled.load()); }
    bool micFileMissing (const juce::String&) override
    {
        // Must be asked before the controller thread starts. The answer true comes back as the
        // flag of startupWork, which records it as its condition: false there means the answer was
        // lost on the way.
        record ("micFileMissing", ! controller.isThreadRunning());
        return true;
    }
    void startupWork (const juce::String&, bool missing) override { record ("startupWork", missing); }
    std::optional<double> micCorrection (const juce::String&) override
    {
        record ("micCorrection", true);
        // Differs from the 0.0 seen without hooks, and is exact in binary, so the test can compare
        // it with ==.
        return -1.25;
    }
    void wooferSwept (int, int) override { record ("wooferSwept", true); }
    void swapSpeakers (Device*, Device*) override { record ("swapSpeakers", true); }
    void quitting() override { record ("quitting", true); }

    std::vector<Call> calls() const
    {
        // Returns a copy made under the lock, so a test can walk the list while another thread
        // still records.
        std::lock_guard<std::mutex> g (lock);
        return recorded;
    }

private:
    void record (const char* name, bool held)
    {
        std::lock_guard<std::mutex> g (lock);
        recorded.push_back ({ name, held, std::this_thread::get_id() });
    }

    MainController& controller;
    mutable std::mutex lock;
    std::vector<Call> recorded;
};

class ControllerHooksTest : public ControllerFixture
{
};
} // namespace

TEST_F (ControllerHooksTest, StartUpAsksThemInTurnThePollTakesTheCorrectionAndQuittingComesLast)
{
    network.addUnit (0x100001, "6230A");
    makeController();
    RecordingHooks hooks (*controller);
    controller->setHooks (&hooks);
    controller->initialize ("4.0.0");
    controller->waitForStartupWork();
    // The correction arrives on the controller thread, apart from the start-up work, so it has to
    // be awaited before quitting.
    ASSERT_TRUE (waitFor ([this] { return controller->adapter->micCorrection.load() == -1.25; }))
        << "the poll step applies the correction the hooks read";
    controller->prepareForQuit();

    std::vector<RecordingHooks::Call> startUp;
    // micCorrection comes from the poll and has no fixed place among the others; without it the
    // order can be compared entry by entry.
    for (const auto& c : hooks.calls())
        if (c.name != "micCorrection")
            startUp.push_back (c);
    const std::vector<std::string> expected { "makeFolders", "copyPackage", "recoverLeftovers", "startCloud",
                                              "micFileMissing", "startupWork", "quitting" };
    // Stops the test here on a wrong count, since the indexing below relies on seven entries.
    ASSERT_EQ (startUp.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (startUp[i].name, expected[i]);
        EXPECT_TRUE (startUp[i].held) << expected[i] << ": asked at the wrong moment (or without the missing file)";
    }
    const auto caller = std::this_thread::get_id();
    // Index 5 is startupWork, counting makeFolders as 0.
    EXPECT_NE (startUp[5].thread, caller) << "the start-up's cloud work runs beside the caller";
    for (const auto& c : hooks.calls())
    {
        if (c.name == "micCorrection")
        {
            EXPECT_NE (c.thread, caller) << "the poll step runs on the controller thread";
        }
    }
}

TEST_F (ControllerHooksTest, WithoutHooksTheControllerStartsPollsSwapsNothingAndQuits)
{
    network.addUnit (0x100001, "6230A");
    network.addUnit (0x100002, "6230A");
    makeController();
    controller->setHooks (nullptr);
    controller->initialize ("4.0.0");
    controller->waitForStartupWork();
    ASSERT_TRUE (waitForUnitsOnline (2));
    EXPECT_EQ (controller->adapter->micCorrection.load(), 0.0);

    myController = controller.get();
    {
        std::lock_guard<std::mutex> g (controller->controllerMutex);
        auto& devices = controller->setup->devices;
        ASSERT_EQ (devices.size(), 2u);
        // Copies of the ids from before the swap, so the checks compare against the old order.
        const auto first = devices[0]->deviceId, second = devices[1]->deviceId;
        TileDrop::swapSpeakers (*devices[0], *devices[1]);
        EXPECT_EQ (devices[0]->deviceId, first);
        EXPECT_EQ (devices[1]->deviceId, second);
    }
    // Cleared before the fixture's controller goes, so the global pointer does not outlive it.
    myController = nullptr;

    const auto file = controller->setupFilesFolder.getChildFile ("bare.kvo");
    ASSERT_TRUE (controller->files().WriteSetup (file.getFullPathName(), false));
    controller->prepareForQuit();
    EXPECT_TRUE (file.existsAsFile());
}

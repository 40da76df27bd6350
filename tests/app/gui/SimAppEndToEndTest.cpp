#include "AppProcess.h"
#include "SimRoom.h"
#include "network/vrkVNetEngine.h"

#include <gtest/gtest.h>

// The program on the simulated room, driven from outside through the X
// server: it starts on the room's setup, the units come on line on the main
// page's grid, a wheel turn on the level slider reaches the units, and it quits.
namespace
{
const juce::String title = "RNX4  " RNX_VERSION_TEXT;

struct SimAppEndToEndTest : ::testing::Test
{
    juce::TemporaryFile temp;
    std::unique_ptr<AppProcess> app;

    void SetUp() override
    {
        temp.getFile().createDirectory();
        app = std::make_unique<AppProcess> (temp.getFile());
        app->binary = RNX_SIM_APP_BINARY;
    }

    void TearDown() override
    {
        app.reset();
        temp.getFile().deleteRecursively();
    }

    // One value of the program's status file ("online", "shown", "gain").
    juce::int64 status (const juce::String& key) const
    {
        for (auto& line : juce::StringArray::fromLines (temp.getFile().getChildFile ("sim-status.txt").loadFileAsString()))
            if (line.startsWith (key + " "))
                return line.fromFirstOccurrenceOf (" ", false, false).getLargeIntValue();
        return -1;
    }

    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        for (int waited = 0; waited < timeoutMs; waited += 50)
        {
            if (condition())
                return true;
            juce::Thread::sleep (50);
        }
        return condition();
    }

    static int run (const juce::String& command)
    {
        return std::system (command.toRawUTF8());
    }
};
} // namespace

TEST_F (SimAppEndToEndTest, UnitsComeOnLineOnTheGridAndTheWheelMovesTheirLevel)
{
    if (run ("command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xdotool is not installed";

    // The room's setup (every unit placed, the level at -30 dB) is the last used one.
    sim::SimRoom room;
    room.populate();
    const auto setup = temp.getFile().getChildFile ("Simulated room.kvo");
    ASSERT_TRUE (room.writeSetup (setup));
    temp.getFile().getChildFile ("xdg/Varkelo/RNXv4.cfg")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                          "  <VALUE name=\"cloudHost\" val=\"http://127.0.0.1:9/\"/>\n"
                          "  <VALUE name=\"lastUsedSetup\" val=\"" + setup.getFullPathName() + "\"/>\n</PROPERTIES>\n");

    app->startMain();
    juce::Rectangle<int> bounds;
    ASSERT_TRUE (app->waitForWindow (title, 20000, &bounds));
    for (int i = 0; i < 100 && bounds.getWidth() != 900; ++i)
    {
        juce::Thread::sleep (50);
        AppProcess::countWindows (title, &bounds);
    }

    const auto units = (int) room.units().size();
    EXPECT_TRUE (waitFor ([&] { return status ("online") == units && status ("shown") == units; }, 20000))
        << "online " << status ("online") << ", shown " << status ("shown");
    EXPECT_TRUE (waitFor ([&] { return status ("gain") == (juce::int64) vrkVNetEngine::levelToGain (-30.0f); }, 5000));

    // Four wheel steps up on the level slider: +2 dB. The slider lies in the
    // second column of the page, below the menu bar.
    const auto x = bounds.getX() + 158, y = bounds.getY() + 24 + 250;
    ASSERT_EQ (run ("xdotool mousemove " + juce::String (x) + " " + juce::String (y)
                    + " sleep 0.3 click 4 sleep 0.1 click 4 sleep 0.1 click 4 sleep 0.1 click 4"), 0);
    // Each step that reaches the window raises the level by half a decibel
    // (an X server under load may drop a synthetic click, never add one).
    auto raisedBySteps = [&] {
        for (float level = -29.5f; level <= -28.0f; level += 0.5f)
            if (status ("gain") == (juce::int64) vrkVNetEngine::levelToGain (level))
                return true;
        return false;
    };
    EXPECT_TRUE (waitFor ([&] { return status ("gain") == (juce::int64) vrkVNetEngine::levelToGain (-28.0f); }, 3000)
                 || raisedBySteps())
        << "gain " << status ("gain");

    EXPECT_EQ (app->interrupt (15000), 0);
}

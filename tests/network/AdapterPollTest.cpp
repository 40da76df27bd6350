/*
 * Polls a simulated adapter and checks the state that each reply leaves behind: microphone and
 * potentiometer presence, levels, remote key actions and change broadcasts. A test sets fields of
 * the adapter or the simulated node, polls with hand-made records or with the node's own, then
 * reads the adapter's fields. Broadcasts are counted only after the message loop has been
 * dispatched, so changes made before one dispatch may arrive as a single call. State carries over
 * from poll to poll, which is why table tests put back the fields they depend on before each row.
 * The tests also play the controller's part by clearing the pending flag after a key.
 */
#include "AdapterFixture.h"

#include <cstdint>
#include <cstring>
#include <vector>

using sim::adapterRecord;
using sim::Bytes;

namespace
{
// The left side is taken by value, so a chain of + grows one private copy and leaves the operands
// alone. Adding a value to itself works too, because the inserted range then belongs to a
// different object.
Bytes operator+ (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// The terminating zero is left out: "0" gives the single byte 0x30, not a record followed by a
// stray zero.
Bytes chars (const char* text) { return Bytes (text, text + std::strlen (text)); }
} // namespace

// Begins each test on line. The log is cleared last, so frame counts cover only what the test
// itself sends.
class AdapterPoll : public AdapterFixture
{
protected:
    void SetUp() override
    {
        AdapterFixture::SetUp();
        node.reportsPeripherals = false;   // the tests give the records
        bringOnline();
        network.clearLog();
    }

    // Gives the adapter some state that going off line must clear.
    void dirty()
    {
        // Every value here differs from the one expectCleared wants, so a field that was skipped
        // shows up as a failure.
        adapter.micCounter = 4;
        adapter.potPresent = 1;
        adapter.potLevel = -200;
        adapter.micPeak = 9;
        adapter.micRms = 8;
        adapter.levelStep = 2;
        adapter.muteKey = 1;
        adapter.repeatCount = 5;
    }

    // The repeat count is a parameter because the two ways of losing the adapter differ: it goes
    // to 0 when busy or off line, but is kept after an unanswered poll. The cleared level of -1400
    // (tenths of a dB) lies below -1300, the value the filter gives for the lowest readings, so
    // the two can be told apart.
    void expectCleared (int repeatCount)
    {
        EXPECT_FALSE (adapter.online.load());
        EXPECT_EQ (adapter.micCounter.load(), 0);
        EXPECT_EQ (adapter.potPresent.load(), 0);
        EXPECT_EQ (adapter.potLevel.load(), -1400);
        EXPECT_EQ (adapter.micPeak.load(), 0);
        EXPECT_EQ (adapter.micRms.load(), 0);
        EXPECT_EQ (adapter.levelStep.load(), 0);
        EXPECT_EQ (adapter.muteKey.load(), 0);
        EXPECT_EQ (adapter.repeatCount, repeatCount);
    }
};

TEST_F (AdapterPoll, BusyOrOffLineClearsTheStateWithoutAsking)
{
    for (bool busy : { true, false })
    {
        SCOPED_TRACE (busy ? "busy" : "off line");
        adapter.online = busy;   // busy while on line, or simply off line
        adapter.busy = busy;
        dirty();
        EXPECT_FALSE (adapter.Send_Poll());
        expectCleared (0);
    }
    // Checked after both passes: neither of them put a frame on the network.
    EXPECT_TRUE (network.sentFrames().empty());
}

TEST_F (AdapterPoll, AnUnansweredPollIsRetriedOnce)
{
    // Only the first reply is lost, so the second request succeeds and the poll as a whole returns
    // true.
    network.dropNextReplyReports (1);
    EXPECT_TRUE (adapter.Send_Poll());
    EXPECT_EQ (framesTo (0x08), 2);

    network.clearLog();
    // Now both requests go unanswered. The count of two shows that there is no third try before
    // the state is cleared.
    network.adapterAnswers = false;
    dirty();
    EXPECT_FALSE (adapter.Send_Poll());
    EXPECT_EQ (framesTo (0x08), 2);
    for (const auto& f : network.sentFrames (1, 0x08))
        EXPECT_EQ (sim::hex (f), "01 08");
    expectCleared (5);   // the repeat count survives a lost adapter
}

TEST_F (AdapterPoll, MicrophonePresenceIsCountedAndBroadcastOnce)
{
    ChangeCounter mic (adapter.micBroadcaster);
    ChangeCounter pot (adapter.potBroadcaster);

    // Each '0' record raises the counter by one and it stops at 4, so the fifth changes nothing. A
    // single '1' takes it straight back to 0.
    poll (chars ("00000"));
    EXPECT_EQ (adapter.micCounter.load(), 4);
    messageLoop.dispatch();
    EXPECT_EQ (mic.calls(), 1);   // four messages before the first delivery: one call

    poll (chars ("1"));
    EXPECT_EQ (adapter.micCounter.load(), 0);
    messageLoop.dispatch();
    EXPECT_EQ (mic.calls(), 2);

    poll (chars ("1"));           // already absent: nothing to tell
    poll (chars ("0"));
    EXPECT_EQ (adapter.micCounter.load(), 1);
    messageLoop.dispatch();
    EXPECT_EQ (mic.calls(), 3);
    EXPECT_EQ (pot.calls(), 0);
}

TEST_F (AdapterPoll, PotentiometerPresenceAndMicrophoneLevels)
{
    ChangeCounter pot (adapter.potBroadcaster);

    // The record values are signed, as the -5 shows. The unknown byte at the end does not disturb
    // the records read before it.
    poll (chars ("2") + adapterRecord (0xDD, 1234) + adapterRecord (0xDE, -5) + chars ("X"));
    EXPECT_EQ (adapter.potPresent.load(), 1);
    EXPECT_EQ (adapter.micRms.load(), 1234);
    EXPECT_EQ (adapter.micPeak.load(), -5);
    messageLoop.dispatch();
    EXPECT_EQ (pot.calls(), 1);

    // Presence was already known, so the repeated '2' sends no broadcast and the count stays at
    // one.
    poll (chars ("2"));
    messageLoop.dispatch();
    EXPECT_EQ (pot.calls(), 1);

    // The potentiometer going away also clears the microphone levels.
    poll (chars ("3"));
    EXPECT_EQ (adapter.potPresent.load(), 0);
    EXPECT_EQ (adapter.micRms.load(), 0);
    EXPECT_EQ (adapter.micPeak.load(), 0);
    messageLoop.dispatch();
    EXPECT_EQ (pot.calls(), 2);
}

TEST_F (AdapterPoll, PeripheralsReportedByTheAdapterReachTheState)
{
    node.reportsPeripherals = true;
    node.potPresent = true;
    node.potTenths = -255;
    node.micPresent = true;
    node.micRms = 300;
    node.micPeak = 4000;
    // The counter rises over several replies, and five polls are enough to bring it to its ceiling
    // of 4.
    for (int i = 0; i < 5; ++i)
        poll();
    EXPECT_EQ (adapter.micCounter.load(), 4);
    EXPECT_EQ (adapter.potPresent.load(), 1);
    EXPECT_EQ (adapter.potLevel.load(), -255);
    EXPECT_EQ (adapter.micRms.load(), 300);
    EXPECT_EQ (adapter.micPeak.load(), 4000);

    // Absence needs no such build-up: one poll takes the counter from 4 to 0.
    node.micPresent = false;
    node.potPresent = false;
    poll();
    EXPECT_EQ (adapter.micCounter.load(), 0);
    EXPECT_EQ (adapter.potPresent.load(), 0);
    EXPECT_EQ (adapter.micRms.load(), 0);
}

TEST_F (AdapterPoll, ATruncatedRecordEndsTheParsing)
{
    // A record cut short must not take the reply's CRC bytes as its value.
    for (uint8_t type : { 0xDC, 0xDD, 0xDE, 0xDF })
        for (int valueBytes = 0; valueBytes < 4; ++valueBytes)
        {
            SCOPED_TRACE (testing::Message() << std::hex << (int) type << " with " << valueBytes << " bytes");
            // The counter carries over between polls. Without this reset the sixteen passes would
            // run it up to 4 and the check for 1 would fail.
            adapter.micCounter = 0;
            adapter.pending = false;
            Bytes records = chars ("0");
            records.push_back (type);
            // A whole record has four value bytes, so zero to three leave it cut. The filler is
            // not zero, so a value wrongly put together from it would differ from the expected
            // cleared fields.
            records.insert (records.end(), (size_t) valueBytes, 0x7F);
            poll (records);
            // The '0' ahead of the cut record still counts; only the cut record is dropped.
            EXPECT_EQ (adapter.micCounter.load(), 1);
            EXPECT_EQ (adapter.micRms.load(), 0);
            EXPECT_EQ (adapter.micPeak.load(), 0);
            EXPECT_EQ (adapter.potLevel.load(), -1400);
            EXPECT_FALSE (adapter.pending.load());
            EXPECT_EQ (adapter.lastCommand, "-");
        }

    // Whole records before a cut one are used; bytes after it are not.
    adapter.micCounter = 0;
    // Both '0' records and the 77 are taken. The last record has two of its four value bytes, so
    // the peak stays at 0.
    poll (chars ("0") + adapterRecord (0xDD, 77) + chars ("0") + Bytes { 0xDE, 0x00, 0x01 });
    EXPECT_EQ (adapter.micCounter.load(), 2);
    EXPECT_EQ (adapter.micRms.load(), 77);
    EXPECT_EQ (adapter.micPeak.load(), 0);
}

// ---- remote keys ----

struct KeyCase
{
    const char* build;
    uint32_t key;
    // Set before the poll. Above 0, the level keys step the group instead of the volume.
    int micCounter;
    int muteBefore;
    const char* command;   // lastCommand afterwards; "-" when ignored
    int groupStep;
    int levelStep;
    int muteAfter;
};

class AdapterKeys : public AdapterPoll
{
};

TEST_F (AdapterKeys, KeyCodesByBuild)
{
    // The rows on both sides of the boundary show that builds from 3000 on use the newer table.
    // There, 0x00080000 to 0x00080003 mean up, while 0x00080004 is ignored. Older builds read the
    // key as a signed number of which only the sign matters: 5 gives a step of 1, and 0xFFFFFFFB,
    // which is -5, gives a step of -1.
    const KeyCase cases[] = {
        { "3100", 0x00108000, 0, 0, "ChangeGroup (-)", -1, 0, 0 },
        { "3100", 0x00908000, 0, 0, "ChangeGroup (-)", -1, 0, 0 },
        { "3100", 0x00100000, 0, 0, "ChangeGroup (+)", 1, 0, 0 },
        { "3100", 0x00900000, 0, 0, "ChangeGroup (+)", 1, 0, 0 },
        { "3100", 0x00080000, 0, 0, "Volume (+)", 0, 1, 0 },
        { "3100", 0x00080003, 0, 0, "Volume (+)", 0, 1, 0 },
        { "3100", 0x00080004, 0, 0, "-", 0, 0, 0 },
        { "3100", 0x00080001, 4, 0, "ChangeGroup (+)", 1, 0, 0 },   // the microphone is in: groups
        { "3100", 0x00088000, 0, 0, "Volume (-)", 0, -1, 0 },
        { "3100", 0x00088000, 1, 0, "ChangeGroup (-)", -1, 0, 0 },
        { "3100", 0x00068000, 0, 0, "Mute", 0, 0, 1 },
        { "3100", 0x00068000, 0, 1, "UnMute", 0, 0, 0 },
        { "3000", 0x00000005, 0, 0, "-", 0, 0, 0 },
        { "2999", 0x00000005, 0, 0, "Volume (+)", 0, 1, 0 },
        { "2900", 0xFFFFFFFB, 0, 0, "Volume (-)", 0, -1, 0 },
        { "2900", 0x00108000, 0, 0, "Volume (+)", 0, 1, 0 },        // newer codes mean nothing special
        { "2900", 0x00000005, 4, 0, "ChangeGroup (+)", 1, 0, 0 },
        { "2900", 0x80000000, 2, 0, "ChangeGroup (-)", -1, 0, 0 },
        { "2900", 0x00068000, 0, 1, "Volume (+)", 0, 1, 0 },        // cancels the remote mute
        { "beta", 0xFFFFFFFB, 0, 0, "Volume (-)", 0, -1, 0 },      // no number: the older table
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "build " << c.build << " key " << std::hex << c.key);
        // The build comes from the node's identity, so the adapter has to go on line again after
        // each change of it.
        node.identity39 = identityOfBuild (c.build);
        bringOnline();
        adapter.lastCommand = "-";
        adapter.pending = false;
        adapter.groupStep = 0;
        // Makes each row a first press. With one press already counted, a level key would give the
        // pause step 0 instead of 1.
        adapter.repeatCount = 0;
        adapter.micCounter = c.micCounter;
        adapter.muteKey = c.muteBefore;
        node.pressKey (c.key);
        poll();
        EXPECT_EQ (adapter.lastCommand, c.command);
        // The command is wrapped in a std::string so that the texts are compared, not the
        // pointers.
        EXPECT_EQ (adapter.pending.load(), std::string (c.command) != "-");
        EXPECT_EQ (adapter.groupStep.load(), c.groupStep);
        EXPECT_EQ (adapter.levelStep.load(), c.levelStep);
        EXPECT_EQ (adapter.muteKey.load(), c.muteAfter);
    }
}

// Zero has no direction, so there is no command and no step. Pending still rises, unlike for the
// ignored codes of the newer table.
TEST_F (AdapterKeys, AZeroKeyOnAnOlderBuildOnlyRaisesPending)
{
    node.identity39 = identityOfBuild ("2900");
    bringOnline();
    node.pressKey (0);
    poll();
    EXPECT_TRUE (adapter.pending.load());
    EXPECT_EQ (adapter.lastCommand, "-");
    EXPECT_EQ (adapter.levelStep.load(), 0);
}

TEST_F (AdapterKeys, AHeldLevelKeyPausesOnceThenSpeedsUp)
{
    // One entry per poll with the key held: a single step, one pause, five steps of 2, five of 10,
    // then 20 from the thirteenth poll on.
    const int expected[] = { 1, 0, 2, 2, 2, 2, 2, 10, 10, 10, 10, 10, 20, 20, 20 };
    for (uint32_t key : { 0x00080001u, 0x00088000u })
    {
        const int sign = key == 0x00080001u ? 1 : -1;
        SCOPED_TRACE (sign > 0 ? "up" : "down");
        for (int step : expected)
        {
            node.pressKey (key);
            poll();
            EXPECT_EQ (adapter.levelStep.load(), sign * step);
            adapter.pending = false;   // the controller takes the event
        }
        // Released: the count starts again.
        poll();
        EXPECT_EQ (adapter.levelStep.load(), 0);
        EXPECT_EQ (adapter.repeatCount, 0);
        node.pressKey (key);
        poll();
        EXPECT_EQ (adapter.levelStep.load(), sign);
        adapter.pending = false;
        // A poll without a key brings the repeat count back to 0, so the second key starts from
        // the same state as the first.
        poll();
    }
}

TEST_F (AdapterKeys, ALevelKeyAfterMuteUnmutesAndStepsOnce)
{
    node.pressKey (0x00068000);
    poll();
    EXPECT_EQ (adapter.muteKey.load(), 1);
    adapter.pending = false;

    // The three polls give -1, -1 and 0. The poll that unmutes does not count as a repeat, so the
    // next one is a first step again and the pause comes third.
    node.pressKey (0x00088000, 3);
    poll();
    EXPECT_EQ (adapter.muteKey.load(), 0);
    EXPECT_EQ (adapter.levelStep.load(), -1);
    adapter.pending = false;
    poll();
    EXPECT_EQ (adapter.levelStep.load(), -1);   // the count began again at the unmute
    adapter.pending = false;
    poll();
    EXPECT_EQ (adapter.levelStep.load(), 0);
}

TEST_F (AdapterKeys, TheStopCodeOfAnOlderBuildEndsTheReply)
{
    node.identity39 = identityOfBuild ("2900");
    bringOnline();
    node.pressKey (5);
    poll();
    EXPECT_EQ (adapter.levelStep.load(), 1);
    adapter.pending = false;

    // Neither the records after it nor the final level step are processed.
    node.pressKey (0x00800000);
    poll (chars ("0"));
    EXPECT_EQ (adapter.micCounter.load(), 0);
    // The step of the earlier key is still there. Had the final level step run, this second poll
    // would have left 0, whether taken as a pause or as a release.
    EXPECT_EQ (adapter.levelStep.load(), 1);
    EXPECT_EQ (adapter.repeatCount, 1);
}

// ---- potentiometer ----

TEST_F (AdapterPoll, PotentiometerFilter)
{
    struct Case { int levelBefore; int safeBefore; int record; int levelAfter; int safeAfter; int broadcasts; };
    // Levels are tenths of a dB. A change under 10 adds one to the still count, exactly 10 leaves
    // it, and more than 10 sets it to 0. At a count of 21, changes of up to 10 are ignored. In the
    // last row the difference is 2147483647 + 300 = 2147483947, too large for a 32-bit int, and it
    // must still pass as a real move.
    const Case cases[] = {
        { -1400, 0, -2000, -1300, 0, 1 },    // below -120.0 dB reads as -130.0 dB
        { -300, 0, -1201, -1300, 0, 1 },
        { -300, 0, -1200, -1200, 0, 1 },
        { -300, 21, -295, -300, 21, 0 },     // still knob: jitter is ignored
        { -300, 21, -290, -300, 21, 0 },
        { -300, 21, -280, -280, 0, 1 },      // a real move is taken and starts counting again
        { -300, 5, -295, -295, 6, 1 },
        { -300, 5, -290, -290, 5, 1 },       // exactly 1.0 dB: taken, not counted
        { -300, 20, -300, -300, 21, 0 },     // an unchanged value is not broadcast
        { -300, 0, 2147483647, 2147483647, 0, 1 },
    };
    ChangeCounter level (adapter.potLevelBroadcaster);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.levelBefore << " -> " << c.record << ", still " << c.safeBefore);
        adapter.potLevel = c.levelBefore;
        adapter.safe_pot = c.safeBefore;
        level.reset();
        poll (adapterRecord (0xDF, c.record));
        messageLoop.dispatch (5);
        EXPECT_EQ (adapter.potLevel.load(), c.levelAfter);
        EXPECT_EQ (adapter.safe_pot, c.safeAfter);
        EXPECT_EQ (level.calls(), c.broadcasts);
    }
}

TEST_F (AdapterPoll, AStillKnobIgnoresSmallChangesUntilItMoves)
{
    node.reportsPeripherals = true;
    node.potPresent = true;
    node.potTenths = -300;
    // The first poll moves the level from -1400 to -300, which sets the still count to 0. The
    // other 21 polls bring it to 21.
    for (int i = 0; i < 22; ++i)
        poll();
    EXPECT_EQ (adapter.safe_pot, 21);

    node.potTenths = -295;
    poll();
    EXPECT_EQ (adapter.potLevel.load(), -300);
    // The ignored -295 was not stored, so this reading is compared with -300: a move of 2.0 dB,
    // which is taken.
    node.potTenths = -280;
    poll();
    EXPECT_EQ (adapter.potLevel.load(), -280);
    EXPECT_EQ (adapter.safe_pot, 0);
}

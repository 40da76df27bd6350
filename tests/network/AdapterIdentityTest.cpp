/*
 * Runs an Adapter against a simulated node and checks both what it takes over from the replies and
 * which frames it sends. A test arranges the node's answers, calls the adapter and then looks at
 * the network's log, often by counting the frames of one command. Most tests go through
 * bringOnline first, because the microphone and store calls send nothing while the adapter is off
 * line. Setting adapterAnswers to false stands for an adapter that does not reply.
 */
#include "AdapterFixture.h"

#include <functional>

using sim::Bytes;

// Adds nothing to the fixture: TEST_F names the suite after the class it is given.
class AdapterIdentity : public AdapterFixture
{
};

TEST_F (AdapterIdentity, GoingOnLineReadsIdentityBuildAndBarcode)
{
    bringOnline();
    EXPECT_EQ (adapter.modelString, "RNXA");
    EXPECT_EQ (adapter.typeCode, "5");
    EXPECT_EQ (adapter.hardwareVersion, "2");
    EXPECT_EQ (adapter.microVersion, "1.4.0.3100");
    EXPECT_EQ (adapter.dspVersion, "3100");   // the build number, from the micro version
    EXPECT_EQ (adapter.getBuildNumber(), 3100);
    EXPECT_EQ (adapter.barcode, "rnx0042");   // kept as the adapter reports it
    EXPECT_EQ (adapter.getSoftwareversion(), "RNXA 5 2 1.4.0.3100 3100");
    EXPECT_EQ (sim::hex (network.sentFrames (1, 0x19).at (0)), "01 19 01");

    // From off line the microphone is not asked; once on line it is.
    EXPECT_EQ (framesTo (0x51), 0);
    EXPECT_EQ (adapter.micSerial, "000000");
    // The adapter is already on line here, so this second call is the one that asks for the
    // microphone.
    adapter.setOnline (true);
    EXPECT_EQ (framesTo (0x51), 1);
    EXPECT_EQ (adapter.micSerial, "M12345");

    // Going off line reads the identity all the same.
    network.clearLog();
    // The log was cleared just before, so the one 0x39 frame counted below belongs to this call.
    adapter.setOnline (false);
    EXPECT_FALSE (adapter.online.load());
    EXPECT_EQ (framesTo (0x39), 1);
}

TEST_F (AdapterIdentity, IdentityFieldsThatAreNotANumberReadAsBuildZero)
{
    struct Case { std::string micro; std::string dsp; juce::String dspVersion; int build; };
    // The build is the fourth part of the micro version, so 1.4.0.3200 gives 3200 even though the
    // BLD field says 0. With fewer than four parts the BLD field is used. Text that is not a
    // number is kept as dspVersion but counts as build 0.
    const Case cases[] = {
        { " \t1.4.0.3200", "0", "3200", 3200 },   // leading white space is dropped
        { "1.4.0", "2950", "2950", 2950 },        // fewer than four parts: the identity's own field
        { "1.4.0.beta", "0", "beta", 0 },
        { "1.4", "", "", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.micro);
        node.identity39 = "TYP-5;MOD-RNXA;SW-" + c.micro + ";HW-2;BLD-" + c.dsp;
        bringOnline();
        EXPECT_EQ (adapter.dspVersion, c.dspVersion);
        EXPECT_EQ (adapter.getBuildNumber(), c.build);
    }
}

TEST_F (AdapterIdentity, AnUnansweredOrIncompleteIdentityLeavesItOffLine)
{
    struct Case { const char* name; std::function<void (sim::SimAdapterNode&, sim::SimNetwork&)> arrange; };
    const Case cases[] = {
        { "silent adapter", [] (auto&, auto& n) { n.adapterAnswers = false; } },
        { "four fields", [] (auto& a, auto&) { a.identity39 = "TYP-5;MOD-RNXA;SW-1.4.0.3100;HW-2"; } },
        { "empty model", [] (auto& a, auto&) { a.identity39 = "TYP-5;MOD-;SW-1.4.0.3100;HW-2;BLD-0"; } },
        { "no barcode", [] (auto& a, auto&) { a.answersBarcode = false; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a node that answers correctly, so that only the fault it arranges
        // can keep the adapter off line.
        network.adapterAnswers = true;
        node.identity39 = identityOfBuild ("3100");
        node.answersBarcode = true;
        c.arrange (node, network);
        // A new adapter for each case, so nothing read in an earlier one can help it on line.
        Adapter a;
        a.engine = engine.get();
        // A failed attempt must not overwrite the barcode already held.
        a.barcode = "KEPT";
        a.setOnline (true);
        EXPECT_FALSE (a.online.load());
        EXPECT_EQ (a.barcode, "KEPT");
    }
}

TEST_F (AdapterIdentity, MicrophoneSerialAcceptsOnlySixLettersOrDigitsAndIsEmptyWithoutOne)
{
    struct Case { const char* name; std::string reported; juce::String returned; juce::String stored; };
    // Both kinds of bad reply return an empty text but differ in what they leave stored. A wrong
    // length keeps the old serial, while six characters with a forbidden one among them reset it
    // to \"000000\". The zero byte needs the explicit length 6, or the string would end there. The
    // non-ASCII literal is split because B to E would otherwise be read as further hex digits.
    const Case cases[] = {
        { "good", "A1b2C3", "A1b2C3", "A1b2C3" },
        { "short reply", "A1B2C", "", "OLD001" },      // 10-byte reply: not used at all
        { "long reply", "A1B2C3D", "", "OLD001" },     // 12-byte reply
        { "zero byte", std::string ("A1\0B2C", 6), "", "000000" },
        { "path characters", "../a/b", "", "000000" },
        { "blank", "AB CD1", "", "000000" },
        { "query characters", "a?b=c&", "", "000000" },
        { "non-ASCII letter", "\xC4" "BCDE1", "", "000000" },
    };
    bringOnline();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        node.micSerial = c.reported;
        // Set again for each case, to tell a serial that was kept from one that was reset.
        adapter.micSerial = "OLD001";
        EXPECT_EQ (adapter.getMicrophoneSerial(), c.returned);
        EXPECT_EQ (adapter.micSerial, c.stored);
    }

    // Off line nothing is asked, and no serial is an empty text (never a default file's serial).
    network.clearLog();
    // Writing the flag directly sends no frames, whereas setOnline would read the identity.
    adapter.online = false;
    EXPECT_EQ (adapter.getMicrophoneSerial(), "");
    EXPECT_EQ (framesTo (0x51), 0);
}

TEST_F (AdapterIdentity, WritingTheMicrophoneSerialStoresIt)
{
    bringOnline();
    adapter.setMicrophoneSerial ("AB12c3");
    // The last six bytes are the serial in ASCII, from 41 for A to 33 for 3.
    EXPECT_EQ (sim::hex (network.sentFrames (1, 0x51).at (0)), "01 51 02 41 42 31 32 63 33");
    // The 0x33 frame follows the write and makes the adapter store the serial.
    EXPECT_EQ (sim::hex (network.sentFrames (1, 0x33).at (0)), "01 33 00");
    EXPECT_EQ (node.storedSerial, "AB12c3");
    EXPECT_EQ (adapter.getMicrophoneSerial(), "AB12c3");

    struct Case { const char* name; juce::String serial; bool online; };
    // Length, characters and the on-line state are all checked before anything is sent, so these
    // cases must leave the log empty.
    const Case cases[] = {
        { "five characters", "AB12C", true },
        { "seven characters", "AB12C34", true },
        { "path characters", "a/../b", true },
        { "off line", "ZZ9999", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        network.clearLog();
        adapter.online = c.online;
        adapter.setMicrophoneSerial (c.serial);
        EXPECT_TRUE (network.sentFrames().empty());
    }
    // Still the one store from the valid write above.
    EXPECT_EQ (node.stores, 1);

    // A write the adapter does not acknowledge is not stored.
    adapter.online = true;
    // The write goes out but gets no answer, so the store command must not follow it.
    network.adapterAnswers = false;
    adapter.setMicrophoneSerial ("XY7777");
    EXPECT_EQ (framesTo (0x51), 1);
    EXPECT_EQ (framesTo (0x33), 0);
}

TEST_F (AdapterIdentity, StoreSettingsOnlyWhenOnLine)
{
    adapter.online = false;
    EXPECT_FALSE (adapter.setStoreSettings (0));
    EXPECT_TRUE (network.sentFrames().empty());

    bringOnline();
    EXPECT_TRUE (adapter.setStoreSettings (7));
    // The node is new for each test, so this counts only the call just made.
    EXPECT_EQ (node.stores, 1);

    // On line but without an answer, the call has to report failure.
    network.adapterAnswers = false;
    EXPECT_FALSE (adapter.setStoreSettings (0));
}

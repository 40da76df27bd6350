/*
 * Checks what opening the log does to the file on disk. A missing log is created along with its
 * folder; one above 1,000,000 bytes is cut down to its tail, starting at a line break; then a
 * start banner is appended, and the returned logger adds lines after it. The tests prepare a file,
 * open the log and read the result back as raw bytes or text.
 */
#include "app/LogFile.h"

#include <gtest/gtest.h>

namespace
{
struct LogFileTest : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File log;

    void SetUp() override { log = folder.getFile().getChildFile ("Varkelo").getChildFile ("rnx4.log"); }
    void TearDown() override { folder.getFile().deleteRecursively(); }

    // Raw bytes, because line ends and zero bytes have to be compared exactly as stored.
    juce::MemoryBlock bytes() const
    {
        juce::MemoryBlock m;
        log.loadFileAsData (m);
        return m;
    }

    void write (const juce::MemoryBlock& m) const
    {
        log.getParentDirectory().createDirectory();
        log.replaceWithData (m.getData(), m.getSize());
    }
};

const juce::String stars = juce::String::repeatedString ("*", 58);
} // namespace

TEST_F (LogFileTest, NewLogIsCreatedWithTheBannerAndLinesEndInCrLf)
{
    {
        // The inner scope destroys the logger, so the log is read back only after its writer is
        // gone.
        auto logger = LogFile::open (log);
        logger->logMessage ("Using RNX version: 4.2.2");
    }

    const auto text = log.loadFileAsString();
    ASSERT_TRUE (text.startsWith ("\r\n" + stars + "\r\nRNX4 starting...\r\nLog started: "));
    EXPECT_TRUE (text.endsWith ("\r\n\r\nUsing RNX version: 4.2.2\r\n"));

    // "Log started: " is followed by the local date and time with seconds.
    const auto started = text.fromFirstOccurrenceOf ("Log started: ", false, false).upToFirstOccurrenceOf ("\r\n", false, false);
    // Only the colons are kept: a time such as 09:05:03 has two, whatever the date format.
    EXPECT_EQ (started.retainCharacters (":").length(), 2) << started;
    EXPECT_FALSE (text.containsChar ('\n') && text.replace ("\r\n", "").containsChar ('\n')) << "a bare line feed";
}

TEST_F (LogFileTest, TrimsToTheLastMillionBytesFromALineBreak)
{
    // 1,500,000 bytes of 100-byte lines; the cut point lies inside a line.
    juce::MemoryOutputStream content;
    // Each line is 8 digits, 90 letters and CR LF, 100 bytes in all, so 15,000 lines make the size
    // exactly.
    for (int i = 0; content.getDataSize() < 1500000; ++i)
        content << juce::String (i).paddedLeft ('0', 8) << juce::String::repeatedString ("x", 90) << "\r\n";
    juce::MemoryBlock original (content.getData(), 1500000);
    write (original);

    LogFile::open (log);

    // Expected: from the first CR or LF at or after 500,000 to the end, then the banner.
    const auto* data = static_cast<const char*> (original.getData());
    size_t cut = 500000;
    while (data[cut] != '\r' && data[cut] != '\n')
        ++cut;

    const auto after = bytes();
    const size_t kept = 1500000 - cut;
    // Also keeps the comparison below from reading past the end of a file that was cut too short.
    ASSERT_GT (after.getSize(), kept);
    EXPECT_EQ (std::memcmp (after.getData(), data + cut, kept), 0);
    EXPECT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (after.getData()) + kept, (int) (after.getSize() - kept))
                     .startsWith ("\r\n" + stars + "\r\nRNX4 starting...\r\n"));
}

TEST_F (LogFileTest, IsLeftWholeWhenNoLineBreakCanBeFoundOrItIsSmallEnough)
{
    struct Case { const char* what; size_t size; bool breakAtStart; char filler; };
    const Case cases[] {
        { "last million bytes hold no line break", 1200000, true, 'a' },
        { "zero byte before any line break", 1200000, false, 0 },
        { "exactly the maximum", 1000000, false, 'a' },
    };

    for (auto& c : cases)
    {
        juce::MemoryBlock original (c.size);
        original.fillWith ((juce::uint8) c.filler);
        // For 1,200,000 bytes the search starts at 200,000, so a break at byte 10 is out of its
        // reach.
        if (c.breakAtStart)
            static_cast<char*> (original.getData())[10] = '\n'; // only before the kept part
        write (original);

        LogFile::open (log);

        const auto after = bytes();
        ASSERT_GE (after.getSize(), original.getSize()) << c.what;
        EXPECT_EQ (std::memcmp (after.getData(), original.getData(), original.getSize()), 0) << c.what;
        log.deleteFile();
    }
}

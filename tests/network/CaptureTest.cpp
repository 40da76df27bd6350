#include "EngineFixture.h"

using sim::Bytes;

// Microphone capture: the request [a][05][05]... makes the adapter stream the
// microphone; the recording lands in a 48 kHz 16-bit stereo WAV file.
class Capture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        auto& u = network.addUnit (0x4242, "6240A");
        u.address = 9;
        engine->ridTable[9] = 0x4242;
        wav = dir.getChildFile ("take.wav");
        engine->link->wavePath = wav.getFullPathName();
    }

    void TearDown() override
    {
        dir.deleteRecursively();
        EngineFixture::TearDown();
    }

    bool record()
    {
        vrkMessageBuffer b;
        build (b, { 9, 0x05, 0x05, 0x00, 0x01 });
        engine->Send (&b);
        return b.acknowledged();
    }

    int sampleIndex() const { return engine->link->sampleIndex; }

    struct Wave
    {
        juce::MemoryBlock bytes;
        uint32_t u32 (int at) const
        {
            auto* p = static_cast<const uint8_t*> (bytes.getData()) + at;
            return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t) p[3] << 24);
        }
        uint16_t u16 (int at) const
        {
            auto* p = static_cast<const uint8_t*> (bytes.getData()) + at;
            return (uint16_t) (p[0] | (p[1] << 8));
        }
        int16_t value (int index) const { return (int16_t) u16 (44 + index * 2); }
        int values() const { return ((int) bytes.getSize() - 44) / 2; }
    };

    Wave readWave() const
    {
        Wave w;
        wav.loadFileAsData (w.bytes);
        return w;
    }

    juce::File dir = juce::File::createTempFile ("capture");
    juce::File wav;

public:
    Capture() { dir.createDirectory(); }
};

TEST_F (Capture, FullRecordingGivesTheExpectedFile)
{
    ASSERT_TRUE (record());
    const int frames = 5025 + 41600 - 64;
    EXPECT_EQ (sampleIndex(), 2 * frames);

    const Wave w = readWave();
    ASSERT_EQ (w.values(), 2 * frames);
    EXPECT_EQ (std::string (static_cast<const char*> (w.bytes.getData()), 4), "RIFF");
    EXPECT_EQ (w.u32 (4), 36u + 4u * frames);
    EXPECT_EQ (w.u16 (20), 1);       // PCM
    EXPECT_EQ (w.u16 (22), 2);       // channels
    EXPECT_EQ (w.u32 (24), 48000u);
    EXPECT_EQ (w.u32 (28), 192000u);
    EXPECT_EQ (w.u16 (32), 4);
    EXPECT_EQ (w.u16 (34), 16);
    EXPECT_EQ (w.u32 (40), 4u * frames);

    // The lead-in: 5000 silent frames, 24 frames at 28671 in both channels, one silent frame.
    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (w.value (i), 0) << i;
    for (int i = 10000; i < 10048; ++i)
        ASSERT_EQ (w.value (i), 28671) << i;
    EXPECT_EQ (w.value (10048), 0);
    EXPECT_EQ (w.value (10049), 0);

    // Then the microphone in channel 1, silence in channel 2.
    const auto& sample = network.capture.sample;
    for (int i = 0; i < 1000; ++i)
    {
        ASSERT_EQ (w.value (10050 + 2 * i), sample (i)) << i;
        ASSERT_EQ (w.value (10050 + 2 * i + 1), 0) << i;
    }
}

TEST_F (Capture, EarlyEndReportLookAlikeIsStoredAsAudio)
{
    network.capture.lookalikeEndAt = 500;
    ASSERT_TRUE (record());
    EXPECT_EQ (sampleIndex(), 2 * (5025 + 41600 - 64));
    EXPECT_EQ (readWave().value (10050 + 500 * 64), 0x053F) << "the look-alike's first two bytes, as a sample";
}

TEST_F (Capture, CountMismatchMarksLostReports)
{
    network.capture.audioReports = 1400;
    network.capture.dropReports = 3;   // lost on the way; the adapter still counts them
    ASSERT_TRUE (record());
    EXPECT_TRUE (wav.existsAsFile());
    EXPECT_EQ (sampleIndex(), vrkUSB::kLostReportsIndex);
}

TEST_F (Capture, AFileThatCannotBeWrittenIsALostRecording)
{
    // A missing folder and a folder in place of the file: the whole stream
    // came, but no file holds it. The runners must see the lost-reports mark.
    const juce::File folderInTheWay = dir.getChildFile ("in the way");
    ASSERT_TRUE (folderInTheWay.createDirectory());
    const juce::String paths[] = { dir.getChildFile ("missing").getChildFile ("take.wav").getFullPathName(),
                                   folderInTheWay.getFullPathName() };
    for (const auto& path : paths)
    {
        logger.clear();
        engine->link->wavePath = path;
        EXPECT_TRUE (record()) << path;
        EXPECT_EQ (sampleIndex(), vrkUSB::kLostReportsIndex) << path;
        EXPECT_FALSE (juce::File (path).existsAsFile());
        EXPECT_EQ (logger.countContaining ("could not be written"), 1) << path;
        EXPECT_EQ (logger.countContaining (path), 1) << "the log names the file";
    }
}

TEST_F (Capture, RefusedCaptureWritesNoFileAndDrains)
{
    network.capture.refuse = true;
    network.capture.trailingReports = 40;
    EXPECT_FALSE (record());
    EXPECT_FALSE (wav.existsAsFile());
    EXPECT_EQ (sampleIndex(), engine->link->startIndex);

    // The drained stream does not leak into the next exchange.
    vrkMessageBuffer b;
    build (b, { 9, 0x08 });
    engine->Send (&b);
    EXPECT_TRUE (b.acknowledged());
    EXPECT_EQ (b.rx.length, 5);
}

TEST_F (Capture, ZeroCountFirstReportIsSkipped)
{
    network.capture.zeroCountFirst = true;
    network.capture.audioReports = 1301;   // the reply itself then counts as the first audio report
    record();
    EXPECT_TRUE (wav.existsAsFile());
    // The file holds the reply's report as audio and the 1301 audio reports
    // (64 values each after the lead-in, less the 128 dropped values), but the
    // host counted 1302 against the adapter's 1301: the recording counts as lost.
    EXPECT_EQ (readWave().values(), engine->link->startIndex + 1302 * 64 - 128);
    EXPECT_EQ (sampleIndex(), vrkUSB::kLostReportsIndex);
}

TEST_F (Capture, AdapterFallingSilentEndsTheCapture)
{
    network.capture.sendEnd = false;
    record();
    EXPECT_FALSE (wav.existsAsFile());
    EXPECT_EQ (sampleIndex(), vrkUSB::kLostReportsIndex);

    // The engine is usable again at once.
    vrkMessageBuffer b;
    build (b, { 9, 0x08 });
    engine->Send (&b);
    EXPECT_TRUE (b.acknowledged());
}

TEST_F (Capture, UnplugMidStreamEndsTheCaptureAndTheLinkReopens)
{
    network.capture.unplugAfter = 700;
    record();
    EXPECT_FALSE (wav.existsAsFile());
    EXPECT_EQ (sampleIndex(), vrkUSB::kLostReportsIndex);
    EXPECT_FALSE (engine->link->connected);
    network.replug();
    EXPECT_TRUE (waitForLink (true));
}

TEST_F (Capture, OverlongStreamNeverStoresPastTheBuffer)
{
    network.capture.audioReports = 9000;   // more than 480,000 values hold
    record();
    EXPECT_TRUE (wav.existsAsFile());
    EXPECT_EQ (sampleIndex(), vrkUSB::kLostReportsIndex);
    EXPECT_LE (readWave().values(), vrkUSB::kSampleCapacity);
}

/*
 * Decides from a unit's info line whether a newer image exists, and uploads an image in
 * acknowledged blocks. initFlashUpdateGen2 has to succeed before DoFlash: it clears an earlier
 * failure and binds the image, the engine and a pointer to the unit's address. DoFlash then sends
 * a start message with size and checksum, waits about seven seconds when a window is set, and
 * sends the blocks. Flashing and booting happen in the unit afterwards and are not checked here.
 * failed, percent, busy and stepText carry the state; failureText keeps the cause.
 */
#include "FlashUpdateGen2.h"

#include "FirmwareImages.h"
#include "jobs/JobProgress.h"
#include "network/vrkVNetEngine.h"

#include <climits>

namespace
{
struct Row
{
    const char* model;
    const char* hardware;   // "hw<major>_<minor>_x"
    int build;
    const char* image;
};

// Model and hardware key together select a row, as with the two 3270A entries; no pair occurs
// twice. build is what gets compared, so it has to agree with the number inside the image name.
const Row kRows[] = {
    { "6220A", "hw0_2_x", 5047, "_6220A_sw1_12_2_5047_hw0_2_0_bin" },
    { "6230A", "hw0_2_x", 5027, "_6230A_sw1_12_1_5027_hw0_2_0_bin" },
    { "6240A", "hw0_0_x", 5027, "_6240A_sw1_12_1_5027_hw0_0_0_bin" },
    { "6250A", "hw0_0_x", 5027, "_6250A_sw1_12_1_5027_hw0_0_0_bin" },
    { "6231A", "hw0_1_x", 5009, "_6231A_sw1_20_2_5009_hw0_1_0_bin" },
    { "6241A", "hw0_0_x", 5009, "_6241A_sw1_20_2_5009_hw0_0_0_bin" },
    { "6251B", "hw0_0_x", 5009, "_6251B_sw1_20_2_5009_hw0_0_0_bin" },
    { "6261A", "hw0_0_x", 5009, "_6261A_sw1_20_2_5009_hw0_0_0_bin" },
    { "6330A", "hw0_0_x", 3733, "_6330A_sw1_6_2_3733_hw0_0_0_bin" },
    { "3250A", "hw0_0_x", 5027, "_3250A_sw1_12_1_5027_hw0_0_0_bin" },
    { "3260A", "hw0_0_x", 5047, "_3260A_sw1_12_2_5047_hw0_0_0_bin" },
    { "3270A", "hw0_0_x", 5047, "_3270A_sw1_12_2_5047_hw0_0_0_bin" },
    { "3270A", "hw0_1_x", 5047, "_3270A_sw1_12_2_5047_hw0_1_0_bin" },
    { "3280A", "hw0_0_x", 5047, "_3280A_sw1_12_2_5047_hw0_0_0_bin" },
    { "3282A", "hw0_1_x", 5009, "_3282A_sw1_20_2_5009_hw0_1_0_bin" },
    { "RNX Adapter", "hw0_0_x", 4444, "RNXAdapter_sw1_2_3_4444_hw0_0_0_bin" },
    { "5540A", "hw0_1_x", 4437, "_5540A_sw1_2_0_4437_hw0_1_0_bin" },
    { "4610C", "hw0_0_x", 5027, "_4610C_sw1_12_1_5027_hw0_0_0_bin" },
    { "T470A", "hw0_1_x", 5027, "T470A_sw1_12_1_5027_hw0_1_0_bin" },
    { "R550A", "hw0_1_x", 3724, "R550A_sw1_14_2_3724_hw0_1_0_bin" },
};

const char* const kUpdateAvailable = "Update available.";
// Differs from kNoUpdate just by the full stop, and getUpdateAvailable relies on that to return 0
// rather than -1.
const char* const kSameVersion = "Up-to-date.";
const char* const kNoUpdate = "Up-to-date";

// The decimal value of the leading digits (0 when there are none), capped.
int leadingNumber (const juce::String& text)
{
    long long value = 0;
    for (auto c : text)
    {
        if (c < '0' || c > '9')
            break;
        // Capping at each digit keeps a long run of digits from overflowing.
        value = std::min<long long> (value * 10 + (c - '0'), INT_MAX);
    }
    return (int) value;
}

juce::StringArray splitKeepingEmpty (const juce::String& text, const char* separator)
{
    juce::StringArray parts;
    parts.addTokens (text, separator, "");
    return parts;
}

bool escaped (uint8_t b)
{
    return b == vrkVNetEngine::kFlag || b == vrkVNetEngine::kEscape;
}

// High byte first: 5047 goes out as 00 00 13 B7.
void put32 (vrkMessage& m, uint32_t v)
{
    for (int shift : { 24, 16, 8, 0 })
        m.put ((uint8_t) (v >> shift));
}
} // namespace

FlashUpdateGen2::FlashUpdateGen2() = default;
FlashUpdateGen2::~FlashUpdateGen2() = default;

// ---------------------------------------------------------------- tables

juce::String FlashUpdateGen2::verdictFor (const juce::String& infoLine, juce::String* label)
{
    juce::StringArray fields;
    fields.addTokens (infoLine.trim(), " ", "\"");

    juce::String model, hardware, buildText;
    // With fewer than five fields the strings stay empty, and the hardware check below ends in
    // kNoUpdate.
    if (fields.size() >= 5)
    {
        // The adapter's name takes two fields, which moves the hardware to the fourth, and its
        // build is the fourth part of a dotted version: "1.2.3.4444" gives 4444.
        if (fields[0] == "RNX")
        {
            model = fields[0] + " " + fields[1];
            hardware = fields[3];
            const auto parts = splitKeepingEmpty (fields[4], ".");
            buildText = parts.size() >= 4 ? parts[3] : juce::String();
        }
        else
        {
            model = fields[0];
            hardware = fields[2];
            buildText = fields[4];
        }
    }
    const int build = leadingNumber (buildText);

    if (hardware == "0000")
        hardware = "0.0.0";
    // "0.2.0" becomes "hw0_2_0" and then the key "hw0_2_x". The last part is ignored but must be
    // there: "0.2" gives two parts and no update.
    const auto parts = splitKeepingEmpty ("hw" + hardware.replace (".", "_"), "_");
    if (parts.size() != 3)
        return kNoUpdate;
    const juce::String hardwareKey = parts[0] + "_" + parts[1] + "_x";

    for (const auto& row : kRows)
    {
        if (model != row.model || hardwareKey != row.hardware)
            continue;
        // Set even if the verdict turns out to be no update; without a matching row, label stays
        // as it was.
        if (label != nullptr)
            *label = row.image;
        if (! FirmwareImages::current().contains (row.image))
            return kNoUpdate;
        if (build < row.build)
            return kUpdateAvailable;
        // A unit with a higher build than the table's gets no update, so it is not offered an
        // older image.
        return build == row.build ? kSameVersion : kNoUpdate;
    }
    return kNoUpdate;
}

int FlashUpdateGen2::getUpdateAvailable (const juce::String& infoLine, juce::String* out)
{
    const juce::String verdict = verdictFor (infoLine, nullptr);
    if (out != nullptr)
        *out = verdict;
    if (verdict == kUpdateAvailable)
        return 1;
    if (verdict == kSameVersion)
        return 0;
    return -1;
}

void FlashUpdateGen2::getFWLabel (juce::String infoLine, juce::String* label)
{
    status = verdictFor (infoLine, label);
}

// ---------------------------------------------------------------- upload

bool FlashUpdateGen2::initFlashUpdateGen2 (const std::atomic<int>* unitAddress, juce::String name,
                                           vrkVNetEngine* networkEngine, JobProgress* progress)
{
    window = progress;
    engine = networkEngine;
    // The pointer is kept, not the value, so an address change during the upload is seen at the
    // next block.
    address = unitAddress;
    failed = 0;
    busy = false;
    imageName = name;
    image.reset();

    int size = 0;
    const char* data = FirmwareImages::current().find (name, size);
    if (data == nullptr || size <= 0)
        return false;
    // false makes the stream refer to the image data without copying it, so that data must outlive
    // the upload.
    image = std::make_unique<juce::MemoryInputStream> (data, (size_t) size, false);
    return true;
}

// Counts how many bytes fit when flag and escape bytes take two places each. The room is tested
// before a byte is added, so an escaped last byte can bring the total to kBlockRoom + 1. While
// bytes are available and the room is positive it takes at least one, so sendBlocks moves on.
int FlashUpdateGen2::blockLength (const uint8_t* bytes, int available)
{
    int taken = 0, escapes = 0;
    while (taken < available && taken + escapes < kBlockRoom)
    {
        if (escaped (bytes[taken]))
            ++escapes;
        ++taken;
    }
    return taken;
}

void FlashUpdateGen2::step (const juce::String& text, bool log, bool tab)
{
    stepText = text;
    if (log)
        juce::Logger::writeToLog ((tab ? "\t" : "") + text);
}

void FlashUpdateGen2::show (double progress)
{
    if (window == nullptr)
        return;
    window->setProgress (progress);
    window->setStatusMessage (stepText);
}

int FlashUpdateGen2::currentAddress() const
{
    return address != nullptr ? address->load() : 0;
}

void FlashUpdateGen2::noAck()
{
    step ("No Ack received!", true, true);
    failed = 1;
    percent = -1;
    busy = false;
}

// Announces the upload: address, 15 2F 02, then size, byte sum and zero as 32-bit values. That
// makes 16 bytes put and a length of 19. The sum wraps at 32 bits.
bool FlashUpdateGen2::sendStart()
{
    image->setPosition (0);
    const auto size = (uint32_t) image->getTotalLength();
    const auto* bytes = static_cast<const uint8_t*> (image->getData());
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i)
        sum += bytes[i];

    messages.tx.clear();
    messages.rx.clear();
    for (uint8_t b : { (uint8_t) currentAddress(), (uint8_t) 0x15, (uint8_t) 0x2F, (uint8_t) 0x02 })
        messages.tx.put (b);
    put32 (messages.tx, size);
    put32 (messages.tx, sum);
    put32 (messages.tx, 0);
    messages.tx.length = messages.tx.position + 3;
    engine->Send (&messages);
    return messages.acknowledged();
}

bool FlashUpdateGen2::sendBlocks()
{
    image->setPosition (0);
    const auto size = (int) image->getTotalLength();
    const auto* bytes = static_cast<const uint8_t*> (image->getData());
    int sent = 0;
    while (sent < size)
    {
        // A unit that has lost its address gets no further block.
        const int to = currentAddress();
        if (to <= 0)
        {
            step ("Node not found!", true, true);
            failed = 1;
            percent = -1;
            busy = false;
            return false;
        }

        const int n = blockLength (bytes + sent, size - sent);
        messages.tx.clear();
        messages.rx.clear();
        for (uint8_t b : { (uint8_t) to, (uint8_t) 0x15, (uint8_t) 0x2F, (uint8_t) 0x03 })
            messages.tx.put (b);
        for (int i = 0; i < n; ++i)
            messages.tx.put (bytes[sent + i]);
        messages.tx.length = messages.tx.position + 3;
        engine->Send (&messages);
        if (! messages.acknowledged())
        {
            noAck();
            return false;
        }
        // Moves on only after the acknowledgement; a block without one ends the upload, with no
        // second try.
        sent += n;
        image->setPosition (sent);
        percent = (int) ((long long) sent * 100 / size);
    }
    return true;
}

void FlashUpdateGen2::DoFlash()
{
    if (busy)
        return;
    busy = true;

    step ("Firmware update started: " + imageName, true, false);
    if (image == nullptr || engine == nullptr)
    {
        // Nothing bound: nothing is sent.
        step ("No image!", true, true);
        failed = 1;
        percent = -1;
        busy = false;
    }
    else
    {
        step ("Initializing...", true, true);
        show (0.1);

        if (currentAddress() <= 0)
        {
            step ("Node not found!", true, true);
            failed = 1;
            percent = -1;
            busy = false;
        }
        else if (! sendStart())
        {
            noAck();
            // Replaces noAck's text, so failureText reads "Initializing failed!".
            step ("Initializing failed!", true, true);
        }
        else
        {
            // The unit prepares its flash; every other unit is kept online meanwhile.
            bool present = true;
            if (window != nullptr)
                window->wait (200);
            for (int i = 0; i < 7 && present; ++i)
            {
                if (window != nullptr)
                    window->wait (1000);
                const int a = currentAddress();
                // Address 1 counts as present but triggers no stay-online message; 0 or below ends
                // the wait.
                if (a > 1)
                    engine->sendStayOnline();
                else if (a <= 0)
                    present = false;
            }

            if (! present)
            {
                step ("Node not found!", true, true);
                failed = 1;
                percent = -1;
                busy = false;
            }
            else
            {
                step ("Uploading...", true, true);
                show (0.3);
                if (sendBlocks())
                {
                    // Shown but not logged, while the next text is logged but not shown: the
                    // window is left on "Flashing...".
                    step ("Flashing...", false, false);
                    show (0.8);
                    step ("Uploaded. Device will do flashing and boot.", true, true);
                    busy = false;
                }
            }
        }
    }

    if (failed != 0)
    {
        // Saved first, since the two closing steps overwrite stepText.
        failureText = stepText;
        step ("### Firmware update FAILED! ###", true, true);
    }
    step ("Firmware update End.", true, false);
}

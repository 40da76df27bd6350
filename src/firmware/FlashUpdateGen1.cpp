/*
 * Picks the image name that fits a unit's info line and reflashes the unit over the network.
 * prepare comes first, and image must hold the firmware before monitorUpdate runs the steps in
 * order: handler sector, settings backup, uC program, rediscovery, DSP program, confirmation,
 * barcode, settings, boot. Both programs pass through the same flash area at 0x4000, so the unit
 * has to take the first before the second is written. The steps share one message buffer, so a
 * reply must be used before the next send. The outcome is left in failed, completed and stepText.
 */
#include "FlashUpdateGen1.h"

#include "FirmwareImages.h"
#include "jobs/JobProgress.h"
#include "controller/AtomicFile.h"
#include "network/Device.h"
#include "network/DeviceModel.h"
#include "network/vkMessageFormat.h"
#include "network/vrkVNetEngine.h"

#include <cstring>

namespace
{
struct Variant
{
    char digit;          // 0: any variant digit
    const char* image;
};

struct Row
{
    const char* key;
    Variant variants[3];
};

// The fourth character of the info line's fifth field selects among a row's variants: "6150A 2
// 0008 0200 0201" has '1' there and gets the 0301 image. A digit of 0 accepts whatever the unit
// reports.
const Row kRows[] = {
    { "6140A 2 0008", { { 0, "_6140A_2_0008_0300_0300_bin" } } },
    { "6150A 2 0008", { { '1', "_6150A_2_0008_0300_0301_bin" }, { '0', "_6150A_2_0008_0300_0300_bin" } } },
    { "6160A 3 0010",
      { { '2', "_6160A_3_0010_0300_0302_bin" },
        { '1', "_6160A_3_0010_0300_0301_bin" },
        { '0', "_6160A_3_0010_0300_0300_bin" } } },
    { "4650CF 3 0010", { { '1', "_4650CF_3_0010_0300_0301_bin" }, { '0', "_4650CF_3_0010_0300_0300_bin" } } },
    { "6251A 3 0013", { { 0, "_6251A_3_0013_0300_0300_bin" } } },
    { "6251A 3 0015", { { 0, "_6251A_3_0015_0300_0300_bin" } } },
    { "4645A 3 0014", { { 0, "_4645A_3_0014_0300_0300_bin" } } },
    { "4645A 3 0016", { { 0, "_4645A_3_0016_0300_0300_bin" } } },
    { "4650A 3 0014", { { 0, "_4650A_3_0014_0300_0300_bin" } } },
    { "4650A 3 0016", { { 0, "_4650A_3_0016_0300_0300_bin" } } },
    { "4650AC 3 0014", { { 0, "_4650AC_3_0014_0300_0300_bin" } } },
    { "4650AC 3 0016", { { 0, "_4650AC_3_0016_0300_0300_bin" } } },
    { "4650DF 3 0014", { { 0, "_4650DF_3_0014_0300_0300_bin" } } },
    { "4650DF 3 0016", { { 0, "_4650DF_3_0016_0300_0300_bin" } } },
    { "4630A 3 0014", { { 0, "_4630A_3_0014_0300_0300_bin" } } },
    { "4630AC 3 0014", { { 0, "_4630AC_3_0014_0300_0300_bin" } } },
    { "4640A 3 0014", { { 0, "_4640A_3_0014_0300_0300_bin" } } },
};

constexpr int kSectorSize = 512;
// 31 sectors of 512 bytes reach from 0x4000 to 0x7DFF. That range takes in the settings at 0x7600
// and the update flag at 0x7BFF, so erasing the program area wipes both.
constexpr int kProgramSectors = 31;      // 0x4000 .. 0x7C00
constexpr int kProgramBytes = 0x3C00;    // 15360 bytes of each program
constexpr int kBlock = 50;
constexpr int kSettingsBlock = 32;
constexpr int kSettingsBytes = 1024;

bool isLeadingSpace (juce::juce_wchar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

FlashUpdateGen1::FlashUpdateGen1()
{
    std::memset (image, 0xFF, sizeof (image));
    std::memset (storedSettings, 0xFF, sizeof (storedSettings));
}

FlashUpdateGen1::~FlashUpdateGen1() = default;

// ---------------------------------------------------------------- table

bool FlashUpdateGen1::getFWLabel (juce::String infoLine, juce::String* label)
{
    const juce::String upper = infoLine.toUpperCase();

    auto start = infoLine.getCharPointer();
    while (! start.isEmpty() && isLeadingSpace (*start))
        ++start;
    juce::StringArray fields;
    fields.addTokens (juce::String (start), " ", "");
    if (fields.size() != 5)
        return false;

    const juce::String& last = fields[4];
    const juce::juce_wchar variant = last.length() >= 4 ? last[3] : '0';

    for (const auto& row : kRows)
    {
        if (! upper.contains (row.key))
            continue;
        // The first row whose key occurs decides.
        for (const auto& v : row.variants)
        {
            // Tested before the digit, because an unused slot has digit 0 and would otherwise
            // match any variant.
            if (v.image == nullptr)
                break;
            if (v.digit == 0 || v.digit == variant)
            {
                if (label != nullptr)
                    *label = v.image;
                return true;
            }
        }
        return false;
    }
    return false;
}

// Compares names, not version numbers: "6140A 2 0008 0300 0300" becomes "6140A_2_0008_0300_0300",
// which is part of its image name, so the result is 0. Any other text counts as an update if the
// image is present, whether the unit's version is older or newer. The status text is the same for
// 0 and -1; the return value tells them apart.
int FlashUpdateGen1::getUpdateAvailable (juce::String infoLine, juce::String* status)
{
    juce::String ignored;
    if (status == nullptr)
        status = &ignored;

    juce::String label;
    if (! getFWLabel (infoLine, &label))
    {
        *status = "Up-to-date";
        return -1;
    }
    const juce::String running = infoLine.replace (" ", "_");
    if (running.isEmpty() || label.contains (running))
    {
        *status = "Up-to-date";
        return 0;
    }
    if (FirmwareImages::current().contains (label))
    {
        *status = "Update available.";
        return 1;
    }
    *status = "Up-to-date";
    return -1;
}

juce::File FlashUpdateGen1::backupFile (const juce::File& folder, juce::int64 deviceId)
{
    return folder.getChildFile (juce::String (deviceId) + ".bin");
}

// ---------------------------------------------------------------- preparation

void FlashUpdateGen1::prepare (Device* unit, vrkVNetEngine* networkEngine, JobProgress* progressWindow,
                               std::atomic<bool>* pollPause, const juce::File& backupFolder)
{
    device = unit;
    engine = networkEngine;
    window = progressWindow;
    adapterBusy = pollPause;
    systemFolder = backupFolder;
    failed = 0;
    completed = false;
    // saveSettings fills just the first 1024 of these 2048 bytes; the rest goes into the backup
    // file as 0xFF.
    std::memset (storedSettings, 0xFF, sizeof (storedSettings));
}

bool FlashUpdateGen1::setBarcode (const juce::String& text)
{
    const char* utf8 = text.toRawUTF8();
    const size_t n = std::strlen (utf8);
    if (n > (size_t) kMaxBarcodeLength)
        return false;
    std::memset (barcode, 0, sizeof (barcode));
    std::memcpy (barcode, utf8, n);
    return true;
}

// ---------------------------------------------------------------- messages

int FlashUpdateGen1::address() const
{
    // 0 stands for a unit without an address. It is read afresh for each message, since the unit
    // may return from its software update under another one.
    return device != nullptr ? device->rid.load() : 0;
}

void FlashUpdateGen1::show (const juce::String& text)
{
    stepText = text;
    if (window != nullptr)
        window->setStatusMessage (text);
}

void FlashUpdateGen1::progress (double value)
{
    if (window != nullptr)
        window->setProgress (value);
}

void FlashUpdateGen1::stayOnline()
{
    engine->sendStayOnline();
}

void FlashUpdateGen1::pause (int ms)
{
    if (window != nullptr)
        window->wait (ms);
}

bool FlashUpdateGen1::send()
{
    engine->Send (&messages);
    return messages.acknowledged();
}

bool FlashUpdateGen1::erase (int at)
{
    // The low address byte is not sent, so callers pass sector starts: 0x4200 goes out as 0x00,
    // 0x42.
    Flash::eraseFlashGen1 (&messages, address(), (uint8_t) (at >> 16), (uint8_t) (at >> 8));
    return send();
}

bool FlashUpdateGen1::write (int at, const uint8_t* data, int n)
{
    if (! Flash::writeFlashGen1 (&messages, address(), (uint8_t) (at >> 16), (uint8_t) (at >> 8), (uint8_t) at, data,
                                 (uint8_t) n))
        return false;
    return send();
}

// A 50-byte read needs an rx.length of at least 55; the data starts at rx.data + 2.
bool FlashUpdateGen1::read (int at, int n)
{
    Flash::readFlashGen1 (&messages, address(), (uint8_t) (at >> 16), (uint8_t) (at >> 8), (uint8_t) at, (uint8_t) n);
    // The reply must carry all n bytes: [address][9][n data][CRC][flag].
    return send() && messages.rx.length - 5 >= n;
}

bool FlashUpdateGen1::writeByte (int at, uint8_t value)
{
    return write (at, &value, 1);
}

void FlashUpdateGen1::failA()
{
    failed = 1;
    juce::Logger::writeToLog ("\tFirmware update failed: " + stepText);
}

void FlashUpdateGen1::failB()
{
    failed = 1;
    if (adapterBusy != nullptr)
        *adapterBusy = false;
    juce::Logger::writeToLog ("\tFirmware update failed: " + stepText);
}

// ---------------------------------------------------------------- procedure

bool FlashUpdateGen1::renewHandler()
{
    progress (0.1);
    show ("Initializing...");
    if (! erase (kHandlerAddress) || ! read (kMarkerAddress, 1))
        return false;
    stayOnline();

    if (address() == 0)
        return false;
    for (int offset = 0; offset < kSectorSize; offset += kBlock)
    {
        const int n = std::min (kBlock, kSectorSize - offset);
        // The image is indexed by flash address here, unlike in writeProgram: image[0x3C00]
        // belongs at 0x3C00. The 512 bytes go out as ten blocks of 50 and one of 12.
        const int at = kHandlerAddress + offset;
        if (! write (at, image + at, n) || ! read (at, n))
            return false;
        if (std::memcmp (messages.rx.data + 2, image + at, (size_t) n) != 0)
            failed = 1;   // the remaining blocks are still written
    }
    return failed == 0;
}

bool FlashUpdateGen1::saveSettings()
{
    stayOnline();
    show ("Reading Stored settings...");
    progress (0.1);
    if (address() == 0)
        return false;
    for (int offset = 0; offset < kSettingsBytes; offset += kSettingsBlock)
    {
        if (! read (kSettingsAddress + offset, kSettingsBlock))
            return false;
        std::memcpy (storedSettings + offset, messages.rx.data + 2, kSettingsBlock);
    }
    // 0x55 in the first byte marks the settings as valid. Without it the backup is still written,
    // but keepSettings is cleared and monitorUpdate writes nothing back.
    settingsValid = storedSettings[0] == 0x55;

    // The backup is the only copy of the settings once the program area is
    // erased: an update that cannot keep it does not go on.
    const juce::File backup = backupFile (systemFolder, device->deviceId);
    if (! AtomicFile::write (backup, [this] (juce::OutputStream& out) {
            return out.write (storedSettings, sizeof (storedSettings));
        }))
    {
        show ("Saving stored settings failed!");
        return false;
    }

    stayOnline();
    if (! settingsValid)
        keepSettings = false;
    return true;
}

bool FlashUpdateGen1::eraseProgramArea()
{
    for (int sector = 0; sector < kProgramSectors; ++sector)
        if (! erase (kProgramAddress + sector * kSectorSize))
            return false;
    return true;
}

// Copies 15360 bytes from imageOffset to flash 0x4000..0x7BFF, as 307 blocks of 50 and a last one
// of 10. This overwrites the settings range and ends on the update flag's address. Blocks are not
// read back; an acknowledgement is taken as success.
bool FlashUpdateGen1::writeProgram (int imageOffset)
{
    for (int offset = 0; offset < kProgramBytes; offset += kBlock)
    {
        const int n = std::min (kBlock, kProgramBytes - offset);
        if (! write (kProgramAddress + offset, image + imageOffset + offset, n))
            return false;
    }
    return true;
}

// Each round triggers discovery, then looks for the unit's 24-bit id in the engine's address
// table. The unit may come back under a new address, so device, model and table are brought in
// line with it. With a window set, the default 100 rounds hold about 30 seconds of pauses.
bool FlashUpdateGen1::waitForUnit (int previous)
{
    const auto id = (uint32_t) (device->deviceId & 0xFFFFFF);
    for (int round = 0; round < maxWaitRounds; ++round)
    {
        show ("Waiting node back (uC)...");
        engine->Poll();
        engine->Race();
        engine->sendVolume (engine->lastLevel.load());

        for (int a = vrkVNetEngine::kFirstUnitAddress; a <= vrkVNetEngine::kLastUnitAddress; ++a)
        {
            if (engine->ridTable[a].load() != id)
                continue;
            // Drops the entry under the old address if it still names this unit, so that one id
            // does not keep two addresses.
            if (previous != 0 && previous != a && engine->ridTable[previous].load() == id)
                engine->ridTable[previous] = 0;
            if (device->model != nullptr)
                device->model->rid = a;
            if (device->rid.load() != a)
            {
                device->rid = a;
                device->QuerySoftware();
            }
            show ("Node is back (uC)...");
            break;
        }

        // Sets the pause flag again once the unit answers at an address, so the controller's poll
        // stays off for the DSP part.
        if (device->Send_Poll() && device->rid.load() != 0 && adapterBusy != nullptr)
            *adapterBusy = true;
        failed = 0;
        pause (300);
        if (device->rid.load() != 0)
            return true;
    }
    show ("Node did not come back (uC)!");
    return false;
}

// The chain stops at the first failure, so the marker 0xB7 is written only after the flag was
// written and a read of it answered. The values read are not compared. A failure just sets failed:
// the barcode is still sent, and monitorUpdate decides afterwards.
void FlashUpdateGen1::confirm()
{
    stayOnline();
    show ("Confirming update...");
    progress (0.75);
    if (! writeByte (kUpdateFlagAddress, 0x55) || ! read (kUpdateFlagAddress, 1)
        || ! writeByte (kMarkerAddress, 0xB7) || ! read (kUpdateFlagAddress, 1))
        failed = 1;
}

void FlashUpdateGen1::storeBarcode()
{
    stayOnline();
    show ("Finishing update...");
    progress (0.8);

    const size_t n = strnlen (barcode, sizeof (barcode));
    messages.tx.clear();
    messages.rx.clear();
    for (uint8_t b : { (uint8_t) address(), (uint8_t) 0x15, (uint8_t) 0x19, (uint8_t) 0x00 })
        messages.tx.put (b);
    for (size_t i = 0; i < n; ++i)
        messages.tx.put ((uint8_t) barcode[i]);
    messages.tx.put (0x00);
    // position counts the bytes put so far; the 3 added are for the CRC and end flag. A 10-byte
    // barcode gives 4 + 10 + 1 + 3 = 18.
    messages.tx.length = messages.tx.position + 3;
    if (! send())
        failed = 1;
    stayOnline();
    progress (0.85);
}

// Expects both settings sectors to be erased already. Sends the first 1024 bytes of storedSettings
// as 32 blocks of 32; if one fails, the backup file still has them.
bool FlashUpdateGen1::restoreSettings()
{
    stayOnline();
    progress (0.9);
    if (address() == 0)
        return false;
    for (int offset = 0; offset < kSettingsBytes; offset += kSettingsBlock)
        if (! write (kSettingsAddress + offset, storedSettings + offset, kSettingsBlock))
            return false;
    stayOnline();
    progress (0.95);
    return true;
}

void FlashUpdateGen1::monitorUpdate()
{
    stepText = "Update Started";
    juce::Logger::writeToLog (stepText);
    failed = 0;
    completed = false;
    keepSettings = true;

    if (device == nullptr || engine == nullptr || address() == 0)
    {
        show ("Node not found!");
        failB();
        return;
    }
    // A barcode that would not fit its message is refused before anything is sent.
    if (strnlen (barcode, sizeof (barcode)) > (size_t) kMaxBarcodeLength)
    {
        show ("Barcode too long!");
        failB();
        return;
    }
    stayOnline();

    // Nothing that holds the program or the settings is touched until the
    // handler is in place and the settings are safe in the backup file.
    if (! renewHandler() || ! saveSettings())
        return failA();

    // The microcontroller program.
    stayOnline();
    show ("Init writing (uC)...");
    progress (0.2);
    // Cleared before the program area is touched, and set to 0x55 by confirm after both programs
    // are written.
    if (! writeByte (kUpdateFlagAddress, 0x00))
        return failA();
    show ("Erasing flash (uC)...");
    progress (0.25);
    if (! eraseProgramArea())
        return failA();
    stayOnline();
    show ("Writing flash (uC)...");
    progress (0.35);
    if (address() == 0 || ! writeProgram (0))
        return failA();

    // The unit takes its new software and drops off the network.
    stayOnline();
    show ("Updating software (uC)...");
    progress (0.45);
    messages.tx.clear();
    messages.rx.clear();
    messages.tx.put ((uint8_t) address());
    messages.tx.put (0x32);
    messages.tx.length = 5;
    // No acknowledgement is checked here; whether waitForUnit finds the unit again is what
    // decides.
    engine->Send (&messages);
    stayOnline();
    progress (0.5);
    pause (300);
    // Kept before the address is cleared. waitForUnit returns as soon as rid is not 0, so an old
    // value left in place would end the wait in its first round.
    const int before = address();
    engine->ridTable[before] = 0;
    if (device->model != nullptr)
        device->model->rid = 0;
    device->rid = 0;

    if (! waitForUnit (before))
        return failB();

    // The DSP program.
    stayOnline();
    pause (300);
    show ("Init writing (DSP)...");
    progress (0.6);
    if (! writeByte (kUpdateFlagAddress, 0x00))
        return failB();
    show ("Erase flash (DSP)...");
    progress (0.6);
    if (! eraseProgramArea())
        return failA();
    stayOnline();
    show ("Writing flash (DSP)...");
    progress (0.65);
    if (address() == 0 || ! writeProgram (kProgramAddress))
        return failA();

    confirm();
    storeBarcode();

    if (keepSettings)
    {
        // A failed confirmation or barcode ends the update before the
        // settings sectors are erased: the backup file still holds them.
        if (failed != 0)
            return failB();
        // Flash has to be erased before it is rewritten, and writeProgram has just filled this
        // range. The 1024 bytes from 0x7600 span the sectors at 0x7600 and 0x7800.
        if (! erase (kSettingsAddress) || ! erase (kSettingsAddress + kSectorSize))
            return failB();
        if (! restoreSettings())
            return failB();
    }

    progress (1.0);
    show ("Booting monitor...");
    messages.tx.clear();
    messages.rx.clear();
    messages.tx.put ((uint8_t) address());
    messages.tx.put (0x1A);
    messages.tx.length = 5;
    engine->Send (&messages);
    if (adapterBusy != nullptr)
        *adapterBusy = false;
    // Without settings to restore, a failed confirm or storeBarcode still gets as far as the boot
    // message, so failed has the last word. The boot message's own acknowledgement is not checked.
    completed = failed == 0;
    juce::Logger::writeToLog (completed ? "\tFirmware update done." : "\tFirmware update failed: " + stepText);
}

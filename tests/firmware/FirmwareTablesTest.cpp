/*
 * Pins down how a device's info line is turned into a firmware image label and an update verdict,
 * for two generations with different line layouts. Code 1 means an update whose image is present,
 * 0 means the same version, and -1 covers the rest, such as an unmatched line or a missing image.
 * Images are registered by name in a fake store, so a known label without its image can be tested
 * too. The last test goes through Device, where the model's class name decides which generation's
 * lookup applies, if one does.
 */
#include "FakeFirmwareImages.h"
#include "RecordingDeviceModel.h"
#include "firmware/FlashUpdateGen1.h"
#include "firmware/FlashUpdateGen2.h"
#include "network/Device.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct LabelCase
{
    const char* line;
    const char* label;   // nullptr: none
};

TEST (FirmwareTables, FirstGenerationLabels)
{
    // The label comes from the matching table row, not from the line's own text: 6251A with 0301
    // 0301 yields a label ending in 0300_0300. Where a model lists variants, the end of the fifth
    // field picks one, so 6150A with 0301 gets its own image, while 6140A maps 0309 to 0300.
    const LabelCase cases[] = {
        { "6140A 2 0008 0300 0300", "_6140A_2_0008_0300_0300_bin" },
        { "6140a 2 0008 0300 0309", "_6140A_2_0008_0300_0300_bin" },   // any variant, any case
        { "  6140A 2 0008 0300 0300", "_6140A_2_0008_0300_0300_bin" },  // leading blanks stripped
        { "6140A 2 0008 0300", nullptr },                               // four fields
        { "6140A 2 0008  0300 0300", nullptr },                         // a double blank: six fields
        { "6150A 2 0008 0300 0301", "_6150A_2_0008_0300_0301_bin" },
        { "6150A 2 0008 0300 0300", "_6150A_2_0008_0300_0300_bin" },
        { "6150A 2 0008 0300 0302", nullptr },                          // digit not listed: no later row
        { "6150A 2 0008 0300 030", "_6150A_2_0008_0300_0300_bin" },     // short field: variant 0
        { "6160A 3 0010 0300 0302", "_6160A_3_0010_0300_0302_bin" },
        { "4650CF 3 0010 0300 0301", "_4650CF_3_0010_0300_0301_bin" },
        { "4650A 3 0014 0300 0300", "_4650A_3_0014_0300_0300_bin" },
        { "4650AC 3 0014 0300 0300", "_4650AC_3_0014_0300_0300_bin" },  // not the 4650A row
        { "4640A 3 0014 0300 0300", "_4640A_3_0014_0300_0300_bin" },
        { "6251A 3 0015 0301 0301", "_6251A_3_0015_0300_0300_bin" },
        { "6251A 3 0014 0300 0300", nullptr },
        { "", nullptr },
    };
    for (const auto& c : cases)
    {
        // Seeded so that a failed lookup which clears or overwrites the caller's string is caught.
        juce::String label = "untouched";
        EXPECT_EQ (FlashUpdateGen1::getFWLabel (c.line, &label), c.label != nullptr) << c.line;
        EXPECT_EQ (label, c.label != nullptr ? c.label : "untouched") << c.line;
    }
}

TEST (FirmwareTables, FirstGenerationAvailabilityComparesTheWholeLine)
{
    // The lookups take no image source as an argument, so the fake must be in place before they
    // are called.
    FakeFirmwareImages images;
    images.add ("_6140A_2_0008_0300_0300_bin", std::vector<uint8_t> { 1, 2, 3 });

    // Equality is settled before the image is looked for: 6150A with 0300 gives 0 although its
    // image is absent, and with 0299 it gives -1. A difference in either direction counts as an
    // update, since versions are not ordered here. The status text is the same for 0 and -1, so
    // only the code tells them apart.
    const struct
    {
        const char* line;
        int code;
        const char* status;
    } cases[] = {
        { "6140A 2 0008 0300 0300", 0, "Up-to-date" },
        { "6140A 2 0008 0300 0299", 1, "Update available." },
        { "6140A 2 0008 0301 0300", 1, "Update available." },      // any difference counts
        { "6140a 2 0008 0300 0300", 1, "Update available." },      // the comparison keeps the case
        { "6150A 2 0008 0300 0300", 0, "Up-to-date" },             // same version, image missing
        { "6150A 2 0008 0300 0299", -1, "Up-to-date" },            // newer, image missing
        { "6150A 2 0008 0300 0302", -1, "Up-to-date" },
        { "6140A 2 0008 0300", -1, "Up-to-date" },
    };
    for (const auto& c : cases)
    {
        juce::String status;
        EXPECT_EQ (FlashUpdateGen1::getUpdateAvailable (c.line, &status), c.code) << c.line;
        EXPECT_EQ (status, c.status) << c.line;
    }
}

TEST (FirmwareTables, SecondGenerationVerdicts)
{
    FakeFirmwareImages images;
    // 6230A is left out on purpose: its label is known, but no image stands behind it.
    for (const char* name : { "_6220A_sw1_12_2_5047_hw0_2_0_bin", "_3270A_sw1_12_2_5047_hw0_0_0_bin",
                              "_3270A_sw1_12_2_5047_hw0_1_0_bin", "_6240A_sw1_12_1_5027_hw0_0_0_bin",
                              "RNXAdapter_sw1_2_3_4444_hw0_0_0_bin" })
        images.add (name, std::vector<uint8_t> { 0xAA });

    const struct
    {
        const char* line;
        int code;
        const char* status;
        const char* label;   // "": untouched
    } cases[] = {
        { "6220A 2 0.2.0 1.12.2.5047 5047", 0, "Up-to-date.", "_6220A_sw1_12_2_5047_hw0_2_0_bin" },
        { "6220A 2 0.2.0 1.12.2.5048 5048", -1, "Up-to-date", "_6220A_sw1_12_2_5047_hw0_2_0_bin" },
        { "6220A 2 0.2.7 1.12.2.5000 5000", 1, "Update available.", "_6220A_sw1_12_2_5047_hw0_2_0_bin" },
        { "6220A 2 0.2.7 1.12.2.5000 05000x", 1, "Update available.", "_6220A_sw1_12_2_5047_hw0_2_0_bin" },
        { "6220A 2 0.2 1.12.2.5000 5000", -1, "Up-to-date", "" },
        { "6220A 2 0.2.1.4 1.12.2.5000 5000", -1, "Up-to-date", "" },
        { "6220A 2 0.1.0 1.12.2.5000 5000", -1, "Up-to-date", "" },
        { "6240A 2 0000 1.12.1.5000 5000", 1, "Update available.", "_6240A_sw1_12_1_5027_hw0_0_0_bin" },
        { "3270A 2 0.1.0 1.1.1.1 1", 1, "Update available.", "_3270A_sw1_12_2_5047_hw0_1_0_bin" },
        { "3270A 2 0.0.3 1.1.1.1 1", 1, "Update available.", "_3270A_sw1_12_2_5047_hw0_0_0_bin" },
        { "3270A 2 0.2.0 1.1.1.1 1", -1, "Up-to-date", "" },
        { "6230A 2 0.2.0 1.1.1.1 1", -1, "Up-to-date", "_6230A_sw1_12_1_5027_hw0_2_0_bin" },   // image missing
        { "RNX Adapter 5 0.0.1 1.2.3.4444 4444", 0, "Up-to-date.", "RNXAdapter_sw1_2_3_4444_hw0_0_0_bin" },
        { "RNX Adapter 5 0.0.1 1.2.3 4444", 1, "Update available.", "RNXAdapter_sw1_2_3_4444_hw0_0_0_bin" },
        { "6220A 2 0.2.0 1.12.2.5000", -1, "Up-to-date", "" },
        { "6666A 2 0.2.0 1.12.2.5000 5000", -1, "Up-to-date", "" },
    };
    for (const auto& c : cases)
    {
        juce::String status;
        EXPECT_EQ (FlashUpdateGen2::getUpdateAvailable (c.line, &status), c.code) << c.line;
        EXPECT_EQ (status, c.status) << c.line;

        // A fresh updater for each row, so no status is carried over from the row before.
        FlashUpdateGen2 updater;
        juce::String label;
        // The member call also leaves the verdict text in the updater's status, which must agree
        // with the static lookup above.
        updater.getFWLabel (c.line, &label);
        EXPECT_EQ (label, c.label) << c.line;
        EXPECT_EQ (updater.status, c.status) << c.line;
    }
}

TEST (FirmwareTables, DeviceAvailabilityIsAPureLookup)
{
    FakeFirmwareImages images;
    images.add ("_6220A_sw1_12_2_5047_hw0_2_0_bin", std::vector<uint8_t> { 0xAA });
    images.add ("_6140A_2_0008_0300_0300_bin", std::vector<uint8_t> { 0xAA });

    // Lines repeat across classes to show that the class decides: the same 6140A line gives 1 for
    // ThreewayGen1_1 and -1 for SubwooferGen1.
    const struct
    {
        const char* cls;
        const char* line;
        int code;
    } cases[] = {
        { "TwowayGen2", "6220A 2 0.2.0 1.12.2.5000 5000", 1 },
        { "AesEbuDevGen2", "6220A 2 0.2.0 1.12.2.5047 5047", 0 },
        { "ThreewayGen1_1", "6140A 2 0008 0300 0299", 1 },
        { "TwowayGen1", "6140A 2 0008 0300 0300", 0 },
        { "SubwooferGen1", "6140A 2 0008 0300 0299", -1 },
        { "KXMonitorGen1", "6140A 2 0008 0300 0299", -1 },
        { "UnKnowDevice", "6220A 2 0.2.0 1.12.2.5000 5000", -1 },
    };
    for (const auto& c : cases)
    {
        // Declared before the Device, which holds a plain pointer to it, so that it is destroyed
        // after it.
        RecordingDeviceModel model (c.cls);
        Device d;
        d.model = &model;
        d.infoLine = c.line;
        juce::String status = "untouched";
        EXPECT_EQ (d.getUpdateAvailable (&status), c.code) << c.cls;
        // Asking must not create an updater as a side effect; both pointers stay null.
        EXPECT_EQ (d.flashGen1, nullptr) << c.cls;
        EXPECT_EQ (d.flashGen2, nullptr) << c.cls;
        // For these classes the status is not written at all, so a caller has to initialise its
        // own string.
        if (juce::String (c.cls).startsWith ("KX") || juce::String (c.cls).startsWith ("Sub")
            || juce::String (c.cls).startsWith ("UnKnow"))
        {
            EXPECT_EQ (status, "untouched") << c.cls;   // not an updatable class
        }
    }

    // Asked from a painting view and a worker at once, the answers never mix.
    RecordingDeviceModel model ("TwowayGen2");
    // Both threads share this Device without a lock, each with its own status string, so a mixed
    // answer could only come from state kept inside the lookup.
    Device d;
    d.model = &model;
    d.infoLine = "6220A 2 0.2.0 1.12.2.5000 5000";
    auto ask = [&d] {
        int wrong = 0;
        for (int i = 0; i < 2000; ++i)
        {
            juce::String status;
            if (d.getUpdateAvailable (&status) != 1 || status != "Update available.")
                ++wrong;
        }
        return wrong;
    };
    // Written by the second thread and read only after join, so it needs no atomic.
    int other = 0;
    std::thread t ([&] { other = ask(); });
    // Runs the loop on this thread too, so that the two sets of 2000 calls can overlap.
    EXPECT_EQ (ask(), 0);
    t.join();
    EXPECT_EQ (other, 0);
}
} // namespace

/*
 * Checks the lookup of embedded resources by name, which returns the bytes and writes their size,
 * or gives null and size 0 for a name it does not hold. One test compares the bytes with the files
 * under RNX_SOURCE_DIR, so it needs the source tree on disk as it was when the resources were
 * embedded. The others cover the name hash, names that collide in it, and the dimensions of the
 * pictures.
 */
#include "BinaryData.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
const juce::File resources = juce::File (RNX_SOURCE_DIR).getChildFile ("resources");

// A different name with the same hash: raise one byte by one and lower the
// next by 31.
std::string collidingName (std::string name)
{
    // The hash is h * 31 + c, so a pair of bytes adds 31 * a + b, and (a + 1) * 31 + (b - 31) is
    // the same sum: "ab" and "bC" both give 3105. The second byte must be at least 79 so that it
    // stays at '0' or above.
    for (size_t i = 0; i + 1 < name.size(); ++i)
        if (name[i + 1] - 31 >= '0')
        {
            name[i] = (char) (name[i] + 1);
            name[i + 1] = (char) (name[i + 1] - 31);
            return name;
        }
    return {};
}
} // namespace

TEST (NamedResource, NullEmptyAndUnknownNamesGiveNothing)
{
    // Names are identifiers matched with case, so neither the file name "logo.svg" nor "LOGO_SVG"
    // finds logo_svg.
    for (const char* name : { (const char*) nullptr, "", "no_such_resource", "logo.svg", "LOGO_SVG" })
    {
        // Starts at a value other than 0, so the check below proves that the call wrote the size.
        int size = 1234;
        EXPECT_EQ (BinaryData::getNamedResource (name, size), nullptr) << (name ? name : "null");
        EXPECT_EQ (size, 0);
    }
}

TEST (NamedResource, EveryEmbeddedFileIsFoundByItsNameWithItsExactBytes)
{
    int checked = 0;
    for (const auto& file : resources.findChildFiles (juce::File::findFiles, true))
    {
        // Hidden files (the placeholder of the empty firmware folder) are not embedded.
        if (file.getFileName().startsWithChar ('.'))
            continue;
        // The resource compiler turns the file name into an identifier, which
        // cannot begin with a digit (a firmware image's model number).
        auto name = file.getFileName().replaceCharacters (".- ", "___");
        // For example "4650-a.bin" has become "4650_a_bin" and is looked up as "_4650_a_bin".
        if (juce::CharacterFunctions::isDigit (name[0]))
            name = "_" + name;
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name.toRawUTF8(), size);
        ASSERT_NE (data, nullptr) << name;

        juce::MemoryBlock onDisk;
        file.loadFileAsData (onDisk);
        // The sizes must agree before memcmp, which reads that many bytes from both sides.
        ASSERT_EQ ((size_t) size, onDisk.getSize()) << name;
        EXPECT_EQ (std::memcmp (data, onDisk.getData(), onDisk.getSize()), 0) << name;
        ++checked;
    }
    // The loop finds a resource for each file; as long as the names differ, equal counts also show
    // that no resource lacks a file.
    EXPECT_EQ (checked, BinaryData::namedResourceListSize);
}

TEST (NamedResource, ANameThatOnlySharesTheHashIsNotFound)
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const std::string name = BinaryData::namedResourceList[i];
        const auto other = collidingName (name);
        ASSERT_FALSE (other.empty()) << name;
        // Proves the collision first, so the null below can only come from comparing the names
        // themselves.
        ASSERT_EQ (BinaryData::resourceNameHash (other.c_str()), BinaryData::resourceNameHash (name.c_str()));

        int size = 99;
        EXPECT_EQ (BinaryData::getNamedResource (other.c_str(), size), nullptr) << other;
        EXPECT_EQ (size, 0);
    }
}

TEST (NamedResource, HashTakesBytesAsSignedValues)
{
    // 'a' (97), then 0xC3 and 0xA9 as -61 and -87: h = ((97 * 31) - 61) * 31 - 87 mod 2^32.
    const unsigned int expected = (unsigned int) ((97 * 31 - 61) * 31 - 87);
    // Signed bytes give 91239 here; read as unsigned they would give 99431.
    EXPECT_EQ (BinaryData::resourceNameHash ("a\xc3\xa9"), expected);
    EXPECT_EQ (BinaryData::resourceNameHash ("\xff"), 0xffffffffu);
    EXPECT_EQ (BinaryData::resourceNameHash (""), 0u);

    // Over 32 bits it wraps.
    unsigned int h = 0;
    for (char c : std::string ("threeway4650cf_svg"))
        h = 31u * h + (unsigned int) c;
    EXPECT_EQ (BinaryData::resourceNameHash ("threeway4650cf_svg"), h);
}

TEST (NamedResource, PicturesHaveTheSizesTheViewsExpect)
{
    struct Png { const char* name; int w, h; };
    for (auto& p : { Png { "splash_png", 484, 435 }, Png { "headerband_png", 1323, 227 },
                     Png { "abouticon_png", 32, 32 }, Png { "attachmentplaceholder_png", 117, 116 },
                     Png { "tray_colour_png", 32, 32 }, Png { "tray_template_png", 32, 32 } })
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (p.name, size);
        ASSERT_NE (data, nullptr) << p.name;
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        ASSERT_TRUE (image.isValid()) << p.name;
        EXPECT_EQ (image.getWidth(), p.w) << p.name;
        EXPECT_EQ (image.getHeight(), p.h) << p.name;
    }

    // The dimensions are compared as attribute text, so "46.0" or "46px" would not match "46".
    struct Svg { const char* name; const char* w; const char* h; };
    const Svg svgs[] {
        { "logo_svg", "423.28", "72.6" }, { "SliderKnob_svg", "46", "25" },
        { "adapter_svg", "56", "46" }, { "microphone_svg", "56", "46" },
        { "device_threeway4640_svg", "38", "46" }, { "device_twoway6900_svg", "56", "46" },
        { "badge_offline_svg", "56", "46" }, { "badge_normal_svg", "56", "46" },
        { "micophonepositionsinglepoint_svg", "300", "100" },
        { "micophonepositionmultipoint_svg", "300", "100" },
    };
    for (auto& s : svgs)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (s.name, size);
        ASSERT_NE (data, nullptr) << s.name;
        auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
        ASSERT_NE (xml, nullptr) << s.name;
        EXPECT_EQ (xml->getStringAttribute ("width"), s.w) << s.name;
        EXPECT_EQ (xml->getStringAttribute ("height"), s.h) << s.name;
    }

    // Adding or removing a device or badge picture means changing the totals below.
    int devices = 0, badges = 0;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        devices += name.startsWith ("device_") ? 1 : 0;
        badges += name.startsWith ("badge_") ? 1 : 0;
    }
    EXPECT_EQ (devices, 15);
    EXPECT_EQ (badges, 8);
}

/*
 * Builds tab-separated lines and adds them to a list file. The function line takes two of its
 * fields from optimiserModel and levelText, and append puts the text it is given after the file's
 * old content. Each append replaces the file once, so lines that belong together must come in a
 * single call.
 */
#include "StereoList.h"

#include "controller/AtomicFile.h"
#include "controller/SetupPaths.h"
#include "network/Device.h"

#include <locale>
#include <sstream>

namespace StereoList
{
juce::String optimiserModel (const juce::String& model)
{
    struct Row { std::initializer_list<const char*> models; const char* optimiser; };
    static const Row rows[] {
        { { "3160A", "3280A", "3282A" }, "3170A" },
        { { "KX Monitor" }, "6030A" },
        { { "4650AC" }, "4650A" },
        { { "4650DF" }, "4650CF" },
        { { "4630AC" }, "4630A" },
        { { "6330A" }, "6230A" },
        { { "4610C", "4620A", "4670A", "6262A", "T470A" }, "4645A" },
        { { "6251B", "6261A" }, "6251A" },
        { { "6231A", "6241A" }, "6241A" },
        { { "2510B", "2510R", "2510" }, "6240A" },
    };
    // The match is exact and the result is not looked up again; a model in no row is returned
    // unchanged.
    for (const auto& row : rows)
        for (const char* m : row.models)
            if (model == m)
                return row.optimiser;
    return model;
}

juce::String levelText (double dB)
{
    std::ostringstream s;
    // The classic locale keeps the decimal point a point, whatever global locale the program has
    // set.
    s.imbue (std::locale::classic());
    s.precision (6);
    s << dB;
    return s.str();
}

juce::String line (Device& device, int position, double level, const juce::String& micSerial)
{
    const auto serial = device.getSerialString();
    // Serial 615 gives the stem "615" at position 0 and "615_2" at position 2; both file names of
    // the line share it.
    const juce::String stem = position == 0 ? serial : serial + "_" + juce::String (position);
    const juce::String fields[] { stem + ".wav",
                                  optimiserModel (device.modelString),
                                  "0001",
                                  "0001",
                                  micSerial,
                                  stem + ".gtd",
                                  levelText (level),
                                  device.modelString + "_" + device.name };
    juce::String text;
    for (const auto& f : fields)
        text << f << "\t";
    return text + "\r\n";
}

bool append (const juce::File& file, const juce::String& lines)
{
    // Stays empty when there is no file or only a link, so the list then starts with the new
    // lines.
    juce::MemoryBlock old;
    // A link at the name is no list of ours: not read, and replaced by the write.
    if (file.exists() && ! file.isSymbolicLink() && SetupPaths::readRegularFile (file, old).failed())
        return false;
    return AtomicFile::write (
        file,
        [&] (juce::OutputStream& out) {
            // The old content goes back as raw bytes, and the new text is added without a byte
            // order mark or any change to its line ends.
            return out.write (old.getData(), old.getSize()) && out.writeText (lines, false, false, nullptr);
        },
        0644, AtomicFile::Links::replace);
}
} // namespace StereoList

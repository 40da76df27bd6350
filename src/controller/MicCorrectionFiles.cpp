#include "MicCorrectionFiles.h"
#include "outside/OutsideFile.h"
#include "outside/OutsideNumber.h"
#include "outside/OutsideText.h"

#include "AtomicFile.h"
#include "network/Adapter.h"
#include "network/SetupText.h"

#include <cmath>

namespace MicCorrectionFiles
{
juce::String normalised (const juce::String& serial)
{
    if (serial == "0")
        return "000000";
    if (serial == "1")
        return "000001";
    return serial;
}

bool isUsableSerial (const juce::String& serial) { return Adapter::isValidMicSerial (serial); }

juce::String fileName (const juce::String& serial) { return "Varkelo6800A" + serial + ".txt"; }

juce::int64 serialNumber (const juce::String& serial)
{
    // Not the framework's number reading, which skips blanks and takes a sign.
    juce::int64 n = 0;
    for (auto p = serial.getCharPointer(); juce::CharacterFunctions::isDigit (*p) && n < 1000000000000LL; ++p)
        n = n * 10 + (*p - '0');
    return n;
}

juce::String fallbackSerial (const juce::String& serial)
{
    const juce::int64 n = serialNumber (serial);
    return n >= 100000 && n <= 204481 ? "000000" : "000001";
}

bool copyFromDesktop (const juce::String& serial, const juce::File& microphones, const juce::File& desktop)
{
    if (! isUsableSerial (serial))
        return false;
    const auto target = microphones.getChildFile (fileName (serial));
    // A link at the name is no file of ours: the copy replaces it.
    if (target.existsAsFile() && ! target.isSymbolicLink())
        return true;
    const auto source = desktop.getChildFile (fileName (serial));
    if (! source.existsAsFile())
        return false;
    microphones.createDirectory();
    if (! AtomicFile::copy (source, target, AtomicFile::Links::replace))
        juce::Logger::writeToLog ("Tried to copy a mic cal file " + serial + " from the desktop failed!");
    return target.existsAsFile() && ! target.isSymbolicLink();
}

bool isUsableDownload (const juce::File& file) { return file.existsAsFile() && file.getSize() > 0; }

std::optional<double> correctionAt1k (const juce::File& file)
{
    // Read whole with a bound and without waiting on a FIFO: the file comes
    // from the desktop or a download.
    juce::String text;
    if (OutsideFile::readText (file, text).failed())
        return std::nullopt;

    // Lines end at LF, CR or CR LF, as a stream's lines do.
    auto p = text.getCharPointer();
    auto nextLine = [&p] {
        const auto start = p;
        while (! p.isEmpty() && *p != '\n' && *p != '\r')
            ++p;
        const juce::String line (start, p);
        if (*p == '\r')
            ++p;
        if (*p == '\n')
            ++p;
        return line;
    };

    for (int i = 0; i < 10 && ! p.isEmpty(); ++i)
        nextLine();

    // Blanks are the ASCII ones: the framework's trim takes other spaces
    // too, in some locales only.
    const auto isBlank = [] (juce::juce_wchar c) { return c == ' ' || (c >= 9 && c <= 13); };
    for (int i = 0; i < 250 && ! p.isEmpty(); ++i)
    {
        auto line = SetupText::trimLeading (nextLine());
        while (isBlank (line.getLastCharacter()))
            line = line.dropLastCharacters (1);
        // Split at every blank, keeping empty values between two blanks.
        juce::StringArray values;
        int start = 0;
        for (;;)
        {
            const int blank = line.indexOfChar (start, ' ');
            values.add (blank < 0 ? line.substring (start) : line.substring (start, blank));
            if (blank < 0)
                break;
            start = blank + 1;
        }
        if (OutsideNumber::readDouble (values[0]) < 1000.0)
            continue;
        const double correction = values.size() > 4 ? OutsideNumber::readDouble (values[4]) : 0.0;
        if (! (std::abs (correction) <= kMaxCorrectionDb))   // NaN included
        {
            juce::Logger::writeToLog ("Refusing the microphone correction file " + file.getFileName()
                                      + ": its correction at 1 kHz is " + OutsideText::forLog (values[4])
                                      + " dB, beyond any microphone's");
            return std::nullopt;
        }
        return correction;
    }
    return std::nullopt;
}
} // namespace MicCorrectionFiles

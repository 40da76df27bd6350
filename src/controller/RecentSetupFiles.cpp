#include "RecentSetupFiles.h"

#include "AtomicFile.h"
#include "SetupPaths.h"

void RecentSetupFiles::clear()
{
    for (auto& e : entries)
        e = {};
}

int RecentSetupFiles::filled() const
{
    int n = 0;
    while (n < kSize && entries[(size_t) n].isNotEmpty())
        ++n;
    return n;
}

void RecentSetupFiles::read (const juce::File& listFile)
{
    clear();
    if (! listFile.existsAsFile())
        return;
    juce::FileInputStream in (listFile);
    if (! in.openedOk())
        return;

    // readNextLine ends a line at LF, CR or CR LF.
    int next = 0;
    for (int i = 0; i < kSize && ! in.isExhausted(); ++i)
    {
        const auto line = in.readNextLine();
        if (SetupPaths::isRooted (line) && juce::File (line).existsAsFile())
            entries[(size_t) next++] = line;
    }
}

void RecentSetupFiles::put (const juce::String& path)
{
    if (path.isEmpty())
        return;

    int match = -1;
    for (int i = kSize - 1; i >= 0 && match < 0; --i)
        if (entries[(size_t) i] == path)
            match = i;

    const int from = match >= 0 ? match : kSize - 1;
    for (int i = from; i > 0; --i)
        entries[(size_t) i] = entries[(size_t) i - 1];
    entries[0] = path;
}

bool RecentSetupFiles::write (const juce::File& listFile) const
{
    juce::MemoryOutputStream text;
    for (const auto& e : entries)
    {
        if (e.isEmpty())
            break;
        text.write (e.toRawUTF8(), e.getNumBytesAsUTF8());
        text.write ("\r\n", 2);
    }
    // Every open and save puts its file in front, mostly the one already
    // there: a list file that already holds these bytes is not synced again.
    juce::MemoryBlock onDisk;
    if (listFile.existsAsFile() && listFile.getSize() == (juce::int64) text.getDataSize()
        && listFile.loadFileAsData (onDisk) && onDisk.matches (text.getData(), text.getDataSize()))
        return true;
    return AtomicFile::write (listFile, [&text] (juce::OutputStream& out) {
        return out.write (text.getData(), text.getDataSize());
    });
}

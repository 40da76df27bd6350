#include "RecentSetupFiles.h"

#include "AtomicFile.h"
#include "SetupPaths.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

void RecentSetupFiles::read (const juce::File& listFile, Look look)
{
    if (look == nullptr)
        look = [] (const juce::String& path) { return juce::File (path).existsAsFile(); };
    clear();
    if (! listFile.existsAsFile())
        return;
    juce::FileInputStream in (listFile);
    if (! in.openedOk())
        return;

    // readNextLine ends a line at LF, CR or CR LF.
    juce::StringArray lines;
    for (int i = 0; i < kSize && ! in.isExhausted(); ++i)
    {
        const auto line = in.readNextLine();
        if (SetupPaths::isRooted (line))
            lines.add (line);
    }
    // Each entry looked at on a thread of its own, all of them waited for
    // within one bound: an entry on a disk that does not answer holds
    // nothing, and is kept as it is (its open tells what the disk says).
    struct Looks
    {
        std::mutex lock;
        std::condition_variable ended;
        int pending = 0;
        std::vector<int> found;   // 1 a file, 0 none, -1 no answer yet
    };
    auto looks = std::make_shared<Looks>();
    looks->found.assign ((size_t) lines.size(), -1);
    looks->pending = lines.size();
    for (int i = 0; i < lines.size(); ++i)
        std::thread ([looks, i, path = lines[i], look] {
            const bool file = look (path);
            std::lock_guard<std::mutex> g (looks->lock);
            looks->found[(size_t) i] = file ? 1 : 0;
            if (--looks->pending == 0)
                looks->ended.notify_all();
        }).detach();
    std::unique_lock<std::mutex> g (looks->lock);
    looks->ended.wait_for (g, std::chrono::milliseconds (kLookWaitMs), [&looks] { return looks->pending == 0; });
    int next = 0;
    for (int i = 0; i < lines.size(); ++i)
        if (looks->found[(size_t) i] != 0)
            entries[(size_t) next++] = lines[i];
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

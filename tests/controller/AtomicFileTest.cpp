// A large file replaced by a save is held open through the rename and let go
// beside the caller: the new content must be in place at once, and the old
// file must not stay open (a descriptor leak per save would keep every
// replaced setup on disk until the program ends).
#include "controller/AtomicFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
// Descriptors of this process that name a deleted file under folder.
int openDeletedFilesUnder (const juce::File& folder)
{
    int count = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc/self/fd"), false, "*",
                                                            juce::File::findFilesAndDirectories))
    {
        const auto target = entry.getFile().getLinkedTarget().getFullPathName();
        if (target.startsWith (folder.getFullPathName()) && target.endsWith ("(deleted)"))
            ++count;
    }
    return count;
}
} // namespace

TEST (AtomicFileReplace, LargeAndSmallFilesAreReplacedWholeAndNoneStaysOpen)
{
    const auto folder = juce::File::createTempFile ("atomic");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("big.kvo");

    for (const size_t size : { (size_t) 100, (size_t) 1 << 20, (size_t) 3 << 20, (size_t) 10 })
        for (const char fill : { 'a', 'b' })
        {
            const std::string content (size, fill);
            ASSERT_TRUE (AtomicFile::write (target, [&content] (juce::OutputStream& out) {
                return out.write (content.data(), content.size());
            }));
            juce::MemoryBlock back;
            ASSERT_TRUE (target.loadFileAsData (back));
            ASSERT_EQ (back.getSize(), size);
            EXPECT_EQ (std::string (static_cast<const char*> (back.getData()), back.getSize()), content);
        }

    // Every replaced file is let go soon after (generous: the release runs beside).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (openDeletedFilesUnder (folder) > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (openDeletedFilesUnder (folder), 0);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, ".*"), 0) << "no temporary left behind";
    folder.deleteRecursively();
}

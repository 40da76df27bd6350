// The safe write: a large file replaced by a save is held open through the
// rename and let go beside the caller (the new content must be in place at
// once, and the old file must not stay open: a descriptor leak per save would
// keep every replaced setup on disk until the program ends); files of
// megabytes arrive whole whatever the sizes of the pieces given to the
// stream, and a disk that fills up half-way leaves the previous file whole
// and nothing beside it.
#include "controller/AtomicFile.h"
#include "WithoutPermissionBypass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <iterator>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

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

namespace
{
struct TempFolder
{
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("rnx-atomic-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

// Bytes of the given size, different at every position.
juce::MemoryBlock content (size_t size, unsigned seed)
{
    juce::MemoryBlock block (size);
    std::mt19937 random (seed);
    auto* bytes = static_cast<unsigned char*> (block.getData());
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (unsigned char) random();
    return block;
}

// Writes the block in pieces from one byte to more than any buffer.
bool writeInPieces (juce::OutputStream& out, const juce::MemoryBlock& block)
{
    static const size_t sizes[] = { 1, 7, 2, 300, 70000, 1, 600000, 13, 262144, 4095, 1048577 };
    const auto* bytes = static_cast<const char*> (block.getData());
    size_t at = 0;
    for (size_t i = 0; at < block.getSize(); ++i)
    {
        const size_t n = std::min (sizes[i % std::size (sizes)], block.getSize() - at);
        if (! out.write (bytes + at, n))
            return false;
        at += n;
    }
    return true;
}

// Every file in the folder, hidden ones (the temporary file) included.
size_t filesIn (const juce::File& folder)
{
    const std::filesystem::directory_iterator files (folder.getFullPathName().toStdString());
    return (size_t) std::distance (begin (files), end (files));
}
} // namespace

TEST (AtomicFile, MegabytesInPiecesOfEverySizeArriveWhole)
{
    TempFolder temp;
    const auto target = temp.folder.getChildFile ("large.kvo");
    for (const size_t size : { (size_t) 0, (size_t) 262144, (size_t) 5 * 1024 * 1024 + 3 })
    {
        const auto block = content (size, (unsigned) size);
        ASSERT_TRUE (AtomicFile::write (target, [&block] (juce::OutputStream& out) { return writeInPieces (out, block); }))
            << size;
        juce::MemoryBlock read;
        ASSERT_TRUE (target.loadFileAsData (read));
        EXPECT_EQ (read.getSize(), size);
        EXPECT_TRUE (size == 0 || read == block) << size;   // two empty blocks would hand memcmp a null pointer
    }
    EXPECT_EQ (filesIn (temp.folder), 1u) << "no temporary file left";
}

TEST (AtomicFile, ADiskFullHalfWayLeavesThePreviousFileWhole)
{
    TempFolder temp;
    const auto target = temp.folder.getChildFile ("large.kvo");
    const auto before = content (100000, 1);
    ASSERT_TRUE (target.replaceWithData (before.getData(), before.getSize()));

    // The disk "fills up" after 1.5 MB of a 4 MB file.
    std::signal (SIGXFSZ, SIG_IGN);
    rlimit saved {};
    ::getrlimit (RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 1536 * 1024;
    ::setrlimit (RLIMIT_FSIZE, &small);
    const auto block = content (4 * 1024 * 1024, 2);
    const bool written = AtomicFile::write (target, [&block] (juce::OutputStream& out) {
        writeInPieces (out, block);
        return true;   // the stream's own failure must be enough
    });
    ::setrlimit (RLIMIT_FSIZE, &saved);

    EXPECT_FALSE (written);
    juce::MemoryBlock read;
    ASSERT_TRUE (target.loadFileAsData (read));
    EXPECT_TRUE (read == before);
    EXPECT_EQ (filesIn (temp.folder), 1u) << "no temporary file left";
}

// Files are written from several threads at once (a result copy while a setup
// opens, the settings, the log's companions): each write names its temporary
// file without sharing a generator, which the race-checked build would report.
TEST (AtomicFile, WritesFromSeveralThreadsAtOnceEachArriveWhole)
{
    TempFolder temp;
    constexpr int kThreads = 4, kWrites = 25;
    std::vector<std::thread> writers;
    std::atomic<int> failed { 0 };
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back ([&temp, &failed, t] {
            const auto target = temp.folder.getChildFile ("file" + juce::String (t) + ".txt");
            for (int i = 0; i < kWrites; ++i)
                if (! AtomicFile::write (target, [t, i] (juce::OutputStream& out) {
                        return out.writeText (juce::String (t) + ":" + juce::String (i), false, false, nullptr);
                    }))
                    ++failed;
        });
    for (auto& w : writers)
        w.join();
    EXPECT_EQ (failed.load(), 0);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ (temp.folder.getChildFile ("file" + juce::String (t) + ".txt").loadFileAsString(),
                   juce::String (t) + ":" + juce::String (kWrites - 1));
    EXPECT_EQ (filesIn (temp.folder), (size_t) kThreads) << "no temporary file left";
}

// A name of 243 to 255 bytes is a name like any other: its temporary name
// ("." + name + ".tmp" + eight hex digits when it fits) must still fit the
// 255 bytes a name may have, or every write of such a file fails.
TEST (AtomicFile, NamesUpToTheLongestAFolderTakesAreWritten)
{
    TempFolder t;
    for (const size_t bytes : { (size_t) 242, (size_t) 243, (size_t) 244, (size_t) 250, (size_t) 254, (size_t) 255 })
        for (const bool multiByte : { false, true })
        {
            // ASCII, or two-byte characters with an ASCII end where the count is odd.
            std::string name;
            while (name.size() + (multiByte ? 2 : 1) <= bytes - 4)
                name += multiByte ? "\xC3\xA9" : "a";
            name += std::string (bytes - 4 - name.size(), 'b') + ".wav";
            ASSERT_EQ (name.size(), bytes);
            const auto target = t.folder.getChildFile (juce::String::fromUTF8 (name.data(), (int) name.size()));
            const std::string text = "content of " + std::to_string (bytes);
            EXPECT_TRUE (AtomicFile::write (target, [&text] (juce::OutputStream& out) {
                return out.write (text.data(), text.size());
            })) << bytes << " bytes, multi-byte " << multiByte;
            EXPECT_EQ (target.loadFileAsString().toStdString(), text) << bytes;
            EXPECT_TRUE (AtomicFile::copy (target, t.folder.getChildFile ("copy.wav")));
            EXPECT_EQ (filesIn (t.folder), 2u) << "no temporary left behind, " << bytes << " bytes";
            target.deleteFile();
            t.folder.getChildFile ("copy.wav").deleteFile();
        }
}

TEST (AtomicFile, TemporaryNamesFitAndKeepWholeCharacters)
{
    juce::Random random (1);
    for (const size_t bytes : { (size_t) 1, (size_t) 200, (size_t) 243, (size_t) 255 })
        for (const std::string& unit : { std::string ("a"), std::string ("\xE2\x82\xAC"), std::string ("\x80") })
        {
            std::string name;
            while (name.size() + unit.size() <= bytes)
                name += unit;
            const auto temp = AtomicFile::temporaryName (name, random);
            EXPECT_LE (temp.size(), 255u) << name.size();
            EXPECT_EQ (temp.front(), '.');
            EXPECT_EQ (temp.substr (temp.size() - 12, 4), ".tmp");
            if (unit.size() == 3)   // a UTF-8 name's temporary name is UTF-8 too
            {
                EXPECT_EQ ((temp.size() - 13) % 3, 0u) << temp.size();
            }
        }
}

// A replaced file keeps the rules its owner gave it: its mode (within what a
// private file may have) and its group; one the user may not write is not
// replaced, and the refusal names it. Run as an ordinary user would.
TEST (AtomicFile, AReplacedFileKeepsItsModeAndGroupAndOneTheUserMayNotWriteStays)
{
    juce::TemporaryFile folderName;
    const auto folder = folderName.getFile();
    ASSERT_TRUE (folder.createDirectory());
    const auto text = [] (const char* t) {
        return [t] (juce::OutputStream& out) { return out.writeText (t, false, false, nullptr); };
    };
    struct Case
    {
        const char* name;
        mode_t had;       // the file's mode before the write
        int asked;        // the mode the writer asks of a new file
        mode_t kept;      // its mode after; 0: not replaced
    };
    const Case cases[] = {
        { "a shared file", 0664, 0644, 0664 },
        { "a file others may not read", 0600, 0644, 0600 },
        { "a private file others were let read", 0644, 0600, 0600 },
        { "a file the user may not write", 0444, 0644, 0 },
    };
    constexpr gid_t kSharedGroup = 4242;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("before"));
        const auto path = file.getFullPathName().toStdString();
        ASSERT_EQ (::chown (path.c_str(), (uid_t) -1, kSharedGroup), 0);
        ASSERT_EQ (::chmod (path.c_str(), c.had), 0);
        DiskFailure failure;
        bool written = false;
        {
            WithoutPermissionBypass asUser;
            if (! asUser.active())
                GTEST_SKIP() << "the powers that write past a file's permissions could not be dropped";
            written = AtomicFile::write (file, text ("after"), c.asked, AtomicFile::Links::follow, &failure);
        }
        struct stat st {};
        ASSERT_EQ (::stat (path.c_str(), &st), 0);
        EXPECT_EQ (st.st_gid, kSharedGroup);
        if (c.kept == 0)
        {
            EXPECT_FALSE (written);
            EXPECT_EQ (failure.error, EACCES);
            EXPECT_EQ (failure.path, path);
            EXPECT_EQ (file.loadFileAsString(), "before");
            EXPECT_EQ (st.st_mode & 07777, c.had);
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.tmp*"), 0) << "a temporary file stayed";
        }
        else
        {
            EXPECT_TRUE (written);
            EXPECT_EQ (file.loadFileAsString(), "after");
            EXPECT_EQ (st.st_mode & 07777, c.kept);
        }
        ::chmod (path.c_str(), 0644);
    }
}

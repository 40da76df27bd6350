// The file dialog offers the disks a user plugs in, read from the system's
// mount table: only what is mounted under /media, /run/media and /mnt, each
// once, and only a mount point that reads as strict UTF-8 once its escapes
// are undone (a disk's label is outside bytes), with no "." or ".." step and
// no control character.
#include "outside/MountTable.h"

#include <gtest/gtest.h>

#include <fstream>

TEST (MountTableTest, OnlyTheUsersDisksAreOfferedEachOnceWithTheirEscapesUndone)
{
    struct Case
    {
        const char* line;
        const char* disk;   // nullptr: not offered
    };
    const Case cases[] = {
        { "/dev/sda1 / ext4 rw,relatime 0 0", nullptr },
        { "proc /proc proc rw 0 0", nullptr },
        { "/dev/sda2 /home ext4 rw 0 0", nullptr },
        { "/dev/sdb1 /media/tester/USB\\040STICK vfat rw,nosuid 0 0", "/media/tester/USB STICK" },
        { "/dev/sdc1 /run/media/tester/Aufnahmen exfat rw 0 0", "/run/media/tester/Aufnahmen" },
        { "/dev/sdd1 /mnt ext4 rw 0 0", "/mnt" },
        { "/dev/sdd2 /mnt/backup ext4 rw 0 0", "/mnt/backup" },
        { "/dev/sdb1 /media/tester/USB\\040STICK vfat rw 0 0", nullptr },   // the same point again
        { "tmpfs /media tmpfs rw 0 0", nullptr },                            // the parent itself
        { "tmpfs /mediathek tmpfs rw 0 0", nullptr },                        // only a name alike
        { "tmpfs /run/media tmpfs rw 0 0", nullptr },
        { "/dev/sde1 /media/tester/Regie\\200 vfat rw 0 0", nullptr },       // not UTF-8 once undone
        { "/dev/sde2 /media/tester/cut\\04 vfat rw 0 0", nullptr },          // an escape cut short
        { "/dev/sde3 /media/tester/zero\\000x vfat rw 0 0", nullptr },
        { "/dev/sdf1 /media/tester/M\\303\\274ller vfat rw 0 0", "/media/tester/M\xc3\xbcller" },
        { "broken-line-without-fields", nullptr },
        // A step that leads elsewhere, or a control character once undone.
        { "/dev/sdg1 /mnt/../etc ext4 rw 0 0", nullptr },
        { "/dev/sdg2 /media/tester/.. ext4 rw 0 0", nullptr },
        { "/dev/sdg3 /media/tester/./USB ext4 rw 0 0", nullptr },
        { "/dev/sdg4 /mnt/. ext4 rw 0 0", nullptr },
        { "/dev/sdg5 /media/tester/two\\012lines vfat rw 0 0", nullptr },
        { "/dev/sdg6 /media/tester/tab\\011stop vfat rw 0 0", nullptr },
        { "/dev/sdg7 /media/tester/del\\177 vfat rw 0 0", nullptr },
        { "/dev/sdg8 /media/tester/..Backup vfat rw 0 0", "/media/tester/..Backup" },   // only a name alike
        { "/dev/sdg9 /media/tester/v1.2 vfat rw 0 0", "/media/tester/v1.2" },
    };
    std::string table;
    juce::StringArray expected;
    for (const auto& c : cases)
    {
        table += std::string (c.line) + "\n";
        if (c.disk != nullptr)
            expected.add (juce::String::fromUTF8 (c.disk));
    }
    EXPECT_EQ (MountTable::userDisksIn (table), expected);

    // The same read from a file, as the system's table is; none when there is none.
    juce::TemporaryFile file;
    std::ofstream (file.getFile().getFullPathName().toStdString(), std::ios::binary) << table;
    EXPECT_EQ (MountTable::userDisks (file.getFile().getFullPathName().toStdString()), expected);
    EXPECT_TRUE (MountTable::userDisks ("/nonexistent/mounts").isEmpty());
}

TEST (MountTableTest, AHugeTableIsReadOnlyUpToItsBound)
{
    std::string table;
    for (int i = 0; i < 200; ++i)
        table += "/dev/x /media/tester/disk" + std::to_string (i) + " vfat rw 0 0\n";
    EXPECT_EQ (MountTable::userDisksIn (table).size(), MountTable::maxDisks);

    // A line far past the bound is never reached.
    std::string padded (MountTable::maxBytes + 10, 'x');
    padded += "\n/dev/y /media/tester/late vfat rw 0 0\n";
    juce::TemporaryFile file;
    std::ofstream (file.getFile().getFullPathName().toStdString(), std::ios::binary) << padded;
    EXPECT_TRUE (MountTable::userDisks (file.getFile().getFullPathName().toStdString()).isEmpty());
}

#include "MountTable.h"
#include "OutsideText.h"

#include <cstring>
#include <fstream>

namespace
{
// "\040" and the like back to their byte; false on an escape that is not
// three octal digits.
bool unescaped (const std::string& field, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] != '\\')
        {
            out += field[i];
            continue;
        }
        if (i + 3 >= field.size())
            return false;
        int value = 0;
        for (size_t k = 1; k <= 3; ++k)
        {
            const char c = field[i + k];
            if (c < '0' || c > '7')
                return false;
            value = value * 8 + (c - '0');
        }
        if (value == 0 || value > 255)
            return false;
        out += (char) value;
        i += 3;
    }
    return true;
}

bool isUnder (const std::string& path, const std::string& root)
{
    return path.size() > root.size() + 1 && path.compare (0, root.size(), root) == 0 && path[root.size()] == '/';
}

bool isUserDisk (const std::string& point)
{
    return point == "/mnt" || isUnder (point, "/mnt") || isUnder (point, "/media") || isUnder (point, "/run/media");
}

// A path that names one folder as it stands: no "." or ".." step (which
// would lead elsewhere: "/mnt/../etc" is /etc), no control character (a
// decoded line break would make a label of two lines).
bool isPlainPath (const std::string& point)
{
    size_t stepStart = 0;
    for (size_t i = 0; i <= point.size(); ++i)
    {
        if (i == point.size() || point[i] == '/')
        {
            const auto step = point.compare (stepStart, i - stepStart, ".") == 0 || point.compare (stepStart, i - stepStart, "..") == 0;
            if (step)
                return false;
            stepStart = i + 1;
            continue;
        }
        const auto c = (unsigned char) point[i];
        if (c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}
// The first `c` in [from, end), or `end`.
size_t findIn (const std::string& text, char c, size_t from, size_t end)
{
    if (from >= end)
        return end;
    const auto* hit = static_cast<const char*> (std::memchr (text.data() + from, c, end - from));
    return hit != nullptr ? (size_t) (hit - text.data()) : end;
}
} // namespace

juce::StringArray MountTable::userDisks (const std::string& tablePath)
{
    std::ifstream in (tablePath, std::ios::binary);
    if (! in)
        return {};
    // The kernel's table reports no size: read it in pieces up to the bound.
    std::string table;
    char buffer[8192];
    while (table.size() < maxBytes && in.read (buffer, sizeof (buffer)).gcount() > 0)
        table.append (buffer, (size_t) in.gcount());
    if (table.size() > maxBytes)
        table.resize (maxBytes);
    return userDisksIn (table);
}

juce::StringArray MountTable::userDisksIn (const std::string& table)
{
    juce::StringArray disks;
    size_t lineStart = 0;
    std::string point;
    while (lineStart < table.size() && disks.size() < maxDisks)
    {
        auto lineEnd = table.find ('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = table.size();
        // "device mountpoint type options dump pass": the second field. Each
        // search stays inside its line, so a table of lines without a space
        // is read in one pass, not once per line to the next space.
        const auto first = findIn (table, ' ', lineStart, lineEnd);
        if (first < lineEnd)
        {
            const auto second = findIn (table, ' ', first + 1, lineEnd);
            const auto fieldSize = second - first - 1;
            if (fieldSize <= 4 * 4096 && unescaped (table.substr (first + 1, fieldSize), point) && point.size() <= 4096
                && OutsideText::isStrictUtf8 (point.data(), point.size()) && isPlainPath (point) && isUserDisk (point))
            {
                const auto path = juce::String::fromUTF8 (point.data(), (int) point.size());
                disks.addIfNotAlreadyThere (path);
            }
        }
        lineStart = lineEnd + 1;
    }
    return disks;
}

#include "MountTable.h"
#include "OutsideText.h"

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
        // "device mountpoint type options dump pass": the second field.
        const auto first = table.find (' ', lineStart);
        if (first != std::string::npos && first < lineEnd)
        {
            auto second = table.find (' ', first + 1);
            if (second == std::string::npos || second > lineEnd)
                second = lineEnd;
            const auto field = table.substr (first + 1, second - first - 1);
            if (field.size() <= 4 * 4096 && unescaped (field, point) && point.size() <= 4096
                && OutsideText::isStrictUtf8 (point.data(), point.size()) && isUserDisk (point))
            {
                const auto path = juce::String::fromUTF8 (point.data(), (int) point.size());
                disks.addIfNotAlreadyThere (path);
            }
        }
        lineStart = lineEnd + 1;
    }
    return disks;
}

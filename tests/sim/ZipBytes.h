#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

namespace sim
{
// A ZIP archive of stored entries written byte by byte, so tests can build
// what no honest packer makes: names that leave their folder, symbolic links,
// executable entries, sizes that lie.
struct ZipBytes
{
    struct Entry
    {
        juce::String name;
        juce::MemoryBlock data;
        juce::uint32 unixMode = 0100644;   // in the upper half of the external attributes
        juce::int64 declaredSize = -1;     // the size written in the headers; -1: the real one
    };

    static Entry file (const juce::String& name, const juce::String& text, juce::uint32 mode = 0100644)
    {
        return { name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), mode, -1 };
    }

    static juce::uint32 crc32 (const juce::MemoryBlock& data)
    {
        juce::uint32 crc = 0xffffffffu;
        for (size_t i = 0; i < data.getSize(); ++i)
        {
            crc ^= (juce::uint8) data[i];
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }

    static juce::MemoryBlock make (const std::vector<Entry>& entries)
    {
        juce::MemoryOutputStream out, central;
        auto u16 = [] (juce::OutputStream& o, int v) { o.writeShort ((short) v); };
        auto u32 = [] (juce::OutputStream& o, juce::int64 v) { o.writeInt ((int) (juce::uint32) v); };
        for (const auto& e : entries)
        {
            const auto offset = out.getPosition();
            const auto crc = crc32 (e.data);
            const auto size = e.declaredSize >= 0 ? e.declaredSize : (juce::int64) e.data.getSize();
            // The name's bytes as they are (the framework counts a malformed name's by decoding it).
            const auto nameBytes = std::strlen (e.name.toRawUTF8());
            u32 (out, 0x04034b50); u16 (out, 20); u16 (out, 0); u16 (out, 0); u16 (out, 0); u16 (out, 0);
            u32 (out, crc); u32 (out, size); u32 (out, size); u16 (out, (int) nameBytes); u16 (out, 0);
            out.write (e.name.toRawUTF8(), nameBytes);
            out.write (e.data.getData(), e.data.getSize());

            u32 (central, 0x02014b50); u16 (central, (3 << 8) | 20); u16 (central, 20); u16 (central, 0); u16 (central, 0);
            u16 (central, 0); u16 (central, 0); u32 (central, crc); u32 (central, size); u32 (central, size);
            u16 (central, (int) nameBytes); u16 (central, 0); u16 (central, 0); u16 (central, 0); u16 (central, 0);
            u32 (central, (juce::int64) e.unixMode << 16); u32 (central, offset);
            central.write (e.name.toRawUTF8(), nameBytes);
        }
        const auto centralStart = out.getPosition();
        out.write (central.getData(), central.getDataSize());
        u32 (out, 0x06054b50); u16 (out, 0); u16 (out, 0); u16 (out, (int) entries.size()); u16 (out, (int) entries.size());
        u32 (out, (juce::int64) central.getDataSize()); u32 (out, centralStart); u16 (out, 0);
        return out.getMemoryBlock();
    }
};
} // namespace sim

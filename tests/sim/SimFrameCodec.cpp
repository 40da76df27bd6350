/*
 * Converts between plain messages and the escaped, checksummed frames of the control network, and
 * cuts frames into HID reports. encodeFrame() and decodeFrame() are inverses built on the same
 * crc16(), which runs over the unescaped bytes. decodeFrame() is strict: it rejects escapes that
 * encodeFrame() would not produce and explains the reason with a hex dump.
 */
#include "SimFrameCodec.h"

#include <cstdio>

namespace sim
{
// Each byte enters at the top of the register and is shifted out over eight steps. With n = 0 the
// result is 0xFFFF, the complement of the initial 0.
uint16_t crc16 (const uint8_t* bytes, size_t n)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < n; ++i)
    {
        crc ^= (uint16_t) (bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (uint16_t) ((crc << 1) ^ 0x1021) : (uint16_t) (crc << 1);
    }
    return (uint16_t) ~crc;
}

Bytes encodeFrame (const Bytes& message)
{
    Bytes raw = message;
    const uint16_t crc = crc16 (message.data(), message.size());
    raw.push_back ((uint8_t) (crc >> 8));
    raw.push_back ((uint8_t) crc);

    Bytes frame;
    for (size_t i = 0; i < raw.size(); ++i)
    {
        const uint8_t b = raw[i];
        // Address and command are sent as they are; payload and CRC bytes are escaped, so 0x7E
        // becomes 7D 5E. decodeFrame() relies on the same limit of two bytes.
        if (i >= 2 && (b == 0x7D || b == 0x7E))
        {
            frame.push_back (0x7D);
            frame.push_back ((uint8_t) (b ^ 0x20));
        }
        else
        {
            frame.push_back (b);
        }
    }
    frame.push_back (0x7E);
    return frame;
}

bool decodeFrame (const Bytes& frame, Bytes& message, std::string& error)
{
    message.clear();
    if (frame.size() < 5)
    {
        error = "frame shorter than address, command, CRC and flag: " + hex (frame);
        return false;
    }
    if (frame.back() != 0x7E)
    {
        error = "frame does not end with 0x7E: " + hex (frame);
        return false;
    }
    Bytes raw;
    for (size_t i = 0; i + 1 < frame.size(); ++i)
    {
        const uint8_t b = frame[i];
        if (i >= 2 && b == 0x7E)
        {
            error = "unescaped 0x7E inside frame: " + hex (frame);
            return false;
        }
        if (i >= 2 && b == 0x7D)
        {
            // The last byte is the flag, so an escape directly before it has nothing to escape.
            if (i + 2 >= frame.size())
            {
                error = "escape at end of frame: " + hex (frame);
                return false;
            }
            const uint8_t next = (uint8_t) (frame[++i] ^ 0x20);
            if (next != 0x7D && next != 0x7E)
            {
                error = "escape of a byte that needs none: " + hex (frame);
                return false;
            }
            raw.push_back (next);
        }
        else
        {
            raw.push_back (b);
        }
    }
    // Escapes shrink the frame: five bytes with one escape pair leave three here, too few for
    // address, command and CRC.
    if (raw.size() < 4)
    {
        error = "frame too short after unescaping: " + hex (frame);
        return false;
    }
    const uint16_t want = crc16 (raw.data(), raw.size() - 2);
    const uint16_t got = (uint16_t) ((raw[raw.size() - 2] << 8) | raw[raw.size() - 1]);
    if (want != got)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "CRC %04X, expected %04X: ", got, want);
        error = text + hex (frame);
        return false;
    }
    message.assign (raw.begin(), raw.end() - 2);
    return true;
}

std::vector<Bytes> toInputReports (const Bytes& frame)
{
    std::vector<Bytes> reports;
    size_t offset = 0;
    while (offset < frame.size())
    {
        const size_t chunk = std::min<size_t> (63, frame.size() - offset);
        const bool last = offset + chunk >= frame.size();
        Bytes report (64, 0);
        // A frame of 70 bytes gives the count bytes 3F and 87 (7 + 0x80); one of exactly 63 gives
        // a single report with BF. Unused bytes stay 0.
        report[0] = (uint8_t) (last ? chunk + 0x80 : 63);
        std::copy (frame.begin() + (long) offset, frame.begin() + (long) (offset + chunk), report.begin() + 1);
        reports.push_back (std::move (report));
        offset += chunk;
    }
    return reports;
}

std::string hex (const Bytes& bytes)
{
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        std::snprintf (b, sizeof (b), i == 0 ? "%02X" : " %02X", bytes[i]);
        s += b;
    }
    return s;
}
} // namespace sim

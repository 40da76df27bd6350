#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Byte-level framing of the control network as the adapter sees it: CRC,
// escaping and HID report chunking, written independently of the product so
// that the simulator checks the product's framing instead of sharing it.
namespace sim
{
using Bytes = std::vector<uint8_t>;

// CRC-16 (poly 0x1021, init 0, MSB first, complemented), computed bit by bit.
uint16_t crc16 (const uint8_t* bytes, size_t n);

// [address][command][payload] -> escaped frame with CRC and 0x7E flag.
Bytes encodeFrame (const Bytes& message);

// Escaped frame (with CRC and flag) -> [address][command][payload].
// Returns false with a reason when the frame is malformed or its CRC is wrong.
bool decodeFrame (const Bytes& frame, Bytes& message, std::string& error);

// An escaped frame cut into 64-byte input reports: [count][63 data bytes],
// count 63 for all but the last, which has its byte count plus 0x80.
std::vector<Bytes> toInputReports (const Bytes& frame);

std::string hex (const Bytes& bytes);
} // namespace sim

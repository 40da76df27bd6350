#pragma once

// The program's embedded resources. Each resource is also reachable through
// its own constant (BinaryData::logo_svg, BinaryData::logo_svgSize, ...),
// named after its file as the build's resource compiler names it.
#include "RnxEmbedded.h"

namespace BinaryData
{
using namespace RnxEmbedded;

// The resource of exactly this name, or nullptr with size 0 for a null, empty
// or unknown name. Candidates are found by resourceNameHash; the name is then
// compared, so a name that merely shares a hash never yields another resource.
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);

// h = 31 * h + c over the name's bytes, each taken as a signed byte, modulo 2^32.
unsigned int resourceNameHash (const char* resourceNameUTF8);
} // namespace BinaryData

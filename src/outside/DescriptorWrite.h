#pragma once

#include <string>

// Writes bytes to an open file descriptor until all are written, past
// interruptions; false on the first failure (errno says why), or when the
// descriptor takes nothing.
namespace DescriptorWrite
{
bool whole (int fd, const std::string& bytes);
}

#pragma once

#include <string>

// Writes bytes to an open file descriptor until all are written, past
// interruptions; false on the first failure (errno says why), or when the
// descriptor takes nothing.
namespace DescriptorWrite
{
bool whole (int fd, const std::string& bytes);

// Makes a note written at `fd`, opened under the name `written` in `folder`,
// last: its bytes whole and on the disk (a power loss included); then, when
// `path` is another name, renamed to it (never over a file there, so a look
// beside never meets a note half written), and the folder synced so that the
// name lasts too. False when a step fails (errno says why), or when `fd` is
// not open: the file is then closed and removed and `fd` is -1.
bool lastingNote (int& fd, const std::string& written, const std::string& path, const std::string& folder,
                  const std::string& bytes);
}

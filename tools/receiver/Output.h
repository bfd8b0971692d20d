#pragma once
// Writing to file descriptors, as every receiving tool does (one file per platform).
#include <cstddef>
#include <string>

namespace vantrel::receiver {

/// Writes all of [p, p+n) to fd, waiting while a non-blocking one is full; errno of the
/// failure, or 0.
int WriteFully(int fd, const char* p, std::size_t n);

/// What OpenPrivateFile does with a file that exists: adds to it, or puts a new one in its place.
enum class TFileOpen { Append, Replace };
/// Opens or creates a file to write received messages to: on Linux readable by this user only
/// (0600), never through a symbolic link (refused) and not held up by a FIFO; Replace removes
/// what had the name and makes a new file, so that nothing is written through a hard link or
/// into another user's file. Its file descriptor, or -1 with why set.
int OpenPrivateFile(const std::string& path, TFileOpen how, std::string& why);

} // namespace vantrel::receiver

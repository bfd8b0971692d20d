#pragma once
// Files that hold what a program logged: created readable by this user only, never written
// through a symbolic link, and written whole (one file per platform).
#include <cstdint>
#include <cstdio>
#include <string>

namespace vantrel {

/// What OpenPrivateFile does with a file that exists: adds to it, or puts a new one in its place.
enum class TFileOpen { Append, Replace };
/// Opens or creates a file to write (and to read what it holds): on Linux readable by this user
/// only (0600), never through a symbolic link (refused) and not held up by a FIFO; Replace
/// removes what had the name and makes a new file, so that nothing is written through a hard
/// link or into another user's file. Its file descriptor, or -1 with why set.
int OpenPrivateFile(const std::string& path, TFileOpen how, std::string& why);
/// Creates the missing folders of a file's path, readable by this user only (0700 on Linux);
/// false with why set.
bool CreateFolderOf(const std::string& path, std::string& why);
/// Writes all of [p, p+n) to fd, waiting while a non-blocking one is full; errno of the
/// failure, or 0.
int WriteFully(int fd, const char* p, std::size_t n);
/// WriteFully for a standard stream (stdout, stderr) that the program's own writes use too:
/// the bytes as they are, on Windows without the C run-time's CR before each LF (its text
/// mode is left as the program set it).
int WriteStandardStream(int fd, const char* p, std::size_t n);
/// Reads exactly n bytes at offset; errno of the failure (EIO at the end of the file), or 0.
int ReadAt(int fd, std::uint64_t offset, void* p, std::size_t n);
/// Whether the file descriptor is a terminal.
bool IsTerminal(int fd);
/// Closes a file or folder; 0, or -1 with errno set when what was written failed.
int CloseFile(int fd);
/// Forces what was written to the disk; 0 or errno.
int SyncFile(int fd);
/// Cuts the file to size bytes (the next write appends there); 0 or errno.
int TruncateFile(int fd, std::uint64_t size);
/// The file's size in bytes.
std::uint64_t FileSize(int fd);
/// Takes this process's exclusive claim on an open file without waiting (released when the
/// file is closed or the process ends); false when another process holds it.
bool ClaimFile(int fd);
/// Renames a file, replacing the target; 0 or errno.
int RenameFile(const std::string& from, const std::string& to);
/// Removes a file; 0 or errno (ENOENT when there was none).
int RemoveFile(const std::string& path);
/// Which file a path names now (device and inode on Linux); 0 when there is none. A follower
/// tells from it that a file was rotated away.
std::uint64_t FileIdentity(const std::string& path);
/// The identity of an open file, as FileIdentity of its path.
std::uint64_t FileIdentity(std::FILE* file);

} // namespace vantrel

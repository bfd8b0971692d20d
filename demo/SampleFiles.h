#pragma once
// The sample files of the information tab: listing their folder, their names and scheme
// names, and the size of their text as binary data.
#include <vantrel/platform/rtl/StringList.h>

namespace vantrel {

/// The folder of sample files, relative to the current directory.
inline constexpr const char* KXRSampleFolder = "test_languages";

/// Appends the full paths (folder, "/", entry name) of the folder's entries that match AMask,
/// in the order the file system returns them, hidden entries included and "." and ".." left
/// out. With ARecursive a sub-folder is listed in place of itself (mask "*"); otherwise the
/// sub-folder is an entry of its own. A missing or unreadable folder adds nothing.
void ListFolder(const UnicodeString& AFolder, bool ARecursive, TStrings& AList,
                const UnicodeString& AMask);
/// Raises EFOpenError for a folder in which a listing found nothing, naming it as the current
/// directory resolves it: "Cannot open folder %s" when it does not exist, else "No files in %s".
[[noreturn]] void RaiseEmptyFolder(const UnicodeString& AFolder);
/// Whether a name matches a mask of "*" and "?" wildcards; as on Windows, a mask ending in
/// ".*" also matches names without any ".", so "*.*" matches every name.
bool MatchesMask(const UnicodeString& AName, const UnicodeString& AMask);

/// The path without everything up to and including its last "/".
UnicodeString SampleFileName(const UnicodeString& APath);
/// The file name up to, not including, its first "."; empty when it has none.
UnicodeString SampleSchemeName(const UnicodeString& AFileName);
/// Size in bytes of the text's UTF-16 code units before its first NUL.
std::int32_t BinaryPayloadSize(const UnicodeString& AText);

} // namespace vantrel

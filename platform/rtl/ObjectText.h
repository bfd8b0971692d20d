#pragma once
// The textual form-description format of components, made from their binary stream.
#include <vantrel/platform/rtl/Classes.h>

namespace vantrel {

/// Converts the binary component stream at AInput's position (as WriteComponent makes it) into
/// text at AOutput's position: "object Name: TClass" blocks with "Name = value" lines, owned
/// components nested, two blanks per level, CR LF line ends. The text is UTF-8 and starts with
/// a byte-order mark exactly when a name or identifier is not ASCII. Strings of 65 characters
/// or more continue on lines of their own, 64 characters per piece joined by " +". Raises
/// EReadError for bytes that are not such a stream ("Invalid stream format") or end early.
void ObjectBinaryToText(TStream& AInput, TStream& AOutput);

} // namespace vantrel

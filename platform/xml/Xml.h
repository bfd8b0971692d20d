#pragma once
// A small XML document model for settings files, read and written by the platform's own XML
// library (pugixml on Linux, XmlLite on Windows).
#include <optional>
#include <utility>
#include <vector>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// One node of a document: an element with its attributes and children, or a leaf.
struct TXmlNode {
    enum class TKind { Element, Text, Comment, Instruction };
    TKind Kind = TKind::Element;
    /// The element's name; a processing instruction's target.
    UnicodeString Name;
    /// The text of a text node (character data or a CDATA section), comment or instruction.
    UnicodeString Value;
    std::vector<std::pair<UnicodeString, UnicodeString>> Attributes;
    /// Every child in document order; blank text between elements is no child.
    std::vector<TXmlNode> Children;

    /// The value of the named attribute; empty when there is none.
    UnicodeString Attribute(const UnicodeString& AName) const;
    /// The first child element of that name; null when there is none.
    const TXmlNode* Child(const UnicodeString& AName) const;
    /// The value of the first text child; empty when there is none.
    UnicodeString Text() const;
    /// Appends a child element and returns it.
    TXmlNode& AddElement(const UnicodeString& AName);
};

/// How deep elements may nest in a file that is read; settings files need a handful of levels.
inline constexpr int XmlMaxDepth = 256;

/// The document element of the file; none when the file is no regular file, cannot be read,
/// is no well-formed XML, nests deeper than XmlMaxDepth or has a document type declaration (a
/// settings file has no use for one, and it is the door to entity expansion and external
/// entities).
std::optional<TXmlNode> LoadXmlFile(const UnicodeString& AFileName);
/// Writes AElement as the document element of a UTF-8 file with an XML declaration, children
/// indented by two blanks; false when the file cannot be written.
bool SaveXmlFile(const UnicodeString& AFileName, const TXmlNode& AElement);

} // namespace vantrel

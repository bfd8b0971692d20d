/*
 * Lookups scan in document order and return the first match, or an empty string or null when
 * nothing matches. The pointer from Child points into Children, so a later AddElement on the same
 * node can move that vector and invalidate it.
 */
#include "platform/xml/Xml.h"

namespace vantrel {

UnicodeString TXmlNode::Attribute(const UnicodeString& AName) const {
    for (const auto& [name, value] : Attributes)
        if (name == AName) return value;
    return {};
}

const TXmlNode* TXmlNode::Child(const UnicodeString& AName) const {
    for (const TXmlNode& child : Children)
        if (child.Kind == TKind::Element && child.Name == AName) return &child;
    return nullptr;
}

UnicodeString TXmlNode::Text() const {
    for (const TXmlNode& child : Children)
        if (child.Kind == TKind::Text) return child.Value;
    return {};
}

TXmlNode& TXmlNode::AddElement(const UnicodeString& AName) {
    TXmlNode& child = Children.emplace_back();
    child.Name = AName;
    return child;
}

} // namespace vantrel

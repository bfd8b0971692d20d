#include "platform/xml/Xml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <pugixml.hpp>

namespace vantrel {
namespace {

// False when the elements nest deeper than XmlMaxDepth below ADepth.
bool FromPugi(pugi::xml_node ANode, int ADepth, TXmlNode& node) {
    if (ADepth > XmlMaxDepth) return false;
    node.Name = ANode.name();
    for (pugi::xml_attribute a = ANode.first_attribute(); a; a = a.next_attribute())
        node.Attributes.emplace_back(UnicodeString(a.name()), UnicodeString(a.value()));
    for (pugi::xml_node child = ANode.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
        case pugi::node_element:
            if (!FromPugi(child, ADepth + 1, node.Children.emplace_back())) return false;
            break;
        case pugi::node_pcdata:
        case pugi::node_cdata:
            node.Children.push_back({TXmlNode::TKind::Text, {}, child.value(), {}, {}});
            break;
        case pugi::node_comment:
            node.Children.push_back({TXmlNode::TKind::Comment, {}, child.value(), {}, {}});
            break;
        case pugi::node_pi:
            node.Children.push_back(
                {TXmlNode::TKind::Instruction, child.name(), child.value(), {}, {}});
            break;
        default: break;
        }
    }
    return true;
}

void Check(bool AAdded) {
    if (!AAdded) throw std::bad_alloc();
}

void ToPugi(const TXmlNode& ANode, pugi::xml_node AParent) {
    switch (ANode.Kind) {
    case TXmlNode::TKind::Element: {
        pugi::xml_node element = AParent.append_child(ANode.Name.ToUtf8().c_str());
        Check(element);
        for (const auto& [name, value] : ANode.Attributes)
            Check(
                element.append_attribute(name.ToUtf8().c_str()).set_value(value.ToUtf8().c_str()));
        for (const TXmlNode& child : ANode.Children) ToPugi(child, element);
        break;
    }
    case TXmlNode::TKind::Text:
        Check(AParent.append_child(pugi::node_pcdata).set_value(ANode.Value.ToUtf8().c_str()));
        break;
    case TXmlNode::TKind::Comment:
        Check(AParent.append_child(pugi::node_comment).set_value(ANode.Value.ToUtf8().c_str()));
        break;
    case TXmlNode::TKind::Instruction: {
        pugi::xml_node pi = AParent.append_child(pugi::node_pi);
        Check(pi.set_name(ANode.Name.ToUtf8().c_str()) &&
              pi.set_value(ANode.Value.ToUtf8().c_str()));
        break;
    }
    }
}

} // namespace

std::optional<TXmlNode> LoadXmlFile(const UnicodeString& AFileName) {
    // Only a regular file is read: a directory reports a nonsensical size, and a pipe could
    // hold the caller forever.
    const std::string path = AFileName.ToUtf8();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    // Comments and processing instructions are nodes; a document type declaration is parsed
    // only so that it can be refused.
    pugi::xml_document doc;
    const unsigned options =
        pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;
    if (!doc.load_file(path.c_str(), options)) return std::nullopt;
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_doctype) return std::nullopt;
    const pugi::xml_node root = doc.document_element();
    TXmlNode element;
    if (!root || !FromPugi(root, 1, element)) return std::nullopt;
    return element;
}

namespace {

class TFdWriter : public pugi::xml_writer {
public:
    explicit TFdWriter(int fd) : FFd(fd) {}
    void write(const void* data, std::size_t size) override {
        const char* p = static_cast<const char*>(data);
        while (Ok && size > 0) {
            const ssize_t n = ::write(FFd, p, size);
            if (n < 0 && errno == EINTR) continue;
            Ok = n > 0;
            if (Ok) {
                p += n;
                size -= static_cast<std::size_t>(n);
            }
        }
    }
    bool Ok = true;

private:
    int FFd;
};

} // namespace

bool SaveXmlFile(const UnicodeString& AFileName, const TXmlNode& AElement) {
    pugi::xml_document doc;
    ToPugi(AElement, doc);
    // Private (0600), an existing file made so before anything is written: settings can hold
    // a secret (a password in a server URL).
    const int fd =
        ::open(AFileName.ToUtf8().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    TFdWriter writer(fd);
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::ftruncate(fd, 0) != 0) writer.Ok = false;
    // No declaration node: the writer puts one with the version only, and no encoding.
    if (writer.Ok) doc.save(writer, "  ", pugi::format_indent, pugi::encoding_utf8);
    return ::close(fd) == 0 && writer.Ok;
}

} // namespace vantrel

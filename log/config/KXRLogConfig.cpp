// The manager's XML configuration: one session element per session, with its transport and
// the transport's parameters.
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <pugixml.hpp>

#include <vantrel/log/KXRLog.h>

namespace vantrel {
namespace {

// Parameter lines end at CR LF, LF or CR; a break at the very end gives no further line.
std::vector<UnicodeString> SplitLines(const std::u16string& text) {
    std::vector<UnicodeString> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of(u"\r\n", at);
        if (end == std::u16string::npos) end = text.size();
        lines.emplace_back(std::u16string_view(text).substr(at, end - at));
        at = end;
        if (at < text.size()) at += text.compare(at, 2, u"\r\n") == 0 ? 2 : 1;
    }
    return lines;
}

// The part of a line before its first "="; the whole line when it has none.
UnicodeString NameOf(const UnicodeString& line) {
    const int eq = line.Pos(u'=');
    return eq < 0 ? line : line.SubString(0, eq);
}

// What a name=value list gives for a name: the value of the first line carrying that name,
// names compared without regard to case; empty when no line does.
UnicodeString ValueOf(const std::vector<UnicodeString>& lines, const UnicodeString& name) {
    for (const auto& line : lines) {
        const int eq = line.Pos(u'=');
        if (eq >= 0 && SameText(line.SubString(0, eq), name)) return line.SubString(eq + 1);
    }
    return {};
}

pugi::xml_node AppendElement(pugi::xml_node parent, const char* name) {
    pugi::xml_node node = parent.append_child(name);
    if (!node) throw std::bad_alloc();
    return node;
}

void SetAttribute(pugi::xml_node node, const char* name, const UnicodeString& value) {
    if (!node.append_attribute(name).set_value(value.ToUtf8().c_str())) throw std::bad_alloc();
}

bool IsElement(pugi::xml_node node, const char* name) {
    return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
}

UnicodeString AttributeOf(pugi::xml_node node, const char* name) { return node.attribute(name).value(); }

// The connect string a session element stands for; none when it has no transport element.
// Names and values are copied as they are: a "|" or ";" in them acts as a separator.
std::optional<UnicodeString> ConnectStringOf(pugi::xml_node session) {
    const pugi::xml_node transport = session.child("transport");
    if (!transport) return std::nullopt;
    UnicodeString result = AttributeOf(session, "name") + u"|" + AttributeOf(session, "type") + u"|" +
                           AttributeOf(transport, "type") + u"|";
    for (pugi::xml_node child = transport.first_child(); child; child = child.next_sibling()) {
        if (!IsElement(child, "parameter")) continue;
        result += AttributeOf(child, "name") + u"=" + UnicodeString(child.text().get());
        if (child.next_sibling()) result += u';';
    }
    return result;
}

// Adds a session per session element of the file, in document order; false when the file
// cannot be read or parsed or a session element has no transport. AddSession's errors pass.
bool AddSessionsFrom(TKXRLogManager& manager, const UnicodeString& fileName) {
    // Only a regular file is read: a directory reports a nonsensical size, and a pipe could
    // hold the caller forever.
    const std::string path = fileName.ToUtf8();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return false;
    // Comments and processing instructions are nodes: they count in a transport's children.
    // A document type declaration is refused: a configuration has no use for one, and it is
    // the door to entity expansion and external entities.
    pugi::xml_document doc;
    const unsigned options = pugi::parse_default | pugi::parse_comments | pugi::parse_pi | pugi::parse_doctype;
    if (!doc.load_file(path.c_str(), options)) return false;
    for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling())
        if (node.type() == pugi::node_doctype) return false;
    const pugi::xml_node config = doc.document_element();
    if (!config) return false;
    for (pugi::xml_node node = config.first_child(); node; node = node.next_sibling()) {
        if (!IsElement(node, "session")) continue;
        const std::optional<UnicodeString> connectString = ConnectStringOf(node);
        if (!connectString) return false;
        manager.AddSession(*connectString);
    }
    return true;
}

} // namespace

bool TKXRLogManager::SaveConfig(const UnicodeString& AFileName) {
    pugi::xml_document doc;
    const pugi::xml_node config = AppendElement(doc, "kxrlogconfig");
    try {
        for (int i = 0; i < FSessionList.Count(); ++i) {
            const TKXRLogCustomSession* session = FSessionList.Items(i);
            pugi::xml_node sessionNode = AppendElement(config, "session");
            SetAttribute(sessionNode, "name", session->Name());
            SetAttribute(sessionNode, "type", session->GetName());
            pugi::xml_node transportNode = AppendElement(sessionNode, "transport");
            SetAttribute(transportNode, "type", session->Transport()->GetName());
            const std::vector<UnicodeString> lines = SplitLines(session->Transport()->GetParameters().u16());
            for (const auto& line : lines) {
                pugi::xml_node parameter = AppendElement(transportNode, "parameter");
                const UnicodeString name = NameOf(line);
                SetAttribute(parameter, "name", name);
                if (!parameter.text().set(ValueOf(lines, name).ToUtf8().c_str())) throw std::bad_alloc();
            }
        }
        // No declaration node: the writer puts one with the version only, and no encoding.
        return doc.save_file(AFileName.ToUtf8().c_str(), "  ", pugi::format_indent, pugi::encoding_utf8);
    } catch (...) {
        return false;
    }
}

bool TKXRLogManager::LoadConfig(const UnicodeString& AFileName) {
    const bool global = this == KXRLogManager;
    if (global) KXRLog = nullptr;
    FSessionList.Clear();
    FTransportList.Clear();
    bool loaded = false;
    try {
        loaded = AddSessionsFrom(*this, AFileName);
        if (loaded) {
            TKXRLogSession* root = RootSession();
            if (global) KXRLog = root;
        }
    } catch (...) {
        loaded = false;
    }
    // KXRLog stays usable after a failed load: it falls back to the root session.
    if (global && !KXRLog) KXRLog = RootSession();
    return loaded;
}

} // namespace vantrel

// The manager's XML configuration: one session element per session, with its transport and
// the transport's parameters.
#include <optional>

#include <vantrel/log/KXRLog.h>
#include "platform/xml/Xml.h"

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

// The connect string a session element stands for; none when it has no transport element.
// Names and values are copied as they are: a "|" or ";" in them acts as a separator.
// Comments and processing instructions are nodes: they count in a transport's children.
std::optional<UnicodeString> ConnectStringOf(const TXmlNode& session) {
    const TXmlNode* transport = session.Child("transport");
    if (!transport) return std::nullopt;
    UnicodeString result = session.Attribute("name") + u"|" + session.Attribute("type") + u"|" +
                           transport->Attribute("type") + u"|";
    const std::vector<TXmlNode>& children = transport->Children;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const TXmlNode& child = children[i];
        if (child.Kind != TXmlNode::TKind::Element || child.Name != "parameter") continue;
        result += child.Attribute("name") + u"=" + child.Text();
        if (i + 1 < children.size()) result += u';';
    }
    if (session.Attribute("sourcelocation") == "true") result += u"|SourceLocation=true";
    return result;
}

// Adds a session per session element of the file, in document order; false when the file
// cannot be read or parsed or a session element has no transport. AddSession's errors pass.
bool AddSessionsFrom(TKXRLogManager& manager, const UnicodeString& fileName) {
    const std::optional<TXmlNode> config = LoadXmlFile(fileName);
    if (!config) return false;
    for (const TXmlNode& node : config->Children) {
        if (node.Kind != TXmlNode::TKind::Element || node.Name != "session") continue;
        const std::optional<UnicodeString> connectString = ConnectStringOf(node);
        if (!connectString) return false;
        manager.AddSession(*connectString);
    }
    return true;
}

} // namespace

bool TKXRLogManager::SaveConfig(const UnicodeString& AFileName) {
    try {
        TXmlNode config;
        config.Name = "kxrlogconfig";
        for (int i = 0; i < FSessionList.Count(); ++i) {
            const TKXRLogCustomSession* session = FSessionList.Items(i);
            TXmlNode& sessionNode = config.AddElement("session");
            sessionNode.Attributes = {{"name", session->Name()}, {"type", session->GetName()}};
            if (session->SourceLocation())
                sessionNode.Attributes.push_back({"sourcelocation", UnicodeString(u"true")});
            TXmlNode& transportNode = sessionNode.AddElement("transport");
            transportNode.Attributes = {{"type", session->Transport()->GetName()}};
            const std::vector<UnicodeString> lines =
                SplitLines(session->Transport()->GetParameters().u16());
            for (const auto& line : lines) {
                TXmlNode& parameter = transportNode.AddElement("parameter");
                const UnicodeString name = NameOf(line);
                parameter.Attributes = {{"name", name}};
                parameter.Children.push_back(
                    {TXmlNode::TKind::Text, {}, ValueOf(lines, name), {}, {}});
            }
        }
        return SaveXmlFile(AFileName, config);
    } catch (...) { return false; }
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
    } catch (...) { loaded = false; }
    // KXRLog stays usable after a failed load: it falls back to the root session.
    if (global && !KXRLog) KXRLog = RootSession();
    return loaded;
}

} // namespace vantrel

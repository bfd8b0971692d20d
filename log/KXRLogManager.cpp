/*
 * Holds the registries that connect strings are resolved against: log levels, session classes and
 * transport classes, each registered once. It also holds the sessions the manager owns and the
 * transports they use. AddSession parses "name|session type|transport type|parameters joined by
 * ;|optional settings", looks up both classes by name, creates the transport, hands it to a new
 * session and appends that session. DeleteSession keeps the global KXRLog pointing at a live
 * session by falling back to RootSession, which adds a "Root" session when none fits. Close marks
 * the manager closed, so sessions added after it start with their transport closed.
 */
#include <vantrel/log/KXRLogManager.h>

#include <vantrel/log/KXRLog.h>
#include <vantrel/log/session/KXRLogSession.h>

namespace vantrel {
namespace {

// Splits at every separator: empty pieces between separators are kept, a separator at the
// very end gives no further piece, and an empty text gives none at all.
std::vector<UnicodeString> SplitPieces(std::u16string_view text, char16_t sep) {
    std::vector<UnicodeString> pieces;
    std::size_t at = 0;
    // Example: "a||b|" gives "a", "" and "b"; at reaches the size after the last separator, so no
    // piece follows it.
    while (at < text.size()) {
        const std::size_t end = text.find(sep, at);
        if (end == std::u16string_view::npos) {
            pieces.emplace_back(text.substr(at));
            break;
        }
        pieces.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return pieces;
}

} // namespace

// Only sessions are owned: deleting or clearing them destroys them, while the other lists merely
// drop references.
TKXRLogManager::TKXRLogManager() { FSessionList.SetAutoClearObjects(true); }

TKXRLogManager::~TKXRLogManager() {
    // Sessions go first, so they are destroyed before the reference lists are emptied.
    FSessionList.Clear();
    FTransportList.Clear();
    FSessionClasses.Clear();
    FTransportClasses.Clear();
    FLogLevelList.Clear();
}

void TKXRLogManager::RegisterLogLevel(TKXRLogLevel* ALogLevel) {
    if (!ALogLevel) return;
    // Checked by identity: another level object with the same name or value is accepted, and
    // lookups then find the first one registered.
    if (FLogLevelList.IndexOf(ALogLevel) >= 0)
        throw EKXRLogException(
            FormatMessageText("This Log Level (%s) is already registered", {ALogLevel->Name()}));
    FLogLevelList.Add(ALogLevel);
}

void TKXRLogManager::RegisterSessionClass(TKXRLogSessionClass ASessionClass) {
    const UnicodeString name = ASessionClass->GetName();
    if (FindSessionClass(name))
        throw EKXRLogException(FormatMessageText("Class %s is already registered", {name}));
    FSessionClasses.Add(ASessionClass);
}

void TKXRLogManager::RegisterTransportClass(TKXRLogTransportClass ATransportClass) {
    const UnicodeString name = ATransportClass->GetName();
    if (FindTransportClass(name))
        throw EKXRLogException(FormatMessageText("Transport %s is already registered", {name}));
    FTransportClasses.Add(ATransportClass);
}

UnicodeString TKXRLogManager::GetLogLevelNameByValue(std::uint32_t AValue) const {
    for (int i = 0; i < FLogLevelList.Count(); ++i)
        if (FLogLevelList.Items(i)->Value() == AValue) return FLogLevelList.Items(i)->Name();
    // Empty when no level has the value; GetLogLevelValueByName gives 0 for an unknown name,
    // compared exactly.
    return {};
}

std::uint32_t TKXRLogManager::GetLogLevelValueByName(const UnicodeString& AName) const {
    for (int i = 0; i < FLogLevelList.Count(); ++i)
        if (FLogLevelList.Items(i)->Name() == AName) return FLogLevelList.Items(i)->Value();
    return 0;
}

TKXRLogManager::TConnectString
TKXRLogManager::ParseConnectString(const UnicodeString& AConnectString) {
    const auto pieces = SplitPieces(AConnectString.u16(), u'|');
    // "n|s|t|" has only three pieces because a trailing separator yields none, so a connect string
    // with an empty parameter field throws here.
    if (pieces.size() < 4)
        throw EKXRLogException(
            FormatMessageText("Error parsing \"%s\" connect string", {AConnectString}));
    TConnectString cs{pieces[0], pieces[1], pieces[2], SplitPieces(pieces[3].u16(), u';')};
    // A fifth field holds the session's own settings; other names in it are ignored, as the
    // field itself was before.
    if (pieces.size() > 4)
        for (const UnicodeString& setting : SplitPieces(pieces[4].u16(), u';')) {
            // 15 is the length of "SourceLocation=": any other value of that name, including a
            // different case of false or true, makes the whole string rejected, while exactly
            // "SourceLocation=false" keeps the default.
            if (setting == "SourceLocation=true")
                cs.SourceLocation = true;
            else if (setting.SubString(0, 15) == "SourceLocation=" &&
                     setting != "SourceLocation=false")
                throw EKXRLogException(
                    FormatMessageText("Error parsing \"%s\" connect string", {AConnectString}));
        }
    return cs;
}

TKXRLogSessionClass TKXRLogManager::FindSessionClass(const UnicodeString& AName) const {
    for (int i = 0; i < FSessionClasses.Count(); ++i)
        if (FSessionClasses.Items(i)->GetName() == AName) return FSessionClasses.Items(i);
    return nullptr;
}

TKXRLogTransportClass TKXRLogManager::FindTransportClass(const UnicodeString& AName) const {
    for (int i = 0; i < FTransportClasses.Count(); ++i)
        if (FTransportClasses.Items(i)->GetName() == AName) return FTransportClasses.Items(i);
    return nullptr;
}

TKXRLogCustomSession* TKXRLogManager::AddSession(const UnicodeString& ASessionConnectString) {
    const TConnectString cs = ParseConnectString(ASessionConnectString);
    const TKXRLogSessionClass sessionClass = FindSessionClass(cs.SessionType);
    if (!sessionClass)
        throw EKXRLogException(
            FormatMessageText("Session type %s isn't registered", {cs.SessionType}));
    const TKXRLogTransportClass transportClass = FindTransportClass(cs.TransportType);
    if (!transportClass)
        throw EKXRLogException(
            FormatMessageText("Transport type %s isn't registered", {cs.TransportType}));
    std::shared_ptr<IKXRLogTransport> transport = transportClass->Create();
    // Listed before the session exists; the catch below removes this last entry if anything later
    // throws.
    FTransportList.Add(transport.get());
    try {
        UnicodeString parameters;
        // Every line, the last included, ends in CR LF: "p=1;q=2" becomes "p=1\r\nq=2\r\n".
        for (const auto& line : cs.Parameters) parameters += line + u"\r\n";
        transport->SetParameters(parameters);
        std::unique_ptr<TKXRLogCustomSession> session =
            sessionClass->Create(this, cs.SessionName, std::move(transport));
        session->SetSourceLocation(cs.SourceLocation);
        FSessionList.Add(session.get());
        // After Close, a new session's transport is closed at once, so nothing is delivered
        // through it.
        if (FClosed) session->Transport()->Close();
        // The list keeps ownership; the caller gets a pointer that stays valid until the session
        // is deleted or the list cleared.
        return session.release();
    } catch (...) {
        // Nothing owns the transport any more: the list must not keep a dangling entry.
        FTransportList.Delete(FTransportList.Count() - 1);
        throw;
    }
}

int TKXRLogManager::IndexOfSession(const UnicodeString& AName) const {
    for (int i = 0; i < FSessionList.Count(); ++i)
        if (FSessionList.Items(i)->Name() == AName) return i;
    return -1;
}

void TKXRLogManager::DeleteSession(const UnicodeString& AName) {
    const int index = IndexOfSession(AName);
    if (index < 0) return;
    TKXRLogCustomSession* session = FSessionList.Items(index);
    // Decided before the deletion, after which the pointer could no longer be compared safely.
    const bool wasGlobal = this == KXRLogManager && session == KXRLog;
    // The transport goes with its session; the list only ever holds live transports.
    const int transportIndex = FTransportList.IndexOf(session->Transport());
    if (transportIndex >= 0) FTransportList.Delete(transportIndex);
    FSessionList.Delete(index);
    // KXRLog must never refer to a destroyed session: it falls back to the root session.
    if (wasGlobal) KXRLog = RootSession();
}

void TKXRLogManager::Close() {
    FClosed = true;
    // Sessions stay listed and usable; only their transports close, last session first, and
    // sessions without a transport are skipped.
    for (int i = FSessionList.Count() - 1; i >= 0; --i)
        if (IKXRLogTransport* transport = FSessionList.Items(i)->Transport()) transport->Close();
}

TKXRLogCustomSession* TKXRLogManager::GetSession(const UnicodeString& AName) const {
    const int index = IndexOfSession(AName);
    return index < 0 ? nullptr : FSessionList.Items(index);
}

TKXRLogSession* TKXRLogManager::RootSession() {
    // A "Root" of another session class cannot serve as KXRLog and is passed over.
    for (int i = 0; i < FSessionList.Count(); ++i) {
        TKXRLogCustomSession* session = FSessionList.Items(i);
        if (session->Name() == u"Root")
            if (auto* root = dynamic_cast<TKXRLogSession*>(session)) return root;
    }
    // With no usable "Root", one is added from the default connect string, so this call can grow
    // the list and pass on AddSession's exceptions.
    return static_cast<TKXRLogSession*>(AddSession(KXRDefaultRootConnectString));
}

} // namespace vantrel

// What a log manager reads: connect strings, transport parameters and configuration files.
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include <vantrel/log/KXRLog.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#ifdef VANTREL_HAVE_NATS
#include "log/transports/NatsClient.h"
#endif

namespace vantrel::fuzz {
namespace {

// A manager of its own that knows the library's session and transport classes.
struct TPrivateManager {
    TKXRLogManager Manager;
    // Each target builds its own manager, so sessions made from one input never reach the next
    // input or the global manager.
    TPrivateManager() {
        Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    }
};

bool HasLineBreak(const UnicodeString& AText) {
    return AText.u16().find_first_of(u"\r\n") != std::u16string::npos;
}

} // namespace

int FuzzConnectString(const std::uint8_t* AData, std::size_t ASize) {
    TPrivateManager m;
    TKXRLogCustomSession* session = nullptr;
    try {
        // Only EKXRLogException counts as a refusal; any other exception leaves the target and
        // becomes a finding.
        session = m.Manager.AddSession(TextOf(AData, ASize));
    } catch (const EKXRLogException&) {
        Check(m.Manager.Sessions().Count() == 0 && m.Manager.Transports().Count() == 0,
              "a refused connect string leaves no session and no transport behind");
        return 0;
    }
    // A taken string must add exactly one session and one transport. The session is then found by
    // name and deleted, which checks that both lists empty again.
    Check(m.Manager.Sessions().Count() == 1 && m.Manager.Transports().Count() == 1,
          "a connect string adds one session with one transport");
    Check(m.Manager.GetSession(session->Name()) == session, "the new session is found by its name");
    m.Manager.DeleteSession(session->Name());
    Check(m.Manager.Sessions().Count() == 0 && m.Manager.Transports().Count() == 0,
          "deleting the session removes its transport");
    return 0;
}

int FuzzParameters(const std::uint8_t* AData, std::size_t ASize) {
    TKXRWMCopyDataTransport transport;
    transport.SetParameters(TextOf(AData, ASize));
    // Class and name are read back from the transport, so the checks cover what SetParameters
    // stored rather than the input text.
    const UnicodeString cls = transport.WindowClass(), name = transport.WindowName();
    Check(!HasLineBreak(cls) && !HasLineBreak(name), "a value ends at its line break");
    TKXRWMCopyDataTransport again;
    // Round trip: the first transport's GetParameters text, fed to a fresh transport, must give
    // the same class and name.
    again.SetParameters(transport.GetParameters());
    Check(again.WindowClass() == cls && again.WindowName() == name,
          "the parameter text a transport gives sets the same class and name");
#ifdef VANTREL_HAVE_NATS
    // The NATS transport takes the text or refuses it with its own exception.
    TKXRNatsTransport nats;
    try {
        nats.SetParameters(TextOf(AData, ASize));
    } catch (const EKXRLogException&) { return 0; }
    Check(!NatsServers(nats.Url()).empty() && !HasLineBreak(nats.Subject()),
          "a taken text names servers and a subject");
    TKXRNatsTransport natsAgain;
    natsAgain.SetParameters(nats.GetParameters());
    // The two parameter texts are compared, not the fields, so the text must be stable after one
    // round trip.
    Check(natsAgain.GetParameters() == nats.GetParameters(),
          "the parameter text a NATS transport gives sets the same");
#endif
    return 0;
}

int FuzzConfig(const std::uint8_t* AData, std::size_t ASize) {
    TPrivateManager m;
    // LoadConfig turns every failure into false; anything it raises is a finding.
    if (m.Manager.LoadConfig(WriteInputFile(AData, ASize, ".xml")))
        Check(m.Manager.GetSession("Root") != nullptr, "a loaded configuration has a root session");
    return 0;
}

} // namespace vantrel::fuzz

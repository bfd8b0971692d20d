/*
 * Sends each log message to several destination transports, which are built from numbered
 * parameter lines. SetParameters reads "DestinationN=type" and "DestinationN.line" entries and
 * makes one transport per number. CreateSendThread gives a thread object that holds one unstarted
 * send thread per destination and drives them all from the fan-out's own delivery thread. Counts
 * adds the destinations' delivered and dropped counts to the fan-out's own and keeps the first
 * error it finds.
 */
#include <vantrel/log/transports/KXRLogFanOutTransport.h>

#include <map>

#include <vantrel/platform/rtl/StringList.h>
#include "log/core/KXRLogSendThread.h"
#include "log/core/KXRTransportClasses.h"

namespace vantrel {
namespace {

// A constant, not an object: the library starts (and may read VANTREL_CONNECT) before the
// objects of this file are made.
constexpr std::u16string_view Prefix = u"Destination";

// Delivers through each destination's delivery thread object, which is never started: its
// transport's settings, its connection and its counts, driven from this one thread.
class TKXRFanOutSendThread : public TKXRLogCustomSendThread {
public:
    // The destination threads are made once, from the destination list of this moment; a later
    // SetParameters does not reach this object.
    TKXRFanOutSendThread(TKXRFanOutTransport& AOwner) : TKXRLogCustomSendThread(AOwner) {
        for (const auto& destination : AOwner.Destinations())
            FDestinations.push_back({destination.get(), destination->CreateSendThread()});
    }
    ~TKXRFanOutSendThread() override { WaitFor(); }

    // The message is serialised once; every destination gets these bytes.
    bool DeliverMessage(std::unique_ptr<TKXRLogMessage>& AMessage) override {
        FBytes.Clear();
        AMessage->SaveToStream(FBytes);
        const std::size_t size = static_cast<std::size_t>(FBytes.Size());
        bool all = true;
        for (auto& [transport, thread] : FDestinations) {
            if (!AMessage) break; // taken by a destination: the others cannot have it
            try {
                // DeliverSerialized is evaluated before "&& all", so each destination is still
                // tried after an earlier one failed.
                all = thread->DeliverSerialized(FBytes.Memory(), size, AMessage) && all;
            } catch (const std::exception& e) {
                // As the base counts it for a transport of its own.
                transport->AddDropped(1);
                transport->KeepLastError(UnicodeString("a message could not be delivered: ") +
                                         UnicodeString(e.what()));
                all = false;
            }
        }
        // The storage of one big message is not kept for the small ones after it.
        if (size > (1u << 20)) FBytes = TMemoryStream();
        return all;
    }
    void RoundDone() override {
        for (auto& destination : FDestinations) destination.Thread->RoundDone();
    }
    void Settle() override {
        for (auto& destination : FDestinations) destination.Thread->Settle();
    }
    void ForgetAfterFork() override {
        for (auto& destination : FDestinations) destination.Thread->ForgetAfterFork();
    }

private:
    struct TDestination {
        TKXRLogCustomTransport* Transport;
        std::unique_ptr<TKXRLogCustomSendThread> Thread;
    };
    std::vector<TDestination> FDestinations;
    TMemoryStream FBytes;
};

} // namespace

TKXRFanOutTransport::TKXRFanOutTransport() = default;

TKXRFanOutTransport::~TKXRFanOutTransport() { StopSendThread(); }

// Two destinations, the first with one line "Path=x", give "Destination1=<name>",
// "Destination1.Path=x", then the lines of Destination2, joined by CRLF.
UnicodeString TKXRFanOutTransport::GetParameters() {
    UnicodeString text;
    for (std::size_t i = 0; i < FDestinations.size(); ++i) {
        const UnicodeString name = UnicodeString(Prefix) + UnicodeString(std::to_string(i + 1));
        if (i > 0) text += u"\r\n";
        text += name + u"=" + FDestinations[i]->GetName();
        TStringList lines;
        lines.SetText(FDestinations[i]->GetParameters());
        for (int k = 0; k < lines.Count(); ++k) text += u"\r\n" + name + u"." + lines[k];
    }
    return text;
}

// Lines may come in any order, but the numbers must run 1, 2, 3… with no gap. FDestinations is
// replaced only after every destination has been built, so a throw leaves the old ones in place.
void TKXRFanOutTransport::SetParameters(const UnicodeString& AValue) {
    const auto incorrect = [&] {
        return EKXRLogException(FormatMessageText("Parameters %s are incorrect", {AValue}));
    };
    // Destination number: its type and its parameter lines.
    std::map<int, std::pair<UnicodeString, UnicodeString>> given;
    TStringList lines;
    try {
        lines.SetText(AValue);
    } catch (...) {
        throw incorrect();
    }
    for (int k = 0; k < lines.Count(); ++k) {
        const std::u16string line = lines[k].u16();
        if (line.empty()) continue;
        if (!SameText(UnicodeString(line.substr(0, Prefix.size())), UnicodeString(Prefix)))
            throw incorrect();
        std::size_t at = Prefix.size(), digits = at;
        while (digits < line.size() && line[digits] >= u'0' && line[digits] <= u'9') ++digits;
        // The number needs one to three digits and a character after it. "Destination" or
        // "Destination1234=x" is refused, and so is a bare "Destination1".
        if (digits == at || digits - at > 3 || digits == line.size()) throw incorrect();
        const int n = std::stoi(UnicodeString(line.substr(at, digits - at)).ToUtf8());
        // Using given[n] creates the entry on first use. If a number has several "=" lines, the
        // last type wins, while its "." lines pile up as CRLF-separated parameter text.
        auto& [type, parameters] = given[n];
        if (line[digits] == u'=')
            type = UnicodeString(line.substr(digits + 1));
        else if (line[digits] == u'.')
            parameters += UnicodeString(line.substr(digits + 1)) + u"\r\n";
        else
            throw incorrect();
    }
    std::vector<std::shared_ptr<TKXRLogCustomTransport>> destinations;
    int expected = 1;
    for (auto& [n, destination] : given) {
        // The std::map iterates in ascending order, so a gap shows as soon as a key skips ahead.
        // For example, "Destination2=..." alone fails because 1 is expected first.
        if (n != expected++) throw incorrect();
        const TKXRLogTransportClass cls = detail::FindTransportClass(destination.first);
        if (cls == nullptr) throw incorrect();
        auto transport = std::dynamic_pointer_cast<TKXRLogCustomTransport>(cls->Create());
        if (!transport) throw incorrect();
        transport->SetParameters(destination.second);
        destinations.push_back(std::move(transport));
    }
    if (destinations.empty()) throw incorrect();
    // An empty parameter text was refused above, so at least one destination is always set here.
    FDestinations = std::move(destinations);
}

TKXRTransportCounts TKXRFanOutTransport::Counts() {
    TKXRTransportCounts counts = TKXRLogCustomTransport::Counts();
    for (const auto& destination : FDestinations) {
        const TKXRTransportCounts own = destination->Counts();
        counts.Delivered += own.Delivered;
        counts.Dropped += own.Dropped;
        // The fan-out's own error takes precedence; otherwise the first destination in order that
        // has one is reported, prefixed with its name.
        if (counts.LastError.IsEmpty() && !own.LastError.IsEmpty())
            counts.LastError = destination->GetName() + u": " + own.LastError;
    }
    return counts;
}

std::unique_ptr<TKXRLogCustomSendThread> TKXRFanOutTransport::CreateSendThread() {
    return std::make_unique<TKXRFanOutSendThread>(*this);
}

} // namespace vantrel

#pragma once
// The fan-out transport: one session's messages to several destinations at once (the viewer
// live and a file always), each a transport of a registered type with its own parameters.
#include <memory>
#include <vector>

#include <vantrel/log/core/KXRLogTransport.h>

namespace vantrel {

/// Delivers each message to every destination from one queue and one delivery thread: one call,
/// one record in the queue, the same bytes to each. Destinations are taken in turn, each within
/// its own time limit (a console that does not answer is then skipped as hung), so one that is
/// slow or gone costs the others no more than that. Each destination keeps its own counts.
class TKXRFanOutTransport : public TKXRLogCustomTransport {
public:
    TKXRFanOutTransport();
    /// Delivers (or counts as dropped) everything still queued before it returns.
    ~TKXRFanOutTransport() override;

    /// "Destination1=<type>", then "Destination1.<line>" for each of its parameter lines, then
    /// Destination2 and so on; CR LF between.
    UnicodeString GetParameters() override;
    /// Takes DestinationN=<type> lines (N from 1 on, without gaps) and gives each destination
    /// the DestinationN.<name>=<value> lines as <name>=<value>. Types are those registered with
    /// KXRLogManager. Raises "Parameters %s are incorrect" without destinations, for gaps or an
    /// unknown type; a destination's own parameter errors pass.
    void SetParameters(const UnicodeString& AValue) override;
    UnicodeString GetName() override { return ClassName(); }
    /// "kxr_fanout_log".
    static UnicodeString ClassName() { return "kxr_fanout_log"; }
    /// The counts of all destinations together (each message counts once per destination) and
    /// the first destination's error that there is.
    TKXRTransportCounts Counts() override;

    /// The destinations, in their order; read their own counts here.
    const std::vector<std::shared_ptr<TKXRLogCustomTransport>>& Destinations() const {
        return FDestinations;
    }

protected:
    std::unique_ptr<TKXRLogCustomSendThread> CreateSendThread() override;

private:
    std::vector<std::shared_ptr<TKXRLogCustomTransport>> FDestinations;
};

} // namespace vantrel

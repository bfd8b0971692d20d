#include <vantrel/log/core/KXRLogCustomSession.h>

#include <vantrel/platform/system/Clock.h>
#include "platform/system/Identity.h"

namespace vantrel {

TKXRLogCustomSession::TKXRLogCustomSession(TKXRLogManager* AOwner, const UnicodeString& AName,
                                           std::shared_ptr<IKXRLogTransport> ATransport)
    : FOrigin(std::make_shared<TKXRLogMessageOrigin>(
          TKXRLogMessageOrigin{GetUserName(), ExtractFileName(GetExeFileName()), GetComputerName(), AName})),
      FLogManager(AOwner), FDefaultLogLevel(KXRLogLevelDebug), FAllowLogLevel(KXRLogLevelAll),
      FTransport(std::move(ATransport)) {
    if (FTransport) FTransport->SetActive(true);
}

TKXRLogCustomSession::~TKXRLogCustomSession() {
    if (FTransport) FTransport->SetActive(false);
    FTransport.reset();
}

UnicodeString TKXRLogCustomSession::ClassName() { throw EKXRLogException("This method must be overriden"); }

void TKXRLogCustomSession::SendAllowed(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                       const UnicodeString& AValue, TStream* AStream, TKXRLogMessageType AType,
                                       const TGUID& ASubType) {
    std::unique_ptr<TKXRLogMessage> msg = CreateLogMessage();
    msg->FLogLevel = ALogLevel->Value();
    msg->FMessageType = AType;
    msg->FMessageSubType.SetAsGUID(ASubType);
    if (AName.IsEmpty()) {
        msg->FMessageTitle = AValue;
    } else {
        std::u16string& title = msg->FMessageTitle.u16();
        title.reserve(AName.u16().size() + 1 + AValue.u16().size());
        title.append(AName.u16()).append(1, u'=').append(AValue.u16());
    }
    // The pending colour is consumed by exactly one message, whichever thread sends it.
    std::uint32_t color = FCurrentBackgroundColor.load(std::memory_order_relaxed);
    if (color != 0) color = FCurrentBackgroundColor.exchange(0, std::memory_order_relaxed);
    msg->FBackgroundColor = color;
    if (AStream) msg->FStorage.CopyFrom(*AStream, 0);
    SendLogMessage(std::move(msg));
}

void TKXRLogCustomSession::SendCustomFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                          const UnicodeString& AValue, const UnicodeString& AFileName,
                                          TKXRLogMessageType AType, const TGUID& ASubType) {
    TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
    SendCustomStream(ALogLevel, AName, AValue, &file, AType, ASubType);
}

void TKXRLogCustomSession::SendCustomFile(const UnicodeString& AName, const UnicodeString& AValue,
                                          const UnicodeString& AFileName, TKXRLogMessageType AType,
                                          const TGUID& ASubType) {
    SendCustomFile(DefaultLogLevel(), AName, AValue, AFileName, AType, ASubType);
}

void TKXRLogCustomSession::DoFilterMessage(TKXRLogMessage* AMessage, bool& AFiltered) {
    AFiltered = false;
    if (FOnFilterMessage) FOnFilterMessage(this, AMessage, AFiltered);
}

std::unique_ptr<TKXRLogMessage> TKXRLogCustomSession::CreateLogMessage() {
    const TDateTime now = Now();
    auto msg = std::make_unique<TKXRLogMessage>(now, FOrigin);
    // Read per message: a forked child sends with its own id.
    msg->FProcessId = GetCurrentProcessId();
    msg->FDateTimeReceived = now;
    return msg;
}

void TKXRLogCustomSession::SendLogMessage(std::unique_ptr<TKXRLogMessage> AMessage) {
    bool filtered = false;
    if (FFiltered) DoFilterMessage(AMessage.get(), filtered);
    if (FTransport && !filtered) FTransport->SendMsg(AMessage);
    // Whatever the transport did not take is freed here.
}

} // namespace vantrel

#include <vantrel/log/core/KXRLogCustomSession.h>

#include <cstring>

#include "log/core/KXRLogRecord.h"
#include "log/core/KXRThreads.h"
#include "platform/system/Identity.h"
#include "platform/system/Stamp.h"

namespace vantrel {

TKXRLogCustomSession::TKXRLogCustomSession(TKXRLogManager* AOwner, const UnicodeString& AName,
                                           std::shared_ptr<IKXRLogTransport> ATransport)
    : FOrigin(std::make_shared<TKXRLogMessageOrigin>(TKXRLogMessageOrigin{
          GetUserName(), ExtractFileName(GetExeFileName()), GetComputerName(), AName})),
      FRecordOrigin(FOrigin), FLogManager(AOwner), FTransport(std::move(ATransport)),
      FQueue(dynamic_cast<TKXRLogCustomTransport*>(FTransport.get())) {
    SetAllowLogLevel(KXRLogLevelAll);
    SetDefaultLogLevel(KXRLogLevelDebug);
    if (FTransport) FTransport->SetActive(true);
}

TKXRLogCustomSession::~TKXRLogCustomSession() {
    if (FTransport) FTransport->SetActive(false);
    FTransport.reset();
}

void TKXRLogCustomSession::SetDefaultLogLevel(TKXRLogLevel* v) {
    const std::lock_guard lock(FLevelLock);
    FDefaultLogLevel.store(v, std::memory_order_release);
    UpdateAllowedDefault();
}

void TKXRLogCustomSession::SetAllowLogLevel(TKXRLogLevel* v) {
    const std::lock_guard lock(FLevelLock);
    FAllowLogLevel.store(v, std::memory_order_release);
    FAllowValue.store(v != nullptr ? v->Value() : KNothingAllowed, std::memory_order_relaxed);
    UpdateAllowedDefault();
}

void TKXRLogCustomSession::UpdateAllowedDefault() {
    const TKXRLogLevel* level = FDefaultLogLevel.load(std::memory_order_relaxed);
    FAllowedDefault.store(IsAllowed(level) ? level : nullptr, std::memory_order_release);
}

UnicodeString TKXRLogCustomSession::ClassName() {
    throw EKXRLogException("This method must be overriden");
}

std::uint8_t TKXRLogCustomSession::DecideFillMode() {
    // A class of the user's may override CreateLogMessage: only the declared class writes
    // records, whose messages are made without it.
    const std::uint8_t mode = typeid(*this) == *FPlainClass ? KRecords : KMessages;
    FFillMode.store(mode, std::memory_order_relaxed);
    return mode;
}

void TKXRLogCustomSession::FillMessage(TKXRLogMessage& AMessage, const TKXRLogLevel* ALogLevel,
                                       const UnicodeString& AName, const UnicodeString& AValue,
                                       TKXRLogMessageType AType, const TGUID& ASubType,
                                       std::uint32_t AColor, TPendingValue APending) {
    CreateLogMessage(AMessage);
    AMessage.FLogLevel = ALogLevel->Value();
    AMessage.FMessageType = AType;
    AMessage.FMessageSubType.SetAsGUID(ASubType);
    AMessage.FBackgroundColor = AColor;
    // A reused message keeps its title's memory: no allocation once it is large enough.
    std::u16string& title = AMessage.FMessageTitle.u16();
    title.clear();
    if (!AName.IsEmpty()) title.append(AName.u16()).append(1, u'=');
    title.append(AValue.u16());
    if (APending.Apply != nullptr)
        APending.Apply(AMessage.FPending, APending.Value);
    else if (AMessage.FPending.Render != nullptr) // left from the message's last use
        AMessage.FPending.Render = nullptr;
}

void TKXRLogCustomSession::SendAllowed(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                       const UnicodeString& AValue, TStream* AStream,
                                       TKXRLogMessageType AType, const TGUID& ASubType,
                                       TPendingValue APending) {
    // The pending colour is consumed by exactly one message, whichever thread sends it.
    std::uint32_t color = FCurrentBackgroundColor.load(std::memory_order_relaxed);
    if (color != 0) color = FCurrentBackgroundColor.exchange(0, std::memory_order_relaxed);
    if (FQueue != nullptr && AStream == nullptr && !FFiltered) {
        // Filled in place in the calling thread's queue: no allocation, no lock.
        TKXRSendPlace place;
        const std::size_t length = TKXRLogRecord::TitleLengthOf(AName, AValue);
        if (length <= TKXRLogRecord::TitleRoom && WritesRecords()) {
            // A record: nothing read that the delivery thread wrote, nothing that can fail,
            // no call out of this function while the queue has room.
            TKXRThreadBuffer* buffer = FQueue->ReadyBuffer();
            if (buffer == nullptr || !buffer->Reserve(place)) return;
            auto* record = new (buffer->InlineOf(place)) TKXRLogRecord; // writes nothing
            place.Stamp = TakeStamp();
            record->Origin = FOrigin.get();
            record->LogLevel = ALogLevel->Value();
            record->BackgroundColor = color;
            std::memcpy(record->SubType, &ASubType, sizeof record->SubType);
            record->Type = AType;
            record->HasPending = APending.Apply != nullptr;
            if (record->HasPending) APending.Apply(record->Pending, APending.Value);
            record->SetTitle(AName, AValue, length);
            buffer->CommitInline(place, FRecordOrigin);
            return;
        }
        TKXRLogMessage* msg = FQueue->BeginMsg(place);
        if (msg == nullptr) return;
        try {
            FillMessage(*msg, ALogLevel, AName, AValue, AType, ASubType, color, APending);
        } catch (...) {
            FQueue->DropMsg(place, msg);
            throw;
        }
        place.Stamp = msg->FPendingStamp;
        FQueue->PostMsg(place, msg);
        return;
    }
    // A payload, a user filter or another kind of transport: the message is made here whole.
    auto msg = std::make_unique<TKXRLogMessage>();
    FillMessage(*msg, ALogLevel, AName, AValue, AType, ASubType, color, APending);
    msg->RenderPending();
    if (AStream) msg->FStorage.CopyFrom(*AStream, 0);
    bool filtered = false;
    if (FFiltered) DoFilterMessage(msg.get(), filtered);
    if (FTransport && !filtered) FTransport->SendMsg(msg);
    // Whatever the transport did not take is freed here.
}

void TKXRLogCustomSession::SendCustomFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                          const UnicodeString& AValue,
                                          const UnicodeString& AFileName, TKXRLogMessageType AType,
                                          const TGUID& ASubType) {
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

void TKXRLogCustomSession::CreateLogMessage(TKXRLogMessage& AMessage) {
    AMessage.FThreadId = GetCurrentThreadId();
    // Read per message: a forked child sends with its own id.
    AMessage.FProcessId = GetCurrentProcessId();
    // A reused message usually comes from this session already: no reference counting then.
    if (AMessage.FOrigin != FOrigin) AMessage.FOrigin = FOrigin;
    // Read in a few nanoseconds; made a date-time on the delivery thread.
    AMessage.FPendingStamp = TakeStamp();
}

} // namespace vantrel

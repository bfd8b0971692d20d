#include <vantrel/log/core/KXRLogCustomSession.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log/core/KXRLogRecord.h"
#include "log/core/KXRThreads.h"
#include "platform/system/Identity.h"
#include "platform/system/Stamp.h"

namespace vantrel {

TKXRLogLevel* LevelFromText(std::string_view AText, std::unique_ptr<TKXRLogLevel>& AOwn) {
    TKXRLogLevel* const builtIn[] = {KXRLogLevelTrace,   KXRLogLevelDebug, KXRLogLevelInformation,
                                     KXRLogLevelWarning, KXRLogLevelError, KXRLogLevelFatal,
                                     KXRLogLevelAll,     KXRLogLevelOff};
    const UnicodeString name(AText);
    for (TKXRLogLevel* level : builtIn)
        if (SameText(level->Name(), name)) return level;
    const bool hex = AText.size() > 2 && AText[0] == '0' && (AText[1] == 'x' || AText[1] == 'X');
    const std::string_view digits = hex ? AText.substr(2) : AText;
    std::uint32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, hex ? 16 : 10);
    if (digits.empty() || error != std::errc() || stop != end) return nullptr;
    for (TKXRLogLevel* level : builtIn)
        if (level->Value() == value) return level;
    AOwn = std::make_unique<TKXRLogLevel>(value, IntToStr(value));
    return AOwn.get();
}

namespace {

// The allowed level every session starts with: that of VANTREL_LEVEL, read once, else All.
TKXRLogLevel* StartAllowLogLevel() {
    static TKXRLogLevel* const level = [] {
        const char* text = std::getenv("VANTREL_LEVEL");
        if (text == nullptr || *text == 0) return KXRLogLevelAll;
        std::unique_ptr<TKXRLogLevel> own;
        if (TKXRLogLevel* named = LevelFromText(text, own)) {
            own.release(); // kept for the process, like the built-in levels
            return named;
        }
        std::fprintf(stderr,
                     "vantrel: VANTREL_LEVEL=%s is neither a level name (Trace, Debug, "
                     "Information, Warning, Error, Fatal, All, Off) nor a number from 0 to "
                     "4294967295; ignored\n",
                     text);
        return KXRLogLevelAll;
    }();
    return level;
}

} // namespace

TKXRLogCustomSession::TKXRLogCustomSession(TKXRLogManager* AOwner, const UnicodeString& AName,
                                           std::shared_ptr<IKXRLogTransport> ATransport)
    : FTransport(std::move(ATransport)), FLogManager(AOwner),
      FQueue(dynamic_cast<TKXRLogCustomTransport*>(FTransport.get())),
      FOrigin(std::make_shared<TKXRLogMessageOrigin>(TKXRLogMessageOrigin{
          GetUserName(), ExtractFileName(GetExeFileName()), GetComputerName(), AName})),
      FRecordOrigin(FOrigin) {
    SetAllowLogLevel(StartAllowLogLevel());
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
                                       std::uint32_t AColor, TPendingValue APending,
                                       const TKXRCallSite* ALocation) {
    CreateLogMessage(AMessage);
    TKXRLogSourceLocation& location = AMessage.FSourceLocation;
    if (ALocation != nullptr && FSourceLocation) {
        // A reused message keeps the texts' memory.
        location.File.assign(ALocation->file_name());
        location.Line = ALocation->line();
        location.Function.assign(ALocation->function_name());
    } else if (!location.File.empty()) {
        location.File.clear();
    }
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

// Forced inline into its two callers, as the queue's producer path is (KXRThreads.h).
template <class TText>
[[gnu::always_inline]] inline void TKXRLogCustomSession::WriteRecord(
    const TKXRLogLevel* ALogLevel, const TText& AName, const TText& AValue, std::size_t ALength,
    TKXRLogMessageType AType, const TGUID& ASubType, std::uint32_t AColor, TPendingValue APending) {
    // Nothing read that the delivery thread wrote, nothing that can fail, no call out of this
    // function while the queue has room.
    TKXRSendPlace place;
    TKXRThreadBuffer* buffer = FQueue->ReadyBuffer();
    if (buffer == nullptr || !buffer->Reserve(place)) [[unlikely]]
        return;
    auto* record = new (buffer->InlineOf(place)) TKXRLogRecord; // writes nothing
    place.Stamp = TakeStamp();
    record->Origin = FOrigin.get();
    record->LogLevel = ALogLevel->Value();
    record->BackgroundColor = AColor;
    std::memcpy(record->SubType, &ASubType, sizeof record->SubType);
    record->Type = AType;
    record->HasPending = APending.Apply != nullptr;
    if (record->HasPending) [[unlikely]]
        APending.Apply(record->Pending, APending.Value);
    record->SetTitle(AName, AValue, ALength);
    buffer->CommitInline(place, FRecordOrigin);
}

// The functions every message runs are hot: the linker puts them together, so that a call after
// a pause finds them in two pages of code, not five.
[[gnu::hot]]
void TKXRLogCustomSession::SendAllowed(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                       const UnicodeString& AValue, TStream* AStream,
                                       TKXRLogMessageType AType, const TGUID& ASubType,
                                       TPendingValue APending,
                                       const TKXRCallSite* ALocation) {
    const std::uint32_t color = TakeBackgroundColor();
    if (FQueue != nullptr && AStream == nullptr && !FFiltered &&
        (ALocation == nullptr || !FSourceLocation)) [[likely]] {
        // A short call: a record in place in the calling thread's queue.
        const std::size_t length = TKXRLogRecord::TitleLengthOf(AName, AValue);
        if (length <= TKXRLogRecord::TitleRoom && WritesRecords()) [[likely]] {
            WriteRecord(ALogLevel, AName, AValue, length, AType, ASubType, color, APending);
            return;
        }
    }
    SendAsMessage(ALogLevel, AName, AValue, AStream, AType, ASubType, color, APending, ALocation);
}

[[gnu::hot]]
void TKXRLogCustomSession::SendAllowedUtf8(const TKXRLogLevel* ALogLevel, std::string_view AName,
                                           std::string_view AValue, TKXRLogMessageType AType,
                                           const TGUID& ASubType, TPendingValue APending,
                                           const TKXRCallSite* ALocation) {
    const std::uint32_t color = TakeBackgroundColor();
    if (FQueue != nullptr && !FFiltered && (ALocation == nullptr || !FSourceLocation)) [[likely]] {
        const std::size_t length = TKXRLogRecord::TitleLengthOf(AName, AValue);
        if (length <= TKXRLogRecord::Utf8TitleRoom && WritesRecords()) [[likely]] {
            WriteRecord(ALogLevel, AName, AValue, length, AType, ASubType, color, APending);
            return;
        }
    }
    SendAsMessage(ALogLevel, UnicodeString(AName), UnicodeString(AValue), nullptr, AType, ASubType,
                color, APending, ALocation);
}

void TKXRLogCustomSession::SendAsMessage(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                       const UnicodeString& AValue, TStream* AStream,
                                       TKXRLogMessageType AType, const TGUID& ASubType,
                                       std::uint32_t AColor, TPendingValue APending,
                                       const TKXRCallSite* ALocation) {
    if (FQueue != nullptr && AStream == nullptr && !FFiltered) {
        // Filled in place in the calling thread's queue: no allocation, no lock.
        TKXRSendPlace place;
        TKXRLogMessage* msg = FQueue->BeginMsg(place);
        if (msg == nullptr) return;
        try {
            FillMessage(*msg, ALogLevel, AName, AValue, AType, ASubType, AColor, APending,
                        ALocation);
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
    FillMessage(*msg, ALogLevel, AName, AValue, AType, ASubType, AColor, APending, ALocation);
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

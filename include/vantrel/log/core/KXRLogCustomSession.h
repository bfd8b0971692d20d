#pragma once
// The session core: turns one logging call into one stamped message, filters it by level
// and by the user's filter, and hands it to the session's transport.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <cstdint>
#include <string_view>
#include <typeinfo>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

#include <vantrel/log/core/KXRLogLevel.h>
#include <vantrel/log/core/KXRLogMessage.h>
#include <vantrel/log/core/KXRLogTransport.h>

namespace vantrel {

#if defined(__cpp_lib_source_location)
/// Where a call was made from (file, line, function).
using TKXRCallSite = std::source_location;
#else
/// Where a call was made from, for compilers whose standard library has no
/// std::source_location yet (clang before 15 with libstdc++); the same members.
struct TKXRCallSite {
    static constexpr TKXRCallSite current(const char* AFile = __builtin_FILE(),
                                          std::uint_least32_t ALine = __builtin_LINE(),
                                          const char* AFunction = __builtin_FUNCTION()) noexcept {
        TKXRCallSite site;
        site.FFile = AFile;
        site.FLine = ALine;
        site.FFunction = AFunction;
        return site;
    }
    constexpr const char* file_name() const noexcept { return FFile; }
    constexpr std::uint_least32_t line() const noexcept { return FLine; }
    constexpr std::uint_least32_t column() const noexcept { return 0; }
    constexpr const char* function_name() const noexcept { return FFunction; }

private:
    const char* FFile = "";
    std::uint_least32_t FLine = 0;
    const char* FFunction = "";
};
#endif

class TKXRLogManager;
class TKXRLogCustomSession;

/// User filter: set AFiltered to true to suppress the message.
using TKXRFilterLogMessageEvent =
    std::function<void(TKXRLogCustomSession* Sender, TKXRLogMessage* AMessage, bool& AFiltered)>;

/// Base of the sessions.
///
/// Threads: any thread may log, Flush and change the two levels at any time, also while the
/// process ends (after shut-down messages are dropped). The Filtered switch and the filter
/// event are plain settings, meant to be set before logging starts.
class TKXRLogCustomSession {
public:
    /// Takes the user, computer and application once and activates the transport.
    TKXRLogCustomSession(TKXRLogManager* AOwner, const UnicodeString& AName,
                         std::shared_ptr<IKXRLogTransport> ATransport);
    /// Deactivates and releases the transport (which delivers what is queued).
    virtual ~TKXRLogCustomSession();
    TKXRLogCustomSession(const TKXRLogCustomSession&) = delete;
    TKXRLogCustomSession& operator=(const TKXRLogCustomSession&) = delete;

    /// Raises "This method must be overriden": only concrete sessions have a type name.
    static UnicodeString ClassName();
    /// The session type name of the object's class.
    virtual UnicodeString GetName() const { return ClassName(); }

    /// The operation every other ends in: the stream (may be null) is copied whole as payload.
    /// The level check is inline: a call below AllowLogLevel costs one comparison.
    void SendCustomStream(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                          const UnicodeString& AValue, TStream* AStream, TKXRLogMessageType AType,
                          const TGUID& ASubType) {
        if (IsAllowed(ALogLevel))
            SendAllowed(ALogLevel, AName, AValue, AStream, AType, ASubType, {nullptr, nullptr},
                        nullptr);
    }
    void SendCustomStream(const UnicodeString& AName, const UnicodeString& AValue, TStream* AStream,
                          TKXRLogMessageType AType, const TGUID& ASubType) {
        if (const TKXRLogLevel* level = AllowedDefaultLogLevel())
            SendAllowed(level, AName, AValue, AStream, AType, ASubType, {nullptr, nullptr},
                        nullptr);
    }
    void SendCustomString(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                          const UnicodeString& AValue, TKXRLogMessageType AType,
                          const TGUID& ASubType) {
        SendCustomStream(ALogLevel, AName, AValue, nullptr, AType, ASubType);
    }
    void SendCustomString(const UnicodeString& AName, const UnicodeString& AValue,
                          TKXRLogMessageType AType, const TGUID& ASubType) {
        SendCustomStream(AName, AValue, nullptr, AType, ASubType);
    }
    /// Sends the file's content; the file is opened (deny-write) before the level filter runs.
    void SendCustomFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                        const UnicodeString& AValue, const UnicodeString& AFileName,
                        TKXRLogMessageType AType, const TGUID& ASubType);
    void SendCustomFile(const UnicodeString& AName, const UnicodeString& AValue,
                        const UnicodeString& AFileName, TKXRLogMessageType AType,
                        const TGUID& ASubType);

    /// SendCustomString with the value text AText(AValue), made only for a message that passes
    /// the level filter, and on the delivery thread unless the user filter is to see it. For
    /// conversions that cannot fail and read nothing but the copied value.
    /// ALocation: the call's place in the source, sent when SourceLocation is on.
    template <class T> void SendCustomValue(const TKXRLogLevel* ALogLevel,
                                            const UnicodeString& AName, T AValue,
                                            UnicodeString (*AText)(T), TKXRLogMessageType AType,
                                            const TGUID& ASubType,
                                            const TKXRCallSite* ALocation = nullptr) {
        if (!IsAllowed(ALogLevel)) return;
        const TPending<T> pending{AText, AValue};
        SendAllowed(ALogLevel, AName, UnicodeString(), nullptr, AType, ASubType,
                    {&TPending<T>::Apply, &pending}, ALocation);
    }

    /// SendCustomString with UTF-8 texts taken as they are: a short title is copied as bytes
    /// and made UTF-16 on the delivery thread (ill-formed bytes become U+FFFD, as UnicodeString
    /// makes them); nothing is done for a message below the level.
    void SendCustomUtf8(const TKXRLogLevel* ALogLevel, std::string_view AName,
                        std::string_view AValue, TKXRLogMessageType AType, const TGUID& ASubType,
                        const TKXRCallSite* ALocation = nullptr) {
        if (IsAllowed(ALogLevel))
            SendAllowedUtf8(ALogLevel, AName, AValue, AType, ASubType, {nullptr, nullptr},
                            ALocation);
    }
    /// SendCustomValue with a UTF-8 name, taken as SendCustomUtf8 takes it.
    template <class T> void SendCustomValueUtf8(const TKXRLogLevel* ALogLevel,
                                                std::string_view AName, T AValue,
                                                UnicodeString (*AText)(T),
                                                TKXRLogMessageType AType, const TGUID& ASubType,
                                                const TKXRCallSite* ALocation = nullptr) {
        if (!IsAllowed(ALogLevel)) return;
        const TPending<T> pending{AText, AValue};
        SendAllowedUtf8(ALogLevel, AName, std::string_view(), AType, ASubType,
                        {&TPending<T>::Apply, &pending}, ALocation);
    }

    /// Whether a message at ALogLevel passes the level filter (one load, one unsigned
    /// comparison). A missing level, or a cleared AllowLogLevel, lets nothing pass.
    /// Expected false: a call below the level runs straight through; a passing one is a
    /// jump beside its work.
    bool IsAllowed(const TKXRLogLevel* ALogLevel) const {
        return ALogLevel != nullptr &&
               __builtin_expect(ALogLevel->Value() >= FAllowValue.load(std::memory_order_relaxed),
                                false);
    }
    /// DefaultLogLevel when it passes the level filter, else null: a call at the default level
    /// checks and takes its level with this one load.
    const TKXRLogLevel* AllowedDefaultLogLevel() const {
        return FAllowedDefault.load(std::memory_order_acquire);
    }

    // The two levels may be changed while other threads log: they are read once per call. A
    // level object must outlive every call that may still read it (the built-in ones do).
    TKXRLogLevel* DefaultLogLevel() const {
        return FDefaultLogLevel.load(std::memory_order_acquire);
    }
    void SetDefaultLogLevel(TKXRLogLevel* v);
    TKXRLogLevel* AllowLogLevel() const { return FAllowLogLevel.load(std::memory_order_acquire); }
    void SetAllowLogLevel(TKXRLogLevel* v);
    const UnicodeString& Name() const { return FOrigin->SessionName; }
    std::uint32_t BackgroundColor() const {
        return FCurrentBackgroundColor.load(std::memory_order_relaxed);
    }
    /// Colour of the next message that passes the level filter (one-shot).
    virtual void SetBackgroundColor(std::uint32_t AColor) {
        FCurrentBackgroundColor.store(AColor, std::memory_order_relaxed);
    }
    bool Filtered() const { return FFiltered; }
    void SetFiltered(bool v) { FFiltered = v; }
    /// Whether messages of the C++ forms carry their call's file, line and function (off at
    /// creation; "SourceLocation=true" in the connect string's fifth field). A plain setting,
    /// meant to be set before logging starts.
    bool SourceLocation() const { return FSourceLocation; }
    void SetSourceLocation(bool v) { FSourceLocation = v; }
    const TKXRFilterLogMessageEvent& OnFilterMessage() const { return FOnFilterMessage; }
    void SetOnFilterMessage(TKXRFilterLogMessageEvent v) { FOnFilterMessage = std::move(v); }
    /// The transport this session delivers through.
    IKXRLogTransport* Transport() const { return FTransport.get(); }
    /// Waits until every message this session queued before the call has been delivered or
    /// dropped; false when ATimeoutMs passed first. Any thread, also while others log.
    bool Flush(int ATimeoutMs) { return FTransport == nullptr || FTransport->Flush(ATimeoutMs); }
    TKXRLogManager* LogManager() const { return FLogManager; }

protected:
    /// SendCustomStream and SendCustomString that also pass the call's place in the source
    /// (see SourceLocation).
    void SendCustomStream(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                          const UnicodeString& AValue, TStream* AStream, TKXRLogMessageType AType,
                          const TGUID& ASubType, const TKXRCallSite* ALocation) {
        if (IsAllowed(ALogLevel))
            SendAllowed(ALogLevel, AName, AValue, AStream, AType, ASubType, {nullptr, nullptr},
                        ALocation);
    }
    void SendCustomString(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                          const UnicodeString& AValue, TKXRLogMessageType AType,
                          const TGUID& ASubType, const TKXRCallSite* ALocation) {
        SendCustomStream(ALogLevel, AName, AValue, nullptr, AType, ASubType, ALocation);
    }
    virtual void DoFilterMessage(TKXRLogMessage* AMessage, bool& AFiltered);
    /// Stamps AMessage with the calling thread, the session's origin and the current time.
    /// Every message of a session whose class overrides it is made through it; a session of a
    /// class that leaves it as it is (see KeepsCreateLogMessage) writes a short message as a
    /// compact record instead, made into the same message on the delivery thread.
    virtual void CreateLogMessage(TKXRLogMessage& AMessage);
    /// Called by the constructor of a class that does not override CreateLogMessage, with its
    /// own type: a session of exactly that class may write records.
    void KeepsCreateLogMessage(const std::type_info& AClass) { FPlainClass = &AClass; }

private:
    template <class T> struct TPending {
        UnicodeString (*Text)(T);
        T Value;
        static void Apply(TKXRLogPending& ATo, const void* AThis) {
            const auto& v = *static_cast<const TPending*>(AThis);
            ATo.Set(v.Text, v.Value);
        }
    };
    /// Sets a message's pending value from what SendCustomValue captured.
    struct TPendingValue {
        void (*Apply)(TKXRLogPending&, const void*);
        const void* Value;
    };
    // ALocation, when given and SourceLocation is on, makes the call a message (not a record)
    // that carries it.
    void SendAllowed(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                     const UnicodeString& AValue, TStream* AStream, TKXRLogMessageType AType,
                     const TGUID& ASubType, TPendingValue APending,
                     const TKXRCallSite* ALocation);
    void SendAllowedUtf8(const TKXRLogLevel* ALogLevel, std::string_view AName,
                         std::string_view AValue, TKXRLogMessageType AType, const TGUID& ASubType,
                         TPendingValue APending, const TKXRCallSite* ALocation);
    /// The pending colour, consumed by exactly one message, whichever thread sends it.
    std::uint32_t TakeBackgroundColor() {
        const std::uint32_t color = FCurrentBackgroundColor.load(std::memory_order_relaxed);
        return color == 0 ? 0 : FCurrentBackgroundColor.exchange(0, std::memory_order_relaxed);
    }
    /// Writes the call as a record into the calling thread's queue (ALength from the record's
    /// TitleLengthOf, within its room); dropped when the queue is gone.
    template <class TText>
    void WriteRecord(const TKXRLogLevel* ALogLevel, const TText& AName, const TText& AValue,
                     std::size_t ALength, TKXRLogMessageType AType, const TGUID& ASubType,
                     std::uint32_t AColor, TPendingValue APending);
    /// SendAllowed past the record: a message made in the queue's place, or whole here.
    void SendAsMessage(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                     const UnicodeString& AValue, TStream* AStream, TKXRLogMessageType AType,
                     const TGUID& ASubType, std::uint32_t AColor, TPendingValue APending,
                     const TKXRCallSite* ALocation);
    static constexpr std::uint64_t KNothingAllowed = std::uint64_t{1} << 32;
    /// Recomputes FAllowedDefault; under FLevelLock.
    void UpdateAllowedDefault();
    /// Whether this session's messages may be written as records (decided on first use, when
    /// the object's class is known).
    bool WritesRecords() {
        const std::uint8_t mode = FFillMode.load(std::memory_order_relaxed);
        if (mode == KRecords) [[likely]]
            return true;
        return mode == KUndecided && DecideFillMode() == KRecords;
    }
    std::uint8_t DecideFillMode();
    void FillMessage(TKXRLogMessage& AMessage, const TKXRLogLevel* ALogLevel,
                     const UnicodeString& AName, const UnicodeString& AValue,
                     TKXRLogMessageType AType, const TGUID& ASubType, std::uint32_t AColor,
                     TPendingValue APending, const TKXRCallSite* ALocation);

    std::shared_ptr<IKXRLogTransport> FTransport;
    const std::type_info* FPlainClass = &typeid(TKXRLogCustomSession);
    TKXRLogManager* FLogManager;
    std::atomic<TKXRLogLevel*> FDefaultLogLevel{nullptr};
    std::atomic<TKXRLogLevel*> FAllowLogLevel{nullptr};
    std::mutex FLevelLock;
    TKXRFilterLogMessageEvent FOnFilterMessage;

    // What every logging call reads, on one line: the first call after a pause finds one line
    // missing, not four.
    // What the level checks read, kept in step with the two levels by their setters (under
    // FLevelLock, so that two setters racing cannot leave them stale). A cleared AllowLogLevel
    // is a value above every level's.
    alignas(64) std::atomic<std::uint64_t> FAllowValue{KNothingAllowed};
    std::atomic<const TKXRLogLevel*> FAllowedDefault{nullptr};
    TKXRLogCustomTransport* FQueue; // the transport when messages can be filled in its queue
    std::atomic<std::uint32_t> FCurrentBackgroundColor{0};
    enum : std::uint8_t { KUndecided, KRecords, KMessages };
    std::atomic<std::uint8_t> FFillMode{KUndecided};
    bool FFiltered = false;
    bool FSourceLocation = false;
    // User, computer, application and session name; and the same as a record's queue keeps
    // it alive.
    std::shared_ptr<const TKXRLogMessageOrigin> FOrigin;
    std::shared_ptr<const void> FRecordOrigin;
};

/// A session class: its type name and a factory (the manager's registry entry).
struct TKXRLogSessionClassInfo {
    UnicodeString (*GetName)();
    std::unique_ptr<TKXRLogCustomSession> (*Create)(TKXRLogManager*, const UnicodeString&,
                                                    std::shared_ptr<IKXRLogTransport>);
};
using TKXRLogSessionClass = const TKXRLogSessionClassInfo*;

/// The registry entry of session class T.
template <class T> TKXRLogSessionClass SessionClassOf() {
    static const TKXRLogSessionClassInfo info{
        &T::ClassName,
        [](TKXRLogManager* owner, const UnicodeString& name,
           std::shared_ptr<IKXRLogTransport> transport) -> std::unique_ptr<TKXRLogCustomSession> {
            return std::make_unique<T>(owner, name, std::move(transport));
        }};
    return &info;
}

} // namespace vantrel

#pragma once
// The log message, its subtypes and its binary stream form.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include <vantrel/platform/rtl/Classes.h>
#include <vantrel/platform/rtl/Guid.h>
#include <vantrel/platform/rtl/Types.h>

namespace vantrel {

/// The logging library's own errors.
VANTREL_DECLARE_EXCEPTION(EKXRLogException, Exception);

/// Message kind, one byte on the stream.
enum TKXRLogMessageType : std::uint8_t {
    mtControlMessage = 0,
    mtDataMessage = 1,
    mtFlowMessage = 2,
    mtWatchMessage = 3,
};

// The subtype GUIDs that tell a console how to present a message, in their declared order: one
// line each, the constant's name and its GUID. Adding a subtype is adding its line.
#define VANTREL_LOG_SUBTYPES(X)                                                                    \
    X(stNumber, 0x38BFADBE, 0x25FD, 0x4C31, 0xA6, 0x6A, 0x78, 0x1B, 0x17, 0x8D, 0x6B, 0x31)        \
    X(stDateTime, 0xC8EEDFE6, 0x9039, 0x4B0D, 0xB8, 0xD0, 0x0C, 0x06, 0x73, 0xDD, 0x2E, 0x50)      \
    X(stIniProperties, 0x54E2DF1F, 0x483D, 0x47A4, 0x90, 0x0C, 0x5C, 0xDC, 0xCD, 0xF2, 0x2C, 0xFE) \
    X(stString, 0xD3F85E8A, 0x2834, 0x45CF, 0xB4, 0x2C, 0x15, 0xDB, 0x0E, 0xFE, 0x60, 0x27)        \
    X(stSourceCode, 0xB652C0A8, 0x7CA9, 0x454E, 0xAA, 0x1D, 0x7F, 0x09, 0xC2, 0x75, 0x3A, 0xFA)    \
    X(stImage, 0x605F11D0, 0x78A3, 0x45F0, 0x91, 0x91, 0x24, 0x6E, 0xDE, 0x4E, 0xEB, 0x03)         \
    X(stWarning, 0x938E87D7, 0x3153, 0x4E05, 0x91, 0x2F, 0xC5, 0x20, 0xCF, 0x53, 0x0E, 0x1F)       \
    X(stError, 0x4EA3B269, 0xCE71, 0x4870, 0x96, 0x55, 0x53, 0x23, 0xC5, 0xDB, 0x26, 0x8B)         \
    X(stFatal, 0x3AC317D6, 0xB681, 0x4D75, 0xA2, 0x4A, 0x3F, 0xD0, 0x18, 0x64, 0x4F, 0xE5)         \
    X(stSystemInformation, 0x14CAB6FB, 0xCB46, 0x45A5, 0xB4, 0x96, 0x16, 0x3E, 0x4D, 0x04, 0xED,   \
      0xBB)                                                                                        \
    X(stException, 0xE06293C0, 0xBDB7, 0x4C50, 0x9B, 0xBD, 0x4D, 0x24, 0x93, 0xD9, 0xB7, 0x01)     \
    X(stBinary, 0xA3F92619, 0xA9DA, 0x4338, 0xA1, 0xDB, 0x02, 0x1C, 0xD2, 0x02, 0x72, 0xF8)        \
    X(stCommand, 0x30E820E9, 0x3BD8, 0x4DD1, 0x88, 0x27, 0xE4, 0xB7, 0xD4, 0x62, 0x5B, 0x77)       \
    X(stFlow, 0x8CF8427B, 0x53AB, 0x4E1A, 0xB7, 0x79, 0x47, 0xAE, 0x75, 0xF3, 0xD1, 0xD0)          \
    X(stTimeMark, 0xC65733BB, 0x9876, 0x44EB, 0xB3, 0xAF, 0x3D, 0x32, 0x68, 0x55, 0x36, 0x14)      \
    X(stCurrency, 0xF15E7922, 0x15F4, 0x42D7, 0xA4, 0x51, 0x89, 0x30, 0xEA, 0x0C, 0x8C, 0x06)      \
    X(stWindowMessage, 0x329BD257, 0x6E0A, 0x4A35, 0x80, 0xE7, 0x15, 0xBF, 0xF3, 0x9A, 0xEB, 0xD3) \
    X(stComment, 0x58AFCC1F, 0x6A85, 0x4C63, 0xB2, 0xBF, 0x1A, 0x9C, 0xDA, 0x5E, 0x2D, 0x23)       \
    X(stPoint, 0x6680CD2D, 0x7A3D, 0x4AF7, 0x80, 0x19, 0x24, 0x55, 0x63, 0x7F, 0x27, 0x1C)         \
    X(stRect, 0x7C350102, 0xE06B, 0x4826, 0xAC, 0x01, 0x44, 0xC4, 0xDB, 0xEC, 0xF3, 0x83)          \
    X(stPointer, 0x779AED7F, 0x8670, 0x412D, 0xA4, 0x7A, 0x3C, 0x79, 0x83, 0x27, 0xB0, 0xF7)       \
    X(stBoolean, 0x46A47F8B, 0x8BBB, 0x405D, 0xAE, 0xE3, 0x30, 0x67, 0x23, 0x05, 0xD1, 0x1A)       \
    X(stCounter, 0x1300E811, 0x9D9D, 0x4978, 0xBF, 0x26, 0x48, 0x07, 0xF8, 0x23, 0x18, 0x70)       \
    X(stIncCounter, 0xD7B7FDBB, 0x2E44, 0x48D1, 0x8E, 0x32, 0xFF, 0x51, 0x79, 0x54, 0x72, 0xAC)    \
    X(stDecCounter, 0x2B62C864, 0x9C88, 0x4601, 0xA6, 0xAA, 0x13, 0x62, 0xBD, 0xFF, 0x74, 0x58)    \
    X(stImageList, 0xA5E94D37, 0x2650, 0x4773, 0x8B, 0xEA, 0x72, 0x05, 0x25, 0xB8, 0x54, 0xDA)     \
    X(stComponent, 0xDA6C4580, 0x50F7, 0x4773, 0x80, 0xA4, 0x10, 0x0A, 0xA2, 0xBB, 0xC3, 0x95)     \
    X(stEnum, 0xA0F60AF4, 0x5E7A, 0x43DC, 0xA6, 0x64, 0x31, 0xB9, 0xBD, 0x89, 0x53, 0xFE)          \
    X(stSet, 0x91A2353F, 0x5FA7, 0x46DC, 0x90, 0xCF, 0x43, 0x78, 0xDC, 0x19, 0x58, 0xC8)           \
    X(stHtml, 0xFDC8A95E, 0x1244, 0x43D3, 0x86, 0x97, 0x5B, 0xE1, 0x13, 0x15, 0x76, 0x60)          \
    X(stStringList, 0xB5580B8E, 0x94A4, 0x4196, 0x9C, 0x5F, 0xBE, 0x2F, 0x33, 0xBB, 0x64, 0x8F)

#define VANTREL_LOG_SUBTYPE_CONSTANT(name, d1, d2, d3, ...)                                        \
    inline constexpr TGUID name = {d1, d2, d3, {__VA_ARGS__}};
VANTREL_LOG_SUBTYPES(VANTREL_LOG_SUBTYPE_CONSTANT)
#undef VANTREL_LOG_SUBTYPE_CONSTANT

/// A subtype constant and its name.
struct TKXRLogSubtypeInfo {
    std::string_view Name;
    TGUID GUID;
};
/// The subtypes in their declared order.
inline constexpr TKXRLogSubtypeInfo KXRLogSubtypes[] = {
#define VANTREL_LOG_SUBTYPE_INFO(name, ...) {#name, name},
    VANTREL_LOG_SUBTYPES(VANTREL_LOG_SUBTYPE_INFO)
#undef VANTREL_LOG_SUBTYPE_INFO
};
/// The constant's name ("stString") for a GUID; empty for an unknown GUID.
std::string_view SubtypeName(const TGUID& guid);

/// Holds a message's subtype GUID.
class TKXRLogMessageSubtypeClass {
public:
    const TGUID& AsGUID() const { return FGUID; }
    void SetAsGUID(const TGUID& g) { FGUID = g; }
    /// Registry text form, e.g. "{D3F85E8A-2834-45CF-B42C-15DB0EFE6027}".
    UnicodeString AsString() const { return GUIDToString(FGUID); }
    /// Raises EConvertError for a text that is not a GUID in registry form.
    void SetAsString(const UnicodeString& s) { FGUID = StringToGUID(s); }
    bool Equal(const TGUID& AGUID) const { return FGUID == AGUID; }
    void SaveToStream(TStream& AStream) const;
    void LoadFromStream(TStream& AStream);

private:
    TGUID FGUID;
};

class TKXRLogCustomSession;
struct TKXRLogRecord;

/// Where messages come from: the same for every message of a session, so they share it.
struct TKXRLogMessageOrigin {
    UnicodeString UserName;
    UnicodeString AppName;
    UnicodeString ComputerName;
    UnicodeString SessionName;
};

/// A value whose text is made later, on the delivery thread: a copy of the value and the
/// function that makes its text.
struct TKXRLogPending {
    /// Null when there is nothing pending.
    UnicodeString (*Render)(const TKXRLogPending&);
    void (*Text)();
    alignas(16) unsigned char Bytes[32];

    template <class T> void Set(UnicodeString (*AText)(T), T AValue) {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(Bytes));
        std::memcpy(Bytes, &AValue, sizeof(T));
        Text = reinterpret_cast<void (*)()>(AText);
        Render = [](const TKXRLogPending& p) {
            T value;
            std::memcpy(&value, p.Bytes, sizeof(T));
            return reinterpret_cast<UnicodeString (*)(T)>(p.Text)(value);
        };
    }
};

/// Where in the program's source a message was sent from (a session's SourceLocation).
struct TKXRLogSourceLocation {
    std::string File; ///< empty when the message carries none
    std::uint32_t Line = 0;
    std::string Function;
};

/// One log message: stamps, type, subtype, level, title, colour and an optional payload.
class alignas(64) TKXRLogMessage {
public:
    /// Stamped with the calling thread and the current local time; everything else empty.
    TKXRLogMessage();
    /// Stamped with the calling thread, the given sending time and origin (what a session makes).
    TKXRLogMessage(TDateTime ASent, std::shared_ptr<const TKXRLogMessageOrigin> AOrigin);
    ~TKXRLogMessage();
    TKXRLogMessage(const TKXRLogMessage&) = delete;
    TKXRLogMessage& operator=(const TKXRLogMessage&) = delete;

    /// Becomes a copy of AMessage, payload and pending parts included, in this one's memory.
    void Assign(const TKXRLogMessage& AMessage);

    /// Appends the stream form at AStream's position; raises "Message write error".
    void SaveToStream(TStream& AStream) const;
    /// Reads one stream form from AStream's position; raises "Message read error".
    void LoadFromStream(TStream& AStream);

    std::uint32_t LogLevel() const { return FLogLevel; }
    TKXRLogMessageSubtypeClass& MessageSubType() { return FMessageSubType; }
    const TKXRLogMessageSubtypeClass& MessageSubType() const { return FMessageSubType; }
    TKXRLogMessageType MessageType() const { return FMessageType; }
    void SetMessageType(TKXRLogMessageType v) { FMessageType = v; }
    const UnicodeString& SessionName() const { return FOrigin->SessionName; }
    const UnicodeString& ComputerName() const { return FOrigin->ComputerName; }
    const UnicodeString& UserName() const { return FOrigin->UserName; }
    const UnicodeString& AppName() const { return FOrigin->AppName; }
    std::uint32_t ProcessId() const { return FProcessId; }
    void SetProcessId(std::uint32_t v) { FProcessId = v; }
    std::uint32_t ThreadId() const { return FThreadId; }
    void SetThreadId(std::uint32_t v) { FThreadId = v; }
    TDateTime DateTimeSent() const { return FDateTimeSent; }
    TDateTime DateTimeReceived() const { return FDateTimeReceived; }
    void SetDateTimeReceived(TDateTime v) { FDateTimeReceived = v; }
    const UnicodeString& Title() const { return FMessageTitle; }
    void SetTitle(const UnicodeString& v) { FMessageTitle = v; }
    /// 0x00BBGGRR, or a system colour when the top bit is set; 0 when none was set.
    std::uint32_t BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(std::uint32_t v) { FBackgroundColor = v; }

    /// The payload.
    TMemoryStream& Storage() { return FStorage; }
    /// The call's file, line and function when its session records them. The stream form
    /// carries them after the payload, where a reader that stops there never looks.
    const TKXRLogSourceLocation& SourceLocation() const { return FSourceLocation; }
    void SetSourceLocation(TKXRLogSourceLocation v) { FSourceLocation = std::move(v); }
    /// The title before its first "="; empty when it has none.
    UnicodeString MessageName() const;
    /// The title after its first "="; the whole title when it has none.
    UnicodeString MessageValue() const;

    /// Leaves the value text to be made later by AText from a copy of AValue, and appended to
    /// the title by RenderPending (on the delivery thread: the format settings never change).
    template <class T> void SetPendingValue(UnicodeString (*AText)(T), T AValue) {
        FPending.Set(AText, AValue);
    }
    /// Makes what was left for later: the sending (and receiving) time from its stamp, and the
    /// text of a pending value, appended to the title.
    void RenderPending();
    /// Whether the message is worth keeping to Assign another to: false when it holds a large
    /// payload's memory, better freed.
    bool Reusable() const;

    /// Number of messages alive in the process (for leak checks).
    static long InstanceCount();

private:
    friend class TKXRLogCustomSession;
    friend struct TKXRLogRecord;
    void LoadSourceLocation(TStream& AStream);

    // What a sending thread writes on every call comes first, on one cache line with the
    // title's length; what changes rarely from one call of a thread to the next follows.
    std::uint32_t FThreadId;
    std::uint32_t FProcessId = 0;
    std::uint64_t FPendingStamp = 0;
    UnicodeString FMessageTitle;
    std::uint32_t FLogLevel = 0;
    TKXRLogMessageType FMessageType = mtControlMessage;
    std::uint32_t FBackgroundColor = 0;
    TKXRLogMessageSubtypeClass FMessageSubType;
    std::shared_ptr<const TKXRLogMessageOrigin> FOrigin;
    TKXRLogPending FPending{};
    TDateTime FDateTimeSent;
    TDateTime FDateTimeReceived = 0;
    TMemoryStream FStorage;
    TKXRLogSourceLocation FSourceLocation;
};

} // namespace vantrel

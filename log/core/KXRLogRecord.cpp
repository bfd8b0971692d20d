/*
 * Rebuilds a queued record as a full message on the delivery thread: thread, process, stamp and
 * origin come from the lane's head slot, the rest from the record.
 */
#include "log/core/KXRLogRecord.h"

namespace vantrel {

void TKXRLogRecord::ToMessage(TKXRLogMessage& AMessage, const TKXRSendLane& ALane) const {
    AMessage.FThreadId = ALane.ThreadId;
    AMessage.FProcessId = ALane.ProcessId;
    // RenderPending turns this stamp into both times later.
    AMessage.FPendingStamp = ALane.SlotOf(ALane.Next).Stamp;
    // Same origin as before: the held pointer stays, with no reference-count traffic.
    if (AMessage.FOrigin.get() != Origin)
        AMessage.FOrigin =
            std::static_pointer_cast<const TKXRLogMessageOrigin>(ALane.OwnOf(ALane.Next).Anchor);
    AMessage.FLogLevel = LogLevel;
    AMessage.FMessageType = Type;
    TGUID subType;
    std::memcpy(&subType, SubType, sizeof subType);
    AMessage.FMessageSubType.SetAsGUID(subType);
    AMessage.FBackgroundColor = BackgroundColor;
    if (Utf8Title) {
        AMessage.FMessageTitle.u16().clear();
        AppendUtf8ToUtf16(std::string_view(Title8, TitleLength), AMessage.FMessageTitle.u16());
    } else {
        AMessage.FMessageTitle.u16().assign(Title, TitleLength);
    }
    // The message is reused, so a payload or source location left from its previous message must
    // not carry over.
    AMessage.FStorage.Clear();
    if (!AMessage.FSourceLocation.File.empty()) AMessage.FSourceLocation.File.clear();
    if (HasPending)
        AMessage.FPending = Pending;
    else
        AMessage.FPending.Render = nullptr;
}

} // namespace vantrel

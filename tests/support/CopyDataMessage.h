#pragma once
// Log messages as a window gets them: made and read back with the library's own writer and
// reader.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <vantrel/log/core/KXRLogMessage.h>
#include <vantrel/platform/rtl/Classes.h>
#include "platform/winmsg/WinMsg.h"

namespace vantrel::test {

/// The stream form of a message of this type, subtype and title, sent from thread AThread
/// (the calling thread when not given), with APayload as its payload.
inline std::vector<std::uint8_t> MessageBytes(TKXRLogMessageType AType, const TGUID& ASubtype,
                                              const char* ATitle,
                                              std::optional<std::uint32_t> AThread = {},
                                              std::string_view APayload = {}) {
    TKXRLogMessage m;
    m.SetMessageType(AType);
    m.MessageSubType().SetAsGUID(ASubtype);
    m.SetTitle(ATitle);
    if (AThread) m.SetThreadId(*AThread);
    m.Storage().WriteBuffer(APayload.data(), static_cast<std::int64_t>(APayload.size()));
    TMemoryStream s;
    m.SaveToStream(s);
    return s.Bytes();
}

/// Reads the message in AData's bytes into AMessage; raises "Message read error" when they
/// hold none.
inline void LoadMessage(const COPYDATASTRUCT& AData, TKXRLogMessage& AMessage) {
    TMemoryStream stream;
    stream.WriteBuffer(AData.lpData, AData.cbData);
    stream.SetPosition(0);
    AMessage.LoadFromStream(stream);
}

} // namespace vantrel::test

#pragma once
// The log message a window received, read back with the library's own reader.
#include <vantrel/log/core/KXRLogMessage.h>
#include <vantrel/platform/rtl/Classes.h>
#include "platform/winmsg/WinMsg.h"

namespace vantrel::test {

/// Reads the message in AData's bytes into AMessage; raises "Message read error" when they
/// hold none.
inline void LoadMessage(const COPYDATASTRUCT& AData, TKXRLogMessage& AMessage) {
    TMemoryStream stream;
    stream.WriteBuffer(AData.lpData, AData.cbData);
    stream.SetPosition(0);
    AMessage.LoadFromStream(stream);
}

} // namespace vantrel::test

// The stream form of a log message as a console reads it.
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include <vantrel/log/core/KXRLogMessage.h>

namespace vantrel::fuzz {

int FuzzMessage(const std::uint8_t* AData, std::size_t ASize) {
    TMemoryStream input;
    input.WriteBuffer(AData, static_cast<std::int64_t>(ASize));
    input.SetPosition(0);
    TKXRLogMessage first;
    try {
        first.LoadFromStream(input);
    } catch (const EKXRLogException& e) {
        Check(e.Message() == u"Message read error", "a failed load reports \"Message read error\"");
        return 0;
    }
    Check(first.Storage().Position() == 0,
          "the payload of a loaded message is read from its start");
    // The first save fixes what loading may have dropped (ill-formed texts, system colours);
    // from there on a message goes through saving and loading unchanged.
    TMemoryStream once;
    first.SaveToStream(once);
    once.SetPosition(0);
    TKXRLogMessage second;
    second.LoadFromStream(once);
    TMemoryStream twice;
    second.SaveToStream(twice);
    Check(once.Bytes() == twice.Bytes(), "a saved message loads and saves to the same bytes");
    return 0;
}

} // namespace vantrel::fuzz

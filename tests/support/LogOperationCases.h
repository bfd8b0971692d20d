#pragma once
// The calls the Windows end-to-end tests send through vantrel-log, one per operation family:
// what the console shows of each, and which part of it is the sending system's own.
#include <cstddef>
#include <string>
#include <vector>

namespace vantrel::test {

/// The part of a message that the sending system makes rather than the library, and that
/// therefore differs between platforms: left out when their messages are held side by side.
enum class SystemPart {
    None,
    TitleValue,    ///< the title after its "=": the system's error text
    PayloadValues, ///< the values of the INI payload (versions, memory figures); keys kept
};

/// One call of vantrel-log.
struct LogOperationCase {
    std::vector<std::string> Args; ///< the operation and its arguments
    const char* Seen;              ///< in the console's JSON line
    std::size_t MinPayload = 0;    ///< payload bytes at least
    SystemPart System = SystemPart::None;
};

inline const std::vector<LogOperationCase>& LogOperationCases() {
    static const std::vector<LogOperationCase> cases = {
        {{"string", "Count", "42"}, R"("name":"Count","value":"42")"},
        {{"watch-string", "Watched", "w"}, "Watched"},
        {{"format", "IP", "%d.%d.%d.%d", "192", "168", "0", "1"}, "192.168.0.1"},
        {{"integer", "Answer", "42"}, "Answer"},
        {{"float", "Pi", "3.25"}, R"("name":"Pi")"},
        {{"boolean", "Flag", "true"}, "Flag"},
        {{"datetime", "When", "2024-03-05T14:07:09.250"}, "When"},
        {{"warning", "careful"}, "careful"},
        {{"error", "broken"}, "broken"},
        {{"comment", "a remark"}, "a remark"},
        {{"enter-method", "Work"}, "Work"},
        {{"inc-counter", "Hits", "3"}, "Hits"},
        {{"sql", "Query", "select 1"}, "Query"},
        {{"sysinfo"}, "\"type\"", 0, SystemPart::PayloadValues},
        {{"heap", "Heap"}, "Heap", 0, SystemPart::PayloadValues},
        {{"last-os-error", "Last", "5"}, "Last", 0, SystemPart::TitleValue},
        {{"hresult", "Result", "0x80004005"}, "Result", 0, SystemPart::TitleValue},
        // The whole screen: megabytes in one message.
        {{"desktop"}, R"("title":"Bitmap=Current desktop")", 3u << 20},
    };
    return cases;
}

} // namespace vantrel::test

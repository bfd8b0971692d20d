#include <vantrel/platform/rtl/Exception.h>

namespace vantrel {

UnicodeString FormatMessageText(const UnicodeString& pattern, std::initializer_list<UnicodeString> args) {
    std::u16string out;
    auto next = args.begin();
    const std::u16string& p = pattern.u16();
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == u'%' && i + 1 < p.size() && p[i + 1] == u's' && next != args.end()) {
            out += next->u16();
            ++next;
            ++i;
        } else {
            out += p[i];
        }
    }
    return out;
}

} // namespace vantrel

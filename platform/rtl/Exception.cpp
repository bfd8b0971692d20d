/*
 * Builds short class names for exception types and fills "%s" placeholders in messages.
 * ExceptionClassName demangles the type name through the C++ ABI, unwraps std::throw_with_nested's
 * wrapper, and drops namespace qualifiers that lie outside template or parameter brackets.
 */
#include <vantrel/platform/rtl/Exception.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace vantrel {

UnicodeString ExceptionClassName(const std::type_info& AType) {
    const char* mangled = AType.name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    // If demangling fails, the mangled name is used as it is.
    std::string_view name = status == 0 ? demangled.get() : mangled;
    // std::throw_with_nested throws a class of the library's derived from the one it was given.
    constexpr std::string_view nestedWrapper = "std::_Nested_exception<";
    if (name.starts_with(nestedWrapper) && name.ends_with('>'))
        name = name.substr(nestedWrapper.size(), name.size() - nestedWrapper.size() - 1);
    std::size_t start = 0;
    int depth = 0;
    // Only a "::" at bracket depth zero moves the start. Example:
    // "vantrel::detail::EFoo<std::string>" gives "EFoo<std::string>".
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(')
            ++depth;
        else if (c == '>' || c == ')')
            --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':')
            start = i + 2;
    }
    return name.substr(start);
}

UnicodeString FormatMessageText(const UnicodeString& pattern,
                                std::initializer_list<UnicodeString> args) {
    std::u16string out;
    auto next = args.begin();
    const std::u16string& p = pattern.u16();
    for (std::size_t i = 0; i < p.size(); ++i) {
        // Arguments fill placeholders in order. Placeholders left once arguments run out stay as
        // literal "%s", and extra arguments are ignored.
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

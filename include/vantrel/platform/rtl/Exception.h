#pragma once
// The base of every error the library and its platform layer raise.
#include <exception>
#include <string>
#include <typeinfo>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// Base exception: carries a UTF-16 message; what() gives its UTF-8 form.
class Exception : public std::exception {
public:
    explicit Exception(UnicodeString message)
        : FMessage(std::move(message)), FWhat(FMessage.ToUtf8()) {}
    const UnicodeString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FWhat.c_str(); }

private:
    UnicodeString FMessage;
    std::string FWhat;
};

/// Declares an exception class deriving from `base` with the same constructor.
#define VANTREL_DECLARE_EXCEPTION(name, base)                                                      \
    class name : public base {                                                                     \
    public:                                                                                        \
        using base::base;                                                                          \
    }

VANTREL_DECLARE_EXCEPTION(EConvertError, Exception);
VANTREL_DECLARE_EXCEPTION(EAbstractError, Exception);
VANTREL_DECLARE_EXCEPTION(EStreamError, Exception);
VANTREL_DECLARE_EXCEPTION(EFOpenError, EStreamError);
VANTREL_DECLARE_EXCEPTION(EFCreateError, EStreamError);
VANTREL_DECLARE_EXCEPTION(EReadError, EStreamError);
VANTREL_DECLARE_EXCEPTION(EWriteError, EStreamError);
VANTREL_DECLARE_EXCEPTION(EOutOfMemory, Exception);
VANTREL_DECLARE_EXCEPTION(EIntError, Exception);
VANTREL_DECLARE_EXCEPTION(EDivByZero, EIntError);

/// An exception class's name without its namespaces ("vantrel::EDivByZero" gives EDivByZero);
/// qualifiers inside template arguments stay.
UnicodeString ExceptionClassName(const std::type_info& AType);

/// Replaces each %s of `pattern` in turn by the next argument (the platform's error texts).
UnicodeString FormatMessageText(const UnicodeString& pattern,
                                std::initializer_list<UnicodeString> args);

} // namespace vantrel

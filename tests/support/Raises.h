#pragma once
// What an action raises, as one value to compare, in place of a try/catch block per check.
#include <string>

#include <vantrel/platform/rtl/Exception.h>

namespace vantrel::test {

/// The message (UTF-8) of the exception of class E that AAction raises; "(nothing raised)"
/// when it returns. Exceptions of other classes pass through and fail the test.
template <class E = Exception, class F> std::string RaisedMessage(F&& AAction) {
    try {
        AAction();
    } catch (const E& e) { return e.Message().ToUtf8(); }
    return "(nothing raised)";
}

} // namespace vantrel::test

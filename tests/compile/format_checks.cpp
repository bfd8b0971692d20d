// Format strings checked when compiled: built once per CASE; case 0 must compile, every other
// must fail (tests/compile/compile_check.cmake).
#include <vantrel/Vantrel.h>

void Use(vantrel::TKXRLogSession& s) {
#if CASE == 0
    s.Send("{} items in {:.1f} s", 3, 1.5);
    s.Send(vantrel::KXRLogLevelWarning, "{:>8}", "x");
    s.SendFormatted("Count", "{:#x}", 255u);
    s.WatchFormatted(vantrel::KXRLogLevelDebug, u"W", "{}", vantrel::UnicodeString(u"w"));
#elif CASE == 1
    s.Send("{} and {}", 1); // an argument missing
#elif CASE == 2
    s.Send("{:d}", "text"); // a type the argument does not have
#elif CASE == 3
    s.Send("{", 1); // a placeholder not closed
#elif CASE == 4
    s.SendFormatted("n", "{:.1f}", "s"); // a precision for a text as a number
#elif CASE == 5
    s.WatchFormatted(vantrel::KXRLogLevelWarning, "n", "{2}", 1); // no such argument
#elif CASE == 6
    s.Send(vantrel::KXRLogLevelWarning, "{:x}", 1.5); // hexadecimal of a float
#elif CASE == 7
    struct TNoFormatter {};
    s.Send("{}", TNoFormatter{}); // nothing formats it
#endif
}

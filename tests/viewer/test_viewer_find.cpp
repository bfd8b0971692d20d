// What Find matches in a title with each option. A text that is no regular expression is looked
// for in ASCII titles byte by byte, in the others by the pattern: each title is tried as it is
// and with a letter beyond ASCII after it, which must not change what is found.
#include <gtest/gtest.h>

#include "tools/viewer/LogModels.h"

using namespace vantrel;
using namespace vantrel::viewer;

TEST(ViewerFind, EachOptionMatchesTheSameInAsciiTitlesAndInOthers) {
    struct Case {
        const char* Text;
        bool MatchCase, WholeWords, Regex;
        const char* Title;
        bool Found;
    };
    const Case cases[] = {
        {"alpha", false, false, false, "gamma=ALPHABET", true},
        {"alpha", true, false, false, "gamma=ALPHABET", false},
        {"alpha", false, true, false, "gamma=alphabet", false},
        {"alpha", false, true, false, "alpha=1", true},
        {"alpha", false, true, false, "x=alpha", true},
        {"alpha", false, true, false, "x=_alpha", false}, // "_" is a word character
        {"alpha", false, true, false, "x=2alpha", false},
        {"=9", false, true, false, "Count=99", false}, // no word before "=": no edge there
        {"=9", false, true, false, "Count=9", true},
        {"=9", false, false, false, "Count =99", true},
        {"=9", false, true, false, "Count =9", false},
        {"a.c", false, false, false, "abc", false}, // no pattern: "." is itself
        {"a.c", false, false, false, "x a.c", true},
        {"a.c", false, false, true, "abc", true},
        {"COUNT=12", false, false, false, "Count=123", true},
        {"Count=1234", false, false, false, "Count=123", false},
        {"na\xC3\xAFve", false, false, false, "NA\xC3\x8FVE=1", true}, // beyond ASCII: the pattern
        {"k", false, false, false, "\xE2\x84\xAA=1", true},            // the Kelvin sign
    };
    for (const Case& c : cases) {
        const TFinder finder(
            {QString::fromUtf8(c.Text), c.MatchCase, c.WholeWords, c.Regex, false});
        ASSERT_TRUE(finder.Valid()) << c.Text;
        for (const char* after : {"", " \xC3\xA9"}) {
            TKXRLogMessage m;
            m.SetTitle(UnicodeString(std::string(c.Title) + after));
            TMemoryStream frame;
            m.SaveToStream(frame);
            TBatch batch;
            TDecoder().Add(batch, frame.Memory(), frame.Bytes().size(), std::nullopt);
            TMessageStore store;
            store.Append(batch);
            EXPECT_EQ(finder.Matches(store, store.Row(0)), c.Found)
                << c.Text << " in " << c.Title << after;
        }
    }
}

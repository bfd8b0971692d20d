// System information and heap status sent by the general session.
#include <sys/resource.h>
#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include <gtest/gtest.h>

#include "SessionTest.h"
#include "support/TempDir.h"

namespace vantrel {
namespace {

using test::Payload;

/// One INI section of a payload.
struct Section {
    // The header text without its brackets.
    std::string Name;
    // Entries kept in payload order with duplicates. A line without "=" becomes a key with an
    // empty value.
    std::vector<std::pair<std::string, std::string>> Entries;
};

/// Splits a payload into its sections, checking the CR LF layout on the way.
std::vector<Section> Sections(const std::string& APayload) {
    // Every line must end in CR LF, a header must come first and after each empty line, and the
    // last section must end with an empty line; otherwise a runtime_error is thrown. For example,
    // "[A]\r\nk=v\r\n\r\n" gives one section A with k=v, and an empty payload gives no sections.
    std::vector<Section> sections;
    std::size_t at = 0;
    bool expectHeader = true;
    while (at < APayload.size()) {
        const std::size_t end = APayload.find("\r\n", at);
        if (end == std::string::npos) throw std::runtime_error("line without CR LF");
        const std::string line = APayload.substr(at, end - at);
        at = end + 2;
        if (expectHeader) {
            // "[]" is the shortest valid header and gives an empty name.
            if (line.size() < 2 || line.front() != '[' || line.back() != ']')
                throw std::runtime_error("no header: " + line);
            sections.push_back({line.substr(1, line.size() - 2), {}});
            expectHeader = false;
        } else if (line.empty()) {
            // An empty line right after a header closes a section with no entries. A second empty
            // line in a row then fails as a missing header.
            expectHeader = true;
        } else {
            const auto eq = line.find('=');
            sections.back().Entries.emplace_back(
                line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
        }
    }
    if (!expectHeader) throw std::runtime_error("last section without its empty line");
    return sections;
}

// The keys in entry order, for comparing a layout without its values.
std::vector<std::string> Keys(const Section& s) {
    std::vector<std::string> keys;
    for (const auto& e : s.Entries) keys.push_back(e.first);
    return keys;
}

// Reads the "MemTotal: <n> kB" line of /proc/meminfo and returns n. It returns 0 when the file or
// the line is missing.
std::uint64_t MemTotalKiB() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    while (in >> key >> kib) {
        if (key == "MemTotal:") return kib;
        // Skips the rest of a line whose key did not match, including its unit.
        in.ignore(256, '\n');
    }
    return 0;
}

// The heap section's keys in the order SendHeapStatus writes them into a fresh section.
const std::vector<std::string> KHeapKeys = {
    "TotalAddrSpace", "TotalUncommitted", "TotalCommitted", "TotalAllocated", "TotalFree",
    "FreeSmall",      "FreeBig",          "Unused",         "Overhead",       "HeapErrorCode"};

class SessionSystemTest : public test::SessionTest {
protected:
    test::TempWindowsDir FWindows; // no default INI file unless a test writes one
};

// Sent at the default level, value 200, with exactly three sections in a fixed order.
TEST_F(SessionSystemTest, SystemInformation) {
    Session().SendSystemInformation();
    const TKXRLogMessage& m = Single();
    EXPECT_EQ(m.Title(), "System Information");
    EXPECT_EQ(m.LogLevel(), 200u);
    EXPECT_EQ(m.MessageType(), mtDataMessage);
    EXPECT_TRUE(m.MessageSubType().Equal(stSystemInformation));
    const std::vector<Section> sections = Sections(Payload(m));
    ASSERT_EQ(sections.size(), 3u);
#if defined(__clang__)
    EXPECT_EQ(sections[0].Name, "Clang information");
#else
    EXPECT_EQ(sections[0].Name, "GCC information");
#endif
    EXPECT_EQ(sections[0].Entries, (std::vector<std::pair<std::string, std::string>>{
                                       {"CompilerVersion", "13"}, {"RTLVersion", "13"}}));
    utsname u{};
    ASSERT_EQ(::uname(&u), 0);
    EXPECT_EQ(sections[1].Name, "OS Information");
    ASSERT_EQ(Keys(sections[1]), (std::vector<std::string>{"Platform", "Version"}));
    EXPECT_EQ(sections[1].Entries[0].second, u.version);
    // Version is the kernel release cut to three numbers, so "6.8.0-45-generic" gives "6.8.0". Any
    // part sscanf cannot read stays 0.
    unsigned major = 0, minor = 0, build = 0;
    std::sscanf(u.release, "%u.%u.%u", &major, &minor, &build);
    EXPECT_EQ(sections[1].Entries[1].second,
              std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build));
    EXPECT_EQ(sections[2].Name, "Memory information");
    ASSERT_EQ(Keys(sections[2]),
              (std::vector<std::string>{"Total physical memory (Kb)", "Free physical memory (Kb)",
                                        "Total paging file (Kb)", "Free paging file (Kb)",
                                        "Total virtual memory (Kb)", "Free virtual memory (Kb)",
                                        "Memory in use (%)"}));
    // Every memory figure is a non-empty, plain non-negative integer with no separators or units.
    for (const auto& [key, value] : sections[2].Entries) {
        EXPECT_FALSE(value.empty()) << key;
        EXPECT_EQ(value.find_first_not_of("0123456789"), std::string::npos) << key << "=" << value;
    }
    // The figures are byte counts divided by 1024.
    EXPECT_EQ(sections[2].Entries[0].second, std::to_string(MemTotalKiB()));
#if defined(__x86_64__)
    // 47 bits of user address space less a page, in KiB: wider than 32 bits.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &limit), 0);
    // Checked only when the address space is unlimited. 2^47 bytes is 2^37 = 137438953472 KiB, and
    // less one 4096-byte page, or 4 KiB, this gives 137438953468.
    if (limit.rlim_cur == RLIM_INFINITY) {
        EXPECT_EQ(sections[2].Entries[4].second, "137438953468");
    }
#endif
    // The in-use figure is a percentage, so it cannot exceed 100.
    EXPECT_LE(std::stoul(sections[2].Entries[6].second), 100u);
}

// The explicit Warning call passes under the fixture's allow level. After allow Error is set, both
// the default-level call and the Information call are dropped, leaving one message at 1000.
TEST_F(SessionSystemTest, SystemInformationLevels) {
    Session().SendSystemInformation(KXRLogLevelWarning);
    Session().SetAllowLogLevel(KXRLogLevelError);
    Session().SendSystemInformation();
    Session().SendSystemInformation(KXRLogLevelInformation);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0]->LogLevel(), 1000u);
}

TEST_F(SessionSystemTest, HeapStatusWithoutDefaultIniFile) {
    Session().SendHeapStatus("Application Heap");
    const TKXRLogMessage& m = Single();
    EXPECT_EQ(m.Title(), "Heap Status=Application Heap");
    EXPECT_EQ(m.LogLevel(), 200u);
    EXPECT_EQ(m.MessageType(), mtDataMessage);
    EXPECT_TRUE(m.MessageSubType().Equal(stIniProperties));
    const std::string payload = Payload(m);
    // An rfind at position 0 checks that the payload starts with this text.
    EXPECT_EQ(payload.rfind("[Heap Status]\r\nTotalAddrSpace=", 0), 0u);
    EXPECT_TRUE(payload.ends_with("\r\nHeapErrorCode=0\r\n\r\n"));
    const std::vector<Section> sections = Sections(payload);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(Keys(sections[0]), KHeapKeys);
    std::map<std::string, std::uint64_t> v;
    for (const auto& [key, value] : sections[0].Entries) v[key] = std::stoull(value);
    // The free total must equal the sum of its parts, and committed plus uncommitted must equal
    // the address space.
    EXPECT_EQ(v["TotalFree"], v["FreeSmall"] + v["FreeBig"] + v["Unused"]);
    EXPECT_EQ(v["TotalCommitted"] + v["TotalUncommitted"], v["TotalAddrSpace"]);
}

// The explicit Fatal level, value 10000, passes. With an empty name the title keeps its "=",
// unlike SendInteger. Allow Off then blocks the short form.
TEST_F(SessionSystemTest, HeapStatusLevelsAndEmptyName) {
    Session().SendHeapStatus(KXRLogLevelFatal, "");
    Session().SetAllowLogLevel(KXRLogLevelOff);
    Session().SendHeapStatus("filtered");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0]->Title(), "Heap Status=");
    EXPECT_EQ(Messages()[0]->LogLevel(), 10000u);
}

TEST_F(SessionSystemTest, HeapStatusAfterTheDefaultIniFile) {
    FWindows.WriteDefaultIni("[Extra]\r\nkey=value\r\n");
    Session().SendHeapStatus("h");
    const std::string payload = Payload(Single());
    // The default INI content comes first, and an empty line is added to close its section before
    // the heap section is appended.
    EXPECT_EQ(payload.rfind("[Extra]\r\nkey=value\r\n\r\n[Heap Status]\r\nTotalAddrSpace=", 0), 0u);
    const std::vector<Section> sections = Sections(payload);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(Keys(sections[1]), KHeapKeys);
}

// The existing section is matched regardless of case and keeps its own spelling. Its keys stay in
// place with new values, the missing heap keys are appended after them, and the later section
// follows. Both sections end with the empty lines the source lacked.
TEST_F(SessionSystemTest, HeapStatusGoesIntoAnExistingSectionOfAnyCase) {
    FWindows.WriteDefaultIni("[HEAP STATUS]\r\nTotalFree=old\r\nCustom=1\r\n[After]\r\nx=1\r\n");
    Session().SendHeapStatus("h");
    const std::vector<Section> sections = Sections(Payload(Single()));
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].Name, "HEAP STATUS");
    EXPECT_EQ(Keys(sections[0]),
              (std::vector<std::string>{"TotalFree", "Custom", "TotalAddrSpace", "TotalUncommitted",
                                        "TotalCommitted", "TotalAllocated", "FreeSmall", "FreeBig",
                                        "Unused", "Overhead", "HeapErrorCode"}));
    EXPECT_NE(sections[0].Entries[0].second, "old");
    EXPECT_EQ(sections[1].Name, "After");
}

// While the writer holds the file open, SendHeapStatus raises EFOpenError and sends nothing.
TEST_F(SessionSystemTest, UnreadableDefaultIniFileRaisesAndSendsNothing) {
    const std::string path = FWindows.WriteDefaultIni("[S]\r\n");
    TFileStream writer(UnicodeString(path), fmOpenWrite);
    EXPECT_THROW(Session().SendHeapStatus("h"), EFOpenError);
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace vantrel

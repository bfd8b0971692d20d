// Children of a process that has logged: each logs through a delivery of its own, with its own
// process id, without hanging, and nothing of the parent's is delivered twice.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include <vantrel/log/core/KXRLogWire.h>
#include "e2e/ConsoleProcess.h"
#include "support/PrivateRuntimeDir.h"

using namespace vantrel;
using namespace vantrel::test;

TEST(Fork, ChildrenOfALoggingProcessLogThroughTheirOwnDeliveryAndNeverHang) {
    constexpr int Children = 3;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The thread sanitizer refuses new threads in the child of a process with threads; the
    // address sanitizer's allocator can leave a child its lock held by a thread of the parent.
    GTEST_SKIP() << "the sanitizers' run-times do not support fork in a process with threads";
#endif
    PrivateRuntimeDir dir;
    ConsoleProcess console(KXRDefaultWindowClass, KXRDefaultWindowName, {"--json"});
    ChildProcess program(std::string(VANTREL_TEST_PROGRAM_DIR) + "/vantrel_test_fork",
                         {std::to_string(Children)});
    const std::string parentPid = std::to_string(program.Pid());
    ASSERT_EQ(program.Wait(90s), 0) << program.ReadRest(1s).second;

    // Which process each sender is: "child <k> <pid>" and "grandchild <pid>".
    std::map<std::string, std::string> pidOf{{"Parent", parentPid}};
    std::istringstream out(program.ReadRest(5s).first);
    for (std::string word; out >> word;) {
        std::string k, pid;
        if (word == "child" && out >> k >> pid)
            pidOf["Child" + k] = pid;
        else if (word == "grandchild" && out >> pid)
            pidOf["Grandchild"] = pid;
    }
    ASSERT_EQ(pidOf.size(), static_cast<std::size_t>(Children + 2));

    // Everything arrives: the parent's last message and every child's 300.
    std::map<std::string, std::vector<std::string>> values; // sender -> values in arrival order
    std::map<std::string, std::set<std::string>> pids;      // sender -> process ids seen
    const auto complete = [&] {
        if (values["Parent"].empty() || values["Parent"].back() != "done") return false;
        for (const auto& [sender, pid] : pidOf)
            if (sender != "Parent" && values[sender].size() < 300) return false;
        return true;
    };
    while (!complete()) {
        const auto line = console.ReadLine(30s);
        ASSERT_TRUE(line) << "messages missing; console: " << console.ReadRest(1s).second;
        const std::string name = JsonField(*line, "name").value_or("");
        values[name].push_back(JsonField(*line, "value").value_or(""));
        pids[name].insert(JsonField(*line, "process_id").value_or(""));
    }
    console.Stop();
    EXPECT_EQ(console.ReadRest(5s).second, "") << "the console reported bad frames";

    for (const auto& [sender, pid] : pidOf) {
        SCOPED_TRACE(sender);
        EXPECT_EQ(pids[sender], std::set<std::string>{pid})
            << "messages must carry their own process id";
        if (sender == "Parent") continue;
        std::vector<std::string> expected;
        for (int i = 0; i < 300; ++i) expected.push_back(std::to_string(i));
        EXPECT_EQ(values[sender], expected);
    }
    // The parent's messages, queued while it forked, arrive once each and in order.
    std::vector<std::string> parent;
    for (int i = 0; i < 150; ++i) parent.push_back(std::to_string(i));
    parent.push_back("done");
    EXPECT_EQ(values["Parent"], parent);
    const auto& busy = values["Busy"];
    for (std::size_t i = 0; i < busy.size(); ++i) ASSERT_EQ(busy[i], std::to_string(i));
    EXPECT_EQ(pids["Busy"], std::set<std::string>{pidOf["Parent"]});
}

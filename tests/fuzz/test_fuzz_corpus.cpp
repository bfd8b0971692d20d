// Every input of the fuzz corpus, the seeds and the inputs of past findings, through its
// target's entry function.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/FuzzTargets.h"

using namespace vantrel::fuzz;

namespace {

// Parameterised by TFuzzTarget, so one test instance runs for each entry of FuzzTargets.
class FuzzCorpus : public testing::TestWithParam<TFuzzTarget> {};

} // namespace

TEST_P(FuzzCorpus, EveryInputPasses) {
    const std::filesystem::path dir =
        std::filesystem::path(VANTREL_FUZZ_CORPUS_DIR) / GetParam().Name;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // The directory iterator gives no fixed order, so sorting makes failures come up in the same
    // order on every run.
    std::sort(files.begin(), files.end());
    // An empty folder fails instead of passing without testing anything.
    ASSERT_FALSE(files.empty()) << "no inputs in " << dir;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        // A broken property aborts the whole process; this check only catches exceptions that the
        // entry lets out.
        EXPECT_NO_THROW(GetParam().Entry(bytes.data(), bytes.size())) << file;
    }
}

// The target's Name becomes the test name, e.g. Targets/FuzzCorpus.EveryInputPasses/message.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, testing::ValuesIn(FuzzTargets),
                         [](const auto& info) { return std::string(info.param.Name); });

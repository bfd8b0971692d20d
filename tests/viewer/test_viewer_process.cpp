// vantrel-viewer as a process: --save-on-exit when stopped by a signal, a second receiver for
// the same window refused, the command line.
#include <fstream>
#include <iterator>

#include "support/TempDir.h"
#include "platform/system/FrameFile.h"
#include "tools/receiver/Frames.h"
#include "viewer/ViewerFixture.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Starts vantrel-viewer for the window name and waits until it receives.
std::unique_ptr<ChildProcess> StartViewer(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), {"--name", name});
    auto viewer = std::make_unique<ChildProcess>(ViewerPath(), args);
    TCopyDataSender probe(ViewerClass, name);
    for (int i = 0; i < 2000 && !probe.WindowExists() && viewer->Running(); ++i)
        std::this_thread::sleep_for(5ms);
    return viewer;
}

int RunLog(const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), {"--connect", ConnectString(ViewerClass, name)});
    ChildProcess log(LogPath(), args);
    return log.Wait();
}

} // namespace

TEST(ViewerProcess, SavesEverythingAndItsPicturesOnSigtermAndRefusesASecondReceiver) {
    PrivateRuntimeDir dir;
    TempDir files;
    const std::string saved = files.Path() + "/exit.frames";
    const std::string name = "viewer-process";
    auto viewer =
        StartViewer(name, {"--save-on-exit", saved, "--save-pictures", files.Path() + "/pictures"});
    ASSERT_TRUE(viewer->Running()) << viewer->ReadRest(1s).second;
    ASSERT_EQ(RunLog(name, {"string", "First", "1"}), 0);
    ASSERT_EQ(RunLog(name, {"--repeat", "3", "sql", "Query", "select 1"}), 0);

    ChildProcess second(ViewerPath(), {"--name", name});
    // Qt may warn about its environment first.
    auto refusal = second.ReadErrorLine(20s);
    while (refusal && refusal->rfind("vantrel-viewer:", 0) != 0)
        refusal = second.ReadErrorLine(20s);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->rfind(
                  "vantrel-viewer: cannot receive as TKXRLogHelperWindow / viewer-process: ", 0),
              0u)
        << *refusal;
    second.Stop(SIGKILL); // it waits for its message box to be closed

    EXPECT_EQ(viewer->Stop(SIGTERM), 0);
    TFrameFileReader reader(saved);
    std::vector<std::uint8_t> frame;
    std::vector<std::string> titles;
    while (reader.Next(frame)) {
        TKXRLogMessage m;
        receiver::TByteViewStream in(frame.data(), frame.size());
        m.LoadFromStream(in);
        titles.push_back(m.Title().ToUtf8());
    }
    EXPECT_EQ(reader.Error(), "");
    EXPECT_EQ(titles, (std::vector<std::string>{"First=1", "Query=SQL", "Query=SQL", "Query=SQL"}));
    for (const char* picture : {"1-log.png", "2-picture.png", "3-watches.png", "4-callstack.png"}) {
        std::ifstream png(files.Path() + "/pictures/" + picture, std::ios::binary);
        char magic[4] = {};
        png.read(magic, 4);
        EXPECT_EQ(std::string(magic, 4), "\x89PNG") << picture;
    }

    // What was saved opens again.
    auto reopened = StartViewer(name, {"--open", saved, "--save-on-exit", saved + ".2"});
    ASSERT_TRUE(reopened->Running());
    EXPECT_EQ(reopened->Stop(SIGINT), 0);
    std::ifstream a(saved, std::ios::binary), b(saved + ".2", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));
}

TEST(ViewerProcess, CommandLine) {
    struct Case {
        std::vector<std::string> Args;
        int Status;
        const char* Out;
        const char* Err;
    };
    const Case cases[] = {
        {{"--help"}, 0, "Usage: vantrel-viewer [OPTION]...", ""},
        {{"--version"}, 0, "vantrel-viewer ", ""},
        {{"--bogus"}, 2, "", "vantrel-viewer: unknown option or missing value: --bogus"},
        {{"extra"}, 2, "", "vantrel-viewer: unexpected argument 'extra'"},
    };
    for (const auto& c : cases) {
        ChildProcess viewer(ViewerPath(), c.Args);
        EXPECT_EQ(viewer.Wait(), c.Status);
        const auto [out, err] = viewer.ReadRest();
        EXPECT_EQ(out.rfind(c.Out, 0), 0u) << out;
        EXPECT_EQ(err.rfind(c.Err, 0), 0u) << err;
    }
}

// vantrel-viewer as a process: --save-on-exit when stopped by a signal, a second receiver for
// the same window refused, the command line.
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "soak/SoakSupport.h"
#include "support/TempDir.h"
#include "platform/system/FrameFile.h"
#include "tools/receiver/Frames.h"
#include "viewer/ViewerFixture.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The viewer's settings kept in a folder of the test's own.
class PrivateConfig {
public:
    PrivateConfig() { ::setenv("XDG_CONFIG_HOME", FDir.Path().c_str(), 1); }
    ~PrivateConfig() { ::unsetenv("XDG_CONFIG_HOME"); }
    PrivateConfig(const PrivateConfig&) = delete;
    PrivateConfig& operator=(const PrivateConfig&) = delete;

private:
    TempDir FDir;
};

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

// The titles of a frame file's messages; fails the test when it does not read to its end.
std::vector<std::string> Titles(const std::string& path) {
    TFrameFileReader reader(path);
    std::vector<std::uint8_t> frame;
    std::vector<std::string> titles;
    while (reader.Next(frame)) {
        TKXRLogMessage m;
        receiver::TByteViewStream in(frame.data(), frame.size());
        m.LoadFromStream(in);
        titles.push_back(m.Title().ToUtf8());
    }
    EXPECT_EQ(reader.Error(), "") << path;
    return titles;
}

// The first line of stderr that the viewer wrote (Qt may warn about its environment first).
std::optional<std::string> ViewerErrorLine(ChildProcess& viewer) {
    auto line = viewer.ReadErrorLine(20s);
    while (line && line->rfind("vantrel-viewer:", 0) != 0) line = viewer.ReadErrorLine(20s);
    return line;
}

} // namespace

TEST(ViewerProcess, SavesEverythingAndItsPicturesOnSigtermAndRefusesASecondReceiver) {
    PrivateRuntimeDir dir;
    PrivateConfig config;
    TempDir files;
    const std::string saved = files.Path() + "/exit.frames";
    const std::string name = "viewer-process";
    auto viewer =
        StartViewer(name, {"--save-on-exit", saved, "--save-pictures", files.Path() + "/pictures"});
    ASSERT_TRUE(viewer->Running()) << viewer->ReadRest(1s).second;
    ASSERT_EQ(RunLog(name, {"string", "First", "1"}), 0);
    ASSERT_EQ(RunLog(name, {"--repeat", "3", "sql", "Query", "select 1"}), 0);

    ChildProcess second(ViewerPath(), {"--name", name});
    const auto refusal = ViewerErrorLine(second);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->rfind(
                  "vantrel-viewer: cannot receive as TKXRLogHelperWindow / viewer-process: ", 0),
              0u)
        << *refusal;
    // Its message box does not hold a stop signal up.
    EXPECT_EQ(second.Stop(SIGTERM), 1);

    EXPECT_EQ(viewer->Stop(SIGTERM), 0);
    EXPECT_EQ(Titles(saved),
              (std::vector<std::string>{"First=1", "Query=SQL", "Query=SQL", "Query=SQL"}));
    struct stat st {};
    ASSERT_EQ(::stat(saved.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const char* picture : {"1-log.png", "2-picture.png", "3-watches.png", "4-callstack.png",
                                "5-find.png", "6-bookmarks.png", "7-sources.png"}) {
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
    PrivateConfig config;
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
        {{"--follow"}, 2, "", "vantrel-viewer: --follow goes with --open"},
    };
    for (const auto& c : cases) {
        ChildProcess viewer(ViewerPath(), c.Args);
        EXPECT_EQ(viewer.Wait(), c.Status);
        const auto [out, err] = viewer.ReadRest();
        EXPECT_EQ(out.rfind(c.Out, 0), 0u) << out;
        EXPECT_EQ(err.rfind(c.Err, 0), 0u) << err;
    }
}

// A file given with --open that cannot be read ends the viewer; one damaged on the way is shown
// up to the damage, and a stop signal still saves everything the window acknowledged.
TEST(ViewerProcess, OpenedFilesThatCannotBeReadAndSignalsAfterAnError) {
    PrivateRuntimeDir dir;
    PrivateConfig config;
    TempDir files;
    const std::string name = "viewer-open";
    const std::string missing = files.Path() + "/missing.frames";
    auto viewer = StartViewer(name, {"--open", missing});
    EXPECT_EQ(ViewerErrorLine(*viewer),
              "vantrel-viewer: cannot open " + missing + ": No such file or directory");
    EXPECT_EQ(viewer->Wait(), 1);

    std::string damaged;
    for (const char* title : {"Before=1", "Before=2"}) {
        TKXRLogMessage m;
        m.SetTitle(title);
        TMemoryStream frame;
        m.SaveToStream(frame);
        AppendFrame(damaged, frame.Bytes().data(), frame.Bytes().size());
    }
    const std::size_t damageAt = damaged.size();
    damaged += std::string("\x10\0\0\0abc", 7);
    const std::string path = files.Write("damaged.frames", damaged);
    const std::string saved = files.Path() + "/exit.frames";
    viewer = StartViewer(name, {"--open", path, "--save-on-exit", saved});
    EXPECT_EQ(ViewerErrorLine(*viewer), "vantrel-viewer: " + path +
                                            ": the file ends inside a frame at byte " +
                                            std::to_string(damageAt));
    ASSERT_TRUE(viewer->Running());
    ASSERT_EQ(RunLog(name, {"--repeat", "1000", "string", "After", "1"}), 0);
    EXPECT_EQ(viewer->Stop(SIGTERM), 1);
    const auto titles = Titles(saved);
    ASSERT_EQ(titles.size(), 1002u);
    EXPECT_EQ(titles[1], "Before=2");
    EXPECT_EQ(titles[1001], "After=1");
}

// --open FILE --follow: a file that is not there yet is waited for, what a program writes to it
// is shown, and what it holds when the viewer ends is saved with the rest.
TEST(ViewerProcess, FollowsAFileGivenOnTheCommandLine) {
    PrivateRuntimeDir dir;
    PrivateConfig config;
    TempDir files;
    const std::string path = files.Path() + "/app.frames", saved = files.Path() + "/exit.frames";
    const std::string name = "viewer-follow";
    auto viewer = StartViewer(name, {"--open", path, "--follow", "--save-on-exit", saved});
    ASSERT_TRUE(viewer->Running()) << viewer->ReadRest(1s).second;
    {
        ScopedEnv env("VANTREL_CONNECT", "Main|kxr_general_session|kxr_file_log|Path=" + path);
        ChildProcess logger(std::string(VANTREL_TEST_PROGRAM_DIR) + "/vantrel_test_file_log",
                            {"send", "50", "flush"});
        ASSERT_EQ(logger.Wait(30s), 0);
    }
    ASSERT_EQ(RunLog(name, {"string", "Live", "1"}), 0);
    EXPECT_EQ(viewer->Stop(SIGTERM), 0);
    std::vector<std::string> titles = Titles(saved);
    const auto live = std::find(titles.begin(), titles.end(), "Live=1");
    ASSERT_NE(live, titles.end());
    titles.erase(live);
    std::vector<std::string> lines;
    for (int i = 0; i < 50; ++i) lines.push_back("Line=" + std::to_string(i));
    EXPECT_EQ(titles, lines);
}

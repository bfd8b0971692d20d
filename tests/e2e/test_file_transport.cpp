// The file transport with real processes and real files: rotation with whole frames, a file
// size limit reached and lifted again (as a full disk), a symbolic link in the file's place,
// crash delivery into the file, two processes given one path, and VANTREL_CONNECT.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "e2e/ConsoleProcess.h"
#include "platform/system/FrameFile.h"
#include "soak/SoakSupport.h"
#include "support/PrivateRuntimeDir.h"
#include "support/TempDir.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

std::string Program(const char* name) { return std::string(VANTREL_TEST_PROGRAM_DIR) + "/" + name; }

std::string FileConnect(const std::string& path, const std::string& more = "") {
    return "Main|kxr_general_session|kxr_file_log|Path=" + path + more;
}

// The titles of a frame file's messages; fails the test when a frame is not whole or no message.
std::vector<std::string> TitlesIn(const std::string& path) {
    std::vector<std::string> titles;
    TFrameFileReader reader(path);
    std::vector<std::uint8_t> frame;
    while (reader.Next(frame)) {
        TMemoryStream in;
        in.Write(frame.data(), static_cast<std::int64_t>(frame.size()));
        in.Seek(0, TSeekOrigin::soBeginning);
        TKXRLogMessage m;
        m.LoadFromStream(in);
        titles.push_back(m.Title().ToUtf8());
    }
    EXPECT_EQ(reader.Error(), "") << path;
    return titles;
}

std::vector<std::string> Lines(int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i < to; ++i) lines.push_back("Line=" + std::to_string(i));
    return lines;
}

// Runs the test program with VANTREL_CONNECT set; its stdout.
std::string RunLogger(const std::string& connect, const std::vector<std::string>& steps,
                      int* status = nullptr) {
    ScopedEnv env("VANTREL_CONNECT", connect);
    ChildProcess program(Program("vantrel_test_file_log"), steps);
    const int code = program.Wait(30s);
    if (status) *status = code;
    return program.ReadRest().first;
}

} // namespace

TEST(FileTransport, RotatesBetweenFramesAndKeepsMaxFiles) {
    TempDir dir;
    const std::string path = dir.Path() + "/logs/app.frames";
    int status = -1;
    RunLogger(FileConnect(path, ";MaxSize=4096;MaxFiles=3"), {"send", "400", "flush"}, &status);
    ASSERT_EQ(status, 0);
    std::vector<std::string> all;
    for (const std::string name : {".3", ".2", ".1", ""}) {
        const std::string file = path + name;
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_LE(st.st_size, 4096) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
        const auto titles = TitlesIn(file);
        EXPECT_FALSE(titles.empty()) << file;
        all.insert(all.end(), titles.begin(), titles.end());
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".4"));
    // The newest messages, without a gap, the last one last; older ones went with the oldest file.
    ASSERT_FALSE(all.empty());
    const int first = 400 - static_cast<int>(all.size());
    EXPECT_EQ(all, Lines(first, 400));
    struct stat folder {};
    ASSERT_EQ(::stat((dir.Path() + "/logs").c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
}

TEST(FileTransport, AFullDiskDropsWholeFramesAndWritingGoesOnAfterwards) {
    TempDir dir;
    const std::string path = dir.Path() + "/app.frames";
    int status = -1;
    const std::string out =
        RunLogger(FileConnect(path), {"send", "10", "flush", "limit", "3000", "send", "200",
                                      "flush", "counts", "unlimit", "send", "10", "error", "flush",
                                      "counts"},
                  &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::string flushed, counts1, error1, flushed2, flushed3, counts2, error2;
    std::getline(lines, flushed);
    std::getline(lines, flushed2);
    std::getline(lines, counts1);
    std::getline(lines, error1);
    std::getline(lines, flushed3);
    std::getline(lines, counts2);
    std::getline(lines, error2);
    unsigned long long delivered = 0, dropped = 0, delivered2 = 0, dropped2 = 0;
    ASSERT_EQ(std::sscanf(counts1.c_str(), "kxr_file_log delivered %llu dropped %llu", &delivered, &dropped), 2)
        << out;
    ASSERT_EQ(std::sscanf(counts2.c_str(), "kxr_file_log delivered %llu dropped %llu", &delivered2, &dropped2), 2)
        << out;
    EXPECT_GT(delivered, 10u);
    EXPECT_GT(dropped, 0u);
    EXPECT_EQ(delivered + dropped, 210u);
    EXPECT_NE(error1.find("cannot write " + path + ": File too large"), std::string::npos) << error1;
    // After the limit is lifted the next ten go in, after whole frames only.
    EXPECT_EQ(delivered2, delivered + 10);
    EXPECT_EQ(dropped2, dropped);
    const auto titles = TitlesIn(path);
    ASSERT_EQ(titles.size(), delivered2);
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + static_cast<long>(delivered)),
              Lines(0, static_cast<int>(delivered)));
    EXPECT_EQ(std::vector<std::string>(titles.end() - 10, titles.end()), Lines(210, 220));
}

TEST(FileTransport, RefusesASymbolicLinkInTheFilesPlace) {
    TempDir dir;
    const std::string target = dir.Write("target", "keep me");
    const std::string path = dir.Path() + "/app.frames";
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    const std::string out = RunLogger(FileConnect(path), {"send", "5", "flush", "counts"});
    EXPECT_NE(out.find("kxr_file_log delivered 0 dropped 5\ncannot open " + path + ": it is a symbolic link"),
              std::string::npos)
        << out;
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
}

TEST(FileTransport, LeavesAFileThatIsNoFrameFileAlone) {
    TempDir dir;
    const std::string path = dir.Write("notes.txt", "my notes, not a log\n");
    const std::string out = RunLogger(FileConnect(path), {"send", "3", "flush", "counts"});
    EXPECT_NE(out.find("kxr_file_log delivered 0 dropped 3\n" + path + " is not a frame file"), std::string::npos)
        << out;
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "my notes, not a log\n");
}

// A file that ends in a cut frame (the writer lost its power) is cut back to its last whole
// frame and appended to.
TEST(FileTransport, AppendsAfterTheLastWholeFrameOfACutFile) {
    TempDir dir;
    const std::string path = dir.Path() + "/app.frames";
    RunLogger(FileConnect(path), {"send", "3", "flush"});
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string("\x40\0\0\0KXRL", 8);
    RunLogger(FileConnect(path), {"send", "2", "flush"});
    EXPECT_EQ(TitlesIn(path), (std::vector<std::string>{"Line=0", "Line=1", "Line=2", "Line=0",
                                                          "Line=1"}));
}

TEST(FileTransport, CrashDeliveryEndsTheFileWithTheFatalMessage) {
    TempDir dir;
    const std::string path = dir.Path() + "/crash.frames";
    ScopedEnv env("VANTREL_CONNECT", FileConnect(path));
    ChildProcess program(Program("vantrel_test_crash"), {"abort"});
    EXPECT_EQ(program.Wait(30s), 128 + SIGABRT);
    const auto titles = TitlesIn(path);
    ASSERT_GE(titles.size(), 6u);
    EXPECT_EQ(titles.front(), "Before=0");
    EXPECT_EQ(titles.back().rfind("Fatal=The process ends: ", 0), 0u) << titles.back();
}

// The second process writes to a name of its own: the first one's file never gets its frames.
TEST(FileTransport, ASecondProcessWithTheSamePathTakesANameOfItsOwn) {
    TempDir dir;
    const std::string path = dir.Path() + "/app.frames";
    ScopedEnv env("VANTREL_CONNECT", FileConnect(path));
    const std::string done = dir.Path() + "/done";
    ChildProcess first(Program("vantrel_test_file_log"), {"send", "4", "flush", "until", done});
    ASSERT_EQ(first.ReadLine(10s), "flushed");
    ChildProcess second(Program("vantrel_test_file_log"), {"send", "6", "flush", "counts"});
    const std::string own = dir.Path() + "/app-" + std::to_string(second.Pid()) + ".frames";
    ASSERT_EQ(second.Wait(30s), 0);
    const std::string out = second.ReadRest().first;
    EXPECT_NE(out.find("kxr_file_log delivered 6 dropped 0\n" + path +
                       " is written by another process: this one writes " + own),
              std::string::npos)
        << out;
    std::ofstream(done) << "";
    EXPECT_EQ(first.Wait(30s), 0);
    EXPECT_EQ(TitlesIn(path), Lines(0, 4));
    EXPECT_EQ(TitlesIn(own), Lines(0, 6));
}

TEST(FileTransport, ABadVantrelConnectIsReportedAndTheDefaultStays) {
    struct Case {
        const char* Value;
        const char* Report;
    };
    const Case cases[] = {
        {"Main|kxr_general_session", "Error parsing \"Main|kxr_general_session\" connect string"},
        {"Main|kxr_general_session|no_such_log|x", "Transport type no_such_log isn't registered"},
        {"Main|kxr_general_session|kxr_file_log|MaxSize=1", "Parameters MaxSize=1; are incorrect"},
    };
    for (const auto& c : cases) {
        ScopedEnv env("VANTREL_CONNECT", c.Value);
        ChildProcess program(Program("vantrel_test_file_log"), {"counts"});
        EXPECT_EQ(program.Wait(30s), 0) << c.Value;
        const auto [out, err] = program.ReadRest();
        EXPECT_EQ(out.rfind("kxr_wmcopydata_log delivered 0 dropped 0\n", 0), 0u) << out;
        EXPECT_EQ(err, std::string("vantrel: VANTREL_CONNECT is not used: ") + c.Report +
                           "; the default session stays\n")
            << c.Value;
    }
}

// vantrel-console --open shows the messages of rotated files oldest first, in whatever order the
// files are named; a cut last frame is reported and everything before it shown.
TEST(FileTransport, ConsoleOpensRotatedFilesInOrder) {
    TempDir dir;
    const std::string path = dir.Path() + "/app.frames";
    RunLogger(FileConnect(path, ";MaxSize=2048;MaxFiles=9"), {"send", "100", "flush"});
    std::vector<std::string> files;
    for (int n = 1; std::filesystem::exists(path + "." + std::to_string(n)); ++n)
        files.push_back(path + "." + std::to_string(n));
    ASSERT_GE(files.size(), 3u);
    // As a shell lists them: the newest first, .10 before .2.
    std::sort(files.begin(), files.end());
    files.insert(files.begin(), path);
    std::vector<std::string> args{"--open"};
    args.insert(args.end(), files.begin(), files.end());
    args.push_back("--json");
    ToolResult shown = RunTool(ConsolePath(), args);
    EXPECT_EQ(shown.ExitCode, 0) << shown.Err;
    std::vector<std::string> titles;
    std::istringstream lines(shown.Out);
    for (std::string line; std::getline(lines, line);)
        titles.push_back(JsonField(line, "title").value_or(""));
    EXPECT_EQ(titles, Lines(0, 100));

    std::ifstream whole(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(whole), {});
    const std::string cut = dir.Write("cut.frames", bytes.substr(0, bytes.size() - 5));
    shown = RunTool(ConsolePath(), {"--open", cut});
    EXPECT_EQ(shown.ExitCode, 0);
    EXPECT_EQ(static_cast<std::size_t>(std::count(shown.Out.begin(), shown.Out.end(), '\n')),
              TitlesIn(path).size() - 1);
    EXPECT_NE(shown.Err.find(cut + ": the file ends inside a frame at byte "), std::string::npos)
        << shown.Err;
}

// vantrel-console --follow reads on as a program writes, across rotations, as tail -F does.
TEST(FileTransport, ConsoleFollowsAFileAcrossRotation) {
    TempDir dir;
    const std::string path = dir.Path() + "/app.frames";
    ChildProcess console(ConsolePath(), {"--open", "--follow", path, "--json"});
    // One rotation in each of the later rounds, and a round only once the console has shown
    // the last, so that it sees every file (as tail -F, it cannot see one that came and went
    // while it did not look).
    const std::string round2 = dir.Path() + "/round2", round3 = dir.Path() + "/round3";
    ScopedEnv env("VANTREL_CONNECT", FileConnect(path, ";MaxSize=6000;MaxFiles=1"));
    ChildProcess logger(Program("vantrel_test_file_log"),
                        {"send", "40", "flush", "until", round2, "send", "40", "flush", "until",
                         round3, "send", "40", "flush"});
    std::vector<std::string> titles;
    while (titles.size() < 120) {
        const auto line = console.ReadLine(10s);
        if (!line) break;
        titles.push_back(JsonField(*line, "title").value_or(""));
        if (titles.size() == 40) std::ofstream(round2) << "";
        if (titles.size() == 80) std::ofstream(round3) << "";
    }
    EXPECT_EQ(logger.Wait(30s), 0);
    EXPECT_EQ(titles, Lines(0, 120));
    EXPECT_TRUE(console.Running());
    EXPECT_EQ(console.Stop(SIGTERM), 0);
}

// A window and a file at once: both get the same bytes, and with the console gone the file
// still gets every message while the window destination counts its own drops.
TEST(FileTransport, TwoDestinationsGetTheSameBytesAndOneGoneCostsTheOtherNothing) {
    PrivateRuntimeDir runtime;
    TempDir dir;
    const std::string file = dir.Path() + "/app.frames", raw = dir.Path() + "/raw.frames";
    const std::string windowClass = "FanOut." + std::to_string(::getpid());
    const auto connect = [&](const std::string& windowName) {
        return "Main|kxr_general_session|kxr_fanout_log|Destination1=kxr_wmcopydata_log;"
               "Destination1.WindowClass=" + windowClass + ";Destination1.WindowName=" +
               windowName + ";Destination2=kxr_file_log;Destination2.Path=" + file;
    };
    {
        ConsoleProcess console(windowClass, "live", {"--raw", raw, "--count", "50"});
        const std::string out = RunLogger(connect("live"), {"send", "50", "flush", "counts"});
        EXPECT_EQ(out, "flushed\nkxr_wmcopydata_log delivered 50 dropped 0\n\n"
                       "kxr_file_log delivered 50 dropped 0\n\n");
        EXPECT_EQ(console.Wait(30s), 0);
    }
    const auto bytesOf = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(TitlesIn(file), Lines(0, 50));
    EXPECT_EQ(bytesOf(raw), bytesOf(file));

    std::filesystem::remove(file);
    const std::string out = RunLogger(connect("gone"), {"send", "30", "flush", "counts"});
    EXPECT_EQ(out, "flushed\nkxr_wmcopydata_log delivered 0 dropped 30\n"
                   "no console window of that class and name\n"
                   "kxr_file_log delivered 30 dropped 0\n\n");
    EXPECT_EQ(TitlesIn(file), Lines(0, 30));
}

// kxr_stderr_log writes the very lines vantrel-console shows for the same messages; colour only
// when asked for or on a terminal (a pipe here).
TEST(FileTransport, StderrLinesAreTheConsolesLines) {
    TempDir dir;
    const std::string file = dir.Path() + "/app.frames";
    struct Case {
        const char* Colour;
        bool Coloured;
    };
    for (const Case c : {Case{"Auto", false}, Case{"Never", false}, Case{"Always", true}}) {
        std::filesystem::remove(file);
        ScopedEnv env("VANTREL_CONNECT",
                      "Main|kxr_general_session|kxr_fanout_log|Destination1=kxr_stderr_log;"
                      "Destination1.Colour=" + std::string(c.Colour) +
                          ";Destination2=kxr_file_log;Destination2.Path=" + file);
        ChildProcess program(Program("vantrel_test_file_log"), {"send", "3", "send", "2", "error", "flush"});
        ASSERT_EQ(program.Wait(30s), 0);
        const std::string lines = program.ReadRest().second;
        EXPECT_EQ(lines.find("\x1b[") != std::string::npos, c.Coloured) << c.Colour;
        if (c.Coloured) continue;
        const ToolResult shown = RunTool(ConsolePath(), {"--open", file});
        EXPECT_EQ(shown.Out, lines) << c.Colour;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 5) << c.Colour;
    }
}

// A forked child (and a grandchild) never writes into a file another process writes: whoever
// opens the path first keeps it, the others write whole frames to names of their own. Each
// process's messages are in one file, all of them, in order, and never between another's; a
// process that opens the path after its holder ended appends behind it (who comes first
// depends on how soon each delivery thread runs).
TEST(FileTransport, ForkedChildrenWriteFilesOfTheirOwn) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // As for the window transport's fork test: the sanitizers' allocators can leave a child
    // their lock held by a thread of the parent.
    GTEST_SKIP() << "the sanitizers' run-times do not support fork in a process with threads";
#endif
    TempDir dir;
    const std::string path = dir.Path() + "/fork.frames";
    ScopedEnv env("VANTREL_CONNECT", FileConnect(path));
    ChildProcess program(Program("vantrel_test_fork"), {"2"});
    ASSERT_EQ(program.Wait(60s), 0);
    std::map<std::string, std::vector<std::string>> byWriter;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        std::string writer;
        for (const std::string& title : TitlesIn(entry.path().string())) {
            if (title.rfind("Busy=", 0) == 0) continue;
            const std::string next = title.substr(0, title.find('='));
            // A writer's run of messages, whole: one that had begun never comes back.
            if (next != writer) {
                EXPECT_TRUE(byWriter.emplace(next, std::vector<std::string>{}).second)
                    << next << " in two places; " << entry.path() << " at " << title;
            }
            writer = next;
            byWriter[writer].push_back(title);
        }
        EXPECT_FALSE(writer.empty()) << entry.path();
    }
    const auto numbered = [](const std::string& writer, int count) {
        std::vector<std::string> titles;
        for (int i = 0; i < count; ++i) titles.push_back(writer + "=" + std::to_string(i));
        return titles;
    };
    std::vector<std::string> parent = numbered("Parent", 150);
    parent.push_back("Parent=done");
    EXPECT_EQ(byWriter["Parent"], parent);
    for (const char* child : {"Child0", "Child1", "Grandchild"})
        EXPECT_EQ(byWriter[child], numbered(child, 300)) << child;
    EXPECT_EQ(byWriter.size(), 4u);
}

// Files written by the library's file transport as sources of the viewer: a rotated set opened
// as one source in order, and a file followed while a program writes and rotates it.
#include <QComboBox>

#include <filesystem>
#include <fstream>

#include "soak/SoakSupport.h"
#include "support/TempDir.h"
#include "viewer/ViewerFixture.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

std::string FileLogProgram() {
    return std::string(VANTREL_TEST_PROGRAM_DIR) + "/vantrel_test_file_log";
}

// A program logging through the file transport at path, step by step (see the program).
std::unique_ptr<ChildProcess> StartFileLog(const std::string& path, const std::string& limits,
                                           const std::vector<std::string>& steps) {
    ScopedEnv env("VANTREL_CONNECT", "Main|kxr_general_session|kxr_file_log|Path=" + path + limits);
    return std::make_unique<ChildProcess>(FileLogProgram(), steps);
}

std::vector<std::string> Lines(int from, int to) {
    std::vector<std::string> lines;
    for (int i = from; i < to; ++i) lines.push_back("Line=" + std::to_string(i));
    return lines;
}

} // namespace

// The files a rotating program left are one source, oldest first, opened once: a rotated file
// opened on its own before gives its rows up to the set, and is not opened again from it.
TEST_F(ViewerTest, ARotatedSetOpensAsOneSourceInOrder) {
    TempDir dir;
    const std::string path = dir.Path() + "/app.frames";
    ASSERT_EQ(StartFileLog(path, ";MaxSize=4096;MaxFiles=3", {"send", "400", "flush"})->Wait(30s),
              0);
    ASSERT_TRUE(std::filesystem::exists(path + ".3"));
    ASSERT_FALSE(std::filesystem::exists(path + ".4"));
    // A name that only starts like the set's is another file.
    std::filesystem::copy_file(path + ".1", path + ".1.old");
    std::filesystem::copy_file(path + ".1", path + "x.1");

    QString error;
    ASSERT_TRUE(Window.OpenFile(QString::fromStdString(path + ".1"), error)) << error.toStdString();
    const std::size_t alone = ShownTitles().size();
    ASSERT_GT(alone, 0u);
    ASSERT_TRUE(Window.OpenFile(QString::fromStdString(path), error)) << error.toStdString();
    const std::vector<std::string> titles = ShownTitles();
    EXPECT_GT(titles.size(), alone);
    ASSERT_GT(titles.size(), 40u);
    EXPECT_EQ(titles, Lines(400 - static_cast<int>(titles.size()), 400));
    const QString source = QString::fromStdString(std::filesystem::canonical(path).string());
    auto* model = Window.LogView()->model();
    for (const int row : {0, static_cast<int>(titles.size()) - 1})
        EXPECT_EQ(model->index(row, viewer::TLogModel::ColSource).data().toString(), source);
    auto* sources = Window.findChild<QComboBox*>("source");
    ASSERT_EQ(sources->count(), 2);
    EXPECT_EQ(sources->itemText(1), source);

    for (const std::string& again : {path, path + ".2"}) {
        EXPECT_FALSE(Window.OpenFile(QString::fromStdString(again), error));
        EXPECT_TRUE(error.contains("is open already")) << error.toStdString();
        EXPECT_EQ(ShownTitles().size(), titles.size());
    }
    ASSERT_TRUE(Window.CloseSource(source));
    EXPECT_EQ(Window.State().Store().Size(), 0u);
}

// Followed, a file shows what a program appends as it comes and goes on in the new file when
// the program rotates it; closing the source stops following.
TEST_F(ViewerTest, AFollowedFileShowsWhatIsAppendedAcrossRotation) {
    TempDir dir;
    const std::string path = dir.Path() + "/app.frames";
    // Not there yet: waited for.
    QString error;
    ASSERT_TRUE(Window.FollowFile(QString::fromStdString(path), error)) << error.toStdString();
    EXPECT_FALSE(Window.FollowFile(QString::fromStdString(path), error));
    // One rotation in each of the later rounds, and a round only once the viewer holds the
    // last (as tail -F, it cannot see a file that came and went while it did not look).
    const std::string round2 = dir.Path() + "/round2", round3 = dir.Path() + "/round3";
    auto logger = StartFileLog(path, ";MaxSize=6000;MaxFiles=1",
                               {"send", "40", "flush", "until", round2, "send", "40", "flush",
                                "until", round3, "send", "40", "flush"});
    ASSERT_TRUE(WaitForHeld(40));
    std::ofstream(round2) << "";
    ASSERT_TRUE(WaitForHeld(80));
    std::ofstream(round3) << "";
    ASSERT_TRUE(WaitForHeld(120));
    EXPECT_EQ(logger->Wait(30s), 0);
    EXPECT_TRUE(std::filesystem::exists(path + ".1"));
    EXPECT_EQ(ShownTitles(), Lines(0, 120));
    EXPECT_EQ(Window.BadFrames(), 0u) << Window.LastError().toStdString();

    const QString source = QString::fromStdString(std::filesystem::weakly_canonical(path).string());
    ASSERT_TRUE(Window.CloseSource(source));
    EXPECT_EQ(Window.State().Store().Size(), 0u);
    ASSERT_EQ(StartFileLog(path, "", {"send", "5", "flush"})->Wait(30s), 0);
    EXPECT_FALSE(WaitFor([&] { return Window.State().Store().Size() > 0; }, 1000));
    // Closed, it opens again, the new messages with the rest.
    ASSERT_TRUE(Window.OpenFile(QString::fromStdString(path), error)) << error.toStdString();
    EXPECT_EQ(ShownTitles().back(), "Line=4");
}

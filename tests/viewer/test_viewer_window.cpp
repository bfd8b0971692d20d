// The viewer window with its real receiving window and real library sessions: detail views per
// subtype, the commands, the filters and the frame files.
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSettings>
#include <QStandardItemModel>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "editor/KXREditDocument.h"
#include "editor/KXREditView.h"
#include <vantrel/platform/graphics/Bitmap.h>
#include <vantrel/platform/graphics/Canvas.h>
#include <vantrel/platform/graphics/Icon.h>
#include "platform/graphics/LittleEndian.h"
#include <vantrel/platform/graphics/Metafile.h>
#include <vantrel/platform/rtl/StringList.h>
#include <vantrel/platform/rtl/SysUtils.h>
#include <vantrel/platform/system/Clock.h>
#include "support/TempDir.h"
#include "tools/receiver/Frames.h"
#include "viewer/ViewerFixture.h"

using namespace vantrel;
using namespace vantrel::test;
using vantrel::viewer::TDetailPane;

namespace {

// Reads the whole file as raw bytes, so binary frames and payloads compare exactly; a file that
// cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A small placeable metafile, the enhanced form of which the library sends.
TMetafile SmallMetafile() {
    // Builds the bytes of the metafile by hand: a 32-bit key, six 16-bit header fields, a 32-bit
    // zero, then a checksum, then the body values.
    std::vector<std::uint8_t> wmf;
    PutLE32(wmf, 0x9AC6CDD7);
    for (std::uint16_t v : {0, 0, 0, 100, 100, 1440}) PutLE16(wmf, v);
    PutLE32(wmf, 0);
    std::uint16_t sum = 0;
    // The checksum is the XOR of the first ten 16-bit words, which are the two words of the key,
    // the six fields and the two words of the zero: 20 bytes in all.
    for (int i = 0; i < 10; ++i) sum ^= GetLE16(&wmf[2 * static_cast<std::size_t>(i)]);
    PutLE16(wmf, sum);
    // Twelve more 16-bit values follow the checksum and are what LoadFromStream reads after the
    // placeable header.
    for (std::uint16_t v : {1, 9, 0x0300, 12, 0, 0, 3, 0, 0, 3, 0, 0}) PutLE16(wmf, v);
    TMemoryStream source;
    source.WriteBuffer(wmf.data(), static_cast<std::int64_t>(wmf.size()));
    // WriteBuffer leaves the position at the end, so it is put back to 0; otherwise LoadFromStream
    // would start reading at the end of the data.
    source.SetPosition(0);
    TMetafile metafile;
    metafile.LoadFromStream(source);
    // Marked enhanced so the message carries the form the detail pane reports as "EMF" in the
    // facts case below.
    metafile.SetEnhanced(true);
    return metafile;
}

} // namespace

// Sends one message of each subtype from a single session, then selects each row in turn and
// checks that the detail pane picks the expected view, shows the expected content and copies it to
// the clipboard.
TEST_F(ViewerTest, EverySubtypeReachesItsDetailView) {
    auto& s = Session();
    TBitmap bitmap(40, 30);
    bitmap.Canvas().FillRect(TRect{0, 0, 40, 30}, 0x0000FF);
    TIcon icon;
    icon.Assign(bitmap);
    const TMetafile metafile = SmallMetafile();
    TStringList lines;
    lines.Add("first line");
    lines.Add("second line");
    // The length 9 is given explicitly because the text starts with a NUL; without it the
    // constructor would stop at that byte and the string would be empty. The bytes are 00 01 02 ff
    // followed by " zero", which the hex case checks.
    const std::string binary("\x00\x01\x02\xff zero", 9);
    // Starts like a bitmap but the 60 bytes that follow do not decode, so the pane has to fall
    // back to the facts view and say so.
    const std::string brokenPicture = "BM" + std::string(60, '\x7f');
    // Encodes a 40×30 blue image into memory in the given format; the EXPECT inside names the
    // format if no image writer for it is available.
    const auto encoded = [](const char* format) {
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(image.save(&buffer, format)) << format;
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    };
    // Real PNG and JPEG bytes, sent as plain binary data, so the pane has to recognise the picture
    // from the bytes themselves.
    const std::string png = encoded("PNG"), jpeg = encoded("JPG");
    // Qt reads GIF but does not write it: one white pixel.
    const std::string gif("GIF89a\x01\0\x01\0\x80\0\0\xff\xff\xff\0\0\0,\0\0\0\0\x01\0\x01\0\0"
                          "\x02\x02\x44\x01\0;",
                          35);
    // One row of the table: how the message is sent, which view its row must open, and what that
    // view must show.
    struct Case {
        std::function<void()> Send;
        TDetailPane::TView View;
        QString Shows; // scheme of a text, start of the facts, or the first property section
    };
    // The order of these cases is the order of the rows: row i of the log is case i because one
    // session sends them one after another. Two rows are used again later: row 1, the bitmap, for
    // SavePayload, and the last row, the exception, for its text.
    const Case cases[] = {
        {[&] { s.SendString("Count", "42"); }, TDetailPane::vwNone, {}},
        {[&] { s.SendBitmap("Bitmap", bitmap); }, TDetailPane::vwPicture, {}},
        {[&] { s.SendIcon("Icon", icon); }, TDetailPane::vwPicture, {}},
        {[&] { s.SendScreenShot("Window", static_cast<HWND>(Window.winId())); },
         TDetailPane::vwPicture,
         {}},
        {[&] { s.SendBinaryData("Png", png.data(), static_cast<std::int32_t>(png.size())); },
         TDetailPane::vwPicture,
         {}},
        {[&] { s.SendBinaryData("Jpeg", jpeg.data(), static_cast<std::int32_t>(jpeg.size())); },
         TDetailPane::vwPicture,
         {}},
        {[&] { s.SendBinaryData("Gif", gif.data(), static_cast<std::int32_t>(gif.size())); },
         TDetailPane::vwPicture,
         {}},
        {[&] { s.SendMetafile("Metafile", metafile); }, TDetailPane::vwFacts, "EMF"},
        {[&] {
             // The same "BM" start as a bitmap, but undecodable: the expected view is the facts
             // view with its "does not decode" message.
             s.SendBinaryData("Broken", brokenPicture.data(),
                              static_cast<std::int32_t>(brokenPicture.size()));
         },
         TDetailPane::vwFacts, "The picture does not decode"},
        {[&] { s.SendSourceCode("Code", "int main() { return 0; }", "CPP"); }, TDetailPane::vwText,
         "CPP"},
        {[&] { s.SendSourceCode("Odd", "x", "NoSuchScheme"); }, TDetailPane::vwText, "Text"},
        {[&] { s.SendSql("Query", "select * from t"); }, TDetailPane::vwText, "SQL"},
        {[&] {
             // The page is expected in the text view with the HTML scheme, as source text, not as
             // a rendered page.
             s.SendHtml(
                 "Page",
                 "<html><script>alert(1)</script><img src=\"http://127.0.0.1:9/x.png\"></html>");
         },
         TDetailPane::vwText, "HTML"},
        {[&] { s.SendStringList("Lines", lines); }, TDetailPane::vwText, "Text"},
        {[&] { s.SendSystemInformation(); }, TDetailPane::vwTree, {}},
        {[&] { s.SendHeapStatus("Heap"); }, TDetailPane::vwTree, {}},
        {[&] { s.SendWindowInfo("Details", static_cast<HWND>(Window.winId())); },
         TDetailPane::vwTree,
         {}},
        {[&] {
             // Bytes that are neither a picture nor text must land in the hex view.
             s.SendBinaryData("Bytes", binary.data(), static_cast<std::int32_t>(binary.size()));
         },
         TDetailPane::vwHex,
         {}},
        // An exception with the ones it was raised from, a line each.
        {[&] { s.SendException(std::runtime_error("outer failed\r\ncaused by: inner failed")); },
         TDetailPane::vwText,
         "Text"},
    };
    // Everything is sent before anything is checked; WaitForHeld then waits until the viewer holds
    // one message per case.
    for (const auto& c : cases) c.Send();
    ASSERT_TRUE(WaitForHeld(std::size(cases)));

    // The same pane is reused for every row; each Select replaces what it shows.
    TDetailPane* detail = Window.Detail();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The shown title is added to each failure message, so a failing row can be told apart
        // without counting cases.
        SCOPED_TRACE("row " + std::to_string(i) + ": " + ShownTitles()[i]);
        // Selecting a row has to load its message into the pane; a null Message would mean the
        // selection did not reach the pane.
        Select(static_cast<int>(i));
        ASSERT_NE(detail->Message(), nullptr);
        EXPECT_EQ(detail->CurrentView(), cases[i].View);
        switch (cases[i].View) {
        case TDetailPane::vwText:
            // For text, the editor's active syntax scheme must match: an unknown scheme name such
            // as "NoSuchScheme" falls back to "Text".
            EXPECT_EQ(detail->findChild<TKXREditView*>("text")->Document()->ActiveSyntaxScheme(),
                      cases[i].Shows);
            EXPECT_FALSE(detail->findChild<TKXREditView*>("text")->Document()->Text().isEmpty());
            break;
        case TDetailPane::vwFacts:
            // The facts label must begin with the expected words; its whole text is printed if it
            // does not.
            EXPECT_TRUE(detail->findChild<QLabel*>("facts")->text().startsWith(cases[i].Shows))
                << detail->findChild<QLabel*>("facts")->text().toStdString();
            break;
        case TDetailPane::vwTree: {
            // A property view must have at least one top-level section, and its first section must
            // have at least one child.
            const auto* tree = detail->findChild<QTreeWidget*>("properties");
            ASSERT_GT(tree->topLevelItemCount(), 0);
            EXPECT_GT(tree->topLevelItem(0)->childCount(), 0);
            break;
        }
        case TDetailPane::vwHex:
            // The hex dump starts with an 8-digit offset, two spaces, then the bytes in lower-case
            // hex, one space apart.
            EXPECT_TRUE(detail->findChild<QPlainTextEdit*>("hex")->toPlainText().startsWith(
                "00000000  00 01 02 ff 20 7a"));
            break;
        case TDetailPane::vwPicture:
            // Zoom 2 is set first so that FitPicture visibly changes it; for these pictures the
            // fitted zoom must end up at 1 or below.
            detail->SetZoom(2);
            EXPECT_EQ(detail->Zoom(), 2);
            detail->FitPicture();
            EXPECT_LE(detail->Zoom(), 1);
            break;
        case TDetailPane::vwNone:
            // A plain string has no payload view; its name and value are shown in their own
            // fields.
            EXPECT_EQ(detail->findChild<QLineEdit*>("name")->text(), "Count");
            EXPECT_EQ(detail->findChild<QLineEdit*>("value")->text(), "42");
            break;
        }
        // What is shown goes to the clipboard.
        QGuiApplication::clipboard()->clear();
        // The clipboard was cleared just before, so whatever is found there now was put there by
        // the copy button.
        QTest::mouseClick(detail->findChild<QPushButton*>("copy"), Qt::LeftButton);
        const QClipboard* clipboard = QGuiApplication::clipboard();
        switch (cases[i].View) {
        // A picture is copied as an image, not as text.
        case TDetailPane::vwPicture: EXPECT_FALSE(clipboard->image().isNull()); break;
        case TDetailPane::vwText:
            EXPECT_EQ(clipboard->text(),
                      detail->findChild<TKXREditView*>("text")->Document()->Text());
            break;
        case TDetailPane::vwHex:
            EXPECT_EQ(clipboard->text(), detail->findChild<QPlainTextEdit*>("hex")->toPlainText());
            break;
        case TDetailPane::vwNone: EXPECT_EQ(clipboard->text(), "Count=42"); break;
        // The facts and tree views only have to put some text on the clipboard.
        default: EXPECT_FALSE(clipboard->text().isEmpty());
        }
    }
    // The last row is the exception case: its CR LF line break is shown as a single LF.
    Select(static_cast<int>(std::size(cases)) - 1);
    EXPECT_EQ(detail->findChild<TKXREditView*>("text")->Document()->Text(),
              "outer failed\ncaused by: inner failed");
    // A payload is saved exactly as it came.
    Select(1);
    TempDir dir;
    QString error;
    // SavePayload reports failure through its bool result and the error text, which is printed if
    // it fails.
    ASSERT_TRUE(detail->SavePayload(QString::fromStdString(dir.Path() + "/b.bmp"), error))
        << error.toStdString();
    TMemoryStream bmp;
    bitmap.SaveToStream(bmp);
    // The saved file must hold exactly the bytes the bitmap itself writes, which shows the payload
    // was stored and saved unchanged.
    EXPECT_EQ(ReadFile(dir.Path() + "/b.bmp"), std::string(bmp.Bytes().begin(), bmp.Bytes().end()));
}

// Checks how nesting indents titles, how watches collapse by name, how the call stack is built,
// and what each clear command empties.
TEST_F(ViewerTest, CommandsClearTheirViewsAndNestingIndents) {
    auto& s = Session();
    // Six messages in this order: rows 0 and 1 enter methods, row 2 is the string, rows 3 and 4
    // are watches, row 5 is the separator.
    s.EnterMethod("Outer");
    s.EnterMethod("Inner");
    s.SendString("Inside", "1");
    s.WatchString("W", "a");
    s.WatchString("W", "b");
    s.SendSeparator();
    // Watches and the separator are held as log messages too, which is why six are waited for.
    ASSERT_TRUE(WaitForHeld(6));
    auto* model = Window.LogView()->model();
    // Each level of nesting adds two spaces: Inner is one level deep (2 spaces) and Inside is two
    // levels deep (4 spaces).
    EXPECT_EQ(model->index(1, viewer::TLogModel::ColTitle).data().toString(),
              "  EnterMethod=Inner");
    EXPECT_EQ(model->index(2, viewer::TLogModel::ColTitle).data().toString(), "    Inside=1");
    // The separator is marked through a model role, not through its title text.
    EXPECT_TRUE(model->index(5, 0).data(viewer::TLogModel::SeparatorRole).toBool());
    // Two updates of watch "W" give one row holding the latest value "b" and an update count of 2.
    ASSERT_EQ(Window.WatchView()->model()->rowCount(), 1);
    EXPECT_EQ(Window.WatchView()->model()->index(0, viewer::TWatchModel::ColValue).data().toString(),
              "b");
    EXPECT_EQ(Window.WatchView()->model()->index(0, viewer::TWatchModel::ColCount).data().toInt(),
              2);
    // Both calls are on one thread, so there is one thread item with two children, the outermost
    // first.
    ASSERT_EQ(Window.CallStackView()->topLevelItemCount(), 1);
    EXPECT_EQ(Window.CallStackView()->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(Window.CallStackView()->topLevelItem(0)->child(1)->text(0), "Inner");

    // Each clear command is itself a held message, which is why the count goes to 7 and then 8;
    // ClearWatch empties the watches and leaves the call stack alone.
    s.ClearWatch();
    ASSERT_TRUE(WaitForHeld(7));
    EXPECT_EQ(Window.WatchView()->model()->rowCount(), 0);
    EXPECT_EQ(Window.CallStackView()->topLevelItemCount(), 1);
    s.ClearCallStack();
    ASSERT_TRUE(WaitForHeld(8));
    EXPECT_EQ(Window.CallStackView()->topLevelItemCount(), 0);
    s.ClearLog();
    // ClearLog empties the store itself, so the test waits for size 0 rather than for a count.
    ASSERT_TRUE(WaitFor([&] { return Window.State().Store().Size() == 0; }));
    EXPECT_EQ(model->rowCount(), 0);
    s.SendString("After", "1");
    // After the clear, the held count starts again from zero, so one new message means a count of
    // 1.
    ASSERT_TRUE(WaitForHeld(1));
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"After=1"});
}

// Two sessions feed the viewer; each filter is applied alone to the messages already held, and
// finally a filter set in advance is checked against new messages.
TEST_F(ViewerTest, FiltersApplyToTheHistoryAndToNewMessages) {
    auto& main = Session("Main");
    auto& other = Session("Other");
    // Four messages: alpha and the warning from Main, the error and the watch from Other.
    main.SendString("alpha", "1");
    main.SendWarning("Beta warning");
    other.SendError("gamma error");
    other.WatchString("delta", "4");
    ASSERT_TRUE(WaitForHeld(4));
    // Watches of the same name in two sessions are two rows.
    main.WatchString("delta", "5");
    // Main's watch of the same name does not update Other's watch; it adds a row of its own.
    ASSERT_TRUE(WaitForHeld(5));
    std::vector<std::string> watches;
    auto* watchModel = Window.WatchView()->model();
    // Each watch row is turned into "session name value count " with a trailing space, then
    // sorted, because the two sessions may arrive in either order.
    for (int row = 0; row < watchModel->rowCount(); ++row) {
        std::string line;
        for (int column : {viewer::TWatchModel::ColSession, viewer::TWatchModel::ColName,
                           viewer::TWatchModel::ColValue, viewer::TWatchModel::ColCount})
            line += watchModel->index(row, column).data().toString().toStdString() + " ";
        watches.push_back(line);
    }
    std::sort(watches.begin(), watches.end());
    EXPECT_EQ(watches, (std::vector<std::string>{"Main delta 5 1 ", "Other delta 4 1 "}));
    // The filter widgets are found on the window by object name, so renaming any of them breaks
    // these lookups.
    const auto* bar = &Window;
    auto* level = bar->findChild<QComboBox*>("minLevel");
    auto* session = bar->findChild<QComboBox*>("session");
    auto* type = bar->findChild<QComboBox*>("type");
    auto* process = bar->findChild<QLineEdit*>("process");
    auto* search = bar->findChild<QLineEdit*>("search");
    // Puts every filter back to its first choice or to empty text, so each case below runs with
    // only its own filter set.
    const auto reset = [&] {
        level->setCurrentIndex(0);
        session->setCurrentIndex(0);
        type->setCurrentIndex(0);
        process->clear();
        search->clear();
    };
    struct Case {
        const char* Name;
        std::function<void()> Set;
        std::vector<std::string> Shown;
    };
    // Worked results: "watch" shows both delta watches, one from each session; the process filter
    // uses a PID no session here has, so nothing shows; "BETA" finds "Beta warning" regardless of
    // case.
    const Case cases[] = {
        {"level",
         [&] { level->setCurrentIndex(level->findData(1000u)); },
         {"Error=gamma error", "Warning=Beta warning"}},
        {"session", [&] { session->setCurrentText("Other"); }, {"Error=gamma error", "delta=4"}},
        {"type", [&] { type->setCurrentText("watch"); }, {"delta=4", "delta=5"}},
        {"subtype", [&] { type->setCurrentText("stWarning"); }, {"Warning=Beta warning"}},
        {"process", [&] { process->setText(QString::number(::getpid() + 1)); }, {}},
        {"text, any case", [&] { search->setText("BETA"); }, {"Warning=Beta warning"}},
    };
    // Two sessions deliver on connections of their own: the order between them is not fixed.
    const auto sortedShown = [&] {
        // Compares titles in sorted order, since messages from the two sessions interleave in no
        // fixed order.
        auto titles = ShownTitles();
        std::sort(titles.begin(), titles.end());
        return titles;
    };
    for (const auto& c : cases) {
        reset();
        c.Set();
        // Polls for up to 2000 ms instead of checking once, so a filter that takes effect after
        // the setter returns still passes.
        EXPECT_TRUE(WaitFor([&] { return sortedShown() == c.Shown; }, 2000)) << c.Name;
    }
    // A filter in force applies to what comes next.
    reset();
    search->setText("new");
    // Waits until the filter state holds "new" before sending, so both new messages arrive while
    // the filter is in force.
    ASSERT_TRUE(WaitFor([&] { return Window.State().Filter().Text == "new"; }, 2000));
    main.SendString("new", "shown");
    main.SendString("old", "hidden");
    // Seven held, five earlier plus two new: hidden messages are still held; only "new=shown"
    // passes the filter.
    ASSERT_TRUE(WaitForHeld(7));
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"new=shown"});
    // The hidden message does not appear in the view's model either; it is not merely drawn as
    // hidden.
    EXPECT_EQ(Window.LogView()->model()->rowCount(), 1);
}

// Round-trips a saved frame file through a second window, saves only the shown rows, exports the
// selection as JSON Lines, and opens a damaged file.
TEST_F(ViewerTest, SavedFilesOpenAndSaveAgainByteForByte) {
    auto& s = Session();
    TBitmap bitmap(8, 8);
    s.SendBitmap("Bitmap", bitmap);
    s.SendSql("Query", "select 1");
    s.WatchInteger("N", 7);
    // This title holds an escape character and a newline, which the log view must show as escapes.
    s.SendString("Text", "a\x1b[31m\n");
    ASSERT_TRUE(WaitForHeld(4));
    TempDir dir;
    const QString all = QString::fromStdString(dir.Path() + "/all.frames");
    QString error;
    // Passing false saves every held message, not just the shown ones.
    ASSERT_TRUE(Window.SaveFile(all, false, error)) << error.toStdString();

    // A separate window with no live intake of its own, so its store holds only what the file gave
    // it.
    viewer::TViewerWindow reopened;
    ASSERT_TRUE(reopened.OpenFile(all, error)) << error.toStdString();
    EXPECT_EQ(reopened.State().Store().Size(), 4u);
    // The watch list is rebuilt from the watch message in the file.
    EXPECT_EQ(reopened.State().Watches().size(), 1u);
    const QString again = QString::fromStdString(dir.Path() + "/again.frames");
    ASSERT_TRUE(reopened.SaveFile(again, false, error));
    // Saving the reopened messages must reproduce the first file byte for byte.
    EXPECT_EQ(ReadFile(again.toStdString()), ReadFile(all.toStdString()));
    // The title with control characters shows them as escapes.
    EXPECT_EQ(reopened.LogView()->model()->index(3, viewer::TLogModel::ColTitle).data().toString(),
              "Text=a\\x1b[31m\\n");

    // The shown messages alone, and the selection as JSON Lines.
    Window.findChild<QLineEdit*>("search")->setText("query");
    // The search "query" matches the "Query=SQL" title in any case, leaving one row shown.
    ASSERT_TRUE(WaitFor([&] { return Window.State().Shown().size() == 1; }, 2000));
    const QString shown = QString::fromStdString(dir.Path() + "/shown.frames");
    // Passing true saves only the rows shown, so the reopened file holds one message.
    ASSERT_TRUE(Window.SaveFile(shown, true, error));
    viewer::TViewerWindow one;
    ASSERT_TRUE(one.OpenFile(shown, error));
    EXPECT_EQ(one.State().Store().Size(), 1u);
    // With the filter on, row 0 of the view is the Query message, which becomes the selection that
    // gets exported.
    Select(0);
    const QString json = QString::fromStdString(dir.Path() + "/selection.jsonl");
    ASSERT_TRUE(Window.ExportSelection(json, error));
    const std::string line = ReadFile(json.toStdString());
    // Each record is one JSON object beginning with its numeric type and type name; one selected
    // row means exactly one newline.
    EXPECT_EQ(line.rfind("{\"type\":1,\"type_name\":\"data\",", 0), 0u) << line;
    EXPECT_NE(line.find("\"title\":\"Query=SQL\""), std::string::npos) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);

    // A damaged file keeps what came before the damage and says why.
    const std::string damaged = ReadFile(all.toStdString()) + std::string("\x10\0\0\0abc", 7);
    const std::string path = dir.Write("damaged.frames", damaged);
    viewer::TViewerWindow partial;
    EXPECT_FALSE(partial.OpenFile(QString::fromStdString(path), error));
    EXPECT_TRUE(error.contains("ends inside a frame")) << error.toStdString();
    // OpenFile returns false, yet the four messages before the damage are kept.
    EXPECT_EQ(partial.State().Store().Size(), 4u);
}

// 100000 strings from one thread while a malformed frame and a 100 MiB payload arrive at the same
// time; every good message must be held and the bad frame counted.
TEST_F(ViewerTest, AFloodWithABadFrameAndAHugePayloadLosesNothing) {
    constexpr int Messages = 100000;
    // 100 MB take a while on a loaded machine; the sender's usual time limit is not under test.
    struct LongTimeLimit {
        // Sets the sender's time limit to 120000 ms for this test only; the destructor removes the
        // variable when the test ends.
        LongTimeLimit() { ::setenv("VANTREL_SEND_TIMEOUT_MS", "120000", 1); }
        ~LongTimeLimit() { ::unsetenv("VANTREL_SEND_TIMEOUT_MS"); }
    } timeLimit;
    auto& s = Session();
    // The sender thread runs while the raw frame and the huge payload are sent from this thread,
    // so the three arrive interleaved.
    std::thread sender([&] {
        for (int i = 0; i < Messages; ++i) s.SendString("n", IntToStr(i));
    });
    {
        // A raw sender aimed at the viewer's class and name sends bytes that are not a serialised
        // message; sizeof includes the terminating NUL, so 14 bytes go out.
        TCopyDataSender raw(ViewerClass, Name);
        const char garbage[] = "not a message";
        ASSERT_TRUE(raw.Send({0, sizeof garbage, garbage}));
        // Flush before the sender goes out of scope, so the frame is delivered and not dropped.
        raw.Flush();
    }
    // 100u << 20 is 104857600 bytes of 0x01: neither text nor a picture.
    const std::string huge(100u << 20, '\x01');
    s.SendBinaryData("Huge", huge.data(), static_cast<std::int32_t>(huge.size()));
    sender.join();
    // Messages + 1 is the strings plus the huge payload; the bad frame is not held, only counted.
    ASSERT_TRUE(WaitForHeld(Messages + 1))
        << Window.State().Store().Size()
        << " held, last error: " << Window.LastError().toStdString();
    EXPECT_EQ(Window.BadFrames(), 1u);
    EXPECT_TRUE(Window.LastError().contains("is not a log message"))
        << Window.LastError().toStdString();
    const auto titles = ShownTitles();
    // The huge message's row depends on how it interleaved with the strings, so it is found by
    // title.
    const auto at = std::find_if(titles.begin(), titles.end(),
                                 [](const std::string& t) { return t.find("Huge") != t.npos; });
    ASSERT_NE(at, titles.end());
    Select(static_cast<int>(at - titles.begin()));
    // The huge payload opens in the hex view, and the dump stops early with a note pointing to
    // saving the payload.
    EXPECT_EQ(Window.Detail()->CurrentView(), TDetailPane::vwHex);
    EXPECT_TRUE(Window.Detail()->findChild<QPlainTextEdit*>("hex")->toPlainText().endsWith(
        "more bytes (save the payload to see them)"));
}

// Every way the viewer writes a file makes it new and private, and never writes through a link.
TEST_F(ViewerTest, SavesArePrivateNewFilesAndNeverFollowALink) {
    // One SQL message is sent and selected so that all four save paths, including the selection
    // export and the payload save, have something to write.
    auto& s = Session();
    s.SendSql("Query", "select 1");
    ASSERT_TRUE(WaitForHeld(1));
    Select(0);
    ASSERT_NE(Window.Detail()->Message(), nullptr);
    TempDir dir;
    struct Case {
        const char* Name;
        std::function<bool(const QString&, QString&)> Save;
    };
    const Case cases[] = {
        {"all", [&](const QString& p, QString& e) { return Window.SaveFile(p, false, e); }},
        {"shown", [&](const QString& p, QString& e) { return Window.SaveFile(p, true, e); }},
        {"json", [&](const QString& p, QString& e) { return Window.ExportSelection(p, e); }},
        {"payload",
         [&](const QString& p, QString& e) { return Window.Detail()->SavePayload(p, e); }},
    };
    // lstat looks at the link itself rather than its target; a missing path gives 01000, which is
    // above any 0777 mode and so can never equal 0600.
    const auto mode = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000u;
    };
    // Each case's link points at this file, which must still read "keep" afterwards.
    const std::string target = dir.Write("target", "keep");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QString error;
        // Each case uses its own file names, so files from earlier cases never get in the way.
        const std::string fresh = dir.Path() + "/" + c.Name + ".new";
        ASSERT_TRUE(c.Save(QString::fromStdString(fresh), error)) << error.toStdString();
        // A newly created file must have mode 0600, readable and writable by its owner only.
        EXPECT_EQ(mode(fresh), 0600u);
        EXPECT_NE(ReadFile(fresh), "");

        // A file there before is replaced by a private one.
        const std::string old = dir.Write(std::string(c.Name) + ".old", "old contents");
        ::chmod(old.c_str(), 0644);
        // An existing 0644 file is overwritten; its mode must become 0600, not keep the old 0644.
        ASSERT_TRUE(c.Save(QString::fromStdString(old), error)) << error.toStdString();
        EXPECT_EQ(mode(old), 0600u);
        // The overwritten file must hold the same bytes as the fresh save of the same data.
        EXPECT_EQ(ReadFile(old), ReadFile(fresh));

        const std::string link = dir.Path() + "/" + c.Name + ".link";
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        // Saving to a symbolic link must fail with this exact message and leave the link's target
        // untouched.
        EXPECT_FALSE(c.Save(QString::fromStdString(link), error));
        EXPECT_EQ(error.toStdString(), "cannot write " + link + ": it is a symbolic link");
        EXPECT_EQ(ReadFile(target), "keep");
    }
}

// A frame file of more than 4 GiB (sparse: the big payloads are holes) opens with every row
// right, and the message after the first 4 GiB is saved as it was.
TEST(ViewerFiles, AFileOfMoreThanFourGiBOpensAndSavesRight) {
    // 17 × 255 MiB is 4335 MiB, past the 4096 MiB of 4 GiB; 16 frames would give only 4080 MiB.
    constexpr int BigFrames = 17;
    TKXRLogMessage big;
    big.SetTitle("Big=payload");
    // Gives the message a 255 MiB payload; the search below checks that it serialises mostly as
    // zeros.
    big.Storage().SetSize(255 << 20);
    TMemoryStream bigFrame;
    big.SaveToStream(bigFrame);
    const auto& bytes = bigFrame.Bytes();
    // The zeros of the payload are left as a hole in the file.
    std::size_t holeFrom = 0, holeTo = 0;
    // Finds the longest run of zero bytes in the serialised frame: j walks to the end of each run,
    // the longest run so far is kept, and i = j + 1 steps past the nonzero byte that ended it.
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t j = i;
        while (j < bytes.size() && bytes[j] == 0) ++j;
        if (j - i > holeTo - holeFrom) holeFrom = i, holeTo = j;
        i = j + 1;
    }
    // The hole must cover more than 250 MiB, or the file would not stay sparse and small on disk.
    ASSERT_GT(holeTo - holeFrom, 250u << 20);
    TKXRLogMessage last;
    last.SetTitle("Last=the message after 4 GiB");
    TMemoryStream lastFrame;
    last.SaveToStream(lastFrame);
    std::string lastRecord;
    // The last message is framed exactly as it will be written, so it can later be compared with
    // the saved file.
    AppendFrame(lastRecord, lastFrame.Bytes().data(), lastFrame.Bytes().size());

    TempDir dir;
    const std::string path = dir.Path() + "/big.frames";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < BigFrames; ++i) {
            std::string record;
            AppendFrame(record, bytes.data(), bytes.size());
            // Writes the four bytes AppendFrame puts before the frame, plus the frame bytes before
            // the hole.
            out.write(record.data(), static_cast<std::streamsize>(4 + holeFrom));
            // Seeking past the hole instead of writing it leaves zeros the file system does not
            // have to store.
            out.seekp(static_cast<std::streamoff>(holeTo - holeFrom), std::ios::cur);
            // The rest of the frame resumes after the hole; offset 4 accounts for the four bytes
            // before the frame.
            out.write(record.data() + 4 + holeTo,
                      static_cast<std::streamsize>(bytes.size() - holeTo));
        }
        out.write(lastRecord.data(), static_cast<std::streamsize>(lastRecord.size()));
    }
    // Checks that the file really extends past 4 GiB, so offsets above 32 bits are exercised.
    ASSERT_GT(std::filesystem::file_size(path), 4ull << 30);

    viewer::TViewerWindow window;
    QString error;
    // A fresh window with no fixture, so its store holds only the file's messages.
    ASSERT_TRUE(window.OpenFile(QString::fromStdString(path), error)) << error.toStdString();
    const auto& store = window.State().Store();
    ASSERT_EQ(store.Size(), BigFrames + 1u);
    for (std::size_t i = 0; i < store.Size(); ++i)
        EXPECT_EQ(store.Title(store.Row(i)),
                  i < BigFrames ? "Big=payload" : "Last=the message after 4 GiB")
            << "row " << i;
    window.findChild<QLineEdit*>("search")->setText("Last");
    // The search "Last" leaves only the final message shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.State().Shown().size() == 1; }, 2000));
    const std::string saved = dir.Path() + "/last.frames";
    ASSERT_TRUE(window.SaveFile(QString::fromStdString(saved), true, error));
    // Saving only that shown row must give exactly its framed record, nothing more.
    EXPECT_EQ(ReadFile(saved), lastRecord);
}

// The call stack view is updated in place, and a deep or wide one is shown within bounds.
TEST_F(ViewerTest, CallStackIsUpdatedInPlaceWithinBounds) {
    constexpr std::size_t Cap = viewer::TViewerWindow::MaxShownCalls;
    auto& s = Session();
    // Cap + 500 calls on one thread, each one level deeper than the last.
    for (std::size_t i = 0; i < Cap + 500; ++i) s.EnterMethod("M" + IntToStr(static_cast<int>(i)));
    ASSERT_TRUE(WaitForHeld(Cap + 500));
    QTreeWidget* tree = Window.CallStackView();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* thread = tree->topLevelItem(0);
    // The first Cap calls appear as children, plus one child that counts the 500 hidden ones.
    ASSERT_EQ(thread->childCount(), static_cast<int>(Cap) + 1);
    EXPECT_EQ(thread->child(0)->text(0), "M0");
    EXPECT_EQ(thread->child(Cap - 1)->text(0), QString("M%1").arg(Cap - 1));
    EXPECT_EQ(thread->child(Cap)->text(0), "... 500 more calls not shown");
    // Kept so the test can check later that the item was updated rather than rebuilt.
    const QTreeWidgetItem* outermost = thread->child(0);
    // The log indents to a bounded depth and tells a deeper one.
    constexpr int Indent = viewer::TLogModel::MaxIndent;
    auto* log = Window.LogView()->model();
    // Row i is the call at depth i; from MaxIndent on, the indent stops growing at 2 × MaxIndent
    // spaces and the title is prefixed with its depth, as with "[1400]".
    EXPECT_EQ(log->index(Indent, viewer::TLogModel::ColTitle).data().toString(),
              QString(2 * Indent, ' ') + QString("EnterMethod=M%1").arg(Indent));
    EXPECT_EQ(log->index(1400, viewer::TLogModel::ColTitle).data().toString(),
              QString(2 * Indent, ' ') + "[1400] EnterMethod=M1400");

    // 600 returns leave depth Cap − 100, and "Again" makes it Cap − 99; 901 children therefore
    // means Cap is 1000. The held count is Cap + 500 + 600 + 1 = Cap + 1101.
    for (int i = 0; i < 600; ++i) s.LeaveMethod("M");
    s.EnterMethod("Again");
    ASSERT_TRUE(WaitForHeld(Cap + 1101));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    ASSERT_EQ(thread->childCount(), 901);
    EXPECT_EQ(thread->child(899)->text(0), "M899");
    EXPECT_EQ(thread->child(900)->text(0), "Again");
    // The outermost call's item is the same object as before: the tree was updated in place.
    EXPECT_EQ(thread->child(0), outermost); // kept, not made again

    // More threads than are shown: the header says how many there are.
    std::vector<std::thread> threads;
    // Each worker thread enters one method, so every worker adds a top-level thread item.
    for (std::size_t i = 0; i < viewer::TViewerWindow::MaxShownThreads + 10; ++i)
        threads.emplace_back([&] { s.EnterMethod("Worker"); });
    for (auto& t : threads) t.join();
    const auto workers = static_cast<int>(viewer::TViewerWindow::MaxShownThreads) + 10;
    ASSERT_TRUE(WaitForHeld(Cap + 1101 + static_cast<std::size_t>(workers)));
    EXPECT_EQ(tree->topLevelItemCount(), static_cast<int>(viewer::TViewerWindow::MaxShownThreads));
    // Only MaxShownThreads threads are listed; the total in the header is the workers plus the
    // first thread.
    EXPECT_EQ(tree->headerItem()->text(0), QString("Thread / method (%1 of %2 threads shown)")
                                               .arg(viewer::TViewerWindow::MaxShownThreads)
                                               .arg(workers + 1));
    s.LeaveMethod("M");
    // One return plus 900 more: 901 in all, which empties the first thread's stack, depth 901 down
    // to 0.
    for (int i = 0; i < 900; ++i) s.LeaveMethod("M");
    ASSERT_TRUE(WaitForHeld(Cap + 1101 + static_cast<std::size_t>(workers) + 901));
    // The first thread's place goes to a worker left out before.
    EXPECT_EQ(tree->topLevelItemCount(), static_cast<int>(viewer::TViewerWindow::MaxShownThreads));
    EXPECT_EQ(tree->headerItem()->text(0), QString("Thread / method (%1 of %2 threads shown)")
                                               .arg(viewer::TViewerWindow::MaxShownThreads)
                                               .arg(workers));
    s.ClearCallStack();
    // Once the call stack is cleared, the header loses its "of N threads shown" count.
    ASSERT_TRUE(WaitFor([&] { return tree->topLevelItemCount() == 0; }));
    EXPECT_EQ(tree->headerItem()->text(0), "Thread / method");
}

// A flood of new session names: the filter lists the first ones in order and takes any other
// typed.
TEST_F(ViewerTest, SessionFilterListsTheFirstNamesAndTakesOthersTyped) {
    // More session names than the filter list can hold, each used once.
    constexpr int Names = viewer::TViewerWindow::MaxFilterChoices + 500;
    std::vector<TSentMessage> messages;
    // Names are sent in descending order, so the first ones seen are the highest numbers; the
    // offset 10000 keeps every name at five digits, so text order matches numeric order.
    for (int i = Names - 1; i >= 0; --i)
        messages.push_back({Now(), "N=" + std::to_string(i), "S" + std::to_string(10000 + i)});
    SendRaw(messages);
    ASSERT_TRUE(WaitForHeld(Names));
    auto* session = Window.findChild<QComboBox*>("session");
    auto* app = Window.findChild<QComboBox*>("app");
    // All sessions plus MaxFilterChoices names; the checks below put that at 1000.
    ASSERT_EQ(session->count(), viewer::TViewerWindow::MaxFilterChoices + 1);
    EXPECT_EQ(session->itemText(0), "All sessions");
    // The first seen came last in name order.
    EXPECT_EQ(session->itemText(1), QString("S%1").arg(10000 + Names - 1000));
    EXPECT_EQ(session->itemText(1000), QString("S%1").arg(10000 + Names - 1));
    EXPECT_EQ(session->toolTip(), "Only the first 1000 sessions are listed; type any other");
    EXPECT_EQ(app->count(), 2);

    // S10003 was seen late, so it is not in the list, yet a typed name still sets the filter.
    session->setCurrentText("S10003");
    ASSERT_TRUE(WaitFor([&] { return Window.State().Filter().Session == "S10003"; }, 2000));
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"N=3"});
    session->setCurrentIndex(0);
    // Choosing item 0 clears the session filter entirely, so every message shows again.
    ASSERT_TRUE(WaitFor([&] { return !Window.State().Filter().Session; }, 2000));
    EXPECT_EQ(ShownTitles().size(), static_cast<std::size_t>(Names));
}

// A big text or property tree is shown as a preview first; "Show all" shows the rest.
TEST_F(ViewerTest, BigPayloadsShowAPreviewFirst) {
    auto& s = Session();
    const std::string line((4u << 20) - 1024, 'x'); // within the text shown at most
    s.SendSourceCode("Long", line, "CPP");
    std::string ini;
    // 3000 INI sections with one key each, sent with the INI properties subtype so the pane shows
    // them as a tree.
    for (int i = 0; i < 3000; ++i) ini += "[S" + std::to_string(i) + "]\nKey=Value\n";
    TMemoryStream settings;
    settings.WriteBuffer(ini.data(), static_cast<std::int64_t>(ini.size()));
    s.SendCustomStream("Settings", "INI", &settings, mtDataMessage, stIniProperties);
    s.SendSourceCode("Short", "int main() {}", "CPP");
    ASSERT_TRUE(WaitForHeld(3));
    TDetailPane* detail = Window.Detail();
    auto* showAll = detail->findChild<QPushButton*>("showAll");
    const auto text = [&] { return detail->findChild<TKXREditView*>("text")->Document()->Text(); };

    Select(0);
    ASSERT_EQ(detail->CurrentView(), TDetailPane::vwText);
    EXPECT_TRUE(detail->ShowsPreview());
    EXPECT_TRUE(showAll->isVisibleTo(detail));
    // The preview is the first PreviewLineBytes characters of the line, followed by a space and an
    // ellipsis.
    EXPECT_EQ(text(), QString(TDetailPane::PreviewLineBytes, 'x') + QString::fromUtf8(" \u2026"));
    QTest::mouseClick(showAll, Qt::LeftButton);
    EXPECT_FALSE(detail->ShowsPreview());
    // After Show all, the full line is shown; it is ASCII only, so its character count equals its
    // byte count.
    EXPECT_EQ(text().size(), static_cast<qsizetype>(line.size()));

    Select(1);
    ASSERT_EQ(detail->CurrentView(), TDetailPane::vwTree);
    auto* tree = detail->findChild<QTreeWidget*>("properties");
    EXPECT_TRUE(detail->ShowsPreview());
    // The preview lists PreviewItems / 2 sections, then one more row pointing to Show all.
    ASSERT_EQ(tree->topLevelItemCount(), TDetailPane::PreviewItems / 2 + 1);
    EXPECT_EQ(tree->topLevelItem(TDetailPane::PreviewItems / 2)->text(0), "... the rest: Show all");
    detail->ShowAll();
    EXPECT_EQ(tree->topLevelItemCount(), 3000);
    // After ShowAll, all 3000 sections are present, and the last one's key holds its value in
    // column 1.
    EXPECT_EQ(tree->topLevelItem(2999)->child(0)->text(1), "Value");

    Select(2);
    // A short text gets no preview, and the Show all button is hidden.
    EXPECT_FALSE(detail->ShowsPreview());
    EXPECT_FALSE(showAll->isVisibleTo(detail));
    EXPECT_EQ(text(), "int main() {}");
}

// Find highlights what it matches and steps through the shown rows, with each option; "Show
// only matching" shows just those rows, and the title filter stays apart.
TEST_F(ViewerTest, FindHighlightsAndStepsThroughTheShownRows) {
    auto& s = Session();
    s.SendString("alpha", "1");
    s.SendString("Beta", "two words");
    s.SendString("gamma", "alphabet");
    s.SendSql("Query", "select needle from t");
    s.SendString("delta", "ALPHA");
    ASSERT_TRUE(WaitForHeld(5));
    // Key clicks only reach an active window, so the window is activated first; Ctrl+F has to open
    // the find bar and focus its box.
    ASSERT_TRUE(Activate());
    QTest::keyClick(&Window, Qt::Key_F, Qt::ControlModifier);
    auto* bar = Window.findChild<QWidget*>("findBar");
    auto* find = Window.findChild<QLineEdit*>("find");
    ASSERT_TRUE(bar->isVisible());
    EXPECT_TRUE(find->hasFocus());
    // Returns a setter for the check box with the given object name.
    const auto check = [&](const char* name) {
        auto* box = Window.findChild<QCheckBox*>(name);
        return [box](bool on) { box->setChecked(on); };
    };
    const auto matchCase = check("findCase"), words = check("findWords"),
               regex = check("findRegex"), payloads = check("findPayloads");
    auto* model = Window.LogView()->model();
    // A row counts as found when its title cell's background equals the find colour.
    const auto highlighted = [&] {
        std::vector<int> rows;
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, viewer::TLogModel::ColTitle).data(Qt::BackgroundRole) ==
                QVariant(viewer::TLogModel::FoundColour))
                rows.push_back(row);
        return rows;
    };
    struct Case {
        const char* Name;
        std::function<void()> Set;
        std::vector<int> Rows;
    };
    // Worked rows: "alpha" in any case matches 0, 2 and 4; with match case, "ALPHA" drops out;
    // with whole words, "alphabet" drops out; with the regex option, the anchored expression
    // matches the titles of rows 1 and 4 in any case.
    const Case cases[] = {
        {"any case", [&] { find->setText("alpha"); }, {0, 2, 4}},
        {"match case", [&] { find->setText("alpha"), matchCase(true); }, {0, 2}},
        {"whole words", [&] { find->setText("alpha"), words(true); }, {0, 4}},
        {"regular expression", [&] { find->setText("^(beta|delta)="), regex(true); }, {1, 4}},
        {"not a regular expression", [&] { find->setText("^(beta"); }, {}},
        {"payload not searched", [&] { find->setText("needle"); }, {}},
        {"payload searched", [&] { find->setText("needle"), payloads(true); }, {3}},
    };
    // "Show only matching" shows the rows Find highlights, with the same options.
    const std::vector<std::string> all = ShownTitles();
    const auto only = check("findOnly");
    for (const auto& c : cases) {
        // All options are switched off before each case, so each case sets only what it names.
        for (const auto& off : {matchCase, words, regex, payloads}) off(false);
        c.Set();
        EXPECT_EQ(highlighted(), c.Rows) << c.Name;
        // With "Show only matching" on, the shown titles must be exactly those of the highlighted
        // rows; switched off, every title returns.
        only(true);
        std::vector<std::string> matching;
        for (const int row : c.Rows) matching.push_back(all[static_cast<std::size_t>(row)]);
        EXPECT_EQ(ShownTitles(), matching) << c.Name;
        only(false);
        EXPECT_EQ(ShownTitles(), all) << c.Name;
    }
    // It follows what is typed and what comes, and ends with the find bar.
    only(true);
    find->clear();
    EXPECT_TRUE(WaitFor([&] { return ShownTitles() == all; }, 2000));
    // "Show only matching" follows the text as it is typed, not only when it is switched on.
    find->setText("beta");
    EXPECT_TRUE(WaitFor([&] { return ShownTitles() == std::vector<std::string>{"Beta=two words"}; },
                        2000));
    // "beta=new" matches and joins the shown rows as it arrives; "other=new" is held but hidden,
    // which makes seven held.
    s.SendString("beta", "new");
    s.SendString("other", "new");
    ASSERT_TRUE(WaitForHeld(7));
    EXPECT_EQ(ShownTitles(), (std::vector<std::string>{"Beta=two words", "beta=new"}));
    // Escape closes the find bar and ends "Show only matching", so all seven titles show again.
    QTest::keyClick(find, Qt::Key_Escape);
    EXPECT_EQ(ShownTitles().size(), 7u);
    QTest::keyClick(&Window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(bar->isVisible());
    regex(true);
    // "(" is not a valid expression: the status label says so, and FindNext finds nothing.
    find->setText("(");
    EXPECT_FALSE(Window.findChild<QLabel*>("findStatus")->text().isEmpty());
    EXPECT_FALSE(Window.FindNext(true));

    // Next and previous, around the ends: F3, Shift+F3 and Enter in the box.
    regex(false);
    find->setText("alpha");
    const auto current = [&] { return Window.LogView()->currentIndex().row(); };
    // Enter in the box goes to the first match, row 0.
    QTest::keyClick(find, Qt::Key_Return);
    EXPECT_EQ(current(), 0);
    // F3 steps 0 → 2 → 4, then wraps back to 0 and reports it; the titles of rows 5 and 6 do not
    // contain "alpha".
    for (const int expected : {2, 4, 0}) {
        QTest::keyClick(&Window, Qt::Key_F3);
        EXPECT_EQ(current(), expected);
    }
    EXPECT_EQ(Window.findChild<QLabel*>("findStatus")->text(), "Wrapped around");
    // Shift+F3 steps back from row 0, wrapping to row 4.
    QTest::keyClick(&Window, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(current(), 4);

    // Over a filtered view the hidden rows are skipped.
    Window.findChild<QLineEdit*>("search")->setText("l");
    ASSERT_TRUE(WaitFor([&] { return Window.State().Shown().size() == 4; }, 2000));
    regex(true);
    find->setText("^(beta|delta)=");
    // Of the rows shown, only delta matches, at row 3 of the view; the hidden beta rows are
    // skipped.
    EXPECT_TRUE(Window.FindNext(true));
    EXPECT_EQ(current(), 3);
    EXPECT_EQ(highlighted(), std::vector<int>{3});
    // Closing the find bar also removes the highlighting.
    QTest::keyClick(find, Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(highlighted(), std::vector<int>{});
}

// Rows copied as text lines and as JSON Lines; "Clear"; paused shown in the status bar.
TEST_F(ViewerTest, CopyClearAndPause) {
    auto& s = Session();
    // Rows 0 to 3: the method entry, "first", watch W and the query.
    s.EnterMethod("Work");
    s.SendString("first", "1");
    s.WatchString("W", "a");
    s.SendSql("Query", "select 1");
    ASSERT_TRUE(WaitForHeld(4));
    ASSERT_TRUE(Activate());
    Window.LogView()->setFocus();
    // Row 1 is selected, and two Shift+Down presses extend the selection to rows 1 to 3.
    Window.LogView()->selectRow(1);
    QTest::keyClick(Window.LogView(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(Window.LogView(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(Window.LogView(), Qt::Key_C, Qt::ControlModifier);
    // Each copied line ends in a newline, so three rows split into four parts, the last one empty.
    const QStringList lines = QGuiApplication::clipboard()->text().split('\n');
    ASSERT_EQ(lines.size(), 4) << QGuiApplication::clipboard()->text().toStdString();
    EXPECT_TRUE(lines[0].contains(" first=1")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(" W=a")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(" Query=SQL  (11 bytes: UTF-8 text: select 1)"))
        << lines[2].toStdString();
    EXPECT_EQ(lines[3], "");
    // Ctrl+Shift+C copies the same rows as JSON Lines: three records, three newlines, and the same
    // text SelectedRows(true) gives.
    QTest::keyClick(Window.LogView(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    const QString json = QGuiApplication::clipboard()->text();
    EXPECT_EQ(json.count('\n'), 3);
    EXPECT_TRUE(json.startsWith("{\"type\":1,")) << json.toStdString();
    EXPECT_EQ(json.toStdString(), Window.SelectedRows(true));

    QAction *clear = nullptr, *pause = nullptr;
    // The actions are found by their menu text, mnemonic ampersand included; renaming either text
    // breaks this lookup.
    for (QAction* action : Window.findChildren<QAction*>()) {
        if (action->text() == "C&lear") clear = action;
        if (action->text() == "&Pause following new messages") pause = action;
    }
    ASSERT_TRUE(clear && pause);
    auto* paused = Window.findChild<QLabel*>("paused");
    // The "paused" label in the status bar shows only while pausing is on.
    EXPECT_FALSE(paused->isVisible());
    pause->trigger();
    EXPECT_TRUE(paused->isVisible());
    pause->trigger();
    EXPECT_FALSE(paused->isVisible());
    // Clear empties the store, the log, the watches and the call stack, and the next message is
    // the only row.
    clear->trigger();
    EXPECT_EQ(Window.State().Store().Size(), 0u);
    EXPECT_EQ(Window.LogView()->model()->rowCount(), 0);
    EXPECT_EQ(Window.WatchView()->model()->rowCount(), 0);
    EXPECT_EQ(Window.CallStackView()->topLevelItemCount(), 0);
    s.SendString("after", "1");
    ASSERT_TRUE(WaitForHeld(1));
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"after=1"});
}

// With SourceLocation on, the call's file and line show in the Location column (hidden until
// chosen, its function as the tooltip), in the detail pane's facts and in the rows copied as
// JSON Lines; a message without one leaves them empty.
TEST_F(ViewerTest, SourceLocationShowsInItsColumnFactsAndCopies) {
    using viewer::TLogModel;
    // Only the first message is sent with source location on; the second is sent with it off.
    auto& s = Session();
    s.SetSourceLocation(true);
    // Taken one line early so it names the SendString line below; the two lines must stay next to
    // each other.
    const int line = __LINE__ + 1;
    s.SendString("located", "1");
    s.SetSourceLocation(false);
    s.SendString("plain", "2");
    ASSERT_TRUE(WaitForHeld(2));
    const QHeaderView* header = Window.LogView()->horizontalHeader();
    // The Location column starts out hidden, placed just before the title in visual order.
    EXPECT_TRUE(header->isSectionHidden(TLogModel::ColLocation));
    EXPECT_EQ(header->visualIndex(TLogModel::ColLocation),
              header->visualIndex(TLogModel::ColTitle) - 1);
    const QAbstractItemModel* model = Window.LogView()->model();
    EXPECT_EQ(model->headerData(TLogModel::ColLocation, Qt::Horizontal).toString(), "Location");
    const QString where = QStringLiteral("%1:%2").arg(QString::fromUtf8(__FILE__)).arg(line);
    const QModelIndex located = model->index(0, TLogModel::ColLocation);
    EXPECT_EQ(located.data().toString(), where);
    // The tooltip holds the calling function, whose name contains the test body's function name.
    EXPECT_TRUE(located.data(Qt::ToolTipRole).toString().contains("TestBody"))
        << located.data(Qt::ToolTipRole).toString().toStdString();
    const QModelIndex plain = model->index(1, TLogModel::ColLocation);
    EXPECT_EQ(plain.data().toString(), "");
    // A message without a location has an empty cell and no tooltip at all.
    EXPECT_FALSE(plain.data(Qt::ToolTipRole).isValid());

    const auto* facts = Window.findChild<QLabel*>("factsLine");
    ASSERT_TRUE(facts);
    Select(0);
    // The facts line adds " · at file:line in" and the function, but only for a message that
    // carries a location.
    EXPECT_TRUE(facts->text().contains(" · at " + where + " in ")) << facts->text().toStdString();
    Select(1);
    EXPECT_FALSE(facts->text().contains(" · at ")) << facts->text().toStdString();

    Window.LogView()->selectAll();
    // Both rows are selected, so the JSON text splits into two records and an empty part after the
    // final newline.
    const QStringList json = QString::fromStdString(Window.SelectedRows(true)).split('\n');
    ASSERT_EQ(json.size(), 3);
    EXPECT_TRUE(json[0].contains(QStringLiteral(",\"line\":%1,\"function\":").arg(line)))
        << json[0].toStdString();
    EXPECT_TRUE(json[0].contains("\"file\":\"" + QString::fromUtf8(__FILE__) + "\""))
        << json[0].toStdString();
    // A record without a location leaves out the file key entirely.
    EXPECT_FALSE(json[1].contains("\"file\"")) << json[1].toStdString();
}

namespace {

// Points the viewer's settings at a folder of the test's own.
struct SettingsFolder {
    // Every settings format is pointed at this folder, so a test neither reads nor writes the
    // user's real settings.
    TempDir Dir;
    SettingsFolder() {
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope, QString::fromStdString(Dir.Path()));
    }
    std::string Path() const { return Dir.Path(); }
};

} // namespace

// The layout, columns, filters and find options come back in the next run.
TEST(ViewerSettings, AreRestoredInTheNextRun) {
    // Changes made in one window must come back in a second window, through the settings folder
    // alone.
    const SettingsFolder config;
    using viewer::TLogModel;
    {
        viewer::TViewerWindow first;
        // Nothing is stored yet, so the first window starts from its defaults.
        first.RestoreSettings();
        first.show();
        QHeaderView* header = first.LogView()->horizontalHeader();
        first.LogView()->setColumnHidden(TLogModel::ColSession, true);
        first.LogView()->setColumnHidden(TLogModel::ColComputer, false);
        header->moveSection(header->visualIndex(TLogModel::ColTitle), 0);
        header->resizeSection(TLogModel::ColLevel, 150);
        first.findChild<QComboBox*>("minLevel")->setCurrentIndex(2);
        first.findChild<QComboBox*>("session")->setCurrentText("Other");
        first.findChild<QLineEdit*>("search")->setText("needle");
        first.findChild<QCheckBox*>("findRegex")->setChecked(true);
        first.resize(1100, 650);
        // Closing the window writes its settings; the file check after the block depends on that.
        first.close();
    }
    // The settings land in this file, under the organisation and application names the viewer
    // uses.
    ASSERT_TRUE(std::filesystem::exists(config.Path() + "/Vantrel/vantrel-viewer.conf"));
    viewer::TViewerWindow second;
    second.RestoreSettings();
    const QHeaderView* header = second.LogView()->horizontalHeader();
    EXPECT_TRUE(header->isSectionHidden(TLogModel::ColSession));
    EXPECT_FALSE(header->isSectionHidden(TLogModel::ColComputer));
    // The User column was not touched and keeps its default: hidden.
    EXPECT_TRUE(header->isSectionHidden(TLogModel::ColUser));
    EXPECT_EQ(header->visualIndex(TLogModel::ColTitle), 0);
    EXPECT_EQ(header->sectionSize(TLogModel::ColLevel), 150);
    EXPECT_EQ(second.findChild<QComboBox*>("minLevel")->currentIndex(), 2);
    EXPECT_EQ(second.findChild<QComboBox*>("session")->currentText(), "Other");
    EXPECT_TRUE(second.findChild<QCheckBox*>("findRegex")->isChecked());
    EXPECT_FALSE(second.findChild<QCheckBox*>("findCase")->isChecked());
    // The filter state itself is restored, not only the text in its widgets.
    EXPECT_EQ(second.State().Filter().Text, "needle");
    EXPECT_EQ(second.State().Filter().Session, "Other");
    EXPECT_EQ(second.size(), QSize(1100, 650));
}

// A column layout saved before the Location column was keeps its meaning; the new column comes
// hidden, before the title, as in a new window.
TEST(ViewerSettings, AnOlderColumnLayoutStillRestores) {
    const SettingsFolder config;
    using viewer::TLogModel;
    {
        // The header an older viewer saved: the columns up to the title.
        QStandardItemModel older(0, TLogModel::ColTitle + 1);
        QTableView view;
        view.setModel(&older);
        QHeaderView* header = view.horizontalHeader();
        header->setStretchLastSection(true);
        header->setSectionHidden(TLogModel::ColSession, true);
        header->resizeSection(TLogModel::ColLevel, 150);
        header->moveSection(header->visualIndex(TLogModel::ColThread), 0);
        // Uses the same organisation, application and key the viewer reads its column layout from.
        QSettings settings(QStringLiteral("Vantrel"), QStringLiteral("vantrel-viewer"));
        settings.setValue(QStringLiteral("log/columns"), header->saveState());
    }
    viewer::TViewerWindow window;
    window.RestoreSettings();
    const QHeaderView* header = window.LogView()->horizontalHeader();
    EXPECT_TRUE(header->isSectionHidden(TLogModel::ColSession));
    EXPECT_FALSE(header->isSectionHidden(TLogModel::ColComputer));
    EXPECT_EQ(header->sectionSize(TLogModel::ColLevel), 150);
    // The older layout's hidden column, width and moved column all survive the restore.
    EXPECT_EQ(header->visualIndex(TLogModel::ColThread), 0);
    // The Location column, unknown to the older layout, comes hidden and just before the title,
    // and the title stays last.
    EXPECT_TRUE(header->isSectionHidden(TLogModel::ColLocation));
    EXPECT_EQ(header->visualIndex(TLogModel::ColLocation),
              header->visualIndex(TLogModel::ColTitle) - 1);
    EXPECT_EQ(header->visualIndex(TLogModel::ColTitle), TLogModel::ColumnCount - 1);
}

// Bookmarks: toggled, stepped through, and kept beside saved files.
TEST_F(ViewerTest, BookmarksAreSteppedThroughAndKeptBesideSavedFiles) {
    auto& s = Session();
    // Five rows, "a=1" to "e=1"; rows 1 and 3 are bookmarked with Ctrl+F2.
    for (const char* name : {"a", "b", "c", "d", "e"}) s.SendString(name, "1");
    ASSERT_TRUE(WaitForHeld(5));
    ASSERT_TRUE(Activate());
    Window.LogView()->setFocus();
    for (const int row : {1, 3}) {
        Select(row);
        QTest::keyClick(Window.LogView(), Qt::Key_F2, Qt::ControlModifier);
    }
    auto* model = Window.LogView()->model();
    const auto marked = [&](const QAbstractItemModel* m) {
        std::vector<int> rows;
        for (int row = 0; row < m->rowCount(); ++row)
            if (m->index(row, 0).data(viewer::TLogModel::BookmarkRole).toBool())
                rows.push_back(row);
        return rows;
    };
    EXPECT_EQ(marked(model), (std::vector<int>{1, 3}));
    Select(0);
    const auto current = [&] { return Window.LogView()->currentIndex().row(); };
    // F2 from row 0 steps to the bookmarks 1, then 3, then wraps back to 1; Shift+F2 from 1 wraps
    // back to 3.
    for (const int expected : {1, 3, 1}) {
        QTest::keyClick(Window.LogView(), Qt::Key_F2);
        EXPECT_EQ(current(), expected);
    }
    QTest::keyClick(Window.LogView(), Qt::Key_F2, Qt::ShiftModifier);
    EXPECT_EQ(current(), 3);

    TempDir dir;
    QString error;
    const QString all = QString::fromStdString(dir.Path() + "/all.frames");
    ASSERT_TRUE(Window.SaveFile(all, false, error)) << error.toStdString();
    // The bookmarks go into a file beside the saved one, one row number per line.
    EXPECT_EQ(ReadFile(dir.Path() + "/all.frames.bookmarks"), "1\n3\n");
    viewer::TViewerWindow reopened;
    ASSERT_TRUE(reopened.OpenFile(all, error)) << error.toStdString();
    // Reopening the saved file restores its bookmarks.
    EXPECT_EQ(marked(reopened.LogView()->model()), (std::vector<int>{1, 3}));

    // Saved shown alone, the numbers are those in the file.
    Window.findChild<QLineEdit*>("search")->setText("b=");
    ASSERT_TRUE(WaitFor([&] { return Window.State().Shown().size() == 1; }, 2000));
    const QString shown = QString::fromStdString(dir.Path() + "/shown.frames");
    ASSERT_TRUE(Window.SaveFile(shown, true, error)) << error.toStdString();
    EXPECT_EQ(ReadFile(dir.Path() + "/shown.frames.bookmarks"), "0\n");

    // Without bookmarks no file of them is left beside.
    Window.findChild<QLineEdit*>("search")->clear();
    ASSERT_TRUE(WaitFor([&] { return Window.State().Shown().size() == 5; }, 2000));
    for (const int row : {1, 3}) {
        Select(row);
        // Toggling rows 1 and 3 again removes both bookmarks.
        Window.ToggleBookmark();
    }
    EXPECT_EQ(marked(model), std::vector<int>{});
    EXPECT_FALSE(Window.NextBookmark(true));
    ASSERT_TRUE(Window.SaveFile(all, false, error));
    // Saving without bookmarks also removes the bookmark file the earlier save left beside it.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/all.frames.bookmarks"));
}

// Times typed as a person does, the range filter on the time sent, and going to a time.
TEST_F(ViewerTest, TimeRangeAndGoToTime) {
    // ParseTime takes the current time as an argument, so the relative forms below are checked
    // against this fixed value.
    const double now = Now();
    // Times are in days: the whole part is the day, and EncodeTime adds the fraction of the day.
    const double day = EncodeDate(2026, 3, 4);
    const auto at = [&](int hour, int minute) { return day + EncodeTime(hour, minute, 0, 0); };
    struct Parse {
        const char* Text;
        std::optional<double> Time;
    };
    // Surrounding spaces are ignored; a time alone falls on the current day, floor(now); "last N"
    // subtracts N units as fractions of a day, 90 s being 90 / 86400; unit names ignore case; an
    // impossible hour, a day the month lacks, an unknown word and empty text all give no time.
    const Parse parses[] = {
        {"2026-03-04 10:01", at(10, 1)},
        {" 2026-03-04T10:01:02.5 ", day + EncodeTime(10, 1, 2, 500)},
        {"10:05", std::floor(now) + EncodeTime(10, 5, 0, 0)},
        {"last 2 h", now - 2.0 / 24},
        {"LAST 90 sec", now - 90.0 / 86400},
        {"last 5 min", now - 5.0 / 1440},
        {"25:00", std::nullopt},
        {"2026-02-30 10:00", std::nullopt},
        {"tomorrow", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& p : parses) {
        const auto parsed = viewer::ParseTime(p.Text, now);
        ASSERT_EQ(parsed.has_value(), p.Time.has_value()) << p.Text;
        if (parsed) {
            EXPECT_NEAR(*parsed, *p.Time, 1e-9) << p.Text;
        }
    }

    // Five messages a minute apart on the fixed day, one sent 10 minutes ago and one 1 minute ago.
    SendRaw({{at(10, 0), "t=10:00"}, {at(10, 1), "t=10:01"}, {at(10, 2), "t=10:02"},
             {at(10, 3), "t=10:03"}, {at(10, 4), "t=10:04"}, {now - 10.0 / 1440, "t=old"},
             {now - 1.0 / 1440, "t=recent"}});
    ASSERT_TRUE(WaitForHeld(7));
    auto* from = Window.findChild<QLineEdit*>("from");
    auto* to = Window.findChild<QLineEdit*>("to");
    struct Range {
        const char *From, *To;
        std::vector<std::string> Shown;
    };
    // Both ends of the range are included: 10:01 to 10:03 shows three rows; an empty field leaves
    // that side open; text that does not parse sets no limit, so every row shows.
    const Range ranges[] = {
        {"2026-03-04 10:01", "2026-03-04 10:03", {"t=10:01", "t=10:02", "t=10:03"}},
        {"", "2026-03-04 10:00:30", {"t=10:00"}},
        {"last 5 min", "", {"t=recent"}},
        {"tomorrow", "", {"t=10:00", "t=10:01", "t=10:02", "t=10:03", "t=10:04", "t=old", "t=recent"}},
    };
    for (const auto& r : ranges) {
        from->setText(r.From);
        to->setText(r.To);
        EXPECT_TRUE(WaitFor([&] { return ShownTitles() == r.Shown; }, 2000)) << r.From << " - " << r.To;
    }
    // "tomorrow" is still in the field after the last range and does not parse, so its text is
    // drawn in red.
    EXPECT_EQ(from->palette().color(QPalette::Text), QColor(200, 0, 0));
    from->clear();
    ASSERT_TRUE(WaitFor([&] { return ShownTitles().size() == 7; }, 2000));
    // Goes to the first message at or after 10:02:30, which is "t=10:03" in row 3.
    EXPECT_TRUE(Window.GoToTime(day + EncodeTime(10, 2, 30, 0)));
    EXPECT_EQ(Window.LogView()->currentIndex().row(), 3);
    // One day past now, after every message, nothing is found.
    EXPECT_FALSE(Window.GoToTime(now + 1));
}

// "last N s" moves on with the clock: rows sent before it leave as time passes, and the new
// ones come in; a paused view holds still until it is followed again.
TEST_F(ViewerTest, TheLastSecondsSlideWithTheClockUnlessPaused) {
    // One second as a fraction of a day, the unit times are kept in.
    constexpr double Second = 1.0 / 86400;
    const double now = Now();
    // One message an hour old, one 20 seconds old and one sent now.
    SendRaw({{now - 3600 * Second, "t=hour"}, {now - 20 * Second, "t=older"}, {now, "t=newer"}});
    ASSERT_TRUE(WaitForHeld(3));
    QAction* pause = nullptr;
    for (QAction* action : Window.findChildren<QAction*>())
        if (action->text() == "&Pause following new messages") pause = action;
    ASSERT_TRUE(pause);
    Window.findChild<QLineEdit*>("from")->setText("last 25 s");
    using TTitles = std::vector<std::string>;
    ASSERT_TRUE(WaitFor([&] { return ShownTitles() == TTitles{"t=older", "t=newer"}; }, 2000));
    // t=older is 25 s old five seconds after it was sent; paused, it stays past that.
    pause->setChecked(true);
    const double pausedAt = Now();
    EXPECT_FALSE(WaitFor([&] { return ShownTitles().size() != 2; },
                         static_cast<int>((now + 6 * Second - pausedAt) / Second * 1000)));
    EXPECT_EQ(ShownTitles(), (TTitles{"t=older", "t=newer"}));
    pause->setChecked(false);
    // Following again, the window catches up with the clock and "t=older" leaves.
    EXPECT_TRUE(WaitFor([&] { return ShownTitles() == TTitles{"t=newer"}; }, 5000));
    SendRaw({{Now(), "t=later"}});
    // A new message falls inside the window and shows.
    EXPECT_TRUE(WaitFor([&] { return ShownTitles() == TTitles{"t=newer", "t=later"}; }, 5000));
    // The field keeps the relative text; it is not replaced by an absolute time.
    EXPECT_EQ(Window.findChild<QLineEdit*>("from")->text(), "last 25 s");
}

// Every opened file is a source of its own beside the live one, opened once.
TEST_F(ViewerTest, OpenedFilesAreSourcesOfTheirOwn) {
    auto& s = Session();
    s.SendString("live", "1");
    ASSERT_TRUE(WaitForHeld(1));
    std::string frames;
    // Three frames for a file: two strings and one watch.
    for (const char* title : {"file=1", "file=2", "fileWatch=3"}) {
        TKXRLogMessage m;
        m.SetTitle(title);
        // Index 4 is 'W' only in "fileWatch=3" ("file=1" has '=' there), so only that title
        // becomes a watch with the string subtype.
        if (title[4] == 'W') {
            m.SetMessageType(mtWatchMessage);
            m.MessageSubType().SetAsGUID(stString);
        }
        TMemoryStream frame;
        m.SaveToStream(frame);
        AppendFrame(frames, frame.Bytes().data(), frame.Bytes().size());
    }
    TempDir dir;
    // The canonical path is used both to open the file and in the expectations for the source
    // names.
    const std::string path = std::filesystem::canonical(dir.Write("a.frames", frames)).string();
    QString error;
    ASSERT_TRUE(Window.OpenFile(QString::fromStdString(path), error)) << error.toStdString();
    // Four held: the live message plus the file's three, and the file's watch among the watches.
    EXPECT_EQ(Window.State().Store().Size(), 4u);
    EXPECT_EQ(Window.State().Watches().size(), 1u);
    // A file that is already open is refused, and nothing is added.
    EXPECT_FALSE(Window.OpenFile(QString::fromStdString(path), error));
    EXPECT_TRUE(error.contains("is open already")) << error.toStdString();
    EXPECT_EQ(Window.State().Store().Size(), 4u);

    auto* model = Window.LogView()->model();
    EXPECT_EQ(model->index(0, viewer::TLogModel::ColSource).data().toString(), "live");
    EXPECT_EQ(model->index(2, viewer::TLogModel::ColSource).data().toString(),
              QString::fromStdString(path));
    auto* source = Window.findChild<QComboBox*>("source");
    // All sources, then the file, then live, although live was seen first.
    ASSERT_EQ(source->count(), 3);
    EXPECT_EQ(source->itemText(1), QString::fromStdString(path));
    EXPECT_EQ(source->itemText(2), "live");
    // Choosing a source shows only its messages.
    source->setCurrentText(QString::fromStdString(path));
    EXPECT_TRUE(WaitFor(
        [&] {
            return ShownTitles() ==
                   std::vector<std::string>{"file=1", "file=2", "fileWatch=3"};
        },
        2000));
    source->setCurrentText("live");
    EXPECT_TRUE(WaitFor([&] { return ShownTitles() == std::vector<std::string>{"live=1"}; }, 2000));

    // Closed, the file's messages and watches go; a bookmark of another source stays.
    source->setCurrentIndex(0);
    ASSERT_TRUE(WaitFor([&] { return ShownTitles().size() == 4; }, 2000));
    // With all sources shown, row 0 is the live message; it gets a bookmark.
    Select(0);
    Window.ToggleBookmark();
    // The live source cannot be closed; the file can.
    EXPECT_FALSE(Window.CloseSource("live"));
    ASSERT_TRUE(Window.CloseSource(QString::fromStdString(path)));
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"live=1"});
    EXPECT_EQ(Window.State().Watches().size(), 0u);
    // Closing the file removes its messages and its watch, while the live message keeps its
    // bookmark.
    EXPECT_EQ(Window.State().Bookmarks(), std::set<std::uint32_t>{0});
    ASSERT_EQ(source->count(), 2);
    EXPECT_EQ(source->itemText(1), "live");

    // Its messages cleared, the file opens again.
    Window.ClearAll();
    ASSERT_TRUE(Window.OpenFile(QString::fromStdString(path), error)) << error.toStdString();
    EXPECT_EQ(Window.State().Store().Size(), 3u);
}

// A file opened while messages keep coming: both held whole, each in its own order.
TEST_F(ViewerTest, AFileOpenedDuringLiveIntake) {
    // 20000 live messages and a file of 1000, opened while the live ones are still arriving.
    constexpr int Live = 20000, InFile = 1000;
    std::string frames;
    for (int i = 0; i < InFile; ++i) {
        TKXRLogMessage m;
        m.SetTitle("file=" + IntToStr(i));
        TMemoryStream frame;
        m.SaveToStream(frame);
        AppendFrame(frames, frame.Bytes().data(), frame.Bytes().size());
    }
    TempDir dir;
    const QString path = QString::fromStdString(dir.Write("during.frames", frames));
    auto& s = Session();
    std::thread sender([&] {
        for (int i = 0; i < Live; ++i) s.SendString("live", IntToStr(i));
    });
    // Waits for the first live message so the file really opens during intake.
    ASSERT_TRUE(WaitFor([&] { return Window.State().Store().Size() > 0; }));
    QString error;
    ASSERT_TRUE(Window.OpenFile(path, error)) << error.toStdString();
    sender.join();
    ASSERT_TRUE(WaitForHeld(Live + InFile));
    int live = 0, file = 0;
    for (const std::string& title : ShownTitles()) {
        // Each title is checked against the next number of its own kind; the two kinds may
        // interleave in any way, but each must keep its own order with none missing.
        int& next = title.rfind("live=", 0) == 0 ? live : file;
        EXPECT_EQ(title, (&next == &live ? "live=" : "file=") + std::to_string(next++));
    }
    // The final counts confirm every message of both kinds was seen.
    EXPECT_EQ(live, Live);
    EXPECT_EQ(file, InFile);
}

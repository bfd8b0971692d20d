// The demo window on a real X server: its build, its listings, and the message each button
// sends, as a receiving window sees it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "controls/QyAdvancedPanel.h"
#include "controls/QyCurrencyEdit.h"
#include "controls/QyHTMLLabel.h"
#include "controls/QyIPEdit.h"
#include "demo/DemoApplication.h"
#include "demo/KXRHookComponent.h"
#include "demo/frmMainForm.h"
#include "demo/frmMainFormListings.h"
#include "editor/KXREditDocument.h"
#include "editor/KXREditView.h"
#include "gui/DemoTestSupport.h"
#include <vantrel/platform/rtl/SysUtils.h>
#include "support/TempDir.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Converts to a std::string of UTF-8 bytes so that gtest can compare and print the titles that the
// receiver reports.
std::string Utf8(const UnicodeString& s) { return s.ToUtf8(); }

// Runs the test in a fresh current directory whose test_languages holds the given files
// (a name ending in "/" is a folder); with no files at all the folder is missing.
class TSampleDirectory {
public:
    // Members are built in declaration order, so FDir exists first. FOldDir is read here, before
    // the body changes the current directory, which lets the destructor restore it.
    explicit TSampleDirectory(const std::vector<std::pair<std::string, std::string>>& AFiles,
                              bool AMakeFolder = true)
        : FOldDir(std::filesystem::current_path()) {
        // The folder is made only on request, so a test can open the window with test_languages
        // absent and not just empty.
        if (AMakeFolder) std::filesystem::create_directory(FDir.Path() + "/test_languages");
        for (const auto& [name, bytes] : AFiles) {
            // A trailing slash marks a folder. For example, "more/" becomes an empty directory
            // test_languages/more. Every other name is written with its bytes through FDir.
            if (name.ends_with('/'))
                std::filesystem::create_directory(FDir.Path() + "/test_languages/" + name);
            else
                FDir.Write("test_languages/" + name, bytes);
        }
        // The current directory switches last, after all files exist. Relative paths such as
        // test_languages/CPP.cpp, which the tests also use, then resolve inside the temporary
        // folder.
        std::filesystem::current_path(FDir.Path());
    }
    // The destructor body runs before the members are destroyed, so the earlier directory is
    // current again before FDir goes away.
    ~TSampleDirectory() { std::filesystem::current_path(FOldDir); }

    // The entries of test_languages in the order the file system returns them.
    std::vector<std::string> Entries() const {
        // readdir gives the raw file-system order, unsorted. The listing test compares the combo
        // box against exactly this order.
        std::vector<std::string> names;
        DIR* dir = ::opendir((FDir.Path() + "/test_languages").c_str());
        while (const dirent* e = ::readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        ::closedir(dir);
        return names;
    }

private:
    // The temporary directory that holds test_languages and becomes the current directory while
    // this object lives.
    TempDir FDir;
    // The directory that was current when this object was built, restored on destruction.
    std::filesystem::path FOldDir;
};

// A demo window with a sample folder, its error reports collected instead of shown.
class DemoWindow : public ::testing::Test {
protected:
    // The steps run in this order for a reason. The sample folder and the current directory come
    // first, and the exception handler is installed before TForm9 is built. Reports raised while
    // the form is being constructed, such as a failed first preview, are therefore collected too.
    void OpenWindow(const std::vector<std::pair<std::string, std::string>>& AFiles,
                    bool AMakeFolder = true) {
        Samples = std::make_unique<TSampleDirectory>(AFiles, AMakeFolder);
        // Each report is appended to Reports as UTF-8, in the order it is raised, instead of being
        // shown to a user.
        SetOnException(
            [this](const UnicodeString& AMessage) { Reports.push_back(Utf8(AMessage)); });
        Form = std::make_unique<TForm9>();
        // Only what the test itself does is logged to the receiver.
        Log = std::make_unique<TRedirectedLog>();
        // The window is shown and made active before any clicks or key presses, so that the input
        // QTest simulates reaches its widgets.
        Form->show();
        Form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // Teardown runs in reverse. The form goes first while the log redirection and the handler
    // still exist, then the log, then the handler. The sample folder goes last, which restores the
    // old current directory.
    void TearDown() override {
        Form.reset();
        Log.reset();
        SetOnException({});
        Samples.reset();
    }

    // Finds a child anywhere below the form by object name. If it is missing, a failure naming it
    // is recorded and nullptr is returned rather than aborting the test.
    template <class T> T* Part(const char* AName) {
        T* part = Form->findChild<T*>(QLatin1String(AName));
        EXPECT_NE(part, nullptr) << AName;
        return part;
    }

    // The tab is clicked at its centre, as a user would, rather than setting the index, so that
    // whatever the form does on a tab change runs. An ASSERT here ends only this helper, not the
    // calling test.
    void OpenPage(int AIndex) {
        QTabBar* bar = Part<QTabWidget>("pgDemos")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(AIndex).center());
        ASSERT_EQ(Part<QTabWidget>("pgDemos")->currentIndex(), AIndex);
    }

    void Press(const char* AButton) {
        // QTest clicks at the centre of the button found by name.
        QTest::mouseClick(Part<QAbstractButton>(AButton), Qt::LeftButton);
    }

    // A user's choice of a sample in the combo box.
    void Choose(int AIndex) {
        auto* list = Part<QComboBox>("edtSourceList");
        // setCurrentIndex alone does not emit activated, which Qt emits only for user choices. The
        // signal is therefore emitted by hand so that the form's handler runs.
        list->setCurrentIndex(AIndex);
        emit list->activated(AIndex);
    }

    // Presses a button and returns the one message it sends.
    TReceived PressForOne(const char* AButton) {
        // Counts the messages received so far. For example, with 3 before, it waits for 4 and
        // returns the entry at index 3. If none arrives, a failure is recorded and a default
        // TReceived is returned. If more than one arrives, the size check fails.
        const std::size_t before = Receiver.Messages().size();
        Press(AButton);
        const auto all = Receiver.WaitFor(before + 1);
        EXPECT_EQ(all.size(), before + 1) << AButton;
        return all.size() > before ? all[before] : TReceived{};
    }

    // Stands in for the receiving window and collects every message the form sends while Log is
    // alive.
    TMessageReceiver Receiver;
    std::unique_ptr<TRedirectedLog> Log;
    std::unique_ptr<TSampleDirectory> Samples;
    std::unique_ptr<TForm9> Form;
    // The text of each exception the form raised, in order.
    std::vector<std::string> Reports;
};

// Copies each char into a byte so that expected payloads can be compared with a received Payload.
std::vector<std::uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Writes each UTF-16 code unit low byte first. For example, u"é" (0x00E9) becomes E9 00 and u"a"
// becomes 61 00.
std::vector<std::uint8_t> Utf16Le(std::u16string_view s) {
    std::vector<std::uint8_t> out;
    for (char16_t c : s) {
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

} // namespace

TEST_F(DemoWindow, HasTheTitleSizeBorderAndPages) {
    OpenWindow({{"CPP.cpp", "int x;\n"}});
    EXPECT_EQ(Form->objectName(), "Form9");
    EXPECT_EQ(Form->windowTitle(), "Vantrel demo");
    EXPECT_EQ(Form->size(), QSize(662, 507));
    // Equal minimum and maximum sizes pin the window at 662 by 507, so it cannot be resized.
    EXPECT_EQ(Form->minimumSize(), Form->maximumSize());
    const Qt::WindowFlags flags = Form->windowFlags();
    // The window keeps its system menu but has neither a minimize nor a maximize button.
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(Form->font().pointSize(), 8);

    auto* pages = Part<QTabWidget>("pgDemos");
    EXPECT_EQ(pages->height(), 283);
    EXPECT_EQ(pages->currentIndex(), 0);
    const char* const tabs[] = {"tabGeneral", "tabErrors", "tabSendMessage", "tabInformation",
                                "KXRTabSheet1"};
    const char* const captions[] = {"General logging", "Errors logging", ".SendWindowMessage",
                                    "Information logging", "Flow control"};
    const char* const panels[] = {"QyPanel1", "QyPanel2", "QyPanel3", "QyPanel4", "QyPanel5"};
    // The page order matters: other tests open pages by index, with 0 general, 1 errors, 2 send
    // message, 3 information and 4 flow.
    ASSERT_EQ(pages->count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(pages->widget(i)->objectName(), tabs[i]);
        EXPECT_EQ(pages->tabText(i), captions[i]);
        EXPECT_NE(pages->widget(i)->findChild<QWidget*>(QLatin1String(panels[i])), nullptr)
            << panels[i];
    }

    auto* listing = Part<TQyAdvancedPanel>("QyAdvancedPanel3");
    EXPECT_EQ(listing->Caption(), "Source code");
    EXPECT_EQ(listing->height(), 224);
    // QRect::bottom is top + height − 1, so the panel's top is 506 − 224 + 1 = 283. That matches
    // the pages' height, and the panel reaches the last pixel row of the 507-pixel-high window.
    EXPECT_EQ(listing->geometry().bottom(), 506);
}

TEST_F(DemoWindow, ShowsTheHelpTextsAndCaptionsAsWritten) {
    OpenWindow({{"CPP.cpp", "int x;\n"}});
    // The help texts are compared character for character, curly quotes and dash included, which
    // is why they are built with fromUtf8.
    const QString general =
        QString::fromUtf8("These examples show basic features for logging different types of data. "
                          "Basically, Vantrel has two way to "
                          "send data. “.Watch*” methods are used to view only last value. “.Send*” "
                          "methods allow view all values that "
                          "was sent to Console.");
    const std::pair<const char*, QString> helps[] = {
        {"QyHTMLLabel2", general},
        {"QyHTMLLabel3", QString::fromUtf8("One of the key feature of Vantrel is logging errors, "
                                           "warnings, exception and fatals. It "
                                           "can be used when standard debugger is not available "
                                           "(as example – on customer computer)")},
        {"QyHTMLLabel1",
         QString::fromUtf8(
             "This example show KXRLog.SendMessage ability with Hooking message queue. Press "
             "“Start "
             "monitoing” button to start hooking windows messages for Memo. This feature can be "
             "useful "
             "for debugging custom, or extend standard controls. To stop hooking press “Stop "
             "monitoring”")},
        {"QyHTMLLabel4",
         QString::fromUtf8(
             "Vantrel has tools to send and complex information such as Source code, Binary data, "
             "System Information (to know technical details about customer computer), Screenshot "
             "of "
             "specific window or whole desktop. And Heap status to catch memory leaks")},
        {"QyHTMLLabel5", general},
    };
    for (const auto& [name, text] : helps) {
        auto* label = Part<TQyHTMLLabel>(name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), text) << name;
        EXPECT_TRUE(label->wordWrap()) << name;
    }
    for (const char* image : {"Image1", "Image2", "Image3", "Image4", "Image5"}) {
        auto* box = Part<TQyImage>(image);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->size(), QSize(16, 16)) << image;
    }

    const std::pair<const char*, const char*> captions[] = {
        {"QyPopupButton1", "Send"},
        {"QyPopupButton2", "Watch"},
        {"QyPopupButton13", "Raise && Send"},
        {"QyPopupButton17", "Enter method"},
        {"QyPopupButton19", "Leave method"},
        {"Button1", "Start monitoring"},
        {"Button2", "Stop monitoring"},
        {"Button3", "As Source Code"},
        {"Button7", "As binary"},
        {"QyPopupButton18", "Send system Information"},
        {"Button5", "Send window screenshot"},
        {"Button4", "Send desktop screenshot "},
        {"Button6", "Send heap status"},
    };
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(Part<QAbstractButton>(name)->text(), caption) << name;
    EXPECT_EQ(Part<QGroupBox>("QyGroupBox1")->title(), " Source code logging");
    EXPECT_EQ(Part<QGroupBox>("QyGroupBox2")->title(), " System information logging ");
    // The label shows the same statement that the error listing must contain, as the listing test
    // checks.
    EXPECT_EQ(Part<QLabel>("QyLabel1")->text(),
              QStringLiteral("Exception: ") + QLatin1String(KXRDivisionStatement));
    EXPECT_TRUE(Part<QLabel>("QyLabel1")->font().bold());

    const std::pair<const char*, const char*> edits[] = {
        {"edtString", "String"},
        {"edtWarning", "Warning"},
        {"edtError", "Error"},
        {"edtFatal", "Fatal"},
        {"edtComment", "Comment"},
        {"edtEnterMetod", "TCustomClass.Create"},
        {"edtLeaveMethod", "TCustomClass.Create"},
    };
    for (const auto& [name, text] : edits) {
        EXPECT_EQ(Part<QLineEdit>(name)->text(), text) << name;
        EXPECT_EQ(Part<QLineEdit>(name)->width(), 200) << name;
    }
    // These are the controls' starting values. The button test later overwrites them with known
    // ones.
    EXPECT_EQ(Part<TQyIPEdit>("edtIP")->IPString(), "0.0.0.0");
    EXPECT_EQ(Part<TQyCurrencyEdit>("edtCurrency")->CurrencySymbol(), "$");
    EXPECT_EQ(Part<QDoubleSpinBox>("edtFloat")->maximum(), 100);
    EXPECT_EQ(Part<QDoubleSpinBox>("edtFloat")->singleStep(), 1);
    EXPECT_TRUE(Part<QDateTimeEdit>("edtDateTime")->calendarPopup());
    EXPECT_EQ(Part<QPlainTextEdit>("Memo1")->size(), QSize(633, 137));
    // The memo starts empty. The monitoring test relies on this when it expects exactly "aa" after
    // typing.
    EXPECT_TRUE(Part<QPlainTextEdit>("Memo1")->toPlainText().isEmpty());
}

TEST_F(DemoWindow, TheListingFollowsTheOpenPage) {
    OpenWindow({{"CPP.cpp", "int x;\n"}});
    auto* view = Part<TKXREditView>("sedtSource");
    struct TPageListing {
        const char* Document;
        const char* Text;
        bool ReadOnly;
        const char* Scheme;
    };
    const TPageListing listings[] = {
        {"docGeneral", KXRGeneralListing, true, "CPP"},
        {"docError", KXRErrorListing, true, "CPP"},
        {"docMessage", KXRMessageListing, true, "CPP"},
        {"docInformation", KXRInformationListing, false, "CPP"},
        {"docFlow", "", false, ""},
    };
    EXPECT_EQ(view->Document(), Part<TKXREditDocument>("docGeneral"));
    // Pages 1 to 4 are visited in turn, then the view is switched back to 0 and 4 twice. This
    // checks that returning to a page restores its document, not just that a first visit works.
    for (int i : {1, 2, 3, 4, 0, 4, 0}) {
        SCOPED_TRACE(i);
        OpenPage(i);
        const TPageListing& l = listings[i];
        ASSERT_EQ(view->Document(), Part<TKXREditDocument>(l.Document));
        EXPECT_EQ(view->text(), QString::fromUtf8(l.Text));
        EXPECT_EQ(view->isReadOnly(), l.ReadOnly);
        // The flow page has an empty, editable document with no scheme. The other pages use CPP,
        // and only the information listing is editable.
        EXPECT_EQ(view->Document()->ActiveSyntaxScheme(), l.Scheme);
    }
    // Every listing brings the library into scope first and shows the calls of its page.
    for (const char* text :
         {KXRGeneralListing, KXRErrorListing, KXRMessageListing, KXRInformationListing})
        EXPECT_TRUE(std::string_view(text).starts_with("#include <vantrel/Vantrel.h>\n")) << text;
    EXPECT_NE(std::string_view(KXRErrorListing).find(KXRDivisionStatement), std::string_view::npos);
    // The error listing must name the division statement and must not contain SendComment.
    EXPECT_EQ(std::string_view(KXRErrorListing).find("SendComment"), std::string_view::npos);
    EXPECT_FALSE(Part<TKXREditDocument>("docPreview")->ReadOnly());
}

TEST_F(DemoWindow, EditsOfAnEditableListingStayWhenThePageChanges) {
    OpenWindow({{"CPP.cpp", "int x;\n"}});
    auto* view = Part<TKXREditView>("sedtSource");
    OpenPage(3);
    // Typing at the start of the editable information listing puts "// mine" on a new first line.
    view->setCursorPosition(0, 0);
    QTest::keyClicks(view, "// mine");
    QTest::keyClick(view, Qt::Key_Return);
    const QString edited = view->text();
    OpenPage(0);
    OpenPage(3);
    // Both the edited text and the typed line survive a round trip through another page, which
    // shows that the document keeps the edits instead of being refilled from
    // KXRInformationListing.
    EXPECT_EQ(view->text(), edited);
    EXPECT_TRUE(edited.startsWith("// mine"));
}

TEST_F(DemoWindow, SelectAllThenCopyPutsTheWholeListingOnTheClipboard) {
    OpenWindow({{"CPP.cpp", "int x;\n"}});
    auto* menu = Part<QMenu>("QyPopupMenu1");
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Select all");
    EXPECT_EQ(menu->actions()[0]->objectName(), "QyMenuItem2");
    EXPECT_EQ(menu->actions()[1]->text(), "Copy");
    EXPECT_EQ(menu->actions()[1]->objectName(), "QyMenuItem1");
    // Only Copy is checked for a shortcut, and that shortcut is Ctrl+C.
    EXPECT_EQ(menu->actions()[1]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_C));
    for (QAction* action : menu->actions())
        EXPECT_EQ(action->icon().actualSize(QSize(16, 16)), QSize(16, 16));

    OpenPage(1);
    // The clipboard is cleared first so that text left from an earlier copy cannot make the check
    // pass.
    QApplication::clipboard()->clear();
    menu->actions()[0]->trigger();
    menu->actions()[1]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(KXRErrorListing));

    OpenPage(0);
    auto* view = Part<TKXREditView>("sedtSource");
    // The second path copies with the Ctrl+C key on the focused view instead of triggering the
    // Copy action.
    view->setFocus();
    menu->actions()[0]->trigger();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(KXRGeneralListing));
}

// Each button's one message, with the controls set to known values first.
TEST_F(DemoWindow, EachButtonSendsItsMessage) {
    OpenWindow({{"CPP.cpp", "int x;\n"}});
    // The time carries 250 milliseconds so that the check also covers the part below a second.
    const QDateTime when(QDate(2024, 5, 17), QTime(13, 45, 30, 250));
    Part<QDateTimeEdit>("edtDateTime")->setDateTime(when);
    Part<QSpinBox>("edtInteger")->setValue(-42);
    Part<QDoubleSpinBox>("edtFloat")->setValue(12.5);
    Part<TQyIPEdit>("edtIP")->SetOctets({192, 168, 0, 1});
    Part<TQyCurrencyEdit>("edtCurrency")->setText("12.34");
    // The expected value is built from the same date and time parts, so DateTimeToStr yields the
    // text the form should send.
    const TDateTime whenValue = EncodeDate(2024, 5, 17) + EncodeTime(13, 45, 30, 250);

    struct TCase {
        int Page;
        const char* Button;
        UnicodeString Title;
        TKXRLogMessageType Type;
        TGUID Subtype;
        std::uint32_t Level;
    };
    // Each row gives the page, button, title, message type, subtype and level. The levels used are
    // 200 for data, 1000 for warnings, 5000 for errors and exceptions, and 10000 for fatals. The
    // currency rows expect the text 12.34 as Currency{123400}, in ten-thousandths.
    const TCase cases[] = {
        {0, "QyPopupButton1", "edtString.Text=String", mtDataMessage, stString, 200},
        {0, "QyPopupButton2", "edtString.Text=String", mtWatchMessage, stString, 200},
        {0, "QyPopupButton3", UnicodeString("edtDateTime.DateTime=") + DateTimeToStr(whenValue),
         mtDataMessage, stDateTime, 200},
        {0, "QyPopupButton4", UnicodeString("edtDateTime.DateTime=") + DateTimeToStr(whenValue),
         mtWatchMessage, stDateTime, 200},
        {0, "QyPopupButton5", "edtInteger.Value=-42", mtDataMessage, stNumber, 200},
        {0, "QyPopupButton6", "edtInteger.Value=-42", mtWatchMessage, stNumber, 200},
        {0, "QyPopupButton7", UnicodeString("edtFloat.Value=") + FloatToStr(12.5), mtDataMessage,
         stNumber, 200},
        {0, "QyPopupButton8", UnicodeString("edtFloat.Value=") + FloatToStr(12.5), mtWatchMessage,
         stNumber, 200},
        {0, "QyPopupButton9", "edtIP.IPString=192.168.0.1", mtDataMessage, stString, 200},
        {0, "QyPopupButton10", "edtIP.IPString=192.168.0.1", mtWatchMessage, stString, 200},
        {0, "QyPopupButton11", UnicodeString("edtCurrency.Value=") + CurrToStr(Currency{123400}),
         mtDataMessage, stCurrency, 200},
        {0, "QyPopupButton12", UnicodeString("edtCurrency.Value=") + CurrToStr(Currency{123400}),
         mtWatchMessage, stNumber, 200},
        {1, "QyPopupButton13", "EDivByZero=Division by zero", mtDataMessage, stException, 5000},
        {1, "QyPopupButton14", "Warning=Warning", mtDataMessage, stWarning, 1000},
        {1, "QyPopupButton15", "Error=Error", mtDataMessage, stError, 5000},
        {1, "QyPopupButton16", "Fatal=Fatal", mtDataMessage, stFatal, 10000},
        {1, "QyPopupButton20", "Comment=Comment", mtDataMessage, stComment, 200},
        {3, "Button3", "CPP.cpp=CPP", mtDataMessage, stSourceCode, 200},
        {3, "Button7", "Binary=CPP.cpp", mtDataMessage, stBinary, 200},
        {3, "QyPopupButton18", "System Information", mtDataMessage, stSystemInformation, 200},
        {3, "Button5", "Bitmap=Form1", mtDataMessage, stImage, 200},
        {3, "Button4", "Bitmap=Current desktop", mtDataMessage, stImage, 200},
        {3, "Button6", "Heap Status=Application Heap", mtDataMessage, stIniProperties, 200},
        {4, "QyPopupButton17", "EnterMethod=TCustomClass.Create", mtFlowMessage, stFlow, 200},
        {4, "QyPopupButton19", "LeaveMethod=TCustomClass.Create", mtFlowMessage, stFlow, 200},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Button);
        // The page holding the button is opened first, so the click lands on a visible button.
        OpenPage(c.Page);
        const TReceived m = PressForOne(c.Button);
        EXPECT_EQ(Utf8(m.Title), Utf8(c.Title));
        EXPECT_EQ(m.Type, c.Type);
        // Subtypes are compared by name so that a mismatch prints readably.
        EXPECT_EQ(SubtypeName(m.Subtype), SubtypeName(c.Subtype));
        EXPECT_EQ(m.Level, c.Level);
    }
    // gtest builds the streamed message only when the check fails, so front() is read only when
    // Reports has an entry.
    EXPECT_TRUE(Reports.empty()) << Reports.front();
}

TEST_F(DemoWindow, TheValueControlsPassWhatTheyShow) {
    OpenWindow({{"CPP.cpp", "int x;\n"}});
    auto* ip = Part<TQyIPEdit>("edtIP");
    // The first octet's own line edit is looked up by object name inside the IP control.
    QLineEdit* firstOctet = ip->findChild<QLineEdit*>("octet1");
    struct TCase {
        std::function<void()> Set;
        int Page;
        const char* Button;
        UnicodeString Title;
    };
    // The cases run in order and share the form. The IP typed in the second case is still set
    // later, and the first case sees the untouched 0.0.0.0.
    const TCase cases[] = {
        {[] {}, 0, "QyPopupButton9", "edtIP.IPString=0.0.0.0"},
        {[&] {
             QTest::mouseClick(firstOctet, Qt::LeftButton);
             firstOctet->selectAll();
             // Each key goes to whichever widget has focus at that moment. The IP control's own
             // focus moves between octets therefore decide where digits land, and the result must
             // read 10.0.0.255.
             for (const char c : std::string("10.0.0.255"))
                 QTest::keyClick(QApplication::focusWidget(), c);
         },
         0, "QyPopupButton9", "edtIP.IPString=10.0.0.255"},
        {[&] { Part<TQyCurrencyEdit>("edtCurrency")->setText("-12.34"); }, 0, "QyPopupButton11",
         UnicodeString("edtCurrency.Value=") + CurrToStr(Currency{-123400})},
        {[&] { Part<QLineEdit>("edtString")->clear(); }, 0, "QyPopupButton1", "edtString.Text="},
        {[&] { Part<QLineEdit>("edtWarning")->clear(); }, 1, "QyPopupButton14", "Warning="},
        {[&] { Part<QLineEdit>("edtComment")->clear(); }, 1, "QyPopupButton20", "Comment="},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Button);
        OpenPage(c.Page);
        c.Set();
        EXPECT_EQ(Utf8(PressForOne(c.Button).Title), Utf8(c.Title));
    }
}

TEST_F(DemoWindow, RepeatedPressesSendOneMessageEach) {
    OpenWindow({{"CPP.cpp", "int x;\n"}});
    for (const auto& [page, button, title] :
         {std::tuple{0, "QyPopupButton2", "edtString.Text=String"},
          std::tuple{1, "QyPopupButton13", "EDivByZero=Division by zero"},
          std::tuple{4, "QyPopupButton19", "LeaveMethod=TCustomClass.Create"},
          std::tuple{4, "QyPopupButton17", "EnterMethod=TCustomClass.Create"}}) {
        OpenPage(page);
        // Two presses must give exactly two messages, one each, for the string watch, the
        // exception, and the flow buttons. Leave is pressed before enter.
        for (int i = 0; i < 2; ++i) EXPECT_EQ(Utf8(PressForOne(button).Title), title);
    }
    EXPECT_TRUE(Reports.empty());
}

TEST_F(DemoWindow, MonitoringLogsTheMemosMessagesWhileOn) {
    OpenWindow({{"CPP.cpp", "int x;\n"}});
    auto* hook = Part<TKXRHookComponent>("KXRHookComponent1");
    auto* memo = Part<QPlainTextEdit>("Memo1");
    EXPECT_FALSE(hook->Active());
    EXPECT_EQ(hook->Control(), memo);

    auto typeIntoMemo = [&] {
        // The message page is opened each time because the helper is also called after the general
        // page was opened.
        OpenPage(2);
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        QTest::keyClick(memo, Qt::Key_A);
    };
    // The general page's string send marks a point in what arrives: everything sent before it
    // has arrived once it has.
    int markers = 0;
    auto sendMarker = [&] {
        OpenPage(0);
        Press("QyPopupButton1");
        ++markers;
        // Waits until the number of string messages equals the markers sent so far, and returns
        // everything received up to then.
        return Receiver.WaitUntil([&](const std::vector<TReceived>& all) {
            return std::ranges::count_if(
                       all, [](const TReceived& m) { return m.Subtype == stString; }) == markers;
        });
    };

    // This first 'a' is typed while monitoring is off.
    typeIntoMemo();
    OpenPage(2);
    // Start is pressed twice. The hook must simply be active afterwards.
    Press("Button1");
    Press("Button1");
    EXPECT_TRUE(hook->Active());
    typeIntoMemo();
    Press("Button2");
    EXPECT_FALSE(hook->Active());
    // Both keys reach the memo whether or not it is hooked.
    EXPECT_EQ(memo->toPlainText(), "aa");

    std::vector<TReceived> all = sendMarker();
    ASSERT_GE(all.size(), 2u);
    std::vector<std::string> titles;
    // The last message is the marker itself. Every one before it must be a window message from the
    // hooked memo, which also shows that the typing done while off sent nothing.
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
        EXPECT_EQ(all[i].Subtype, stWindowMessage);
        EXPECT_EQ(all[i].Type, mtDataMessage);
        titles.push_back(Utf8(all[i].Title));
    }
    // The toolkit's own events are no window messages.
    EXPECT_TRUE(std::ranges::none_of(
        titles, [](const std::string& t) { return t.find("Unknown") != std::string::npos; }));
    for (const char* name :
         {"WM_LBUTTONDOWN", "WM_LBUTTONUP", "WM_SETFOCUS", "WM_KEYDOWN", "WM_CHAR", "WM_KEYUP"}) {
        const bool seen = std::ranges::any_of(titles, [&](const std::string& t) {
            // A title looks like "Message=Message: WM_KEYDOWN,…". The name is matched with its
            // comma, so that, for example, WM_KEYDOWN does not match another name that begins with
            // it.
            return t.starts_with(std::string("Message=Message: ") + name + ",");
        });
        EXPECT_TRUE(seen) << name;
    }

    // Off again: typing logs nothing.
    typeIntoMemo();
    const std::size_t before = all.size();
    all = sendMarker();
    // Exactly one new message, the marker, arrived, so typing after Stop logged nothing.
    EXPECT_EQ(all.size(), before + 1);
}

TEST_F(DemoWindow, ListsTheSampleFolderWithoutEnteringSubFolders) {
    OpenWindow({{"C.c", "int main;\n"}, {"SQL.sql", "select 1;\n"}, {"more/", ""}});
    auto* list = Part<QComboBox>("edtSourceList");
    std::vector<std::string> expected;
    // The expected list takes readdir's order, so the combo box must keep the file-system order
    // instead of sorting. The sub-folder "more" appears as an entry, but nothing inside it is
    // listed.
    for (const std::string& name : Samples->Entries()) expected.push_back("test_languages/" + name);
    std::vector<std::string> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->itemText(i).toStdString());
    EXPECT_EQ(items, expected);
    EXPECT_EQ(items.size(), 3u);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_FALSE(list->isEditable());
    // The window previews item 0 when it opens. Previewing only fails when that item is the
    // folder, which gives exactly one report.
    if (expected.front() == "test_languages/more")
        EXPECT_EQ(Reports.size(), 1u);
    else
        EXPECT_TRUE(Reports.empty());
}

TEST_F(DemoWindow, ThePreviewTakesTheSchemeFromTheFileName) {
    OpenWindow({{"CPP.cpp", "int x;\n"},
                {"x.tar.gz", "archive\n"},
                {"README", "read me\n"},
                {".hidden", "secret\n"}});
    auto* list = Part<QComboBox>("edtSourceList");
    auto* preview = Part<TKXREditDocument>("docPreview");
    // Reports raised while the window opened are dropped, so only the choices below are counted.
    Reports.clear();
    auto choose = [&](const char* name) {
        const int index = list->findText(QStringLiteral("test_languages/") + name);
        ASSERT_GE(index, 0) << name;
        Choose(index);
    };
    choose("CPP.cpp");
    // The preview shows the file without its final line break.
    EXPECT_EQ(preview->Text(), "int x;");
    EXPECT_EQ(preview->ActiveSyntaxScheme(), "CPP");
    choose("x.tar.gz");
    EXPECT_EQ(preview->Text(), "archive");
    // The scheme name is the part of the file name before the first dot. For x.tar.gz that is "x",
    // which is unknown, so one report is raised and the previous CPP scheme stays.
    EXPECT_EQ(preview->ActiveSyntaxScheme(), "CPP");
    ASSERT_EQ(Reports.size(), 1u);
    EXPECT_EQ(Reports[0], "Can't find syntax scheme by name: x");
    choose("README");
    EXPECT_EQ(preview->Text(), "read me");
    // README has no dot and gets an empty scheme without a report. For .hidden the part before the
    // dot is empty, which also gives "" with no new report.
    EXPECT_EQ(preview->ActiveSyntaxScheme(), "");
    choose(".hidden");
    EXPECT_EQ(preview->ActiveSyntaxScheme(), "");
    EXPECT_EQ(Reports.size(), 1u);
}

TEST_F(DemoWindow, SendsSampleFilesAsSourceCodeAndAsBinary) {
    OpenWindow({{"Text.abc", "a\nb\nc"},
                {"Text.bom", "\xEF\xBB\xBFh\xC3\xA9llo\n"},
                {"Text.empty", ""},
                {"x.tar.gz", "zip\r\n"},
                {"README", "plain\r\n"}});
    auto* list = Part<QComboBox>("edtSourceList");
    OpenPage(3);
    struct TCase {
        const char* File;
        const char* Title;
        std::string SourcePayload;
        std::u16string Text;
    };
    // The source-code payload is a UTF-8 BOM followed by the text with each line ending as CRLF,
    // and a final CRLF is added. For example, "a\nb\nc" becomes "a\r\nb\r\nc\r\n". A BOM already
    // in the file appears only once, and existing CRLFs are not doubled.
    const TCase cases[] = {
        {"Text.abc", "Text.abc=Text",
         "\xEF\xBB\xBF"
         "a\r\nb\r\nc\r\n",
         u"a\r\nb\r\nc\r\n"},
        {"Text.bom", "Text.bom=Text",
         "\xEF\xBB\xBF"
         "h\xC3\xA9llo\r\n",
         u"h\u00E9llo\r\n"},
        {"Text.empty", "Text.empty=Text", "\xEF\xBB\xBF", u""},
        {"x.tar.gz", "x.tar.gz=x",
         "\xEF\xBB\xBF"
         "zip\r\n",
         u"zip\r\n"},
        {"README", "README=",
         "\xEF\xBB\xBF"
         "plain\r\n",
         u"plain\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        Choose(list->findText(QStringLiteral("test_languages/") + c.File));
        const TReceived source = PressForOne("Button3");
        EXPECT_EQ(Utf8(source.Title), c.Title);
        EXPECT_EQ(source.Subtype, stSourceCode);
        EXPECT_EQ(source.Payload, Bytes(c.SourcePayload));
        // The binary send is titled with the full file name, and its payload is the same text as
        // UTF-16LE without a BOM. For example, é is sent as E9 00.
        const TReceived binary = PressForOne("Button7");
        EXPECT_EQ(Utf8(binary.Title), std::string("Binary=") + c.File);
        EXPECT_EQ(binary.Subtype, stBinary);
        EXPECT_EQ(binary.Payload, Utf16Le(c.Text));
    }

    // Every send reads the file again; the preview keeps what it showed.
    std::ofstream("test_languages/README", std::ios::binary) << "changed\n";
    EXPECT_EQ(PressForOne("Button3").Payload, Bytes("\xEF\xBB\xBF"
                                                    "changed\r\n"));
    EXPECT_EQ(Part<TKXREditDocument>("docPreview")->Text(), "plain");
}

TEST_F(DemoWindow, AFolderEntryOrAVanishedFileIsReportedAndNothingIsSent) {
    OpenWindow({{"CPP.cpp", "int x;\n"}, {"more/", ""}});
    auto* list = Part<QComboBox>("edtSourceList");
    OpenPage(3);
    Reports.clear();
    // Choosing the folder fails once for the preview and once for each of the two sends, giving 3
    // reports.
    Choose(list->findText("test_languages/more"));
    Press("Button3");
    Press("Button7");
    // The preview and both sends fail for the folder.
    EXPECT_EQ(Reports.size(), 3u);
    // The file is deleted after it was listed. Choosing it then fails three more times with the
    // same text.
    std::filesystem::remove("test_languages/CPP.cpp");
    Choose(list->findText("test_languages/CPP.cpp"));
    Press("Button3");
    Press("Button7");
    ASSERT_EQ(Reports.size(), 6u);
    for (std::size_t i = 3; i < 6; ++i)
        EXPECT_EQ(Reports[i], "Cannot open file test_languages/CPP.cpp");
    OpenPage(4);
    EXPECT_EQ(Utf8(PressForOne("QyPopupButton17").Title), "EnterMethod=TCustomClass.Create");
    // The only message received is the enter-method one, so none of the six failed attempts sent
    // anything.
    EXPECT_EQ(Receiver.Messages().size(), 1u);
}

// The parameter chooses how samples are missing. True gives an empty test_languages folder and
// false gives no folder at all.
class DemoWindowWithoutSamples : public DemoWindow, public ::testing::WithParamInterface<bool> {};

TEST_P(DemoWindowWithoutSamples, ReportsTheFailedPreviewAndOpens) {
    OpenWindow({}, /*AMakeFolder=*/GetParam());
    ASSERT_EQ(Reports.size(), 1u);
    // The report names the folder as it was looked for, in the current directory.
    const std::string folder = (std::filesystem::current_path() / "test_languages").string();
    EXPECT_EQ(Reports[0], (GetParam() ? "No files in " : "Cannot open folder ") + folder);
    EXPECT_TRUE(Form->isVisible());
    // The window still opens, with an empty list and an empty preview.
    EXPECT_EQ(Part<QComboBox>("edtSourceList")->count(), 0);
    EXPECT_TRUE(Part<TKXREditDocument>("docPreview")->Text().isEmpty());
    // The creation handler's earlier step has run: monitoring is off.
    EXPECT_FALSE(Part<TKXRHookComponent>("KXRHookComponent1")->Active());
    OpenPage(3);
    Press("Button3");
    // Sending with no file chosen adds exactly one report.
    EXPECT_EQ(Reports.size(), 2u);
}

// Bool() runs the suite with false and with true, covering the missing folder and the empty
// folder.
INSTANTIATE_TEST_SUITE_P(EmptyAndMissingFolder, DemoWindowWithoutSamples, ::testing::Bool());

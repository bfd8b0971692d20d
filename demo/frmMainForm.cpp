#include "demo/frmMainForm.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFrame>
#include <QGroupBox>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>

#include "controls/QyAdvancedPanel.h"
#include "controls/QyCurrencyEdit.h"
#include "controls/QyHTMLLabel.h"
#include "controls/QyIPEdit.h"
#include "demo/DemoApplication.h"
#include "demo/KXRHookComponent.h"
#include "demo/SampleFiles.h"
#include "demo/frmMainFormListings.h"
#include "editor/KXREditDocument.h"
#include "editor/KXREditView.h"
#include "editor/KXRListingIcons.h"
#include <vantrel/log/KXRLog.h>
#include <vantrel/platform/rtl/SysUtils.h>

namespace vantrel {

namespace {

const QString GeneralHelp =
    QStringLiteral("These examples show basic features for logging different types of data. "
                   "Basically, Vantrel has two way "
                   "to send data. \u201C.Watch*\u201D methods are used to view only last value. "
                   "\u201C.Send*\u201D methods "
                   "allow view all values that was sent to Console.");
const QString ErrorsHelp =
    QStringLiteral("One of the key feature of Vantrel is logging errors, warnings, exception and "
                   "fatals. It can be used when "
                   "standard debugger is not available (as example \u2013 on customer computer)");
const QString MessageHelp =
    QStringLiteral("This example show KXRLog.SendMessage ability with Hooking message queue. Press "
                   "\u201CStart monitoing\u201D "
                   "button to start hooking windows messages for Memo. This feature can be useful "
                   "for debugging custom, or "
                   "extend standard controls. To stop hooking press \u201CStop monitoring\u201D");
const QString InformationHelp =
    QStringLiteral("Vantrel has tools to send and complex information such as Source code, Binary "
                   "data, System Information "
                   "(to know technical details about customer computer), Screenshot of specific "
                   "window or whole desktop. And "
                   "Heap status to catch memory leaks");

// Window geometry.
constexpr int ClientWidth = 662;
constexpr int ClientHeight = 507;
constexpr int PagesHeight = 283;
constexpr int ListingHeight = 224;
// Rows of edits and buttons on the pages.
constexpr int RowTop = 8;
constexpr int RowStep = 31;
constexpr int EditWidth = 200;
constexpr int EditHeight = 23;
constexpr int ButtonWidth = 75;
constexpr int ButtonHeight = 25;

QRect EditRect(int ARow) { return {8, RowTop + ARow * RowStep + 1, EditWidth, EditHeight}; }

QRect ButtonRect(int ARow, int AColumn, int AWidth = ButtonWidth) {
    return {8 + EditWidth + 6 + AColumn * (ButtonWidth + 6), RowTop + ARow * RowStep, AWidth,
            ButtonHeight};
}

UnicodeString TextOf(const QLineEdit* AEdit) { return AEdit->text().toStdU16String(); }

// A picker's date and time as a day count since 1899-12-30; before that day the time of day
// counts away from zero, as in every date-time of this form.
TDateTime ToDateTime(const QDateTime& AValue) {
    const QDate d = AValue.date();
    const QTime t = AValue.time();
    const TDateTime date = EncodeDate(d.year(), d.month(), d.day());
    const TDateTime time = EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
    return date < 0 ? date - time : date + time;
}

// The integer division of the platform: a zero divisor raises EDivByZero.
std::int32_t Div(std::int32_t ADividend, std::int32_t ADivisor) {
    if (ADivisor == 0) throw EDivByZero("Division by zero");
    return ADividend / ADivisor;
}

// Short date followed by long time, the picker's "c" format, from the process-wide format
// settings that the library renders dates with. Their patterns read as Qt's, except the AM/PM
// marker: t or tt there, AP here.
QString ShortDateLongTimeFormat() {
    const TFormatSettings& settings = FormatSettings();
    const QString pattern = QString::fromStdU16String(
        (settings.ShortDateFormat + u" " + settings.LongTimeFormat).u16());
    QString format;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('\'')) quoted = !quoted;
        if (quoted || (c != QLatin1Char('t') && c != QLatin1Char('T'))) {
            format += c;
            continue;
        }
        format += QStringLiteral("AP");
        while (i + 1 < pattern.size() && pattern[i + 1].toLower() == QLatin1Char('t')) ++i;
    }
    return format;
}

} // namespace

TForm9::TForm9(QWidget* AParent) : QWidget(AParent) {
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Vantrel demo"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    QFont tahoma(QStringLiteral("Tahoma"), 8);
    tahoma.setStyleHint(QFont::SansSerif);
    setFont(tahoma);
    setFixedSize(ClientWidth, ClientHeight);

    pgDemos = new QTabWidget(this);
    pgDemos->setObjectName(QStringLiteral("pgDemos"));
    pgDemos->setGeometry(0, 0, ClientWidth, PagesHeight);
    CreateGeneralPage();
    CreateErrorsPage();
    CreateMessagePage();
    CreateInformationPage();
    CreateFlowPage();
    CreateListingArea();
    CreateDocuments();
    pgDemos->setCurrentIndex(0);
    sedtSource->SetDocument(docGeneral);
    connect(pgDemos, &QTabWidget::currentChanged, this,
            [this] { RunEventHandler([this] { pgDemosChange(); }); });

    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());

    RunEventHandler([this] { FormCreate(); });
}

TForm9::~TForm9() {
    RunEventHandler([this] { FormDestroy(); });
}

QFrame* TForm9::AddPage(const char* ATabName, const QString& ACaption, const char* APanelName) {
    auto* tab = new QWidget;
    tab->setObjectName(QLatin1String(ATabName));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(tab);
    panel->setObjectName(QLatin1String(APanelName));
    panel->setFrameShape(QFrame::NoFrame);
    layout->addWidget(panel);
    pgDemos->addTab(tab, ACaption);
    return panel;
}

void TForm9::AddHelp(QWidget* APanel, const char* ALabelName, const char* AImageName,
                     const QString& AText, const QRect& ABounds) {
    auto* image = new TQyImage(QSize(16, 16), APanel);
    image->setObjectName(QLatin1String(AImageName));
    image->move(ABounds.topLeft());
    auto* label = new TQyHTMLLabel(AText, APanel);
    label->setObjectName(QLatin1String(ALabelName));
    label->setGeometry(ABounds.adjusted(22, 0, 0, 0));
}

QPushButton* TForm9::AddButton(QWidget* AParent, const char* AName, const QString& ACaption,
                               const QRect& ABounds, void (TForm9::*AHandler)()) {
    auto* button = new QPushButton(ACaption, AParent);
    button->setObjectName(QLatin1String(AName));
    button->setGeometry(ABounds);
    connect(button, &QPushButton::clicked, this,
            [this, AHandler] { RunEventHandler([this, AHandler] { (this->*AHandler)(); }); });
    return button;
}

QLineEdit* TForm9::AddEdit(QWidget* AParent, const char* AName, const QString& AText,
                           const QRect& ABounds) {
    auto* edit = new QLineEdit(AText, AParent);
    edit->setObjectName(QLatin1String(AName));
    edit->setGeometry(ABounds);
    return edit;
}

void TForm9::CreateGeneralPage() {
    QFrame* panel = AddPage("tabGeneral", QStringLiteral("General logging"), "QyPanel1");
    const QString send = QStringLiteral("Send");
    const QString watch = QStringLiteral("Watch");

    edtString = AddEdit(panel, "edtString", QStringLiteral("String"), EditRect(0));
    AddButton(panel, "QyPopupButton1", send, ButtonRect(0, 0), &TForm9::QyPopupButton1Click);
    AddButton(panel, "QyPopupButton2", watch, ButtonRect(0, 1), &TForm9::QyPopupButton2Click);

    edtDateTime = new QDateTimeEdit(QDateTime::currentDateTime(), panel);
    edtDateTime->setObjectName(QStringLiteral("edtDateTime"));
    edtDateTime->setDisplayFormat(ShortDateLongTimeFormat());
    edtDateTime->setCalendarPopup(true);
    edtDateTime->setGeometry(EditRect(1));
    AddButton(panel, "QyPopupButton3", send, ButtonRect(1, 0), &TForm9::QyPopupButton3Click);
    AddButton(panel, "QyPopupButton4", watch, ButtonRect(1, 1), &TForm9::QyPopupButton4Click);

    edtInteger = new QSpinBox(panel);
    edtInteger->setObjectName(QStringLiteral("edtInteger"));
    edtInteger->setRange(std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max());
    edtInteger->setGeometry(EditRect(2));
    AddButton(panel, "QyPopupButton5", send, ButtonRect(2, 0), &TForm9::QyPopupButton5Click);
    AddButton(panel, "QyPopupButton6", watch, ButtonRect(2, 1), &TForm9::QyPopupButton6Click);

    // Page Up and Page Down step ten single steps: the page step of 10.
    edtFloat = new QDoubleSpinBox(panel);
    edtFloat->setObjectName(QStringLiteral("edtFloat"));
    edtFloat->setSingleStep(1);
    edtFloat->setMaximum(100);
    edtFloat->setGeometry(EditRect(3));
    AddButton(panel, "QyPopupButton7", send, ButtonRect(3, 0), &TForm9::QyPopupButton7Click);
    AddButton(panel, "QyPopupButton8", watch, ButtonRect(3, 1), &TForm9::QyPopupButton8Click);

    edtIP = new TQyIPEdit(panel);
    edtIP->setObjectName(QStringLiteral("edtIP"));
    edtIP->setGeometry(EditRect(4));
    AddButton(panel, "QyPopupButton9", send, ButtonRect(4, 0), &TForm9::QyPopupButton9Click);
    AddButton(panel, "QyPopupButton10", watch, ButtonRect(4, 1), &TForm9::QyPopupButton10Click);

    edtCurrency = new TQyCurrencyEdit(panel);
    edtCurrency->setObjectName(QStringLiteral("edtCurrency"));
    edtCurrency->SetCurrencySymbol(QStringLiteral("$"));
    edtCurrency->setGeometry(EditRect(5));
    AddButton(panel, "QyPopupButton11", send, ButtonRect(5, 0), &TForm9::QyPopupButton11Click);
    AddButton(panel, "QyPopupButton12", watch, ButtonRect(5, 1), &TForm9::QyPopupButton12Click);

    AddHelp(panel, "QyHTMLLabel2", "Image2", GeneralHelp, QRect(382, RowTop + 4, 262, 200));
}

void TForm9::CreateErrorsPage() {
    QFrame* panel = AddPage("tabErrors", QStringLiteral("Errors logging"), "QyPanel2");
    const QString send = QStringLiteral("Send");

    auto* label =
        new QLabel(QStringLiteral("Exception: ") + QLatin1String(KXRDivisionStatement), panel);
    label->setObjectName(QStringLiteral("QyLabel1"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    const int labelWidth = std::max(EditWidth, label->sizeHint().width());
    label->setGeometry(8, RowTop, labelWidth, ButtonHeight);
    // "&&" shows one ampersand and makes no accelerator.
    AddButton(panel, "QyPopupButton13", QStringLiteral("Raise && Send"),
              QRect(8 + labelWidth + 6, RowTop, 90, ButtonHeight), &TForm9::QyPopupButton13Click);

    edtWarning = AddEdit(panel, "edtWarning", QStringLiteral("Warning"), EditRect(1));
    AddButton(panel, "QyPopupButton14", send, ButtonRect(1, 0), &TForm9::QyPopupButton14Click);
    edtError = AddEdit(panel, "edtError", QStringLiteral("Error"), EditRect(2));
    AddButton(panel, "QyPopupButton15", send, ButtonRect(2, 0), &TForm9::QyPopupButton15Click);
    edtFatal = AddEdit(panel, "edtFatal", QStringLiteral("Fatal"), EditRect(3));
    AddButton(panel, "QyPopupButton16", send, ButtonRect(3, 0), &TForm9::QyPopupButton16Click);
    edtComment = AddEdit(panel, "edtComment", QStringLiteral("Comment"), EditRect(4));
    AddButton(panel, "QyPopupButton20", send, ButtonRect(4, 0), &TForm9::QyPopupButton20Click);

    AddHelp(panel, "QyHTMLLabel3", "Image3", ErrorsHelp, QRect(382, RowTop + 4, 262, 200));
}

void TForm9::CreateMessagePage() {
    QFrame* panel = AddPage("tabSendMessage", QStringLiteral(".SendWindowMessage"), "QyPanel3");
    AddButton(panel, "Button1", QStringLiteral("Start monitoring"),
              QRect(8, RowTop, 95, ButtonHeight), &TForm9::Button1Click);
    AddButton(panel, "Button2", QStringLiteral("Stop monitoring"),
              QRect(8, RowTop + RowStep, 95, ButtonHeight), &TForm9::Button2Click);
    AddHelp(panel, "QyHTMLLabel1", "Image1", MessageHelp, QRect(112, RowTop + 4, 530, 80));
    Memo1 = new QPlainTextEdit(panel);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 100, 633, 137);
    // Created active: the component hooks the memo as soon as it has it; the creation handler
    // switches monitoring off again.
    KXRHookComponent1 = new TKXRHookComponent(this);
    KXRHookComponent1->setObjectName(QStringLiteral("KXRHookComponent1"));
    KXRHookComponent1->SetControl(Memo1);
    // Qt cannot carry an exception through its event dispatch: the report is made right here.
    KXRHookComponent1->SetOnMessage([this](QObject* Sender, TMessage& Message, bool& Handled) {
        RunEventHandler([&] { calendarMessage(Sender, Message, Handled); });
    });
}

void TForm9::CreateInformationPage() {
    QFrame* panel = AddPage("tabInformation", QStringLiteral("Information logging"), "QyPanel4");

    auto* source = new QGroupBox(QStringLiteral(" Source code logging"), panel);
    source->setObjectName(QStringLiteral("QyGroupBox1"));
    source->setGeometry(8, 2, 633, 177);
    edtSourceList = new QComboBox(source);
    edtSourceList->setObjectName(QStringLiteral("edtSourceList"));
    edtSourceList->setEditable(false);
    edtSourceList->setGeometry(10, 20, 265, 23);
    connect(edtSourceList, &QComboBox::activated, this,
            [this] { RunEventHandler([this] { edtSourceListChange(); }); });
    AddButton(source, "Button3", QStringLiteral("As Source Code"), QRect(281, 19, 95, ButtonHeight),
              &TForm9::Button3Click);
    AddButton(source, "Button7", QStringLiteral("As binary"), QRect(382, 19, 75, ButtonHeight),
              &TForm9::Button7Click);
    KXREditView1 = new TKXREditView(source);
    KXREditView1->setObjectName(QStringLiteral("KXREditView1"));
    KXREditView1->setGeometry(10, 50, 447, 118);
    AddHelp(source, "QyHTMLLabel4", "Image4", InformationHelp, QRect(463, 18, 166, 156));

    auto* system = new QGroupBox(QStringLiteral(" System information logging "), panel);
    system->setObjectName(QStringLiteral("QyGroupBox2"));
    system->setGeometry(8, 183, 633, 58);
    QPushButton* info =
        AddButton(system, "QyPopupButton18", QStringLiteral("Send system Information"),
                  QRect(10, 22, 148, ButtonHeight), &TForm9::QyPopupButton18Click);
    QPushButton* window = AddButton(system, "Button5", QStringLiteral("Send window screenshot"),
                                    QRect(164, 22, 148, ButtonHeight), &TForm9::Button5Click);
    QPushButton* desktop = AddButton(system, "Button4", QStringLiteral("Send desktop screenshot "),
                                     QRect(318, 22, 148, ButtonHeight), &TForm9::Button4Click);
    QPushButton* heap = AddButton(system, "Button6", QStringLiteral("Send heap status"),
                                  QRect(472, 22, 148, ButtonHeight), &TForm9::Button6Click);
    setTabOrder(info, desktop);
    setTabOrder(desktop, window);
    setTabOrder(window, heap);
}

void TForm9::CreateFlowPage() {
    QFrame* panel = AddPage("KXRTabSheet1", QStringLiteral("Flow control"), "QyPanel5");
    edtEnterMetod =
        AddEdit(panel, "edtEnterMetod", QStringLiteral("TCustomClass.Create"), EditRect(0));
    AddButton(panel, "QyPopupButton17", QStringLiteral("Enter method"), ButtonRect(0, 0, 90),
              &TForm9::QyPopupButton17Click);
    edtLeaveMethod =
        AddEdit(panel, "edtLeaveMethod", QStringLiteral("TCustomClass.Create"), EditRect(1));
    AddButton(panel, "QyPopupButton19", QStringLiteral("Leave method"), ButtonRect(1, 0, 90),
              &TForm9::QyPopupButton19Click);
    AddHelp(panel, "QyHTMLLabel5", "Image5", GeneralHelp, QRect(382, RowTop + 4, 262, 200));
}

void TForm9::CreateListingArea() {
    QyAdvancedPanel3 = new TQyAdvancedPanel(QStringLiteral("Source code"), this);
    QyAdvancedPanel3->setObjectName(QStringLiteral("QyAdvancedPanel3"));
    QyAdvancedPanel3->setGeometry(0, ClientHeight - ListingHeight, ClientWidth, ListingHeight);
    auto* layout = new QVBoxLayout(QyAdvancedPanel3);
    layout->setContentsMargins(0, 0, 0, 0);
    sedtSource = new TKXREditView(QyAdvancedPanel3);
    sedtSource->setObjectName(QStringLiteral("sedtSource"));
    layout->addWidget(sedtSource);

    KXRPNGImageList1 = KXRListingIcons();
    QyPopupMenu1 = new QMenu(this);
    QyPopupMenu1->setObjectName(QStringLiteral("QyPopupMenu1"));
    QyMenuItem2 = QyPopupMenu1->addAction(QIcon(KXRPNGImageList1[1]), QStringLiteral("Select all"));
    QyMenuItem2->setObjectName(QStringLiteral("QyMenuItem2"));
    QyMenuItem1 = QyPopupMenu1->addAction(QIcon(KXRPNGImageList1[0]), QStringLiteral("Copy"));
    QyMenuItem1->setObjectName(QStringLiteral("QyMenuItem1"));
    QyMenuItem1->setShortcut(QKeySequence::Copy);
    QyMenuItem1->setShortcutContext(Qt::WidgetShortcut);
    sedtSource->addAction(QyMenuItem1);
    connect(QyMenuItem2, &QAction::triggered, this,
            [this] { RunEventHandler([this] { QyMenuItem2Click(); }); });
    connect(QyMenuItem1, &QAction::triggered, this,
            [this] { RunEventHandler([this] { QyMenuItem1Click(); }); });
    sedtSource->SetPopupMenu(QyPopupMenu1);
}

void TForm9::CreateDocuments() {
    auto makeDocument = [this](const char* AName, const char* AText, bool AReadOnly,
                               const char* AScheme) {
        auto* doc = new TKXREditDocument(this);
        doc->setObjectName(QLatin1String(AName));
        doc->SetText(QString::fromUtf8(AText));
        doc->SetReadOnly(AReadOnly);
        doc->SetActiveSyntaxScheme(QLatin1String(AScheme));
        return doc;
    };
    docGeneral = makeDocument("docGeneral", KXRGeneralListing, true, "CPP");
    docError = makeDocument("docError", KXRErrorListing, true, "CPP");
    docMessage = makeDocument("docMessage", KXRMessageListing, true, "CPP");
    docInformation = makeDocument("docInformation", KXRInformationListing, false, "CPP");
    docFlow = makeDocument("docFlow", "", false, "");
    docPreview = makeDocument("docPreview", "", false, "");
    KXREditView1->SetDocument(docPreview);
}

void TForm9::FormCreate() {
    KXRHookComponent1->SetActive(false);
    LStr = std::make_unique<TStringList>();
    ListFolder(KXRSampleFolder, false, *LStr, u"*.*");
    edtSourceList->clear();
    for (int i = 0; i < LStr->Count(); ++i)
        edtSourceList->addItem(QString::fromStdU16String(LStr->Get(i).u16()));
    // Without a first item there is nothing to load: the report says where the folder was looked
    // for.
    if (LStr->Count() == 0) RaiseEmptyFolder(KXRSampleFolder);
    edtSourceList->setCurrentIndex(0);
    edtSourceListChange();
}

void TForm9::FormDestroy() { LStr.reset(); }

void TForm9::pgDemosChange() {
    TKXREditDocument* const documents[] = {docGeneral, docError, docMessage, docInformation,
                                           docFlow};
    const int index = pgDemos->currentIndex();
    if (index >= 0 && index < static_cast<int>(std::size(documents)))
        sedtSource->SetDocument(documents[index]);
}

void TForm9::QyMenuItem2Click() { sedtSource->selectAll(); }

void TForm9::QyMenuItem1Click() { sedtSource->copy(); }

void TForm9::QyPopupButton1Click() { KXRLog->SendString("edtString.Text", TextOf(edtString)); }

void TForm9::QyPopupButton2Click() { KXRLog->WatchString("edtString.Text", TextOf(edtString)); }

void TForm9::QyPopupButton3Click() {
    KXRLog->SendDateTime("edtDateTime.DateTime", ToDateTime(edtDateTime->dateTime()));
}

void TForm9::QyPopupButton4Click() {
    KXRLog->WatchDateTime("edtDateTime.DateTime", ToDateTime(edtDateTime->dateTime()));
}

void TForm9::QyPopupButton5Click() { KXRLog->SendInteger("edtInteger.Value", edtInteger->value()); }

void TForm9::QyPopupButton6Click() {
    KXRLog->WatchInteger("edtInteger.Value", edtInteger->value());
}

void TForm9::QyPopupButton7Click() { KXRLog->SendFloat("edtFloat.Value", edtFloat->value()); }

void TForm9::QyPopupButton8Click() { KXRLog->WatchFloat("edtFloat.Value", edtFloat->value()); }

void TForm9::QyPopupButton9Click() {
    KXRLog->SendFormatString(
        "edtIP.IPString", "%d.%d.%d.%d",
        {int(edtIP->Octet(1)), int(edtIP->Octet(2)), int(edtIP->Octet(3)), int(edtIP->Octet(4))});
}

void TForm9::QyPopupButton10Click() {
    KXRLog->WatchFormatString(
        "edtIP.IPString", "%d.%d.%d.%d",
        {int(edtIP->Octet(1)), int(edtIP->Octet(2)), int(edtIP->Octet(3)), int(edtIP->Octet(4))});
}

void TForm9::QyPopupButton11Click() {
    KXRLog->SendCurrency("edtCurrency.Value", Currency{edtCurrency->Value()});
}

void TForm9::QyPopupButton12Click() {
    KXRLog->WatchCurrency("edtCurrency.Value", Currency{edtCurrency->Value()});
}

void TForm9::QyPopupButton13Click() {
    try {
        std::int32_t LVar1, LVar2, LVar3;
        LVar3 = 0;
        LVar2 = 30;
        LVar1 = Div(LVar2, LVar3);
        const QString LText = QString::number(LVar1);
        QMessageBox::information(this, windowTitle(), LText);
    } catch (const Exception& E) { KXRLog->SendException(E); }
}

void TForm9::QyPopupButton14Click() { KXRLog->SendWarning(TextOf(edtWarning)); }

void TForm9::QyPopupButton15Click() { KXRLog->SendError(TextOf(edtError)); }

void TForm9::QyPopupButton16Click() { KXRLog->SendFatal(TextOf(edtFatal)); }

void TForm9::QyPopupButton20Click() { KXRLog->SendComment(TextOf(edtComment)); }

void TForm9::Button1Click() { KXRHookComponent1->SetActive(true); }

void TForm9::Button2Click() { KXRHookComponent1->SetActive(false); }

void TForm9::calendarMessage(QObject*, TMessage& Message, bool& Handled) {
    KXRLog->SendWindowMessage(Message.Msg, Message.WParam, Message.LParam);
    Handled = false;
}

void TForm9::edtSourceListChange() {
    TStringList lines;
    lines.LoadFromFile(edtSourceList->currentText().toStdU16String());
    lines.SetLineBreak(u"\n");
    lines.SetTrailingLineBreak(false);
    docPreview->SetText(QString::fromStdU16String(lines.Text().u16()));
    docPreview->SetActiveSyntaxScheme(QString::fromStdU16String(
        SampleSchemeName(SampleFileName(edtSourceList->currentText().toStdU16String())).u16()));
}

void TForm9::Button3Click() {
    const UnicodeString LPath = edtSourceList->currentText().toStdU16String();
    TStringList LList;
    LList.LoadFromFile(LPath);
    const UnicodeString LFileName = SampleFileName(LPath);
    KXRLog->SendSourceCode(LFileName, LList.Text(), SampleSchemeName(LFileName));
}

void TForm9::Button7Click() {
    const UnicodeString LPath = edtSourceList->currentText().toStdU16String();
    TStringList LList;
    LList.LoadFromFile(LPath);
    const UnicodeString LText = LList.Text();
    KXRLog->SendBinaryData(SampleFileName(LPath), LText.c_str(), BinaryPayloadSize(LText));
}

void TForm9::QyPopupButton18Click() { KXRLog->SendSystemInformation(); }

void TForm9::Button4Click() { KXRLog->SendDesktopScreenshot(); }

void TForm9::Button5Click() { KXRLog->SendScreenShot("Form1", static_cast<HWND>(winId())); }

void TForm9::Button6Click() { KXRLog->SendHeapStatus("Application Heap"); }

void TForm9::QyPopupButton17Click() { KXRLog->EnterMethod(TextOf(edtEnterMetod)); }

void TForm9::QyPopupButton19Click() { KXRLog->LeaveMethod(TextOf(edtLeaveMethod)); }

} // namespace vantrel

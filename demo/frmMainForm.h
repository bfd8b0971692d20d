#pragma once
// The main window of the demo: five pages of buttons that log through KXRLog, and below them
// the listing of the calls the open page makes.
#include <memory>

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <vantrel/platform/rtl/StringList.h>
#include "platform/winmsg/Messages.h"

class QAction;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace vantrel {

class TKXREditDocument;
class TKXREditView;
class TKXRHookComponent;
class TQyAdvancedPanel;
class TQyCurrencyEdit;
class TQyIPEdit;

/// The window "Vantrel demo". Its parts carry their component names as object names.
class TForm9 : public QWidget {
    Q_OBJECT
public:
    /// Builds the window and its parts, then runs the creation handler; an exception escaping
    /// the handler is reported and the window is still built.
    explicit TForm9(QWidget* AParent = nullptr);
    /// Runs the destruction handler.
    ~TForm9() override;

private:
    void CreateGeneralPage();
    void CreateErrorsPage();
    void CreateMessagePage();
    void CreateInformationPage();
    void CreateFlowPage();
    void CreateListingArea();
    void CreateDocuments();
    /// A page of pgDemos filled by a flat panel; returns the panel.
    QFrame* AddPage(const char* ATabName, const QString& ACaption, const char* APanelName);
    /// The help text with its picture box at AX, AY of APanel.
    void AddHelp(QWidget* APanel, const char* ALabelName, const char* AImageName,
                 const QString& AText, const QRect& ABounds);
    QPushButton* AddButton(QWidget* AParent, const char* AName, const QString& ACaption,
                           const QRect& ABounds, void (TForm9::*AHandler)());
    QLineEdit* AddEdit(QWidget* AParent, const char* AName, const QString& AText,
                       const QRect& ABounds);

    void FormCreate();
    void FormDestroy();
    void pgDemosChange();
    void QyMenuItem1Click();
    void QyMenuItem2Click();
    // General logging.
    void QyPopupButton1Click();
    void QyPopupButton2Click();
    void QyPopupButton3Click();
    void QyPopupButton4Click();
    void QyPopupButton5Click();
    void QyPopupButton6Click();
    void QyPopupButton7Click();
    void QyPopupButton8Click();
    void QyPopupButton9Click();
    void QyPopupButton10Click();
    void QyPopupButton11Click();
    void QyPopupButton12Click();
    // Errors logging.
    void QyPopupButton13Click();
    void QyPopupButton14Click();
    void QyPopupButton15Click();
    void QyPopupButton16Click();
    void QyPopupButton20Click();
    // Message monitoring.
    void Button1Click();
    void Button2Click();
    /// The memo's message event: logs each message the memo receives.
    void calendarMessage(QObject* Sender, TMessage& Message, bool& Handled);
    // Information logging.
    void edtSourceListChange();
    void Button3Click();
    void Button7Click();
    void QyPopupButton18Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    // Flow control.
    void QyPopupButton17Click();
    void QyPopupButton19Click();

    QTabWidget* pgDemos = nullptr;
    QLineEdit* edtString = nullptr;
    QDateTimeEdit* edtDateTime = nullptr;
    QSpinBox* edtInteger = nullptr;
    QDoubleSpinBox* edtFloat = nullptr;
    TQyIPEdit* edtIP = nullptr;
    TQyCurrencyEdit* edtCurrency = nullptr;
    QLineEdit* edtWarning = nullptr;
    QLineEdit* edtError = nullptr;
    QLineEdit* edtFatal = nullptr;
    QLineEdit* edtComment = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    TKXRHookComponent* KXRHookComponent1 = nullptr;
    QComboBox* edtSourceList = nullptr;
    TKXREditView* KXREditView1 = nullptr;
    QLineEdit* edtEnterMetod = nullptr;
    QLineEdit* edtLeaveMethod = nullptr;
    TQyAdvancedPanel* QyAdvancedPanel3 = nullptr;
    TKXREditView* sedtSource = nullptr;
    QMenu* QyPopupMenu1 = nullptr;
    QAction* QyMenuItem1 = nullptr;
    QAction* QyMenuItem2 = nullptr;
    QList<QPixmap> KXRPNGImageList1;

    TKXREditDocument* docGeneral = nullptr;
    TKXREditDocument* docError = nullptr;
    TKXREditDocument* docMessage = nullptr;
    TKXREditDocument* docInformation = nullptr;
    TKXREditDocument* docFlow = nullptr;
    TKXREditDocument* docPreview = nullptr;

    /// The sample-file list; lives from the creation handler to the destruction handler.
    std::unique_ptr<TStringList> LStr;
};

} // namespace vantrel

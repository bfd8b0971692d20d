/*
 * Defines the listing texts that the header declares, one per demo page plus a single statement,
 * all as constant C strings with static lifetime. Each text is C++ source held as data and is
 * never compiled, so it may name handlers and members freely. Raw string literals keep the quotes,
 * percent signs and line breaks of the shown code exactly as they are written.
 */
#include "demo/frmMainFormListings.h"

namespace vantrel {

// The text begins right after the opening parenthesis and ends with the newline before the closing
// delimiter, so each listing ends in a line break. It must never contain a closing parenthesis
// followed by a double quote, or the literal would end early; such text would need a custom
// delimiter.
const char* const KXRGeneralListing = R"(#include <vantrel/Vantrel.h>

// ...

KXRLog->WatchFormatString("edtIP.IPString", "%d.%d.%d.%d",
    {edtIP->Octet(1), edtIP->Octet(2), edtIP->Octet(3), edtIP->Octet(4)});
KXRLog->WatchCurrency("edtCurrency.Value",
    Currency{edtCurrency->Value()});
KXRLog->WatchString("edtString.Text",
    edtString->text().toStdU16String());
KXRLog->WatchDateTime("edtDateTime.DateTime",
    ToDateTime(edtDateTime->dateTime()));
KXRLog->WatchInteger("edtInteger.Value", edtInteger->value());
KXRLog->WatchFloat("edtFloat.Value", edtFloat->value());

KXRLog->SendFormatString("edtIP.IPString", "%d.%d.%d.%d",
    {edtIP->Octet(1), edtIP->Octet(2), edtIP->Octet(3), edtIP->Octet(4)});
KXRLog->SendCurrency("edtCurrency.Value",
    Currency{edtCurrency->Value()});
KXRLog->SendString("edtString.Text",
    edtString->text().toStdU16String());
KXRLog->SendDateTime("edtDateTime.DateTime",
    ToDateTime(edtDateTime->dateTime()));
KXRLog->SendInteger("edtInteger.Value", edtInteger->value());
KXRLog->SendFloat("edtFloat.Value", edtFloat->value());
)";

// Matches, character for character, the division line inside KXRErrorListing without its trailing
// comment, so edits to one should be made to the other.
const char* const KXRDivisionStatement = "LVar1 = Div(LVar2, LVar3);";

// The handler shown here divides 30 by 0 on purpose, so the catch branch and its SendException
// call are what the listing demonstrates.
const char* const KXRErrorListing = R"(#include <vantrel/Vantrel.h>

// ...

void TForm9::QyPopupButton13Click()
{
    try
    {
        std::int32_t LVar1, LVar2, LVar3;
        LVar3 = 0;
        LVar2 = 30;
        LVar1 = Div(LVar2, LVar3); // raises EDivByZero "Division by zero"
        const QString LText = QString::number(LVar1);
        QMessageBox::information(this, windowTitle(), LText);
    }
    catch (const Exception& E)
    {
        KXRLog->SendException(E);
    }
}

// ...

KXRLog->SendWarning(edtWarning->text().toStdU16String());
KXRLog->SendError(edtError->text().toStdU16String());
KXRLog->SendFatal(edtFatal->text().toStdU16String());
)";

// Handled is set to false so the memo still processes every message after it has been logged.
const char* const KXRMessageListing = R"(#include <vantrel/Vantrel.h>

// ...

void TForm9::calendarMessage(QObject* Sender, TMessage& Message,
    bool& Handled)
{
    KXRLog->SendWindowMessage(Message.Msg, Message.WParam,
        Message.LParam);
    Handled = false;
}

// ...

KXRHookComponent1->SetControl(Memo1);
KXRHookComponent1->SetOnMessage(
    [this](QObject* Sender, TMessage& Message, bool& Handled) {
        calendarMessage(Sender, Message, Handled);
    });
KXRHookComponent1->SetActive(true);
)";

// The two handlers load the file named by the combo box's current text.
const char* const KXRInformationListing = R"(#include <vantrel/Vantrel.h>

// ...

void TForm9::Button3Click()
{
    const UnicodeString LPath =
        edtSourceList->currentText().toStdU16String();
    TStringList LList;
    LList.LoadFromFile(LPath);
    const UnicodeString LFileName = SampleFileName(LPath);
    KXRLog->SendSourceCode(LFileName, LList.Text(),
        SampleSchemeName(LFileName));
}

void TForm9::Button7Click()
{
    const UnicodeString LPath =
        edtSourceList->currentText().toStdU16String();
    TStringList LList;
    LList.LoadFromFile(LPath);
    const UnicodeString LText = LList.Text();
    KXRLog->SendBinaryData(SampleFileName(LPath), LText.c_str(),
        BinaryPayloadSize(LText));
}

// ...

KXRLog->SendSystemInformation();
KXRLog->SendDesktopScreenshot();
KXRLog->SendScreenShot("Form1", static_cast<HWND>(winId()));
KXRLog->SendHeapStatus("Application Heap");
)";

} // namespace vantrel

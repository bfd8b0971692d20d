/*
 * Keeps a document's text, read-only flag and scheme lexer, and passes changes on to the view that
 * shows it. While a view is attached, Text() reads from that view, and the view copies its text
 * back into FText when it lets go. Each setter records the value first and then asks the view to
 * reload or restyle, so a document with no view just stores it.
 */
#include "editor/KXREditDocument.h"

#include <Qsci/qscilexer.h>

#include "editor/KXREditView.h"
#include "editor/KXRSyntaxSchemes.h"

namespace vantrel {

TKXREditDocument::TKXREditDocument(QObject* AParent) : QObject(AParent) {}

TKXREditDocument::~TKXREditDocument() {
    if (FView) FView->SetDocument(nullptr);
}

QString TKXREditDocument::Text() const { return FView ? FView->text() : FText; }

void TKXREditDocument::SetText(const QString& AText) {
    FText = AText;
    if (!FView) return;
    // The view stays writable during the replacement, so the text of a read-only document can
    // still be set.
    FView->setReadOnly(false);
    FView->setText(AText);
    FView->setReadOnly(FReadOnly);
}

void TKXREditDocument::SetReadOnly(bool AReadOnly) {
    FReadOnly = AReadOnly;
    if (FView) FView->ApplyDocumentStyle();
}

void TKXREditDocument::SetActiveSyntaxScheme(const QString& AName) {
    std::unique_ptr<QsciLexer> lexer;
    if (!AName.isEmpty()) {
        lexer = KXRCreateSchemeLexer(AName);
        // Raising here, before the swap, leaves the old lexer and scheme name in place.
        if (!lexer)
            throw EKXRSyntaxSchemeError(UnicodeString(u"Can't find syntax scheme by name: ") +
                                        AName.toStdU16String());
        lexer->setParent(this);
    }
    // The view lets go of the old lexer before it is destroyed at the end of this scope.
    std::swap(FLexer, lexer);
    FSchemeName = AName;
    if (FView) FView->ApplyDocumentStyle();
}

} // namespace vantrel

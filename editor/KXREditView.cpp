/*
 * An edit view that shows at most one TKXREditDocument, linked both ways through FDocument here
 * and the document's FView. SetDocument detaches the current document, handing it the edited text,
 * and then loads the new one's text. ApplyDocumentStyle rebuilds the lexer fonts, paper colour and
 * read-only state from the document, and the document calls it whenever its flag or scheme
 * changes.
 */
#include "editor/KXREditView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <Qsci/qscilexer.h>

#include "editor/KXREditDocument.h"

namespace vantrel {

namespace {

QFont ListingFont() {
    QFont f(QStringLiteral("Courier New"), 10);
    f.setStyleHint(QFont::TypeWriter);
    return f;
}

} // namespace

TKXREditView::TKXREditView(QWidget* AParent) : QsciScintilla(AParent) {
    setUtf8(true);
    setFont(ListingFont());
    setMarginsFont(ListingFont());
    setMarginType(0, QsciScintilla::NumberMargin);
    setMarginLineNumbers(0, true);
    // Leaves room for four digits of line number.
    setMarginWidth(0, QStringLiteral("0000"));
    setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    // The horizontal scroll bar follows the longest line shown rather than a fixed width.
    SendScintilla(SCI_SETSCROLLWIDTH, 1);
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
    ApplyDocumentStyle();
}

TKXREditView::~TKXREditView() { DetachDocument(); }

void TKXREditView::DetachDocument() {
    if (!FDocument) return;
    // Saves the edits first, because a document reads its text from the view only while it is
    // attached.
    FDocument->FText = text();
    FDocument->FView = nullptr;
    FDocument = nullptr;
}

void TKXREditView::SetDocument(TKXREditDocument* ADocument) {
    if (ADocument == FDocument) return;
    DetachDocument();
    // A document already shown by another view is taken from that view first, so a document never
    // has two views.
    if (ADocument && ADocument->FView) ADocument->FView->SetDocument(nullptr);
    FDocument = ADocument;
    setReadOnly(false);
    if (ADocument) {
        ADocument->FView = this;
        setText(ADocument->FText);
    } else {
        clear();
    }
    ApplyDocumentStyle();
    setCursorPosition(0, 0);
}

void TKXREditView::ApplyDocumentStyle() {
    const bool readOnly = FDocument && FDocument->ReadOnly();
    const QColor paper = readOnly ? QColor(Qt::white) : palette().color(QPalette::Base);
    const QFont base = ListingFont();
    QsciLexer* lexer = FDocument ? FDocument->Lexer() : nullptr;
    if (lexer) {
        // Every style keeps its weight and slant but takes the listing font.
        for (int style = 0; style <= QsciScintillaBase::STYLE_MAX; ++style) {
            // Style numbers that the lexer gives no description are skipped, so only the styles it
            // defines are refitted.
            if (lexer->description(style).isEmpty()) continue;
            QFont f = lexer->font(style);
            f.setFamily(base.family());
            f.setStyleHint(base.styleHint());
            f.setPointSize(base.pointSize());
            lexer->setFont(f, style);
        }
        lexer->setDefaultFont(base);
        lexer->setDefaultPaper(paper);
    }
    setLexer(lexer);
    setFont(base);
    setPaper(paper);
    setMarginsFont(base);
    setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    setReadOnly(readOnly);
}

void TKXREditView::contextMenuEvent(QContextMenuEvent* AEvent) {
    if (!FPopupMenu) {
        QsciScintilla::contextMenuEvent(AEvent);
        return;
    }
    FPopupMenu->exec(AEvent->globalPos());
    AEvent->accept();
}

} // namespace vantrel

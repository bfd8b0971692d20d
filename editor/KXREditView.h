#pragma once
// The syntax-highlighting edit view: shows one document at a time with a line-number bar and
// a code-folding bar.
#include <QMenu>
#include <QPointer>
#include <Qsci/qsciscintilla.h>

namespace vantrel {

class TKXREditDocument;

/// Edit view over QScintilla; read-only documents are shown on white.
class TKXREditView : public QsciScintilla {
    Q_OBJECT
public:
    explicit TKXREditView(QWidget* AParent = nullptr);
    /// Hands the shown text back to its document.
    ~TKXREditView() override;

    TKXREditDocument* Document() const { return FDocument; }
    /// Shows ADocument (null: nothing); the document shown before keeps the text as edited.
    void SetDocument(TKXREditDocument* ADocument);
    /// The menu shown on a right click instead of the built-in one; null for the built-in one.
    void SetPopupMenu(QMenu* AMenu) { FPopupMenu = AMenu; }

protected:
    void contextMenuEvent(QContextMenuEvent* AEvent) override;

private:
    friend class TKXREditDocument;

    /// Takes the document's scheme, font and read-only state again.
    void ApplyDocumentStyle();
    void DetachDocument();

    QPointer<TKXREditDocument> FDocument;
    QPointer<QMenu> FPopupMenu;
};

} // namespace vantrel

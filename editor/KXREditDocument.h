#pragma once
// An edit document: text, a read-only flag and an active syntax scheme chosen by name.
// A view shows one document at a time; while shown, the view holds the document's text.
#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>

#include <vantrel/platform/rtl/Exception.h>

class QsciLexer;

namespace vantrel {

/// Raised for a syntax scheme name the editor does not know.
VANTREL_DECLARE_EXCEPTION(EKXRSyntaxSchemeError, Exception);

class TKXREditView;

/// A document with a named syntax scheme; the colour scheme is the lexers' default one.
class TKXREditDocument : public QObject {
    Q_OBJECT
public:
    explicit TKXREditDocument(QObject* AParent = nullptr);
    /// Leaves the view that shows it empty.
    ~TKXREditDocument() override;

    QString Text() const;
    /// Replaces the whole text (the lines of the document).
    void SetText(const QString& AText);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool AReadOnly);
    /// The active scheme's name; empty when none is active.
    const QString& ActiveSyntaxScheme() const { return FSchemeName; }
    /// Activates the scheme of that name; the empty name leaves the document without one.
    /// Raises EKXRSyntaxSchemeError "Can't find syntax scheme by name: <name>" for an unknown
    /// name, keeping the active scheme.
    void SetActiveSyntaxScheme(const QString& AName);
    /// The lexer of the active scheme; null without one.
    QsciLexer* Lexer() const { return FLexer.get(); }
    /// The view showing the document; null when none does.
    TKXREditView* View() const { return FView; }

private:
    friend class TKXREditView;

    QString FText;
    bool FReadOnly = false;
    QString FSchemeName;
    std::unique_ptr<QsciLexer> FLexer;
    QPointer<TKXREditView> FView;
};

} // namespace vantrel

#pragma once
// A small lexer for the languages QScintilla has none for: keywords, comments, strings and
// numbers, configured by a language description.
#include <QSet>
#include <QStringList>
#include <Qsci/qscilexercustom.h>

namespace vantrel {

/// What the keyword lexer knows of one language.
struct TKXRKeywordLanguage {
    /// The language's name as the lexer reports it.
    const char* Name = "";
    /// Keywords; compared without regard to case unless CaseSensitive.
    QStringList Keywords;
    bool CaseSensitive = false;
    /// Starters of comments that run to the end of the line ("'", "REM ").
    QStringList LineComments;
    /// Delimiters of comments that may span lines; empty when the language has none.
    QString BlockCommentStart;
    QString BlockCommentEnd;
    /// Characters that open and close a string literal.
    QString Quotes;
};

/// Lexer for a TKXRKeywordLanguage.
class TKXRKeywordLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    /// Its styles.
    enum TStyle { ksDefault = 0, ksComment = 1, ksKeyword = 2, ksString = 3, ksNumber = 4 };

    explicit TKXRKeywordLexer(TKXRKeywordLanguage ALanguage, QObject* AParent = nullptr);

    const char* language() const override { return FLanguage.Name; }
    QString description(int AStyle) const override;
    QColor defaultColor(int AStyle) const override;
    QFont defaultFont(int AStyle) const override;
    void styleText(int AStart, int AEnd) override;

private:
    bool IsKeyword(const QByteArray& AWord) const;
    /// Whether AWhat occurs in AText at APos (without regard to case unless CaseSensitive).
    bool StartsWith(const QByteArray& AText, int APos, const QString& AWhat) const;

    TKXRKeywordLanguage FLanguage;
    QSet<QByteArray> FKeywords;
};

} // namespace vantrel

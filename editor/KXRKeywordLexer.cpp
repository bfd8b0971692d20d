/*
 * Styles text for the language described by a TKXRKeywordLanguage. The constructor fills a keyword
 * set, lower-cased unless the language is case sensitive, and IsKeyword and StartsWith fold case
 * the same way. For each range Scintilla passes to styleText, one pass gives every byte a style,
 * and runs of equal styles are then written. Each line ending in the range stores whether it ends
 * inside a block comment, and a later call reads that state for the line before its start.
 */
#include "editor/KXRKeywordLexer.h"

#include <vector>

#include <QColor>
#include <QFont>
#include <Qsci/qsciscintilla.h>

namespace vantrel {

namespace {

// Bytes from 0x80 up count as word bytes, so every byte of a UTF-8 multibyte character joins the
// word around it.
bool IsWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           (u >= '0' && u <= '9') || c == '_';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Only A to Z are folded; bytes outside ASCII are left as they are.
QByteArray AsciiLower(QByteArray s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

TKXRKeywordLexer::TKXRKeywordLexer(TKXRKeywordLanguage ALanguage, QObject* AParent)
    : QsciLexerCustom(AParent), FLanguage(std::move(ALanguage)) {
    for (const QString& k : FLanguage.Keywords) {
        const QByteArray word = k.toUtf8();
        FKeywords.insert(FLanguage.CaseSensitive ? word : AsciiLower(word));
    }
}

QString TKXRKeywordLexer::description(int AStyle) const {
    switch (AStyle) {
    case ksDefault: return QStringLiteral("Default");
    case ksComment: return QStringLiteral("Comment");
    case ksKeyword: return QStringLiteral("Keyword");
    case ksString: return QStringLiteral("String");
    case ksNumber: return QStringLiteral("Number");
    default: return {};
    }
}

QColor TKXRKeywordLexer::defaultColor(int AStyle) const {
    switch (AStyle) {
    case ksComment: return QColor(0x00, 0x80, 0x00);
    case ksKeyword: return QColor(0x00, 0x00, 0x80);
    case ksString: return QColor(0x80, 0x00, 0x80);
    case ksNumber: return QColor(0x00, 0x80, 0x80);
    default: return QsciLexerCustom::defaultColor(AStyle);
    }
}

QFont TKXRKeywordLexer::defaultFont(int AStyle) const {
    QFont f = QsciLexerCustom::defaultFont(AStyle);
    if (AStyle == ksKeyword) f.setBold(true);
    return f;
}

bool TKXRKeywordLexer::IsKeyword(const QByteArray& AWord) const {
    return FKeywords.contains(FLanguage.CaseSensitive ? AWord : AsciiLower(AWord));
}

bool TKXRKeywordLexer::StartsWith(const QByteArray& AText, int APos, const QString& AWhat) const {
    const QByteArray what = AWhat.toUtf8();
    // An empty starter never matches, and neither does one that would run past the end of the
    // text.
    if (what.isEmpty() || APos + what.size() > AText.size()) return false;
    const QByteArray here = AText.mid(APos, what.size());
    return FLanguage.CaseSensitive ? here == what : AsciiLower(here) == AsciiLower(what);
}

// Scintilla asks from the start of a line; whether that line begins inside a block comment is
// kept as the state of the line before.
void TKXRKeywordLexer::styleText(int AStart, int AEnd) {
    QsciScintilla* ed = editor();
    if (!ed || AEnd <= AStart) return;
    QByteArray text = ed->bytes(AStart, AEnd);
    text.truncate(AEnd - AStart);
    const int n = static_cast<int>(text.size());
    const long firstLine = ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                             static_cast<unsigned long>(AStart));
    // A line state of 1 means that line ends inside a block comment; the first line of the
    // document starts outside one.
    bool inBlock =
        firstLine > 0 && ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE,
                                           static_cast<unsigned long>(firstLine - 1)) != 0;

    std::vector<int> styles(static_cast<std::size_t>(n), ksDefault);
    // endsInBlock[k] is 1 for a byte inside a block comment body before its closer; the flag on a
    // line-end byte becomes that line's state.
    std::vector<char> endsInBlock(static_cast<std::size_t>(n), 0);
    auto mark = [&](int from, int to, int style) {
        for (int k = from; k < to; ++k) styles[static_cast<std::size_t>(k)] = style;
    };
    auto lineEnd = [&](int from) {
        while (from < n && text[from] != '\n' && text[from] != '\r') ++from;
        return from;
    };
    const QByteArray blockEnd = FLanguage.BlockCommentEnd.toUtf8();

    int i = 0;
    while (i < n) {
        const char c = text[i];
        if (inBlock) {
            const int close = static_cast<int>(text.indexOf(blockEnd, i));
            const int stop = close < 0 ? n : close + static_cast<int>(blockEnd.size());
            mark(i, stop, ksComment);
            for (int k = i; k < (close < 0 ? n : close); ++k)
                endsInBlock[static_cast<std::size_t>(k)] = 1;
            inBlock = close < 0;
            i = stop;
            continue;
        }
        // Block comment openers win over line comments, quotes and words at the same position.
        if (!FLanguage.BlockCommentStart.isEmpty() &&
            StartsWith(text, i, FLanguage.BlockCommentStart)) {
            const int open = static_cast<int>(FLanguage.BlockCommentStart.toUtf8().size());
            mark(i, i + open, ksComment);
            i += open;
            inBlock = true;
            continue;
        }
        bool lineComment = false;
        for (const QString& starter : FLanguage.LineComments)
            if (StartsWith(text, i, starter) && (i == 0 || !IsWordByte(text[i - 1])))
                lineComment = true;
        if (lineComment) {
            const int stop = lineEnd(i);
            mark(i, stop, ksComment);
            i = stop;
            continue;
        }
        if (FLanguage.Quotes.contains(QLatin1Char(c))) {
            // A string ends at its own opening character or at the line end; an unclosed string is
            // styled up to the line end.
            int stop = i + 1;
            while (stop < n && text[stop] != c && text[stop] != '\n' && text[stop] != '\r') ++stop;
            if (stop < n && text[stop] == c) ++stop;
            mark(i, stop, ksString);
            i = stop;
            continue;
        }
        if (IsWordByte(c)) {
            int stop = i;
            // A word that starts with a digit also takes dots, so "3.14" is one number, while
            // "x.y" stays two words.
            while (stop < n && (IsWordByte(text[stop]) || (IsDigit(c) && text[stop] == '.')))
                ++stop;
            if (IsDigit(c))
                mark(i, stop, ksNumber);
            else if (IsKeyword(text.mid(i, stop - i)))
                mark(i, stop, ksKeyword);
            i = stop;
            continue;
        }
        ++i;
    }

    startStyling(AStart);
    // Writes the styles as runs; for example, bytes styled 2,2,0,0 become setStyling(2, 2)
    // followed by setStyling(2, 0).
    for (int from = 0; from < n;) {
        int to = from + 1;
        while (to < n &&
               styles[static_cast<std::size_t>(to)] == styles[static_cast<std::size_t>(from)])
            ++to;
        setStyling(to - from, styles[static_cast<std::size_t>(from)]);
        from = to;
    }
    long line = firstLine;
    for (int k = 0; k < n; ++k) {
        // A line ends at "\n" or at a lone "\r", so a "\r\n" pair ends its line only once, at the
        // "\n".
        const bool end =
            text[k] == '\n' || (text[k] == '\r' && (k + 1 >= n || text[k + 1] != '\n'));
        if (!end) continue;
        ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line),
                          static_cast<long>(endsInBlock[static_cast<std::size_t>(k)]));
        ++line;
    }
}

} // namespace vantrel

/*
 * Maps syntax scheme names to lexer factories. Schemes() builds one static table of name and
 * factory pairs on its first call. KXRSyntaxSchemeNames lists the names in table order, and
 * KXRCreateSchemeLexer runs the factory of the first name that matches without regard to case,
 * returning a new lexer owned by the caller. Languages that QScintilla has no lexer for use
 * TKXRKeywordLexer with a language description built in this file.
 */
#include "editor/KXRSyntaxSchemes.h"

#include <functional>
#include <utility>
#include <vector>

#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexercss.h>
#include <Qsci/qscilexerhtml.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerlua.h>
#include <Qsci/qscilexerperl.h>
#include <Qsci/qscilexerpython.h>
#include <Qsci/qscilexersql.h>
#include <Qsci/qscilexertcl.h>
#include <Qsci/qscilexerxml.h>

#include "editor/KXRKeywordLexer.h"

namespace vantrel {

namespace {

// HTML with server-side script whose default language is JScript (1) or VBScript (2).
class TASPLexer : public QsciLexerHTML {
public:
    explicit TASPLexer(const char* AScriptLanguage) : FScriptLanguage(AScriptLanguage) {}
    // After the HTML lexer sends its own properties, this adds asp.default.language so that
    // server-side script is lexed in the chosen language.
    void refreshProperties() override {
        QsciLexerHTML::refreshProperties();
        emit propertyChanged("asp.default.language", FScriptLanguage);
    }

private:
    // In the uses shown it points at a string literal, which outlives the lexer.
    const char* FScriptLanguage;
};

TKXRKeywordLanguage VBLanguage() {
    TKXRKeywordLanguage l;
    l.Name = "VB";
    l.Keywords =
        QStringLiteral("and as boolean byref byte byval call case class const date dim do double "
                       "each else elseif end enum "
                       "error exit explicit false for function get goto if in integer is let long "
                       "loop me mod new next not "
                       "nothing object of on option optional or private property public redim "
                       "resume return select set single "
                       "static step string sub then to true type until variant wend while with xor")
            .split(QLatin1Char(' '));
    // "'" or "rem " opens a comment; because case is ignored, "REM " matches too, and the trailing
    // blank keeps "remark" from matching.
    l.LineComments = {QStringLiteral("'"), QStringLiteral("rem ")};
    l.Quotes = QStringLiteral("\"");
    return l;
}

TKXRKeywordLanguage RexxLanguage() {
    TKXRKeywordLanguage l;
    l.Name = "Rexx";
    l.Keywords = QStringLiteral("address arg by call do drop else end exit for forever if "
                                "interpret iterate leave nop numeric "
                                "options otherwise parse procedure pull push queue return say "
                                "select signal source then to trace "
                                "until upper value var when while with")
                     .split(QLatin1Char(' '));
    l.BlockCommentStart = QStringLiteral("/*");
    l.BlockCommentEnd = QStringLiteral("*/");
    // Both double and single quotes open strings, and each is closed by the same character.
    l.Quotes = QStringLiteral("\"'");
    return l;
}

// With no keywords, comments or quotes, only words that start with a digit get a style, ksNumber.
TKXRKeywordLanguage TextLanguage() {
    TKXRKeywordLanguage l;
    l.Name = "Text";
    return l;
}

using TLexerFactory = std::function<std::unique_ptr<QsciLexer>()>;

template <class T> TLexerFactory Make() {
    // Each call of the factory makes a new lexer of type T.
    return [] { return std::make_unique<T>(); };
}

const std::vector<std::pair<QString, TLexerFactory>>& Schemes() {
    // The table is listed alphabetically, which fixes the order of KXRSyntaxSchemeNames; C and CPP
    // share one lexer class.
    static const std::vector<std::pair<QString, TLexerFactory>> schemes = {
        {QStringLiteral("ASP_JS"), [] { return std::make_unique<TASPLexer>("1"); }},
        {QStringLiteral("ASP_VB"), [] { return std::make_unique<TASPLexer>("2"); }},
        {QStringLiteral("C"), Make<QsciLexerCPP>()},
        {QStringLiteral("CPP"), Make<QsciLexerCPP>()},
        {QStringLiteral("CSS"), Make<QsciLexerCSS>()},
        {QStringLiteral("HTML"), Make<QsciLexerHTML>()},
        {QStringLiteral("JavaScript"), Make<QsciLexerJavaScript>()},
        {QStringLiteral("Lua"), Make<QsciLexerLua>()},
        {QStringLiteral("Perl"), Make<QsciLexerPerl>()},
        // The hypertext lexer follows PHP inside <?php ... ?> as well as the HTML around it.
        {QStringLiteral("PHP"), Make<QsciLexerHTML>()},
        {QStringLiteral("Python"), Make<QsciLexerPython>()},
        {QStringLiteral("Rexx"), [] { return std::make_unique<TKXRKeywordLexer>(RexxLanguage()); }},
        {QStringLiteral("SQL"), Make<QsciLexerSQL>()},
        {QStringLiteral("TCL"), Make<QsciLexerTCL>()},
        {QStringLiteral("Text"), [] { return std::make_unique<TKXRKeywordLexer>(TextLanguage()); }},
        {QStringLiteral("VB"), [] { return std::make_unique<TKXRKeywordLexer>(VBLanguage()); }},
        {QStringLiteral("XML"), Make<QsciLexerXML>()},
    };
    return schemes;
}

} // namespace

QStringList KXRSyntaxSchemeNames() {
    QStringList names;
    for (const auto& [name, factory] : Schemes()) names << name;
    return names;
}

std::unique_ptr<QsciLexer> KXRCreateSchemeLexer(const QString& AName) {
    for (const auto& [name, factory] : Schemes())
        if (name.compare(AName, Qt::CaseInsensitive) == 0) return factory();
    // An unknown name gives null; TKXREditDocument turns that into EKXRSyntaxSchemeError.
    return nullptr;
}

} // namespace vantrel

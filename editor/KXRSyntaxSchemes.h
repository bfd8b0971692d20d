#pragma once
// The editor's named syntax schemes and the lexer behind each.
#include <memory>

#include <QStringList>

class QsciLexer;

namespace vantrel {

/// The names of every syntax scheme, in alphabetical order.
QStringList KXRSyntaxSchemeNames();
/// A new lexer for the scheme of that name (compared without regard to case); null when there
/// is no such scheme.
std::unique_ptr<QsciLexer> KXRCreateSchemeLexer(const QString& AName);

} // namespace vantrel

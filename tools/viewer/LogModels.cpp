/*
 * Builds the Qt views' data from the viewer state without copying messages out of the store. Free
 * helpers parse times people type and turn stored times and sender text into display strings.
 * TFinder is built once from the Find options: it scans ASCII texts for an ASCII literal as bytes
 * and hands any other text to a regular expression over UTF-16. TLogModel maps each shown row to
 * its store index and reads every cell from the store when asked, keeping one row's Find result
 * because a row's cells are drawn one after another. Merged, Refiltered and SetFinder tell
 * attached views what changed; TSeparatorDelegate draws rows the model marks through
 * SeparatorRole, and TWatchModel is reset whole on each change.
 */
#include "tools/viewer/LogModels.h"

#include <QDate>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include <algorithm>
#include <cmath>

#include <vantrel/platform/rtl/SysUtils.h>
#include "platform/system/SysColors.h"
#include "log/format/MessageFormat.h"
#include "log/format/Payload.h"

namespace vantrel::viewer {
namespace {

// Trace, and any band that falls out of the switch, gets grey.
QColor LevelIconColour(std::uint32_t level) {
    switch (LevelBandOf(level)) {
    case TKXRLevelBand::Fatal: return QColor(128, 0, 128);
    case TKXRLevelBand::Error: return QColor(200, 0, 0);
    case TKXRLevelBand::Warning: return QColor(230, 160, 0);
    case TKXRLevelBand::Information: return QColor(0, 120, 215);
    case TKXRLevelBand::Debug: return QColor(0, 150, 80);
    case TKXRLevelBand::Trace: break;
    }
    return QColor(150, 150, 150);
}

// True for an empty text as well, since no byte fails the test.
bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A 12×12 transparent pixmap with a filled circle in the level's colour and a darker outline.
QIcon LevelIcon(std::uint32_t level) {
    const QColor colour = LevelIconColour(level);
    QPixmap p(12, 12);
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(colour.darker());
    painter.drawEllipse(1, 1, 10, 10);
    return QIcon(p);
}

} // namespace

// Two formats are tried in turn: the relative "last N unit" form first, then an absolute time with
// an optional date. Times are in days, whole days in the integer part, so units are converted to
// fractions of a day.
std::optional<double> ParseTime(const QString& text, double now) {
    static const QRegularExpression Last(
        QStringLiteral("^last\\s+(\\d{1,6})\\s*(s|sec|seconds?|m|min|minutes?|h|hours?|d|days?)$"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression At(QStringLiteral(
        "^(?:(\\d{4})-(\\d{2})-(\\d{2})[ T])?(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?$"));
    const QString trimmed = text.trimmed();
    if (const auto last = Last.match(trimmed); last.hasMatch()) {
        // Only the unit's first letter decides, lowered because the match ignores case: "min" and
        // "minutes" both give 'm'. For example, "last 90 min" gives now − 90/1440 = now − 0.0625.
        const QChar unit = last.captured(2).at(0).toLower();
        const double days = unit == u's' ? 1.0 / 86400 : unit == u'm' ? 1.0 / 1440 : unit == u'h' ? 1.0 / 24 : 1.0;
        return now - last.captured(1).toDouble() * days;
    }
    const auto at = At.match(trimmed);
    if (!at.hasMatch()) return std::nullopt;
    // An absent seconds group captures an empty string, which toInt reads as 0.
    const int hour = at.captured(4).toInt(), minute = at.captured(5).toInt(),
              second = at.captured(6).toInt();
    // The fraction is read as digits of a second, padded on the right: ".5" becomes "500" (500
    // ms), ".05" becomes "050" (50 ms).
    const int ms = at.captured(7).isEmpty() ? 0 : at.captured(7).leftJustified(3, u'0').toInt();
    // The pattern allows hours and minutes up to two digits each, so "25:00" and "10:75" match it;
    // they are refused here.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    // Without a date, the time is taken on the day of now.
    double day = std::floor(now);
    if (!at.captured(1).isEmpty()) {
        const int year = at.captured(1).toInt(), month = at.captured(2).toInt(),
                  dayOfMonth = at.captured(3).toInt();
        // QDate refuses days that do not exist, such as 2023-02-30, before EncodeDate is given
        // them.
        if (!QDate(year, month, dayOfMonth).isValid()) return std::nullopt;
        day = EncodeDate(year, month, dayOfMonth);
    }
    return day + EncodeTime(hour, minute, second, ms);
}

// With ' ' between date and time, dropping the first 11 characters (the 10-character date and its
// separator) leaves only the time.
QString TimeText(double dateTime, bool withDate) {
    std::string text;
    if (!receiver::AppendDateTime(text, dateTime, ' ')) return QStringLiteral("?");
    return QString::fromLatin1(withDate ? text : text.substr(11));
}

QString PrintableText(std::string_view utf8) {
    std::string text;
    receiver::AppendPrintable(text, utf8);
    return QString::fromUtf8(text);
}

// An empty text returns early with FValid still false, so Matches finds nothing. Plain text is
// escaped into a pattern. For whole words the pattern is grouped before the \b marks are added, so
// an alternation such as "a|b" is bounded as a whole.
TFinder::TFinder(const TFindOptions& options)
    : FMatchCase(options.MatchCase), FWholeWords(options.WholeWords), FPayloads(options.Payloads) {
    if (options.Text.isEmpty()) return;
    QString pattern = options.Regex ? options.Text : QRegularExpression::escape(options.Text);
    if (options.WholeWords) pattern = QStringLiteral("\\b(?:") + pattern + QStringLiteral(")\\b");
    FPattern.setPattern(pattern);
    // Unicode properties make \b, \w and case folding apply to non-ASCII letters as well.
    FPattern.setPatternOptions(options.MatchCase
                                   ? QRegularExpression::UseUnicodePropertiesOption
                                   : QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::UseUnicodePropertiesOption);
    FValid = FPattern.isValid();
    if (!FValid) FError = FPattern.errorString();
    // The byte literal is prepared only for plain ASCII text. When case does not matter it is
    // lowered once here, and Found lowers only the subject.
    if (FValid && !options.Regex) {
        const QByteArray text = options.Text.toUtf8();
        if (IsAscii(std::string_view(text.constData(), static_cast<std::size_t>(text.size())))) {
            FLiteral.emplace(text.constData(), static_cast<std::size_t>(text.size()));
            if (!FMatchCase)
                std::transform(FLiteral->begin(), FLiteral->end(), FLiteral->begin(), LowerAscii);
        }
    }
}

// The byte scan is used only when both the needle and the subject are ASCII. Every other case goes
// through the compiled pattern.
bool TFinder::Found(std::string_view utf8) const {
    const bool ascii = IsAscii(utf8);
    if (FLiteral && ascii) {
        // In ASCII, a letter's other case is ASCII too, and a word character is [A-Za-z0-9_].
        const std::string& needle = *FLiteral;
        const auto word = [&](std::size_t at) {
            if (at >= utf8.size()) return false;
            const char c = utf8[at];
            return c == '_' || (c >= '0' && c <= '9') ||
                   (LowerAscii(c) >= 'a' && LowerAscii(c) <= 'z');
        };
        // A word boundary lies at `at` when the characters on either side differ in being word
        // characters. Before the start and past the end count as non-word. For "id" in "my id=3":
        // at 3, 'i' is a word character and ' ' is not; at 5, '=' is not and 'd' is, so both edges
        // hold.
        const auto edge = [&](std::size_t at) { return word(at) != (at > 0 && word(at - 1)); };
        // A direct scan of every start position, comparing the needle byte by byte.
        for (std::size_t at = 0; at + needle.size() <= utf8.size(); ++at) {
            bool same = true;
            for (std::size_t k = 0; k < needle.size() && same; ++k)
                same = (FMatchCase ? utf8[at + k] : LowerAscii(utf8[at + k])) == needle[k];
            if (same && (!FWholeWords || (edge(at) && edge(at + needle.size())))) return true;
        }
        return false;
    }
    // ASCII bytes map one to one onto UTF-16 units, so widening needs no UTF-8 decoding. FSubject
    // keeps its buffer between calls, which is why a finder is used on one thread at a time.
    if (ascii) {
        // Widened in place into memory kept from the last time.
        FSubject.resize(static_cast<qsizetype>(utf8.size()));
        std::transform(utf8.begin(), utf8.end(), FSubject.data(),
                       [](char c) { return QChar(static_cast<char16_t>(c)); });
    } else {
        FSubject = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    }
    // Well-formed UTF-16 either way (fromUtf8 replaces what is not): not checked again.
    return FPattern
        .match(FSubject, 0, QRegularExpression::NormalMatch,
               QRegularExpression::DontCheckSubjectStringMatchOption)
        .hasMatch();
}

// The title is tried first and costs no decoding. Payloads are searched only when asked for, only
// for a known subtype, and only for the six text subtypes listed below.
bool TFinder::Matches(const TMessageStore& store, const TRow& row) const {
    if (!FValid) return false;
    if (Found(store.Title(row))) return true;
    if (!FPayloads || row.Subtype == NoSubtype) return false;
    // Only payloads that are text; the frame is decoded again for them alone.
    const TGUID& subtype = KXRLogSubtypes[row.Subtype].GUID;
    if (subtype != stSourceCode && subtype != stHtml && subtype != stStringList &&
        subtype != stIniProperties && subtype != stSystemInformation && subtype != stComponent)
        return false;
    // Decodes the whole message from the stored frame. PayloadText searches at most PayloadLimit
    // bytes of it, and an absent result counts as no match.
    const auto m = store.Message(row);
    const auto text = receiver::PayloadText(subtype, m->Storage().Bytes(), PayloadLimit);
    return text && Found(*text);
}

// One icon per built-in level, in the order of KXRBuiltInLevels, so data can return FLevelIcons at
// the level's position. The bookmark is a ribbon with a notch cut into its lower edge.
TLogModel::TLogModel(const TViewerState& state, QObject* parent)
    : QAbstractTableModel(parent), FState(state) {
    for (const TKXRBuiltInLevel& level : KXRBuiltInLevels)
        FLevelIcons.push_back(LevelIcon(level.Value));
    QPixmap mark(12, 12);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setBrush(QColor(0, 90, 200));
    painter.setPen(Qt::NoPen);
    painter.drawPolygon(QPolygon({{2, 0}, {10, 0}, {10, 12}, {6, 8}, {2, 12}}));
    FBookmarkIcon = QIcon(mark);
}

// A flat table: only the invisible root has children.
int TLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FState.Shown().size());
}

int TLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// The view's row number is mapped through Shown to a store index, and each value is read from the
// store only when it is asked for.
QVariant TLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TMessageStore& store = FState.Store();
    const TRow& r = store.Row(StoreIndex(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColTime: return TimeText(r.Sent, false);
        case ColLevel: {
            // Levels without a built-in name are shown as their number.
            const auto name = BuiltInLevelName(r.Level);
            return name.empty()
                       ? QString::number(r.Level)
                       : QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
        }
        case ColSession: return QString::fromStdString(store.Origin(r).Session);
        case ColApp: return QString::fromStdString(store.Origin(r).App);
        case ColComputer: return QString::fromStdString(store.Origin(r).Computer);
        case ColUser: return QString::fromStdString(store.Origin(r).User);
        case ColSource: return QString::fromStdString(store.Origin(r).Source);
        case ColProcess: return r.ProcessId;
        case ColThread: return r.ThreadId;
        case ColTitle: {
            // Deeper than MaxIndent, the depth is told: a row of thousands of spaces is slow
            // to draw and shows nothing more.
            const int indent = 2 * std::min<int>(r.Depth, MaxIndent);
            const QString title = PrintableText(store.Title(r));
            return r.Depth > MaxIndent
                       ? QString(indent, u' ') + QStringLiteral("[%1] ").arg(r.Depth) + title
                       : QString(indent, u' ') + title;
        }
        case ColLocation: return PrintableText(store.Location(r));
        }
        break;
    case Qt::ToolTipRole:
        if (index.column() == ColTime) return TimeText(r.Sent, true);
        if (index.column() == ColTitle) return PrintableText(store.Title(r));
        if (index.column() == ColLocation) {
            const std::string_view function = store.Function(r);
            if (!function.empty()) return PrintableText(function);
        }
        break;
    case Qt::DecorationRole:
        if (index.column() == ColTime && FState.Bookmarked(StoreIndex(index.row())))
            return FBookmarkIcon;
        if (index.column() == ColLevel) {
            // Only built-in levels get an icon; any other level falls through with no decoration.
            for (std::size_t i = 0; i < std::size(KXRBuiltInLevels); ++i)
                if (KXRBuiltInLevels[i].Value == r.Level) return FLevelIcons[i];
        }
        break;
    case Qt::BackgroundRole:
        // The background is asked for each cell of a row in turn. Caching the last row's result
        // runs Matches, which may decode a payload, once per row. Every change that moves rows
        // resets this cache.
        if (FFinder) {
            const std::uint32_t at = StoreIndex(index.row());
            if (!FFound || FFound->first != at) FFound.emplace(at, FFinder->Matches(store, r));
            if (FFound->second) return FoundColour;
        }
        // A colour of 0 means none. The unpacked value holds red in its low byte, then green, then
        // blue.
        if (const std::uint32_t colour = store.Color(r); colour != 0) {
            const std::uint32_t rgb = ColorToRGB(colour);
            return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
        }
        break;
    case SeparatorRole: return RoleOf(r, store.Title(r)) == TMessageRole::Separator;
    case BookmarkRole: return FState.Bookmarked(StoreIndex(index.row()));
    }
    return {};
}

// The static_assert keeps the names aligned with TColumn when a column is added.
QVariant TLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const Names[] = {"Time",     "Level", "Session", "Application",
                                        "Computer", "User",  "Source",  "Process",
                                        "Thread",   "Title", "Location"};
    static_assert(std::size(Names) == ColumnCount);
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return QString::fromLatin1(Names[section]);
    return {};
}

// The state has already merged when this is called, so rowCount gives the new size and
// result.ShownBefore the old one.
void TLogModel::Merged(const TMergeResult& result) {
    const int shown = rowCount();
    if (result.LogCleared) {
        FFound.reset();
        beginResetModel();
        endResetModel();
        return;
    }
    // Rows from MovedFrom to the old end now show other messages in place. They are repainted, and
    // the cached Find result, which may refer to one of them, is dropped.
    if (result.MovedFrom && *result.MovedFrom < result.ShownBefore) {
        FFound.reset();
        emit dataChanged(index(static_cast<int>(*result.MovedFrom), 0),
                         index(static_cast<int>(result.ShownBefore) - 1, ColumnCount - 1));
    }
    // New rows are announced as appended: with ShownBefore 100 and 130 shown, rows 100 to 129 are
    // inserted.
    if (shown > static_cast<int>(result.ShownBefore)) {
        beginInsertRows({}, static_cast<int>(result.ShownBefore), shown - 1);
        endInsertRows();
    }
}

// Every cell's background may change, so the whole table is repainted. A null finder turns the
// highlight off.
void TLogModel::SetFinder(std::unique_ptr<TFinder> finder) {
    FFinder = std::move(finder);
    FFound.reset();
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

// A new filter can change any row, so the model is reset rather than patched.
void TLogModel::Refiltered() {
    FFound.reset();
    beginResetModel();
    endResetModel();
}

// Rows other than separators are drawn as usual. A separator keeps only the selection fill and a
// 2-pixel rule across its vertical centre; save/restore leaves the painter's pen as it was for the
// next cell.
void TSeparatorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    if (!index.data(TLogModel::SeparatorRole).toBool()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    if (option.state & QStyle::State_Selected)
        painter->fillRect(option.rect, option.palette.highlight());
    painter->save();
    painter->setPen(QPen(option.palette.color(QPalette::Mid), 2));
    const int y = option.rect.center().y();
    painter->drawLine(option.rect.left(), y, option.rect.right(), y);
    painter->restore();
}

TWatchModel::TWatchModel(const TViewerState& state, QObject* parent)
    : QAbstractTableModel(parent), FState(state) {}

int TWatchModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FState.Watches().size());
}

int TWatchModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// Only the display role has data; watches have no icons, tooltips or colours.
QVariant TWatchModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) return {};
    const TWatch& w = FState.Watches()[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case ColSession: return PrintableText(w.Session);
    case ColName: return PrintableText(w.Name);
    case ColValue: return PrintableText(w.Value);
    case ColChanged: return TimeText(w.Changed, false);
    // qulonglong keeps all 64 bits of the count in the QVariant.
    case ColCount: return QVariant::fromValue<qulonglong>(w.Count);
    }
    return {};
}

QVariant TWatchModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const Names[] = {"Session", "Name", "Value", "Changed", "Count"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ColumnCount)
        return QString::fromLatin1(Names[section]);
    return {};
}

// Any change to the watches resets the model.
void TWatchModel::Changed() {
    beginResetModel();
    endResetModel();
}

} // namespace vantrel::viewer

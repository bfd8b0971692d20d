#pragma once
// The table models over the viewer's state: the log (one row per shown message, nothing copied
// out of the store) and the watches.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QRegularExpression>
#include <QStyledItemDelegate>

#include "tools/viewer/ViewerState.h"

namespace vantrel::viewer {

/// What Find looks for.
struct TFindOptions {
    QString Text;
    bool MatchCase = false;
    bool WholeWords = false;
    bool Regex = false;    ///< Text is a regular expression
    bool Payloads = false; ///< text payloads (source, SQL, HTML, string lists, INI) too
};

/// Tells the messages Find looks for: by the title (name and value) and, when asked, the text
/// of the payload. Used on one thread at a time.
class TFinder {
public:
    explicit TFinder(const TFindOptions& options);
    /// False for an empty text or a regular expression that is not valid.
    bool Valid() const { return FValid; }
    /// Why a regular expression is not valid; empty otherwise.
    const QString& Error() const { return FError; }
    bool Matches(const TMessageStore& store, const TRow& row) const;
    /// Bytes of a payload searched.
    static constexpr std::size_t PayloadLimit = 4u << 20;

private:
    bool Found(std::string_view utf8) const;

    QRegularExpression FPattern;
    // A text that is no regular expression and only ASCII, looked for in ASCII texts as bytes
    // (lower-case unless the case matters): what the pattern finds there, without turning each
    // text into UTF-16.
    std::optional<std::string> FLiteral;
    bool FMatchCase = false;
    bool FWholeWords = false;
    bool FPayloads;
    bool FValid = false;
    QString FError;
    mutable QString FSubject; // the text in UTF-16 for the pattern, its memory kept
};

/// The shown messages of a TViewerState.
class TLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        ColTime,
        ColLevel,
        ColSession,
        ColApp,
        ColComputer,
        ColUser,
        ColSource,
        ColProcess,
        ColThread,
        ColTitle,
        // New columns come last, so that the column layout an older viewer saved keeps its
        // meaning; the window shows them where they belong.
        ColLocation, ///< "file:line" of the call, its function as the tooltip
        ColumnCount
    };
    /// Data role: true for a separator row, drawn as a rule.
    static constexpr int SeparatorRole = Qt::UserRole + 1;
    /// Data role: true for a bookmarked row (drawn with a mark in the time column).
    static constexpr int BookmarkRole = Qt::UserRole + 2;
    /// Titles are indented by enter/leave nesting up to this depth; deeper ones tell it.
    static constexpr int MaxIndent = 40;

    explicit TLogModel(const TViewerState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    /// Rows Find matches are drawn in FoundColour (null: none).
    void SetFinder(std::unique_ptr<TFinder> finder);
    const TFinder* Finder() const { return FFinder.get(); }
    static inline const QColor FoundColour{255, 230, 120};

    /// Tells the views what a merge or a new filter changed in the state.
    void Merged(const TMergeResult& result);
    void Refiltered();
    /// The store index of a shown row.
    std::uint32_t StoreIndex(int row) const {
        return FState.Shown()[static_cast<std::size_t>(row)];
    }

private:
    const TViewerState& FState;
    std::vector<QIcon> FLevelIcons; // by built-in level, in the order of KXRBuiltInLevels
    QIcon FBookmarkIcon;
    std::unique_ptr<TFinder> FFinder;
    // Whether Find matches the row last asked about: its cells are drawn one after another.
    mutable std::optional<std::pair<std::uint32_t, bool>> FFound;
};

/// Draws separator rows as a horizontal rule across the row.
class TSeparatorDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

/// The watches of a TViewerState: session, name, value, time changed, values received.
class TWatchModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { ColSession, ColName, ColValue, ColChanged, ColCount, ColumnCount };
    explicit TWatchModel(const TViewerState& state, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    /// The watches changed: shown again.
    void Changed();

private:
    const TViewerState& FState;
};

/// The date-time a person typed: "YYYY-MM-DD hh:mm[:ss[.zzz]]", "hh:mm[:ss[.zzz]]" (today),
/// or "last N s|min|h|d" (before now); none when the text is none of them.
std::optional<double> ParseTime(const QString& text, double now);
/// "hh:mm:ss.zzz" of a date-time; "?" when it is none.
QString TimeText(double dateTime, bool withDate);
/// UTF-8 text from a sender with control characters as visible escapes.
QString PrintableText(std::string_view utf8);

} // namespace vantrel::viewer

#pragma once
// The table models over the viewer's state: the log (one row per shown message, nothing copied
// out of the store) and the watches.
#include <QAbstractTableModel>
#include <QIcon>
#include <QStyledItemDelegate>

#include "tools/viewer/ViewerState.h"

namespace vantrel::viewer {

/// The shown messages of a TViewerState.
class TLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn {
        ColTime,
        ColLevel,
        ColSession,
        ColApp,
        ColProcess,
        ColThread,
        ColTitle,
        ColumnCount
    };
    /// Data role: true for a separator row, drawn as a rule.
    static constexpr int SeparatorRole = Qt::UserRole + 1;
    /// Titles are indented by enter/leave nesting up to this depth; deeper ones tell it.
    static constexpr int MaxIndent = 40;

    explicit TLogModel(const TViewerState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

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

/// "hh:mm:ss.zzz" of a date-time; "?" when it is none.
QString TimeText(double dateTime, bool withDate);
/// UTF-8 text from a sender with control characters as visible escapes.
QString PrintableText(std::string_view utf8);

} // namespace vantrel::viewer

/*
 * The viewer's main window: it builds the filter bar, log table, find bar, detail pane and the
 * watch and call stack tabs, and wires them to one TViewerState. A timer takes the batches from
 * the receive window's intake, the NATS subscriptions and the followed files, and Merge hands them
 * to the state. It then tells the models, finds the current row again by its message and keeps the
 * view at the bottom unless paused. The filter widgets are read into a TFilter on each change
 * (debounced for typing), and another timer moves a relative time range along. Files are opened
 * and saved with their bookmarks beside them, and the layout and filters are kept in QSettings.
 */
#include "tools/viewer/ViewerWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <iterator>
#include <cstdio>

#include <unistd.h>

#include <vantrel/platform/system/Clock.h>
#include "log/format/MessageFormat.h"
#include "log/format/Payload.h"
#include "platform/system/FrameFile.h"
#include "tools/receiver/Frames.h"
#include "tools/viewer/DetailPane.h"
#include "tools/viewer/LogModels.h"

namespace vantrel::viewer {
namespace {

// Frames of an opened file are merged this many at a time.
constexpr std::size_t OpenBatchRows = 50000;
// Type filter choices: a message type as itself, a subtype as SubtypeChoice + its index.
constexpr int AnyChoice = -1;
// The subtype choices sit above every message type: subtype index 2 is stored as 102, and
// ApplyFilter takes 100 off again. The types listed are 0 to 3, so they never reach 100.
constexpr int SubtypeChoice = 100;

// The Location column where a new window has it: hidden, just before the title.
void PlaceLocationColumn(QTableView* view) {
    // Hidden, so that a new window shows it only once it is chosen in the header's menu.
    view->setColumnHidden(TLogModel::ColLocation, true);
    QHeaderView* header = view->horizontalHeader();
    header->moveSection(header->visualIndex(TLogModel::ColLocation),
                        header->visualIndex(TLogModel::ColTitle));
}

std::optional<std::uint32_t> NumberOf(const QLineEdit* edit) {
    bool ok = false;
    // Empty text, a non-number or a value above the 32-bit range fails toUInt, so the filter does
    // not look at that id. The validator lets through up to 10 digits, such as 9999999999.
    const std::uint32_t n = edit->text().trimmed().toUInt(&ok);
    return ok ? std::optional<std::uint32_t>(n) : std::nullopt;
}

} // namespace

TViewerWindow::TViewerWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(tr("Vantrel viewer"));
    resize(1280, 800);

    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QWidget;
    BuildFilterBar(bar);
    leftLayout->addWidget(bar);
    // The log model and the watch model both read FState directly, so they are told of every
    // change through Merged, Refiltered or Changed.
    FLogModel = new TLogModel(FState, this);
    FLogView = new QTableView;
    FLogView->setObjectName(QStringLiteral("log"));
    FLogView->setModel(FLogModel);
    FLogView->setItemDelegate(new TSeparatorDelegate(FLogView));
    FLogView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FLogView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FLogView->setWordWrap(false);
    FLogView->setShowGrid(false);
    FLogView->verticalHeader()->hide();
    // Fixed row heights keep a million rows as cheap as a hundred.
    FLogView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // One font line plus 4 pixels for every row.
    FLogView->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    FLogView->horizontalHeader()->setStretchLastSection(true);
    // The time column has room for a bookmark's mark.
    const int widths[] = {120, 110, 90, 130, 110, 90, 160, 70, 70};
    // The widths go to the model's first nine columns by their index, before any of them is moved.
    for (int c = 0; c < static_cast<int>(std::size(widths)); ++c)
        FLogView->setColumnWidth(c, widths[c]);
    FLogView->setColumnHidden(TLogModel::ColComputer, true);
    FLogView->setColumnHidden(TLogModel::ColUser, true);
    FLogView->setColumnHidden(TLogModel::ColSource, true);
    FLogView->setColumnWidth(TLogModel::ColLocation, 160);
    PlaceLocationColumn(FLogView);
    // Columns are chosen from the header's menu and moved by dragging.
    FLogView->horizontalHeader()->setSectionsMovable(true);
    FLogView->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FLogView->horizontalHeader(), &QWidget::customContextMenuRequested, this,
            &TViewerWindow::ShowColumnMenu);
    FFindBar = new QWidget;
    FFindBar->setObjectName(QStringLiteral("findBar"));
    BuildFindBar(FFindBar);
    FFindBar->hide();
    leftLayout->addWidget(FFindBar);
    leftLayout->addWidget(FLogView, 1);
    // The selection model exists only once setModel has run, so this connect has to come after it.
    connect(FLogView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TViewerWindow::ShowCurrent);

    auto* right = FRightSplit = new QSplitter(Qt::Vertical);
    FDetail = new TDetailPane;
    FDetail->setObjectName(QStringLiteral("detail"));
    right->addWidget(FDetail);
    auto* tabs = FTabs = new QTabWidget;
    FWatchModel = new TWatchModel(FState, this);
    FWatchView = new QTableView;
    FWatchView->setObjectName(QStringLiteral("watches"));
    FWatchView->setModel(FWatchModel);
    FWatchView->verticalHeader()->hide();
    // The value takes the room left, so that the time changed and the count stay in sight
    // in a narrow pane.
    FWatchView->horizontalHeader()->setSectionResizeMode(TWatchModel::ColValue,
                                                         QHeaderView::Stretch);
    for (const auto& [column, width] :
         {std::pair{TWatchModel::ColSession, 70}, std::pair{TWatchModel::ColName, 140},
          std::pair{TWatchModel::ColChanged, 95}, std::pair{TWatchModel::ColCount, 50}})
        FWatchView->setColumnWidth(column, width);
    // Watches and Call stack share the lower half of the right pane. FTabs is kept so that
    // SavePictures can switch between them.
    tabs->addTab(FWatchView, tr("Watches"));
    FCallStack = new QTreeWidget;
    FCallStack->setObjectName(QStringLiteral("callstack"));
    FCallStack->setHeaderLabels({tr("Thread / method")});
    tabs->addTab(FCallStack, tr("Call stack"));
    tabs->setObjectName(QStringLiteral("tabs"));
    right->addWidget(tabs);
    right->setSizes({480, 280});

    auto* split = FMainSplit = new QSplitter(Qt::Horizontal);
    split->addWidget(left);
    split->addWidget(right);
    split->setSizes({820, 460});
    setCentralWidget(split);

    // Makes FPause, so it must run before FPause is connected to the paused label.
    BuildMenus();
    FHeldLabel = new QLabel;
    FRateLabel = new QLabel;
    FBadLabel = new QLabel;
    FEndpointLabel = new QLabel(tr("not receiving"));
    FPausedLabel = new QLabel(tr("Paused: new messages are not followed"));
    FPausedLabel->setObjectName(QStringLiteral("paused"));
    FPausedLabel->hide();
    connect(FPause, &QAction::toggled, FPausedLabel, &QWidget::setVisible);
    statusBar()->addWidget(FPausedLabel);
    statusBar()->addWidget(FHeldLabel);
    statusBar()->addWidget(FRateLabel);
    statusBar()->addWidget(FBadLabel, 1);
    statusBar()->addPermanentWidget(FEndpointLabel);

    connect(&FIntakeTimer, &QTimer::timeout, this, &TViewerWindow::TakeReceived);
    // Every IntakeMs the window takes what was received. The search timer is single-shot and
    // restarted by each keystroke, so ApplyFilter runs once, 150 ms after typing stops.
    FIntakeTimer.start(IntakeMs);
    FSearchTimer.setSingleShot(true);
    FSearchTimer.setInterval(150);
    connect(&FSearchTimer, &QTimer::timeout, this, &TViewerWindow::ApplyFilter);
    connect(&FSlideTimer, &QTimer::timeout, this, &TViewerWindow::SlideTimeRange);
    // Moves a relative time range on with the clock every SlideMs.
    FSlideTimer.start(SlideMs);
    FRateClock.start();
    UpdateStatus();
}

// Stops every source and merges what they had received by then.
TViewerWindow::~TViewerWindow() { StopReceiving(); }

void TViewerWindow::BuildFilterBar(QWidget* bar) {
    // Two rows: what a message is, then when it was sent and its title.
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(4, 4, 4, 0);
    auto* layout = new QHBoxLayout;
    auto* second = new QHBoxLayout;
    rows->addLayout(layout);
    rows->addLayout(second);
    FLevel = new QComboBox;
    FLevel->setObjectName(QStringLiteral("minLevel"));
    // The item data is the level itself; ApplyFilter reads it as MinLevel, and 0 lets all levels
    // through.
    for (const std::uint32_t level : {0u, 100u, 200u, 500u, 1000u, 5000u, 10000u}) {
        const auto name = BuiltInLevelName(level);
        FLevel->addItem(
            level == 0 ? tr("All levels")
                       : QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())) +
                             tr(" and up"),
            level);
    }
    FSession = new QComboBox;
    FSession->setObjectName(QStringLiteral("session"));
    FSession->addItem(tr("All sessions"));
    FApp = new QComboBox;
    FApp->setObjectName(QStringLiteral("app"));
    FApp->addItem(tr("All applications"));
    FSource = new QComboBox;
    FSource->setObjectName(QStringLiteral("source"));
    FSource->addItem(tr("All sources"));
    FSource->setToolTip(tr("Where messages came from: live, the file they were read from, or the "
                           "NATS servers and subject"));
    const auto* digits =
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,10}")), bar);
    FProcess = new QLineEdit;
    FProcess->setObjectName(QStringLiteral("process"));
    FProcess->setPlaceholderText(tr("Process"));
    FProcess->setValidator(digits);
    FProcess->setMaximumWidth(70);
    FThread = new QLineEdit;
    FThread->setObjectName(QStringLiteral("thread"));
    FThread->setPlaceholderText(tr("Thread"));
    FThread->setValidator(digits);
    FThread->setMaximumWidth(70);
    FType = new QComboBox;
    FType->setObjectName(QStringLiteral("type"));
    FType->addItem(tr("All types"), AnyChoice);
    // Message types 0 to 3, with the type itself as the item's data.
    for (std::uint8_t t = 0; t < 4; ++t) {
        const auto name = receiver::MessageTypeName(t);
        FType->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())), t);
    }
    for (std::size_t i = 0; i < std::size(KXRLogSubtypes); ++i) {
        const auto name = KXRLogSubtypes[i].Name;
        FType->addItem(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())),
                       SubtypeChoice + static_cast<int>(i));
    }
    FSearch = new QLineEdit;
    FSearch->setObjectName(QStringLiteral("search"));
    FSearch->setPlaceholderText(tr("Show only titles with..."));
    FSearch->setClearButtonEnabled(true);
    for (QComboBox* combo : {FLevel, FSession, FApp, FSource, FType}) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(9);
    }
    for (QComboBox* combo : {FLevel, FType})
        connect(combo, &QComboBox::currentIndexChanged, this, &TViewerWindow::ApplyFilter);
    // A name beyond the ones listed is typed.
    for (QComboBox* combo : {FSession, FApp, FSource}) {
        combo->setEditable(true);
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Choosing an item applies at once; typing a name waits for the search timer.
        connect(combo, &QComboBox::activated, this, &TViewerWindow::ApplyFilter);
        connect(combo, &QComboBox::currentTextChanged, this, [this] { FSearchTimer.start(); });
    }
    const QString times = tr("hh:mm[:ss], YYYY-MM-DD hh:mm[:ss] or last N min (s, h, d), which "
                             "moves on with the clock unless paused");
    FFrom = new QLineEdit;
    FFrom->setObjectName(QStringLiteral("from"));
    FFrom->setPlaceholderText(tr("From"));
    FFrom->setToolTip(tr("Sent from: %1").arg(times));
    FTo = new QLineEdit;
    FTo->setObjectName(QStringLiteral("to"));
    FTo->setPlaceholderText(tr("To"));
    FTo->setToolTip(tr("Sent until: %1").arg(times));
    for (QLineEdit* edit : {FFrom, FTo}) {
        edit->setClearButtonEnabled(true);
        edit->setMaximumWidth(140);
    }
    for (QLineEdit* edit : {FProcess, FThread, FSearch, FFrom, FTo})
        connect(edit, &QLineEdit::textChanged, this, [this] { FSearchTimer.start(); });
    layout->addWidget(FLevel);
    layout->addWidget(FSession);
    layout->addWidget(FApp);
    layout->addWidget(FProcess);
    layout->addWidget(FThread);
    layout->addWidget(FType);
    second->addWidget(FSource);
    second->addWidget(FFrom);
    second->addWidget(FTo);
    second->addWidget(FSearch, 1);
}

void TViewerWindow::BuildFindBar(QWidget* bar) {
    // Two rows: the text with its steps and status, then the options, so that no label is cut
    // in a narrow log pane.
    auto* rows = new QVBoxLayout(bar);
    rows->setContentsMargins(4, 0, 4, 0);
    rows->setSpacing(2);
    auto* layout = new QHBoxLayout;
    auto* optionsRow = new QHBoxLayout;
    rows->addLayout(layout);
    rows->addLayout(optionsRow);
    FFind = new QLineEdit;
    FFind->setObjectName(QStringLiteral("find"));
    FFind->setPlaceholderText(tr("Find in title, name and value"));
    FFind->setClearButtonEnabled(true);
    // Every change of text rebuilds the finder, so highlighting follows as it is typed.
    connect(FFind, &QLineEdit::textChanged, this, &TViewerWindow::ApplyFind);
    connect(FFind, &QLineEdit::returnPressed, this, [this] { FindNext(true); });
    layout->addWidget(FFind, 1);
    const auto option = [&](QCheckBox*& box, const QString& text, const char* name) {
        box = new QCheckBox(text);
        box->setObjectName(QString::fromLatin1(name));
        // Each option also rebuilds the finder when toggled.
        connect(box, &QCheckBox::toggled, this, &TViewerWindow::ApplyFind);
        optionsRow->addWidget(box);
    };
    option(FFindCase, tr("Match case"), "findCase");
    option(FFindWords, tr("Whole words"), "findWords");
    option(FFindRegex, tr("Regular expression"), "findRegex");
    option(FFindPayloads, tr("Text payloads"), "findPayloads");
    // The filter as a mode of its own: only the rows Find matches are shown.
    FFindOnly = new QCheckBox(tr("Show only matching"));
    FFindOnly->setObjectName(QStringLiteral("findOnly"));
    connect(FFindOnly, &QCheckBox::toggled, this, &TViewerWindow::ApplyFilter);
    optionsRow->addWidget(FFindOnly);
    optionsRow->addStretch(1);
    auto* previous = new QPushButton(tr("Previous"));
    auto* next = new QPushButton(tr("Next"));
    connect(previous, &QPushButton::clicked, this, [this] { FindNext(false); });
    connect(next, &QPushButton::clicked, this, [this] { FindNext(true); });
    layout->addWidget(previous);
    layout->addWidget(next);
    FFindStatus = new QLabel;
    FFindStatus->setObjectName(QStringLiteral("findStatus"));
    layout->addWidget(FFindStatus);
    auto* close = new QAction(bar);
    // With WidgetWithChildrenShortcut, Escape acts only while the focus is inside the find bar.
    close->setShortcut(Qt::Key_Escape);
    close->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(close, &QAction::triggered, this, [this] {
        FFindBar->hide();
        // Unchecking also triggers ApplyFilter through its toggled connection, so the log shows
        // the filter's rows again.
        FFindOnly->setChecked(false);
        FLogModel->SetFinder(nullptr);
        FLogView->setFocus();
    });
    bar->addAction(close);
}

TFindOptions TViewerWindow::FindOptions() const {
    TFindOptions options;
    options.Text = FFind->text();
    options.MatchCase = FFindCase->isChecked();
    options.WholeWords = FFindWords->isChecked();
    options.Regex = FFindRegex->isChecked();
    options.Payloads = FFindPayloads->isChecked();
    return options;
}

void TViewerWindow::ApplyFind() {
    // A new finder each time. One that is not valid, such as a bad regular expression, is dropped,
    // so no row is highlighted and FindNext puts the focus back in the text.
    auto finder = std::make_unique<TFinder>(FindOptions());
    FFindStatus->setText(finder->Error());
    FLogModel->SetFinder(finder->Valid() ? std::move(finder) : nullptr);
    // What is shown follows Find's text and options, once the typing pauses.
    if (FFindOnly->isChecked()) FSearchTimer.start();
}

bool TViewerWindow::SelectNext(bool forward,
                               const std::function<bool(std::uint32_t storeIndex)>& wanted,
                               bool& wrapped) {
    const int rows = FLogModel->rowCount();
    const QModelIndex current = FLogView->currentIndex();
    // With no current row a forward search starts at row 0 and a backward one at the last row.
    const int from = current.isValid() ? current.row() : forward ? -1 : rows;
    // At most one full lap: the modulo wraps both ways. With 5 rows, forward from row 3 gives 4,
    // 0, 1, 2, 3, so the current row itself is checked last and a lone match on it is found again
    // as wrapped. With no rows the loop never runs.
    for (int step = 1; step <= rows; ++step) {
        const int row = ((from + (forward ? step : -step)) % rows + rows) % rows;
        if (!wanted(FLogModel->StoreIndex(row))) continue;
        wrapped = forward ? row <= from : row >= from;
        FLogView->setCurrentIndex(FLogModel->index(row, TLogModel::ColTitle));
        FLogView->selectRow(row);
        FLogView->scrollTo(FLogModel->index(row, TLogModel::ColTitle));
        return true;
    }
    return false;
}

bool TViewerWindow::FindNext(bool forward) {
    // Next and Previous open a hidden find bar and build its finder first.
    if (FFindBar->isHidden()) {
        FFindBar->show();
        ApplyFind();
    }
    const TFinder* finder = FLogModel->Finder();
    if (!finder) {
        FFind->setFocus();
        return false;
    }
    const TMessageStore& store = FState.Store();
    bool wrapped = false;
    const bool found = SelectNext(
        forward, [&](std::uint32_t i) { return finder->Matches(store, store.Row(i)); }, wrapped);
    FFindStatus->setText(!found ? tr("Not found") : wrapped ? tr("Wrapped around") : QString());
    return found;
}

bool TViewerWindow::GoToTime(double dateTime) {
    // A straight scan in shown order: the first shown row sent at or after the time, not the
    // earliest in the store.
    for (std::size_t row = 0; row < FState.Shown().size(); ++row) {
        if (FState.Store().Row(FState.Shown()[row]).Sent < dateTime) continue;
        const QModelIndex at = FLogModel->index(static_cast<int>(row), TLogModel::ColTitle);
        FLogView->setCurrentIndex(at);
        FLogView->selectRow(at.row());
        FLogView->scrollTo(at);
        return true;
    }
    return false;
}

void TViewerWindow::ToggleBookmark() {
    const QModelIndex current = FLogView->currentIndex();
    if (!current.isValid()) return;
    FState.ToggleBookmark(FLogModel->StoreIndex(current.row()));
    // Only the time column is repainted, since the bookmark's mark is drawn there.
    const QModelIndex mark = FLogModel->index(current.row(), TLogModel::ColTime);
    emit FLogModel->dataChanged(mark, mark);
}

bool TViewerWindow::NextBookmark(bool forward) {
    bool wrapped = false;
    // With no bookmarks at all no row is scanned.
    const bool found = !FState.Bookmarks().empty() &&
                       SelectNext(
                           forward, [&](std::uint32_t i) { return FState.Bookmarked(i); }, wrapped);
    statusBar()->showMessage(!found    ? tr("No bookmark is shown")
                             : wrapped ? tr("Bookmarks: wrapped around")
                                       : QString(),
                             3000);
    return found;
}

// The menu is built again on each request: one checkable action per model column.
void TViewerWindow::ShowColumnMenu(const QPoint& at) {
    QMenu menu;
    QHeaderView* header = FLogView->horizontalHeader();
    for (int c = 0; c < TLogModel::ColumnCount; ++c) {
        QAction* shown =
            menu.addAction(FLogModel->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        shown->setCheckable(true);
        shown->setChecked(!header->isSectionHidden(c));
        // The last column shown stays.
        shown->setEnabled(header->isSectionHidden(c) ||
                          header->count() - header->hiddenSectionCount() > 1);
        connect(shown, &QAction::toggled, this,
                [this, c](bool on) { FLogView->setColumnHidden(c, !on); });
    }
    menu.exec(header->mapToGlobal(at));
}

std::string TViewerWindow::SelectedRows(bool json) const {
    QModelIndexList rows = FLogView->selectionModel()->selectedRows();
    // Sorted by row, because the selection model lists rows in the order they were selected, not
    // as shown.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    std::string out;
    const TMessageStore& store = FState.Store();
    for (const QModelIndex& index : rows) {
        const TRow& row = store.Row(FLogModel->StoreIndex(index.row()));
        // Each message is decoded again from its held frame.
        const auto m = store.Message(row);
        if (json) {
            receiver::AppendJsonLine(out, *m, nullptr);
        } else {
            // A payload summary is described only when the message carries payload bytes; the
            // row's Depth goes into the text line.
            const auto& bytes = m->Storage().Bytes();
            const std::string summary =
                bytes.empty()
                    ? std::string()
                    : receiver::DescribePayload(m->MessageSubType().AsGUID(), bytes).Summary;
            receiver::AppendTextLine(out, *m, {false, row.Depth}, summary);
        }
    }
    return out;
}

void TViewerWindow::CopySelection(bool json) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(SelectedRows(json)));
}

void TViewerWindow::ClearAll() {
    FState.Clear();
    // The rows of the opened files are gone, so those files may be opened again; followed files
    // stay registered.
    ForgetOpenFiles();
    FLogModel->Refiltered();
    FWatchModel->Changed();
    RefreshCallStack();
    FDetail->ShowMessage(nullptr);
    UpdateStatus();
}

bool TViewerWindow::CloseSource(const QString& source) {
    // A source can be an opened file, a followed set or a NATS subscription; live messages or a
    // typed name close nothing and return false.
    bool closed = FOpenFiles.erase(source) > 0;
    std::erase_if(FFollowed, [&](const auto& set) { return set->Source == source; });
#ifdef VANTREL_HAVE_NATS
    const auto subscription = std::find_if(FSubscriptions.begin(), FSubscriptions.end(),
                                           [&](const auto& s) { return s->Source == source; });
    if (subscription != FSubscriptions.end()) {
        // What it received before it stopped is taken in first, so that all of it goes.
        (*subscription)->Stop();
        // TakeBatches asks the intakes only when nothing is pending: the first call merges what is
        // pending, the second takes and merges what the stopped intake still held. Limit 0 takes
        // everything.
        TakeBatches(0);
        TakeBatches(0);
        FSubscriptions.erase(subscription);
        closed = true;
    }
#endif
    if (!closed) return false;
    // Rebuilds the state from the other sources' rows in a new store, whose origins are numbered
    // anew, so the origin choices are listed again.
    FState.RemoveSource(source.toStdString());
    ResetOriginChoices();
    FLogModel->Refiltered();
    FWatchModel->Changed();
    RefreshCallStack();
    FDetail->ShowMessage(nullptr);
    UpdateStatus();
    return true;
}

void TViewerWindow::ResetOriginChoices() {
    for (auto [combo, listed] : {std::pair{FSession, &FSessionNames}, std::pair{FApp, &FAppNames},
                                 std::pair{FSource, &FSourceNames}}) {
        // Signals are blocked so that emptying and refilling the list starts no filter pass; the
        // text chosen or typed stays.
        const QSignalBlocker block(combo);
        const QString chosen = combo->currentText();
        while (combo->count() > 1) combo->removeItem(1);
        listed->clear();
        combo->setCurrentText(chosen);
    }
    // From 0, so every origin of the rebuilt store is listed again.
    FOriginsShown = 0;
    RefreshOriginChoices();
}

void TViewerWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->addAction(tr("&Open..."), QKeySequence::Open, this, [this] { OpenFileAs(false); });
    file->addAction(tr("&Follow..."), this, [this] { OpenFileAs(true); });
#ifdef VANTREL_HAVE_NATS
    file->addAction(tr("Subscribe to &NATS..."), this, &TViewerWindow::SubscribeAs);
#endif
    file->addAction(tr("&Close source"), this, [this] {
        // The file chosen in the source filter.
        const QString source = FSource->currentText();
        if (!CloseSource(source))
            QMessageBox::information(
                this, tr("Close source"),
                tr("Choose an opened file or a NATS subscription in the source filter first."));
        else
            FSource->setCurrentIndex(0);
    });
    file->addAction(tr("Save &all..."), QKeySequence::Save, this, [this] { SaveFileAs(false); });
    file->addAction(tr("Save &shown..."), this, [this] { SaveFileAs(true); });
    file->addAction(tr("&Export selection as JSON Lines..."), this,
                    &TViewerWindow::ExportSelectionAs);
    file->addSeparator();
    file->addAction(tr("&Quit"), QKeySequence::Quit, this, &QWidget::close);
    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    edit->addAction(tr("&Copy"), QKeySequence::Copy, this, [this] { CopySelection(false); });
    edit->addAction(tr("Copy as &JSON Lines"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this,
                    [this] { CopySelection(true); });
    edit->addSeparator();
    edit->addAction(tr("&Find..."), QKeySequence::Find, this, [this] {
        FFindBar->show();
        FFind->setFocus();
        FFind->selectAll();
        ApplyFind();
    });
    edit->addAction(tr("Find &next"), QKeySequence(Qt::Key_F3), this, [this] { FindNext(true); });
    edit->addAction(tr("Find &previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3), this,
                    [this] { FindNext(false); });
    edit->addSeparator();
    edit->addAction(tr("C&lear"), this, &TViewerWindow::ClearAll);
    edit->addAction(tr("&Go to time..."), QKeySequence(Qt::CTRL | Qt::Key_G), this, [this] {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, tr("Go to time"),
            tr("The first message sent at or after (hh:mm[:ss], YYYY-MM-DD hh:mm[:ss], last N min):"),
            QLineEdit::Normal, QString(), &ok);
        if (!ok) return;
        // The dialog's time is read against the clock now, so "last N min" counts back from this
        // moment.
        const auto at = ParseTime(text, Now());
        if (!at)
            statusBar()->showMessage(tr("Not a time: %1").arg(text), 5000);
        else if (!GoToTime(*at))
            statusBar()->showMessage(tr("No message shown was sent at %1 or later").arg(text), 5000);
    });
    edit->addSeparator();
    edit->addAction(tr("Toggle &bookmark"), QKeySequence(Qt::CTRL | Qt::Key_F2), this,
                    &TViewerWindow::ToggleBookmark);
    edit->addAction(tr("Next bookmark"), QKeySequence(Qt::Key_F2), this,
                    [this] { NextBookmark(true); });
    edit->addAction(tr("Previous bookmark"), QKeySequence(Qt::SHIFT | Qt::Key_F2), this,
                    [this] { NextBookmark(false); });
    QMenu* view = menuBar()->addMenu(tr("&View"));
    // Checking Pause stops Merge and ApplyFilter scrolling to the bottom and SlideTimeRange moving
    // the range.
    FPause = view->addAction(tr("&Pause following new messages"));
    FPause->setCheckable(true);
    FPause->setShortcut(Qt::Key_F8);
}

void TViewerWindow::Listen(const std::string& windowClass, const std::string& windowName) {
    // Each frame the receive window gets is passed to FIntake, and its bad frames are reported
    // there; TakeBatches later takes them as batches.
    FWindow = std::make_unique<TReceiveWindow>(
        windowClass, windowName,
        [this](const COPYDATASTRUCT& d) { return FIntake.Receive(d.lpData, d.cbData); },
        [this](const std::string& what) { FIntake.ReportBadFrame(what); });
    UpdateEndpoint();
    setWindowTitle(
        tr("Vantrel viewer - %1 / %2")
            .arg(QString::fromStdString(windowClass), QString::fromStdString(windowName)));
}

void TViewerWindow::StopReceiving() {
    // Closed before the window goes and finished after, the same order as TSubscription::Stop.
    FIntake.Close();
    FWindow.reset();
    FIntake.Finish();
#ifdef VANTREL_HAVE_NATS
    for (const auto& subscription : FSubscriptions) subscription->Stop();
#endif
    // What the followed files hold by now, and no more.
    for (const auto& set : FFollowed) ReadFiles(*set, 0);
    FFollowed.clear();
    TakeFileReports();
    UpdateEndpoint();
    // What was taken before, then what is left in the intake.
    TakeBatches(0);
    TakeBatches(0);
}

void TViewerWindow::UpdateEndpoint() {
    QStringList endpoints;
    if (FWindow) endpoints << QString::fromStdString(FWindow->EndpointPath());
    for (const auto& set : FFollowed) endpoints << tr("following %1").arg(set->Source);
#ifdef VANTREL_HAVE_NATS
    for (const auto& subscription : FSubscriptions)
        if (subscription->Nats) endpoints << subscription->Source;
#endif
    FEndpointLabel->setText(endpoints.isEmpty() ? tr("not receiving") : endpoints.join(u", "));
}

#ifdef VANTREL_HAVE_NATS
void TViewerWindow::TSubscription::Stop() {
    // Already stopped subscriptions return at once, so Stop can be called twice, as StopReceiving
    // and CloseSource do.
    if (!Nats) return;
    // Nothing waits for room in the intake any more, so that unsubscribing, which waits for a
    // running handler call, ends.
    Intake->Close();
    Nats.reset();
    Intake->Finish();
}

void TViewerWindow::Subscribe(const receiver::TNatsSourceOptions& options) {
    const QString source = QString::fromStdString(receiver::NatsSourceName(options));
    // One subscription per source name; a second for the same servers and subject is refused with
    // the error SubscribeAs shows.
    for (const auto& subscription : FSubscriptions)
        if (subscription->Source == source)
            throw receiver::ENatsSourceError(source.toStdString() + " is read already");
    auto subscription = std::make_unique<TSubscription>();
    subscription->Source = source;
    // The intake carries the source name, so the rows it decodes are marked with it. The receive
    // callback holds the raw intake pointer, which the subscription owns alongside the NATS
    // source.
    subscription->Intake = std::make_unique<TIntake>(source.toStdString());
    TIntake* intake = subscription->Intake.get();
    subscription->Nats = std::make_unique<receiver::TNatsSource>(
        options, [intake](const void* data, std::size_t size) { intake->Receive(data, size); },
        [this, source](const std::string& what) {
            // Notices come on the NATS client's thread too: the status bar hears of them on
            // the window's (and not at all once the window is gone).
            QMetaObject::invokeMethod(
                this,
                [this, text = source + QStringLiteral(": ") + QString::fromStdString(what)] {
                    statusBar()->showMessage(text, 10000);
                },
                Qt::QueuedConnection);
        });
    FSubscriptions.push_back(std::move(subscription));
    UpdateEndpoint();
}

void TViewerWindow::SubscribeAs() {
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("subscribe"));
    dialog.setWindowTitle(tr("Subscribe to NATS"));
    auto* form = new QFormLayout(&dialog);
    const auto field = [&](const QString& label, const QString& hint, const char* name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(hint);
        form->addRow(label, edit);
        return edit;
    };
    QLineEdit* url = field(tr("&Servers:"), tr("nats://host:4222, comma-separated"), "natsUrl");
    QLineEdit* subject =
        field(tr("S&ubject:"), tr("vantrel.> (with a stream: its subjects)"), "natsSubject");
    QLineEdit* stream =
        field(tr("S&tream:"), tr("a JetStream stream to replay, then follow"), "natsStream");
    QLineEdit* since =
        field(tr("Si&nce:"), tr("with a stream: 15m, 2h, 7d or 2026-12-17 08:30"), "natsSince");
    QLineEdit* credentials = field(tr("&Credentials file:"), QString(), "natsCredentials");
    auto* tls = new QCheckBox(tr("Require TLS"));
    tls->setObjectName(QStringLiteral("natsTls"));
    form->addRow(QString(), tls);
    QLineEdit* caFile =
        field(tr("C&A file:"), tr("the certificates to trust for TLS"), "natsCaFile");
    QLineEdit* passwordFile = field(
        tr("&Password file:"), tr("the password of the user the servers name"), "natsPasswordFile");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    form->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The dialog is shown again, with what was typed, until it is cancelled or a subscription
    // starts.
    while (dialog.exec() == QDialog::Accepted) {
        const auto text = [](const QLineEdit* edit) {
            return edit->text().trimmed().toStdString();
        };
        receiver::TNatsSourceOptions options{text(url),    text(subject),     text(stream),
                                             {},           text(credentials), tls->isChecked(),
                                             text(caFile), text(passwordFile)};
        // Servers are required and Since needs a stream; only then does CheckNatsArguments check
        // the rest. An empty problem means the options passed.
        std::string problem = options.Url.empty() ? tr("Name the servers to read.").toStdString()
                              : !text(since).empty() && options.Stream.empty()
                                  ? tr("Since goes with a stream.").toStdString()
                                  : receiver::CheckNatsArguments(options, text(since));
        if (problem.empty()) {
            try {
                QApplication::setOverrideCursor(Qt::WaitCursor);
                Subscribe(options);
                QApplication::restoreOverrideCursor();
                return;
            } catch (const receiver::ENatsSourceError& e) {
                // The wait cursor is put back on failure too, before the warning.
                QApplication::restoreOverrideCursor();
                problem = e.what();
            }
        }
        QMessageBox::warning(&dialog, tr("Subscribe to NATS"), QString::fromStdString(problem));
    }
}
#endif

void TViewerWindow::TakeBatches(std::size_t rowLimit) {
    // The intake is asked again only when everything taken before is merged, so that its
    // limits hold the senders back while the window catches up.
    if (FPending.empty()) {
        FPending = FIntake.Take();
#ifdef VANTREL_HAVE_NATS
        for (const auto& subscription : FSubscriptions) {
            std::vector<TBatch> taken = subscription->Intake->Take();
            FPending.insert(FPending.end(), std::make_move_iterator(taken.begin()),
                            std::make_move_iterator(taken.end()));
        }
#endif
    }
    std::size_t count = 0, rows = 0, origins = 0;
    // Limit 0 takes every pending batch. Otherwise whole batches are taken until the rows reach
    // the limit or the origins reach OriginsPerTick, and at least one is always taken. With a
    // limit of 1000 and batches of 600 rows each, two go (1200 rows) and the rest wait for the
    // next tick.
    while (count < FPending.size() &&
           (rowLimit == 0 || (rows < rowLimit && origins < OriginsPerTick))) {
        rows += FPending[count].Rows.size();
        origins += FPending[count++].Origins.size();
    }
    if (count == 0) return;
    std::vector<TBatch> now(
        std::make_move_iterator(FPending.begin()),
        std::make_move_iterator(FPending.begin() + static_cast<std::ptrdiff_t>(count)));
    FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(count));
    // Passed in one call, so the views are refreshed once for all of them.
    Merge(now);
}

void TViewerWindow::TakeReceived() {
    TakeBatches(RowsPerTick);
    ReadFollowed();
    if (FRateClock.elapsed() >= 1000) {
        // Messages per second over the time since the last restart: 2500 messages in 1250 ms give
        // 2000.
        FRate =
            static_cast<double>(FRateCount) * 1000.0 / static_cast<double>(FRateClock.restart());
        FRateCount = 0;
        UpdateStatus();
    }
}

void TViewerWindow::Merge(std::vector<TBatch>& batches) {
    QScrollBar* scroll = FLogView->verticalScrollBar();
    // Following means not paused and scrolled to the bottom; then the view stays at the bottom
    // after the merge.
    const bool follow = !FPause->isChecked() && scroll->value() >= scroll->maximum();
    // The views hear of all the batches at once.
    TMergeResult total;
    total.ShownBefore = FState.Shown().size();
    // Rows that go in among the shown ones move those after them: the current row is found
    // again by its message.
    const QModelIndex current = FLogView->currentIndex();
    const std::uint32_t currentMessage =
        current.isValid() ? FLogModel->StoreIndex(current.row()) : 0;
    for (TBatch& batch : batches) {
        if (batch.BadFrames > 0) {
            FBadFrames += batch.BadFrames;
            FLastError = QString::fromStdString(batch.LastError);
        }
        const TMergeResult result = FState.Merge(batch);
        total.Received += result.Received;
        total.WatchesChanged |= result.WatchesChanged;
        total.CallStackChanged |= result.CallStackChanged;
        total.LogCleared |= result.LogCleared;
        if (result.MovedFrom)
            total.MovedFrom = std::min(result.MovedFrom.value(),
                                       total.MovedFrom.value_or(result.MovedFrom.value()));
        // A cleared log dropped the files' rows, so the opened files may be opened again.
        if (result.LogCleared) ForgetOpenFiles();
    }
    FRateCount += total.Received;
    FLogModel->Merged(total);
    // After a clear the old row is gone. Otherwise the current message is looked for only when
    // rows moved at or above it, and only from MovedFrom on, since the rows before it did not
    // move.
    if (!total.LogCleared && current.isValid() && total.MovedFrom &&
        static_cast<std::size_t>(current.row()) >= *total.MovedFrom) {
        const auto& shown = FState.Shown();
        if (const auto at = std::find(shown.begin() + static_cast<std::ptrdiff_t>(*total.MovedFrom),
                                      shown.end(), currentMessage);
            at != shown.end()) {
            const QModelIndex index =
                FLogModel->index(static_cast<int>(at - shown.begin()), current.column());
            FLogView->setCurrentIndex(index);
            FLogView->selectRow(index.row());
            // While following, the scroll to the bottom below wins.
            if (!follow) FLogView->scrollTo(index);
        }
    }
    if (total.WatchesChanged) FWatchModel->Changed();
    if (total.CallStackChanged) RefreshCallStack();
    // New origins since the last refresh are added to the session, application and source lists.
    if (FState.Store().Origins().size() != FOriginsShown) RefreshOriginChoices();
    if (follow) FLogView->scrollToBottom();
    UpdateStatus();
}

void TViewerWindow::ApplyFilter() {
    TFilter filter;
    filter.MinLevel = FLevel->currentData().toUInt();
    const auto chosen = [](const QComboBox* combo) -> std::optional<std::string> {
        const QString text = combo->currentText();
        // An empty text or the first item, "all", sets no condition.
        if (text.isEmpty() || text == combo->itemText(0)) return std::nullopt;
        return text.toStdString();
    };
    filter.Session = chosen(FSession);
    filter.App = chosen(FApp);
    filter.Source = chosen(FSource);
    filter.ProcessId = NumberOf(FProcess);
    filter.ThreadId = NumberOf(FThread);
    // -1 is any type, 100 and more a subtype, anything else a type.
    if (const int type = FType->currentData().toInt(); type >= SubtypeChoice)
        filter.Subtype = static_cast<std::uint8_t>(type - SubtypeChoice);
    else if (type != AnyChoice)
        filter.Type = static_cast<std::uint8_t>(type);
    filter.Text = FSearch->text().toStdString();
    // An empty Find leaves every row; a regular expression that is not valid matches none (the
    // find bar tells why).
    if (FFindOnly->isChecked() && !FFind->text().isEmpty())
        filter.Only = [finder = std::make_shared<const TFinder>(FindOptions()),
                       &store = FState.Store()](const TRow& row) {
            return finder->Matches(store, row);
        };
    // A time that does not read is shown in red and bounds nothing.
    const double now = Now();
    for (auto [edit, bound] : {std::pair{FFrom, &filter.SentFrom}, std::pair{FTo, &filter.SentTo}}) {
        *bound = ParseTime(edit->text(), now);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, !bound->has_value() && !edit->text().trimmed().isEmpty()
                                             ? QColor(200, 0, 0)
                                             : QApplication::palette().color(QPalette::Text));
        edit->setPalette(palette);
    }
    FState.SetFilter(std::move(filter));
    FLogModel->Refiltered();
    // Unless paused the view jumps to the newest shown row.
    if (!FPause->isChecked()) FLogView->scrollToBottom();
    UpdateStatus();
}

void TViewerWindow::SlideTimeRange() {
    // A paused view holds still, so that rows do not leave under the reader's eyes.
    if (FPause->isChecked()) return;
    const double now = Now();
    const TFilter& filter = FState.Filter();
    const std::optional<double> from = ParseTime(FFrom->text(), now);
    // An end that moves lets rows in: that is filtered again whole. A start that moves on
    // only lets rows go.
    if (ParseTime(FTo->text(), now) != filter.SentTo || (from && !filter.SentFrom) ||
        (from && *from < *filter.SentFrom)) {
        ApplyFilter();
        return;
    }
    // No start, or the same start, leaves the rows as they are.
    if (!from || *from == *filter.SentFrom) return;
    QScrollBar* scroll = FLogView->verticalScrollBar();
    const bool follow = scroll->value() >= scroll->maximum();
    const QModelIndex current = FLogView->currentIndex();
    const std::uint32_t currentMessage =
        current.isValid() ? FLogModel->StoreIndex(current.row()) : 0;
    // Nothing left, so the view and the current row stay as they were.
    if (!FState.MoveSentFrom(*from)) return;
    FLogModel->Refiltered();
    const auto& shown = FState.Shown();
    // The current message is found again by its store index, since rows before it may have left.
    if (const auto at = std::find(shown.begin(), shown.end(), currentMessage);
        current.isValid() && at != shown.end()) {
        const QModelIndex index =
            FLogModel->index(static_cast<int>(at - shown.begin()), current.column());
        FLogView->setCurrentIndex(index);
        FLogView->selectRow(index.row());
        if (!follow) FLogView->scrollTo(index);
    }
    if (follow) FLogView->scrollToBottom();
    UpdateStatus();
}

void TViewerWindow::RefreshOriginChoices() {
    const auto& origins = FState.Store().Origins();
    const auto add = [](QComboBox* combo, std::unordered_set<std::string>& listed,
                        const std::string& name, const QString& what) {
        // A name already listed is skipped, so each name is listed once.
        if (listed.contains(name)) return;
        // A list grows to MaxFilterChoices names at most; the tooltip telling so is set once.
        if (listed.size() >= static_cast<std::size_t>(MaxFilterChoices)) {
            if (combo->toolTip().isEmpty())
                combo->setToolTip(tr("Only the first %1 %2 are listed; type any other")
                                      .arg(MaxFilterChoices)
                                      .arg(what));
            return;
        }
        listed.insert(name);
        // In order after the first item, "all".
        const QString text = QString::fromStdString(name);
        // Binary search over the items after "all" keeps them sorted: with "all", "a", "c" and "b"
        // added, mid 2 ("c") sets high to 2, mid 1 ("a") sets low to 2, and "b" goes in at 2.
        int low = 1, high = combo->count();
        while (low < high) {
            const int mid = (low + high) / 2;
            if (combo->itemText(mid) < text)
                low = mid + 1;
            else
                high = mid;
        }
        // Blocked so inserting changes no current text and starts no filter pass.
        const QSignalBlocker block(combo);
        combo->insertItem(low, text);
    };
    const QString sessions = tr("sessions"), apps = tr("applications"), sources = tr("sources");
    // Only the origins added since the last call are looked at.
    for (; FOriginsShown < origins.size(); ++FOriginsShown) {
        add(FSession, FSessionNames, origins[FOriginsShown]->Session, sessions);
        add(FApp, FAppNames, origins[FOriginsShown]->App, apps);
        add(FSource, FSourceNames, origins[FOriginsShown]->Source, sources);
    }
}

void TViewerWindow::RefreshCallStack() {
    // Taking the changes resets them in the state, so each change is shown once.
    const TCallStackChanges changes = FState.TakeCallStackChanges();
    const auto& stacks = FState.CallStacks();
    if (changes.Cleared) {
        // clear() deletes the tree's items, so the map of thread items is emptied with it.
        FCallStack->clear();
        FStackItems.clear();
    }
    QList<QTreeWidgetItem*> added;
    // Only what changed is touched: the methods of a thread from its least depth on.
    const auto update = [&](QTreeWidgetItem* top, const std::vector<std::string>& methods,
                            std::size_t least) {
        const std::size_t shown = std::min(methods.size(), MaxShownCalls);
        // The children before the least depth are kept and the rest rebuilt. keep is at most
        // `shown`, so the "more calls" item, the last child, is always rebuilt. With 5 methods and
        // least 3: children 3 and 4 are deleted and made again.
        const auto keep = static_cast<int>(std::min(least, shown));
        while (top->childCount() > keep) delete top->takeChild(top->childCount() - 1);
        QList<QTreeWidgetItem*> children;
        for (std::size_t i = static_cast<std::size_t>(keep); i < shown; ++i)
            children.append(new QTreeWidgetItem({PrintableText(methods[i])}));
        if (methods.size() > shown)
            children.append(new QTreeWidgetItem(
                {tr("... %1 more calls not shown").arg(methods.size() - shown)}));
        top->addChildren(children);
    };
    const auto add = [&](const TThreadKey& thread, const std::vector<std::string>& methods) {
        auto* top =
            new QTreeWidgetItem({tr("process %1, thread %2").arg(thread.first).arg(thread.second)});
        update(top, methods, 0);
        FStackItems.emplace(thread, top);
        added.append(top);
    };
    for (const auto& [thread, least] : changes.Threads) {
        const auto stack = stacks.find(thread);
        const auto item = FStackItems.find(thread);
        // The thread's stack emptied, so its item goes.
        if (item != FStackItems.end() && stack == stacks.end()) {
            delete item->second;
            FStackItems.erase(item);
        } else if (item != FStackItems.end()) {
            update(item->second, stack->second, least);
        } else if (stack != stacks.end() && FStackItems.size() < MaxShownThreads) {
            add(thread, stack->second);
        }
    }
    // Threads left out for want of room come in as others leave.
    for (auto stack = stacks.begin();
         FStackItems.size() < std::min(stacks.size(), MaxShownThreads) && stack != stacks.end();
         ++stack)
        if (!FStackItems.contains(stack->first)) add(stack->first, stack->second);
    FCallStack->addTopLevelItems(added);
    for (QTreeWidgetItem* top : added) top->setExpanded(true);
    // The header tells how many threads are listed when some are left out.
    FCallStack->setHeaderLabels({stacks.size() > FStackItems.size()
                                     ? tr("Thread / method (%1 of %2 threads shown)")
                                           .arg(FStackItems.size())
                                           .arg(stacks.size())
                                     : tr("Thread / method")});
}

void TViewerWindow::UpdateStatus() {
    // MiB as bytes over 2^20 with one decimal: 3,145,728 bytes show as 3.0.
    FHeldLabel->setText(tr("%1 messages held (%2 MiB), %3 shown")
                            .arg(FState.Store().Size())
                            .arg(static_cast<double>(FState.Store().Bytes()) / (1 << 20), 0, 'f', 1)
                            .arg(FState.Shown().size()));
    FRateLabel->setText(tr("%1 msg/s").arg(qRound64(FRate)));
    FBadLabel->setText(FBadFrames == 0
                           ? tr("no bad frames")
                           : tr("%1 bad frames, last: %2").arg(FBadFrames).arg(FLastError));
}

void TViewerWindow::ShowCurrent() {
    const QModelIndex current = FLogView->currentIndex();
    if (!current.isValid()) return;
    const TRow& row = FState.Store().Row(FLogModel->StoreIndex(current.row()));
    try {
        // Decoding the held frame again can throw; the detail pane is then emptied and the reason
        // shown for 5 seconds.
        FDetail->ShowMessage(FState.Store().Message(row));
    } catch (const Exception& e) {
        FDetail->ShowMessage(nullptr);
        statusBar()->showMessage(QString::fromUtf8(e.what()), 5000);
    }
}

bool TViewerWindow::OpenFile(const QString& path, QString& error, std::uint64_t* framesRead) {
    return AddFiles(path, false, error, framesRead);
}

bool TViewerWindow::FollowFile(const QString& path, QString& error, std::uint64_t* framesRead) {
    return AddFiles(path, true, error, framesRead);
}

bool TViewerWindow::AddFiles(const QString& path, bool follow, QString& error,
                             std::uint64_t* framesRead) {
    if (framesRead) *framesRead = 0;
    // Each file is a source of its own, opened once: again, it would double its rows.
    const auto key = [](const QString& name) {
        const QFileInfo file(name);
        // The canonical path of an existing file, the absolute one otherwise, so two spellings of
        // one file give one key.
        return file.exists() ? file.canonicalFilePath() : file.absoluteFilePath();
    };
    const auto holder = [&](const QString& file) {
        return std::ranges::find_if(FOpenFiles, [&](const auto& held) {
            return std::ranges::find(held.second, file) != held.second.end();
        });
    };
    const QString source = key(path);
    if (holder(source) != FOpenFiles.end()) {
        error = tr("%1 is open already: its messages are held (Clear them to open it again)")
                    .arg(path);
        return false;
    }
    // All the files of a rotated set, read as one source under the path's key.
    const std::vector<std::string> files = receiver::RotatedSet(path.toStdString());
    std::vector<QString> keys;
    for (const std::string& name : files) keys.push_back(key(QString::fromStdString(name)));
    // A rotated file of the set opened before on its own goes: the set holds its rows, in order.
    for (const QString& member : keys)
        if (const auto held = holder(member); held != FOpenFiles.end()) CloseSource(held->first);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The store's size before reading: the first row this file adds has this index.
    const std::size_t first = FState.Store().Size();
    auto set = std::make_unique<TFileSet>(TFileSet{
        source,
        std::make_unique<receiver::TFileSource>(
            files, follow, [this](const std::string& what) { FFileReports.push_back(what); }),
        TDecoder(source.toStdString())});
    const std::uint64_t frames = ReadFiles(*set, 0);
    // Registered only when frames were read or it is followed, so an empty file that is not
    // followed can be opened again.
    if (frames > 0 || follow) FOpenFiles[source] = std::move(keys);
    // The bookmarks saved beside the file, when its frames are the rows added one for one.
    if (QFile marks(BookmarksPath(path)); files.size() == 1 &&
                                          FState.Store().Size() == first + frames &&
                                          marks.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : marks.readAll().split('\n')) {
            bool ok = false;
            const qulonglong number = line.trimmed().toULongLong(&ok);
            // Numbers past the frames read are ignored, and rows already marked are left, since
            // toggling them would unmark them.
            if (ok && number < frames &&
                !FState.Bookmarked(static_cast<std::uint32_t>(first + number)))
                FState.ToggleBookmark(static_cast<std::uint32_t>(first + number));
        }
    }
    // A followed set that has already ended is not kept for the timer.
    if (follow && !set->Files->Ended()) {
        FFollowed.push_back(std::move(set));
        UpdateEndpoint();
    }
    QApplication::restoreOverrideCursor();
    if (framesRead) *framesRead = frames;
    const std::vector<std::string> reports = TakeFileReports();
    // Rows may have been added even when a report makes this return false; the first report is the
    // error.
    if (reports.empty()) return true;
    error = QString::fromStdString(reports.front());
    return false;
}

std::uint64_t TViewerWindow::ReadFiles(TFileSet& set, std::size_t maxFrames) {
    std::uint64_t frames = 0;
    std::vector<TBatch> batches(1);
    for (;;) {
        // maxFrames 0 reads until a read returns nothing. Otherwise reads stop at the limit:
        // 120000 asks for 50000, 50000, then 20000.
        const std::size_t want =
            maxFrames == 0 ? OpenBatchRows : std::min(OpenBatchRows, maxFrames - frames);
        const std::size_t read = set.Files->Read(
            [&](const void* data, std::size_t size) {
                set.Decoder.Add(batches[0], static_cast<const std::uint8_t*>(data), size,
                                std::nullopt);
            },
            want, TBatch::FullBytes);
        frames += read;
        if (!batches[0].Empty()) {
            // Filled frame by frame, the bytes may have grown to twice their size; they are
            // held as they are.
            batches[0].Bytes.shrink_to_fit();
            Merge(batches);
            // A fresh batch for the next round, since Merge took the rows and bytes.
            batches.assign(1, TBatch());
        }
        // A read stops at a batch's bytes too: only none read says nothing is there for now.
        if (read == 0 || (maxFrames != 0 && frames >= maxFrames)) return frames;
    }
}

void TViewerWindow::ReadFollowed() {
    bool ended = false;
    for (auto set = FFollowed.begin(); set != FFollowed.end();) {
        // At most RowsPerTick frames per set per tick, so a big file does not hold the window up.
        ReadFiles(**set, RowsPerTick);
        if ((*set)->Files->Ended()) {
            set = FFollowed.erase(set);
            ended = true;
        } else {
            ++set;
        }
    }
    if (const std::vector<std::string> reports = TakeFileReports(); !reports.empty()) {
        // The last report is shown for 10 seconds; all of them were counted as bad frames.
        statusBar()->showMessage(QString::fromStdString(reports.back()), 10000);
        UpdateStatus();
    }
    if (ended) UpdateEndpoint();
}

std::vector<std::string> TViewerWindow::TakeFileReports() {
    std::vector<std::string> reports = std::exchange(FFileReports, {});
    if (!reports.empty()) {
        // Each file report counts as one bad frame, and the last one is the error shown.
        FBadFrames += reports.size();
        FLastError = QString::fromStdString(reports.back());
    }
    return reports;
}

void TViewerWindow::ForgetOpenFiles() {
    // Followed sets still add rows, so they stay registered.
    std::erase_if(FOpenFiles, [&](const auto& held) {
        return std::ranges::none_of(FFollowed,
                                    [&](const auto& set) { return set->Source == held.first; });
    });
}

bool TViewerWindow::SaveFile(const QString& path, bool shownOnly, QString& error) {
    std::string why;
    // Shown only: the frames of FShown in shown order; null saves every row.
    const std::vector<std::uint32_t>* rows = shownOnly ? &FState.Shown() : nullptr;
    if (!FState.Store().Save(path.toStdString(), rows, why)) {
        error = QString::fromStdString(why);
        return false;
    }
    // The bookmarks by their frame's number in the file; none leaves no file of them.
    std::string marks;
    if (rows) {
        // In a shown-only save a bookmark is numbered by its place among the shown rows: shown 4,
        // 9, 12 with 9 marked writes "1".
        for (std::size_t number = 0; number < rows->size(); ++number)
            if (FState.Bookmarked((*rows)[number])) marks += std::to_string(number) + '\n';
    } else {
        // In a full save the store index is the frame's number in the file.
        for (const std::uint32_t marked : FState.Bookmarks())
            marks += std::to_string(marked) + '\n';
    }
    const std::string marksPath = BookmarksPath(path).toStdString();
    if (marks.empty()) {
        ::unlink(marksPath.c_str());
        return true;
    }
    if (WritePrivateFile(marksPath, marks, why)) return true;
    error = QString::fromStdString(why);
    return false;
}

bool TViewerWindow::ExportSelection(const QString& path, QString& error) {
    std::string why;
    // The selection as JSON Lines, written to a new file.
    if (WritePrivateFile(path.toStdString(), SelectedRows(true), why)) return true;
    error = QString::fromStdString(why);
    return false;
}

bool TViewerWindow::SavePictures(const QString& dir, QString& error) {
    if (!QDir().mkpath(dir)) {
        error = tr("Cannot create %1").arg(dir);
        return false;
    }
    // Takes in what was received, so the pictures show it.
    TakeReceived();
    const auto save = [&](const QString& name) {
        // Lets pending repaints land before each grab.
        QApplication::processEvents();
        const QString path = QDir(dir).filePath(name);
        if (grab().save(path)) return true;
        error = tr("Cannot write %1").arg(path);
        return false;
    };
    const int rows = FLogModel->rowCount();
    if (rows > 0) FLogView->selectRow(rows - 1);
    FLogView->scrollToBottom();
    if (!save(QStringLiteral("1-log.png"))) return false;
    // The last picture among the last rows; looking further back would take long in a big log.
    for (int row = rows - 1; row >= std::max(0, rows - 10000); --row) {
        const TRow& r = FState.Store().Row(FLogModel->StoreIndex(row));
        if (r.Subtype == NoSubtype || KXRLogSubtypes[r.Subtype].GUID != stImage) continue;
        FLogView->selectRow(row);
        if (FDetail->CurrentView() == TDetailPane::vwPicture) break;
    }
    if (!save(QStringLiteral("2-picture.png"))) return false;
    FTabs->setCurrentWidget(FWatchView);
    if (!save(QStringLiteral("3-watches.png"))) return false;
    FTabs->setCurrentWidget(FCallStack);
    if (!save(QStringLiteral("4-callstack.png"))) return false;
    if (rows == 0) return true;
    // Find: the name of the last message, highlighted; then bookmarks on some of the last rows.
    // Both are taken back, so that what is saved on exit is what was received.
    const TRow& last = FState.Store().Row(FLogModel->StoreIndex(rows - 1));
    const auto [name, value] = SplitTitle(FState.Store().Title(last));
    const QString found = FFind->text();
    const bool findShown = FFindBar->isVisible();
    // The name of the last message, or its value when it has none, is put in Find as printable
    // text.
    FFind->setText(PrintableText(name.empty() ? value : name));
    FFindBar->show();
    // From the last row back: the match before it is selected, the last one highlighted.
    FLogView->selectRow(rows - 1);
    FindNext(false);
    const bool foundSaved = save(QStringLiteral("5-find.png"));
    FFind->setText(found);
    FFindBar->setVisible(findShown);
    if (!findShown) FLogModel->SetFinder(nullptr);
    if (!foundSaved) return false;
    std::vector<std::uint32_t> marked;
    // Every third row from the second-to-last, over the last 16 rows, skipping rows already
    // marked: with 20 rows, rows 18, 15, 12, 9 and 6.
    for (int row = rows - 2; row >= std::max(0, rows - 16); row -= 3)
        if (!FState.Bookmarked(FLogModel->StoreIndex(row))) marked.push_back(FLogModel->StoreIndex(row));
    for (const std::uint32_t i : marked) FState.ToggleBookmark(i);
    FLogModel->Refiltered();
    FLogView->scrollToBottom();
    const bool marksSaved = save(QStringLiteral("6-bookmarks.png"));
    // Toggled back, so only the bookmarks that were there stay.
    for (const std::uint32_t i : marked) FState.ToggleBookmark(i);
    FLogModel->Refiltered();
    if (!marksSaved) return false;
    // The sources: the Source column shown, at the last place where the rows of two sources
    // meet (among the last rows), so that both are seen.
    const bool sourceHidden = FLogView->isColumnHidden(TLogModel::ColSource);
    const int sourceWidth = FLogView->columnWidth(TLogModel::ColSource);
    FLogView->setColumnHidden(TLogModel::ColSource, false);
    const auto sourceOf = [&](int row) -> const std::string& {
        return FState.Store().Origin(FState.Store().Row(FLogModel->StoreIndex(row))).Source;
    };
    int meet = rows - 1;
    while (meet > std::max(0, rows - 10000) && sourceOf(meet - 1) == sourceOf(rows - 1)) --meet;
    FLogView->scrollToBottom();
    FLogView->selectRow(meet);
    FLogView->scrollTo(FLogModel->index(meet, TLogModel::ColTitle),
                       QAbstractItemView::PositionAtCenter);
    FLogView->resizeColumnToContents(TLogModel::ColSource);
    // The log takes the whole window, so that the titles stay in sight beside the sources.
    FRightSplit->hide();
    const bool sourcesSaved = save(QStringLiteral("7-sources.png"));
    FRightSplit->show();
    FLogView->setColumnWidth(TLogModel::ColSource, sourceWidth);
    FLogView->setColumnHidden(TLogModel::ColSource, sourceHidden);
    return sourcesSaved;
}

namespace {

QSettings ViewerSettings() {
    // The organisation and application names make the settings' scope, shared by SaveSettings and
    // RestoreSettings.
    return QSettings(QStringLiteral("Vantrel"), QStringLiteral("vantrel-viewer"));
}

} // namespace

void TViewerWindow::SaveSettings() const {
    QSettings settings = ViewerSettings();
    settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
    settings.setValue(QStringLiteral("window/state"), saveState());
    settings.setValue(QStringLiteral("window/split"), FMainSplit->saveState());
    settings.setValue(QStringLiteral("window/rightSplit"), FRightSplit->saveState());
    settings.setValue(QStringLiteral("log/columns"), FLogView->horizontalHeader()->saveState());
    // The column count lets RestoreSettings tell whether a saved layout had the Location column.
    settings.setValue(QStringLiteral("log/columnCount"), static_cast<int>(TLogModel::ColumnCount));
    settings.setValue(QStringLiteral("filter/level"), FLevel->currentIndex());
    settings.setValue(QStringLiteral("filter/type"), FType->currentIndex());
    settings.setValue(QStringLiteral("filter/session"), FSession->currentText());
    settings.setValue(QStringLiteral("filter/application"), FApp->currentText());
    settings.setValue(QStringLiteral("filter/source"), FSource->currentText());
    settings.setValue(QStringLiteral("filter/process"), FProcess->text());
    settings.setValue(QStringLiteral("filter/thread"), FThread->text());
    settings.setValue(QStringLiteral("filter/text"), FSearch->text());
    settings.setValue(QStringLiteral("filter/from"), FFrom->text());
    settings.setValue(QStringLiteral("filter/to"), FTo->text());
    settings.setValue(QStringLiteral("find/matchCase"), FFindCase->isChecked());
    settings.setValue(QStringLiteral("find/wholeWords"), FFindWords->isChecked());
    settings.setValue(QStringLiteral("find/regex"), FFindRegex->isChecked());
    settings.setValue(QStringLiteral("find/payloads"), FFindPayloads->isChecked());
}

void TViewerWindow::RestoreSettings() {
    // Set here, so closing saves settings only in a window whose settings were restored.
    FRememberSettings = true;
    const QSettings settings = ViewerSettings();
    const auto value = [&](const char* key) { return settings.value(QLatin1String(key)); };
    if (settings.contains(QStringLiteral("window/geometry")))
        restoreGeometry(value("window/geometry").toByteArray());
    restoreState(value("window/state").toByteArray());
    FMainSplit->restoreState(value("window/split").toByteArray());
    FRightSplit->restoreState(value("window/rightSplit").toByteArray());
    // Columns a layout saved by an older viewer does not know are shown, last, by the header:
    // they are put where a new window has them.
    if (FLogView->horizontalHeader()->restoreState(value("log/columns").toByteArray()) &&
        value("log/columnCount").toInt() <= TLogModel::ColLocation)
        PlaceLocationColumn(FLogView);
    {
        // One filter pass for them all.
        const QSignalBlocker level(FLevel), type(FType), session(FSession), app(FApp), source(FSource),
            process(FProcess), thread(FThread), search(FSearch), from(FFrom), to(FTo);
        const auto index = [&](QComboBox* combo, const char* key) {
            const int i = value(key).toInt();
            // An index out of range leaves the combo's choice as it is.
            if (i >= 0 && i < combo->count()) combo->setCurrentIndex(i);
        };
        index(FLevel, "filter/level");
        index(FType, "filter/type");
        for (auto [combo, key] :
             {std::pair{FSession, "filter/session"}, std::pair{FApp, "filter/application"},
              std::pair{FSource, "filter/source"}})
            if (const QString text = value(key).toString(); !text.isEmpty())
                combo->setCurrentText(text);
        FProcess->setText(value("filter/process").toString());
        FThread->setText(value("filter/thread").toString());
        FSearch->setText(value("filter/text").toString());
        FFrom->setText(value("filter/from").toString());
        FTo->setText(value("filter/to").toString());
    }
    FFindCase->setChecked(value("find/matchCase").toBool());
    FFindWords->setChecked(value("find/wholeWords").toBool());
    FFindRegex->setChecked(value("find/regex").toBool());
    FFindPayloads->setChecked(value("find/payloads").toBool());
    // The filter is applied once, after every field is set.
    ApplyFilter();
}

void TViewerWindow::closeEvent(QCloseEvent* event) {
    if (FRememberSettings) SaveSettings();
    QString error;
    if (!FPicturesOnClose.isEmpty() && !SavePictures(FPicturesOnClose, error))
        std::fprintf(stderr, "vantrel-viewer: %s\n", error.toLocal8Bit().constData());
    QMainWindow::closeEvent(event);
}

void TViewerWindow::OpenFileAs(bool follow) {
    const QString path = QFileDialog::getOpenFileName(
        this, follow ? tr("Follow frame file") : tr("Open frame file"));
    if (path.isEmpty()) return;
    QString error;
    // Open and Follow share AddFiles, which also reports a file opened already.
    if (!AddFiles(path, follow, error, nullptr))
        QMessageBox::warning(this, follow ? tr("Follow") : tr("Open"), error);
}

void TViewerWindow::SaveFileAs(bool shownOnly) {
    const QString path = QFileDialog::getSaveFileName(
        this, shownOnly ? tr("Save shown messages") : tr("Save all messages"),
        QStringLiteral("messages.frames"));
    if (path.isEmpty()) return;
    QString error;
    // Writes the frames and the bookmarks file beside them.
    if (!SaveFile(path, shownOnly, error)) QMessageBox::warning(this, tr("Save"), error);
}

void TViewerWindow::ExportSelectionAs() {
    const QString path = QFileDialog::getSaveFileName(this, tr("Export selection"),
                                                      QStringLiteral("messages.jsonl"));
    if (path.isEmpty()) return;
    QString error;
    // Writes the selected rows as JSON Lines to the chosen file.
    if (!ExportSelection(path, error)) QMessageBox::warning(this, tr("Export"), error);
}

} // namespace vantrel::viewer

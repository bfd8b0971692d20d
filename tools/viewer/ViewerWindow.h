#pragma once
// The viewer's main window: filter bar and log on the left, the detail pane, watches and call
// stack on the right, the status bar below. Received messages are decoded on the receiving
// window's thread and taken in here in batches by a timer, so that a flood costs one model
// update and one repaint per tick.
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_set>

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include "platform/winmsg/WinMsg.h"
#include "tools/receiver/FileSource.h"
#ifdef VANTREL_HAVE_NATS
#include "tools/receiver/NatsSource.h"
#endif
#include "tools/viewer/Intake.h"
#include "tools/viewer/ViewerState.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class QTableView;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace vantrel::viewer {

class TDetailPane;
class TLogModel;
class TWatchModel;
struct TFindOptions;

class TViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TViewerWindow(QWidget* parent = nullptr);
    /// Stops receiving first.
    ~TViewerWindow() override;

    /// Receives as the window of this class and name from now on; raises Exception when a
    /// live window of the same class and name exists.
    void Listen(const std::string& windowClass, const std::string& windowName);
    /// Stops receiving and takes in what had come.
    void StopReceiving();
    /// Takes in the messages received since the last time, at most about RowsPerTick of them
    /// (the timer does this every IntakeMs); the rest wait for the next time.
    void TakeReceived();

    /// Adds the messages of a frame file, with its rotated files (PATH.1, PATH.2, ...) oldest
    /// first, as one source; false with "PATH: reason" when one could not be read to its end
    /// (the messages before the damage are kept, and the error counts as a bad frame). The
    /// frames read, when asked for.
    bool OpenFile(const QString& path, QString& error, std::uint64_t* framesRead = nullptr);
    /// Opens the file as OpenFile does and goes on reading it as a program writes it, across
    /// rotation, until its source is closed; a file that is not there yet is waited for.
    bool FollowFile(const QString& path, QString& error, std::uint64_t* framesRead = nullptr);
    /// Writes every held message, or only the shown ones, as a frame file.
    bool SaveFile(const QString& path, bool shownOnly, QString& error);
    /// Writes the selected rows as JSON Lines.
    bool ExportSelection(const QString& path, QString& error);
    /// The selected rows in order, as the console writes them: text lines, or JSON Lines.
    std::string SelectedRows(bool json) const;
    /// Puts the selected rows on the clipboard (see SelectedRows).
    void CopySelection(bool json);
    /// Forgets every message, watch and call stack shown ("Clear").
    void ClearAll();
    /// Forgets the messages of an opened file (and stops following it), or ends a NATS
    /// subscription and forgets its messages ("Close source"); false when the source is neither.
    bool CloseSource(const QString& source);
#ifdef VANTREL_HAVE_NATS
    /// Reads NATS as a source of its own, named by receiver::NatsSourceName; raises
    /// receiver::ENatsSourceError when it cannot connect or subscribe, or reads that already.
    void Subscribe(const receiver::TNatsSourceOptions& options);
#endif
    /// Selects the next (or previous) shown row that Find matches, from the current one on and
    /// around the end; false when none does.
    bool FindNext(bool forward);
    /// Selects the first shown row sent at the time or later; false when there is none.
    bool GoToTime(double dateTime);
    /// Sets or removes the bookmark of the current row.
    void ToggleBookmark();
    /// Selects the next (or previous) shown bookmarked row, around the end; false when none.
    bool NextBookmark(bool forward);
    /// Where the bookmarks of a saved frame file are kept: beside it, each a frame's number.
    static QString BookmarksPath(const QString& framesPath) {
        return framesPath + QStringLiteral(".bookmarks");
    }
    /// Saves PNG pictures of the window in dir: the log, the last picture message in the detail
    /// pane, the watches, the call stack, Find, bookmarks and the sources (each taken back
    /// afterwards).
    bool SavePictures(const QString& dir, QString& error);
    /// Restores the window's layout, columns, filters and find options as they were when it
    /// was last closed, and keeps them from now on (QSettings "Vantrel" / "vantrel-viewer").
    void RestoreSettings();
    /// Keeps the layout, columns, filters and find options for the next run.
    void SaveSettings() const;
    /// Saves the pictures in dir when the window is closed (empty: not).
    void SetPicturesOnClose(const QString& dir) { FPicturesOnClose = dir; }

    const TViewerState& State() const { return FState; }
    TDetailPane* Detail() const { return FDetail; }
    QTableView* LogView() const { return FLogView; }
    QTableView* WatchView() const { return FWatchView; }
    QTreeWidget* CallStackView() const { return FCallStack; }
    /// Frames that were not messages, and the reason of the last one.
    std::uint64_t BadFrames() const { return FBadFrames; }
    const QString& LastError() const { return FLastError; }

    static constexpr int IntakeMs = 40;
    /// How often a time range given from now ("last 5 min") moves on with the clock.
    static constexpr int SlideMs = 1000;
    /// Rows taken in at one time: a flood costs the window a bounded pause per tick, and what
    /// waits beyond that holds the senders back.
    static constexpr std::size_t RowsPerTick = 200000;
    /// New origins (sessions, applications, computers, users) taken in at one time, beyond
    /// which a tick ends early: each costs the window more than a row.
    static constexpr std::size_t OriginsPerTick = 8000;
    /// The call stack view shows at most this many methods of a thread (the outermost, then a
    /// line with the number of the others) and this many threads (the header tells how many
    /// there are): a runaway recursion or a crowd of threads costs the window little.
    static constexpr std::size_t MaxShownCalls = 1000;
    static constexpr std::size_t MaxShownThreads = 1000;
    /// The session and application filters list at most this many names (the first seen, in
    /// order), so that a flood of new names costs the window little; any other name is typed.
    static constexpr int MaxFilterChoices = 1000;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildFilterBar(QWidget* bar);
    void BuildFindBar(QWidget* bar);
    void ApplyFind();
    TFindOptions FindOptions() const;
    // Selects the next (or previous) shown row, from the current one on and around the end,
    // that `wanted` takes; false when none does.
    bool SelectNext(bool forward, const std::function<bool(std::uint32_t storeIndex)>& wanted,
                    bool& wrapped);
    void ShowColumnMenu(const QPoint& at);
    void BuildMenus();
    void Merge(std::vector<TBatch>& batches);
    void TakeBatches(std::size_t rowLimit);
    void ApplyFilter();
    void SlideTimeRange();
    void RefreshOriginChoices();
    void ResetOriginChoices();
    void RefreshCallStack();
    void UpdateStatus();
    void ShowCurrent();
    void OpenFileAs(bool follow);
    // An opened file set, read on as it grows while it is followed.
    struct TFileSet {
        QString Source;
        std::unique_ptr<receiver::TFileSource> Files;
        TDecoder Decoder;
    };
    bool AddFiles(const QString& path, bool follow, QString& error, std::uint64_t* framesRead);
    // Merges what the files have now, at most maxFrames (0: all, until nothing is there for
    // now); the frames read.
    std::uint64_t ReadFiles(TFileSet& set, std::size_t maxFrames);
    void ReadFollowed();
    // What the file sources reported since this was last called, each counted as a bad frame.
    std::vector<std::string> TakeFileReports();
    // Forgets which files' messages are held, but for those still followed.
    void ForgetOpenFiles();
    void SaveFileAs(bool shownOnly);
    void ExportSelectionAs();
    void UpdateEndpoint();
#ifdef VANTREL_HAVE_NATS
    void SubscribeAs();
    // A NATS subscription: its messages come on the NATS client's thread and go through an
    // intake of their own, as the window's do.
    struct TSubscription {
        QString Source;
        std::unique_ptr<TIntake> Intake;
        std::unique_ptr<receiver::TNatsSource> Nats;
        /// Nothing comes any more when it returns.
        void Stop();
    };
    std::vector<std::unique_ptr<TSubscription>> FSubscriptions;
#endif

    TViewerState FState;
    TIntake FIntake;
    std::vector<TBatch> FPending; // taken from the intake, not merged yet
    std::unique_ptr<TReceiveWindow> FWindow;
    TLogModel* FLogModel;
    TWatchModel* FWatchModel;

    QTableView* FLogView;
    QTableView* FWatchView;
    QTreeWidget* FCallStack;
    QTabWidget* FTabs;
    TDetailPane* FDetail;
    QComboBox* FLevel;
    QComboBox* FSession;
    QComboBox* FApp;
    QComboBox* FSource;
    QLineEdit* FProcess;
    QLineEdit* FThread;
    QComboBox* FType;
    QLineEdit* FSearch;
    QLineEdit* FFrom;
    QLineEdit* FTo;
    QAction* FPause;
    QSplitter* FMainSplit;
    QSplitter* FRightSplit;
    bool FRememberSettings = false;
    QWidget* FFindBar;
    QLineEdit* FFind;
    QCheckBox* FFindCase;
    QCheckBox* FFindWords;
    QCheckBox* FFindRegex;
    QCheckBox* FFindPayloads;
    QCheckBox* FFindOnly;
    QLabel* FFindStatus;
    QLabel* FPausedLabel;
    QLabel* FHeldLabel;
    QLabel* FRateLabel;
    QLabel* FBadLabel;
    QLabel* FEndpointLabel;

    QTimer FIntakeTimer;
    QTimer FSearchTimer;
    QTimer FSlideTimer;
    QElapsedTimer FRateClock;
    std::uint64_t FRateCount = 0;
    double FRate = 0;
    std::uint64_t FBadFrames = 0;
    QString FLastError;
    std::size_t FOriginsShown = 0;
    std::unordered_set<std::string> FSessionNames, FAppNames, FSourceNames; // the names listed
    // The sources read from files, and the files whose messages each holds.
    std::map<QString, std::vector<QString>> FOpenFiles;
    std::vector<std::unique_ptr<TFileSet>> FFollowed;
    std::vector<std::string> FFileReports;
    QString FPicturesOnClose;
    std::map<TThreadKey, QTreeWidgetItem*> FStackItems; // the threads shown in the call stack
};

} // namespace vantrel::viewer

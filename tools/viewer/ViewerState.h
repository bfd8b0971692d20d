#pragma once
// What the viewer knows, apart from how it is drawn: the held messages and which of them the
// filter shows, the watches and the call stack of every thread. Batches of received messages
// are merged in here on the window's thread.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/viewer/MessageStore.h"

namespace vantrel::viewer {

/// The last value of one watch; watches of different sessions are apart, whatever their name.
struct TWatch {
    std::string Session;
    std::string Name;
    std::string Value;
    double Changed = 0;      ///< TDateTime sent
    std::uint64_t Count = 0; ///< values received
};

/// A sending thread: process and thread id.
using TThreadKey = std::pair<std::uint32_t, std::uint32_t>;

/// The call stacks changed since they were last looked at: each thread changed with the least
/// depth its stack had meanwhile (the methods below that depth are the same as before).
struct TCallStackChanges {
    bool Cleared = false; ///< every stack was emptied first
    std::map<TThreadKey, std::size_t> Threads;
};

/// What a merge changed.
struct TMergeResult {
    bool LogCleared = false; ///< the shown rows were replaced, not only added to
    /// New rows went in among the shown ones from this row on, not only after them: the rows
    /// from there to ShownBefore are other messages now.
    std::optional<std::size_t> MovedFrom;
    std::size_t ShownBefore = 0; ///< rows shown before the new ones (0 when cleared)
    bool WatchesChanged = false;
    bool CallStackChanged = false;
    std::size_t Received = 0; ///< messages in the batch, shown or not
};

class TViewerState {
public:
    /// Adds a batch: commands clear what they name, watches and enter/leave are followed, the
    /// rows after the batch's last ClearLog are held and shown when the filter lets them through.
    TMergeResult Merge(TBatch& batch);
    /// Forgets every message, watch and call stack.
    void Clear();
    /// Forgets the messages of a source; the watches and call stacks are those of the
    /// messages still held, bookmarks stay on them.
    void RemoveSource(const std::string& source);

    /// Bookmarks on held messages, by store index; they go with the messages they mark.
    void ToggleBookmark(std::uint32_t storeIndex);
    bool Bookmarked(std::uint32_t storeIndex) const { return FBookmarks.contains(storeIndex); }
    const std::set<std::uint32_t>& Bookmarks() const { return FBookmarks; }
    /// Applies a new filter to the whole history.
    void SetFilter(TFilter filter);
    /// Moves the start of the time range on to `from`, later than the filter's: the shown rows
    /// sent before it leave, and nothing is filtered again. False when none left.
    bool MoveSentFrom(double from);
    const TFilter& Filter() const { return FFilter; }

    const TMessageStore& Store() const { return FStore; }
    /// Store indexes of the rows shown: the rows of each source in the order they came, those
    /// of different sources (many machines) merged in the order sent (TRow::Order).
    const std::vector<std::uint32_t>& Shown() const { return FShown; }
    /// Watches in the order they first came.
    const std::vector<TWatch>& Watches() const { return FWatches; }
    /// Methods entered and not yet left (outermost first), per thread.
    const std::map<TThreadKey, std::vector<std::string>>& CallStacks() const { return FCallStacks; }
    /// The call stack changes since the last call, so that a view of them is updated in place.
    TCallStackChanges TakeCallStackChanges();

private:
    void Apply(TRow& row, std::string_view title, std::string_view session, TMergeResult& result);
    void StackChanged(const TThreadKey& thread, std::size_t depth);
    // Puts the shown rows from `from` on in the order sent, among those before; the first row
    // before `from` that another took, when any did.
    std::optional<std::size_t> OrderShown(std::size_t from);

    TMessageStore FStore;
    TFilter FFilter;
    std::vector<std::uint32_t> FShown;
    std::set<std::uint32_t> FBookmarks;
    std::vector<TWatch> FWatches;
    std::unordered_map<std::string, std::size_t> FWatchIndex; // by session and name
    std::map<TThreadKey, std::vector<std::string>> FCallStacks;
    TCallStackChanges FStackChanges;
};

/// The title split at its first "=": the name (empty without one) and the value.
std::pair<std::string_view, std::string_view> SplitTitle(std::string_view title);

} // namespace vantrel::viewer

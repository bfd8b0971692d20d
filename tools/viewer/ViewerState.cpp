/*
 * Keeps the viewer's state apart from drawing. Merge runs each row of a batch through Apply, which
 * follows watches, call stacks and clear commands and sets the row's Depth, then appends the rows
 * after the last ClearLog to the store and orders the newly shown ones into FShown by TRow::Order.
 * FShown stays sorted by Order, and OrderShown relies on that at every merge. RemoveSource
 * rebuilds everything by merging the kept rows into a new store, so watches, stacks and depths
 * come again from those rows alone.
 */
#include "tools/viewer/ViewerState.h"

#include <algorithm>
#include <utility>

namespace vantrel::viewer {

// Splits at the first '=' only: "a=b=c" gives name "a" and value "b=c". A title without '=' is all
// value, so an enter titled "f" pushes "f".
std::pair<std::string_view, std::string_view> SplitTitle(std::string_view title) {
    const std::size_t eq = title.find('=');
    if (eq == std::string_view::npos) return {{}, title};
    return {title.substr(0, eq), title.substr(eq + 1)};
}

// Keeps the least depth each thread's stack reached since the last TakeCallStackChanges: depths 3
// then 1 leave 1, so the view rebuilds that thread from depth 1 on.
void TViewerState::StackChanged(const TThreadKey& thread, std::size_t depth) {
    const auto [at, added] = FStackChanges.Threads.try_emplace(thread, depth);
    if (!added) at->second = std::min(at->second, depth);
}

TCallStackChanges TViewerState::TakeCallStackChanges() { return std::exchange(FStackChanges, {}); }

void TViewerState::Apply(TRow& row, std::string_view title, std::string_view session,
                         TMergeResult& result) {
    const TThreadKey thread{row.ProcessId, row.ThreadId};
    switch (RoleOf(row, title)) {
    case TMessageRole::Watch: {
        const auto [name, value] = SplitTitle(title);
        // The session's length first, so that no two pairs make the same key.
        std::string key = std::to_string(session.size());
        key.append(":").append(session).append(name);
        // Each session and name pair gets an index into FWatches once and later values overwrite
        // it, so FWatches keeps first-seen order. With the length first, session "ab" and name
        // "cx" give "2:abcx", but "abc" and "x" give "3:abcx".
        const auto [at, added] = FWatchIndex.try_emplace(std::move(key), FWatches.size());
        if (added) FWatches.push_back({std::string(session), std::string(name), {}, 0, 0});
        TWatch& w = FWatches[at->second];
        w.Value.assign(value);
        w.Changed = row.Sent;
        ++w.Count;
        result.WatchesChanged = true;
        break;
    }
    case TMessageRole::ClearWatch:
        FWatches.clear();
        FWatchIndex.clear();
        result.WatchesChanged = true;
        break;
    case TMessageRole::ClearCallStack:
        FCallStacks.clear();
        // Every stack is marked emptied and the depths gathered so far are dropped, since the view
        // is rebuilt whole.
        FStackChanges = {true, {}};
        result.CallStackChanged = true;
        break;
    case TMessageRole::Enter: {
        auto& stack = FCallStacks[thread];
        // The depth before the push: entering f, then g, gives depths 0 and 1.
        row.Depth = static_cast<std::uint16_t>(std::min<std::size_t>(stack.size(), UINT16_MAX));
        StackChanged(thread, stack.size());
        stack.emplace_back(SplitTitle(title).second);
        result.CallStackChanged = true;
        break;
    }
    case TMessageRole::Leave: {
        const auto at = FCallStacks.find(thread);
        // A leave on a thread with no stack keeps the Depth it came with. Empty stacks are erased
        // below, so a stack that is found always has a method to pop.
        if (at == FCallStacks.end()) break;
        at->second.pop_back();
        StackChanged(thread, at->second.size());
        // The size after the pop, so the leave lines up with its enter: leaving g after f and g
        // gets depth 1.
        row.Depth =
            static_cast<std::uint16_t>(std::min<std::size_t>(at->second.size(), UINT16_MAX));
        if (at->second.empty()) FCallStacks.erase(at);
        result.CallStackChanged = true;
        break;
    }
    default: {
        const auto at = FCallStacks.find(thread);
        row.Depth =
            at == FCallStacks.end()
                ? 0
                : static_cast<std::uint16_t>(std::min<std::size_t>(at->second.size(), UINT16_MAX));
    }
    }
}

TMergeResult TViewerState::Merge(TBatch& batch) {
    TMergeResult result;
    result.Received = batch.Rows.size();
    std::size_t keepFrom = 0;
    for (std::size_t i = 0; i < batch.Rows.size(); ++i) {
        TRow& row = batch.Rows[i];
        const std::string_view title = batch.Title(row);
        // All rows are applied, even the ones a later ClearLog drops, so watches and stacks follow
        // the whole batch. keepFrom ends just past the last ClearLog and drops that row too: with
        // ClearLog at rows 2 and 5 of 8, only rows 6 and 7 are appended.
        if (RoleOf(row, title) == TMessageRole::ClearLog) {
            keepFrom = i + 1;
            result.LogCleared = true;
        }
        Apply(row, title, batch.Origins[row.Origin].Session, result);
    }
    if (result.LogCleared) {
        FStore.Clear();
        FShown.clear();
        FBookmarks.clear();
        batch.Rows.erase(batch.Rows.begin(),
                         batch.Rows.begin() + static_cast<std::ptrdiff_t>(keepFrom));
    }
    // After a clear FShown is empty, so this is 0. The new rows are filtered from their first
    // store index, appended to FShown, then moved into place by OrderShown.
    result.ShownBefore = FShown.size();
    const std::size_t first = FStore.Append(batch);
    FStore.Filter(FFilter, first, FShown);
    result.MovedFrom = OrderShown(result.ShownBefore);
    return result;
}

void TViewerState::Clear() {
    FStore.Clear();
    FShown.clear();
    FBookmarks.clear();
    FWatches.clear();
    FWatchIndex.clear();
    FCallStacks.clear();
    FStackChanges = {true, {}};
}

void TViewerState::RemoveSource(const std::string& source) {
    // Bookmarks are renumbered before the store goes. The kept rows are merged again in store
    // order, so the k-th kept row becomes store index k.
    std::vector<TBatch> kept = FStore.Without(source);
    std::set<std::uint32_t> bookmarks;
    std::uint32_t next = 0;
    for (std::uint32_t i = 0; i < FStore.Size(); ++i) {
        if (FStore.Origin(FStore.Row(i)).Source == source) continue;
        if (FBookmarks.contains(i)) bookmarks.insert(next);
        ++next;
    }
    Clear();
    // Origins of the source go too.
    FStore = TMessageStore();
    for (TBatch& batch : kept) Merge(batch);
    FBookmarks = std::move(bookmarks);
}

void TViewerState::ToggleBookmark(std::uint32_t storeIndex) {
    if (!FBookmarks.erase(storeIndex)) FBookmarks.insert(storeIndex);
}

void TViewerState::SetFilter(TFilter filter) {
    FFilter = std::move(filter);
    FShown.clear();
    FStore.Filter(FFilter, 0, FShown);
    // With nothing before index 0 this only sorts the whole result by Order.
    OrderShown(0);
}

bool TViewerState::MoveSentFrom(double from) {
    FFilter.SentFrom = from;
    // Only takes rows away: the others keep their order and the store is not filtered again. True
    // when at least one row left.
    return std::erase_if(FShown, [&](std::uint32_t i) { return FStore.Row(i).Sent < from; }) > 0;
}

std::optional<std::size_t> TViewerState::OrderShown(std::size_t from) {
    if (from >= FShown.size()) return std::nullopt;
    // The rows come in store order, mostly in the order sent too: their time is looked up once,
    // and nothing moves when they are in order already.
    const auto order = [&](std::uint32_t i) { return FStore.Row(i).Order; };
    std::vector<std::pair<double, std::uint32_t>> added;
    added.reserve(FShown.size() - from);
    // Precondition: FShown up to `from` is sorted by Order. The new rows are sorted stably, then
    // merged with the earlier rows whose Order is greater than the earliest new one. Example:
    // orders 1, 2, 5 shown and 3, 4 added: upper_bound stops at 5 (index 2), the merge gives 1, 2,
    // 3, 4, 5, and 2 is returned.
    FStore.OrderOf(std::span(FShown).subspan(from), added);
    const auto earlier = [](const auto& a, const auto& b) { return a.first < b.first; };
    if (!std::is_sorted(added.begin(), added.end(), earlier)) {
        std::stable_sort(added.begin(), added.end(), earlier);
        for (std::size_t i = 0; i < added.size(); ++i) FShown[from + i] = added[i].second;
    }
    // Only the rows sent after the earliest new one make room: a few, when the sources are
    // about as late as each other. Of rows sent at the same time, those held before stay first.
    const auto before = FShown.begin() + static_cast<std::ptrdiff_t>(from);
    const auto moved =
        std::upper_bound(FShown.begin(), before, added.front().first,
                         [&](double time, std::uint32_t i) { return time < order(i); });
    if (moved == before) return std::nullopt;
    std::inplace_merge(moved, before, FShown.end(),
                       [&](std::uint32_t a, std::uint32_t b) { return order(a) < order(b); });
    return static_cast<std::size_t>(moved - FShown.begin());
}

} // namespace vantrel::viewer

// vantrel-viewer's intake, memory and filters.
//
// Intake: library sessions on several threads flood a receiving window in this process; the
// viewer takes the messages in as its window does (queued by the receiving thread, read into
// rows on a decoding thread, merged in batches every 40 ms). With an X display (scripts/with-xvfb)
// the real viewer window takes them, timed from the first message sent to the last one held
// (the window is made and shown before), and the longest gap of its event loop is reported as
// event_gap_ms (a click waits at most that long). The peer in the same run is a receiving window that does nothing: the most the senders
// can deliver. Memory: what the store holds for a million short messages, the resident size
// of this process after the window took them in, and what it grew by for each message held
// (from a heap with nothing free left in it, so that what an earlier run freed is not reused).
// Filters and Find: one pass over a million held messages.
// Hostile floods and big payloads: the longest pause of the window's event loop; a selected row
// with a big payload decoded again from its frame.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <vantrel/log/KXRLog.h>
#include <vantrel/log/core/KXRLogWire.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "platform/winmsg/WinMsg.h"
#include <vantrel/platform/system/Clock.h>
#include "tools/viewer/DetailPane.h"
#include "tools/viewer/Intake.h"
#include "tools/viewer/LogModels.h"
#include "tools/viewer/ViewerState.h"
#include "tools/viewer/ViewerWindow.h"

using namespace vantrel;
using namespace vantrel::viewer;

namespace {

constexpr int Million = 1000000;
const char* const WindowClass = KXRDefaultWindowClass;
const char* const WindowName = "bench-viewer";

// Resident size of this process in MiB.
double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// Sends `total` short messages from `senders` threads, one session each, at mixed levels;
// returns when every session's shut-down has delivered them.
void Flood(int senders, int total) {
    static TKXRLogLevel* const Levels[] = {KXRLogLevelDebug, KXRLogLevelInformation,
                                           KXRLogLevelWarning, KXRLogLevelError};
    std::vector<std::thread> threads;
    for (int t = 0; t < senders; ++t)
        threads.emplace_back([t, senders, total] {
            TKXRLogManager manager;
            manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
            manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
            auto* session = static_cast<TKXRLogSession*>(manager.AddSession(
                "Sender" + std::to_string(t) +
                "|kxr_general_session|kxr_wmcopydata_log|WindowClass=" + WindowClass +
                ";WindowName=" + WindowName));
            const UnicodeString name = "Count";
            for (int i = t; i < total; i += senders)
                session->SendString(Levels[i & 3], name, IntToStr(i));
        });
    for (auto& t : threads) t.join();
}

// What the viewer window does with a receiving window, without drawing: the intake's two
// threads, a batch merged every 40 ms.
class Receiver {
public:
    Receiver()
        : FWindow(WindowClass, WindowName,
                  [this](const COPYDATASTRUCT& d) { return FIntake.Receive(d.lpData, d.cbData); }) {
    }
    ~Receiver() { FIntake.Close(); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Merges batches until `count` messages are held.
    void TakeUntil(std::size_t count) {
        while (FState.Store().Size() < count) {
            std::this_thread::sleep_for(std::chrono::milliseconds(TViewerWindow::IntakeMs));
            for (TBatch& batch : FIntake.Take()) FState.Merge(batch);
        }
    }
    TViewerState& State() { return FState; }

private:
    TIntake FIntake;
    TViewerState FState;
    TReceiveWindow FWindow;
};

void Rate(benchmark::State& state, int perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
}

// The peer: senders to a window that only answers.
void SendersToNullWindow(benchmark::State& state) {
    TReceiveWindow window(WindowClass, WindowName, [](const COPYDATASTRUCT&) { return 1u; });
    for (auto _ : state) Flood(static_cast<int>(state.range(0)), Million);
    Rate(state, Million);
}
BENCHMARK(SendersToNullWindow)
    ->ArgName("senders")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// Intake into the viewer's state, and the memory the store uses for a million messages.
void SendersToViewerState(benchmark::State& state) {
    double held = 0;
    for (auto _ : state) {
        Receiver receiver;
        std::thread senders([&] { Flood(static_cast<int>(state.range(0)), Million); });
        receiver.TakeUntil(Million);
        senders.join();
        const TMessageStore& store = receiver.State().Store();
        held = static_cast<double>(store.Bytes() + store.Size() * sizeof(TRow)) / (1 << 20);
    }
    Rate(state, Million);
    state.counters["store_MiB"] = held;
}
BENCHMARK(SendersToViewerState)
    ->ArgName("senders")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

// What a viewer window's memory is: the resident size of this process after a flood, in MiB,
// and what it grew by for each message held, in bytes.
struct Resident {
    double MiB = 0;
    double BytesPerMessage = 0;
    double Seconds = 0; // from the first message sent until the window held them all
};

// The longest gap of the event loop of a viewer window while `send` delivers `count` messages
// to it; its memory afterwards, into resident.
double LongestGap(const std::function<void()>& send, std::size_t count, Resident& resident) {
    ::malloc_trim(0);
    const double before = ResidentMiB();
    TViewerWindow window;
    window.Listen(WindowClass, WindowName);
    window.show();
    // The gaps are those of the flood, not of the window's first showing.
    if (!QTest::qWaitForWindowExposed(&window)) return -1;
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    probe.start(5);
    std::atomic<bool> sent{false};
    QElapsedTimer flood;
    flood.start();
    std::thread senders([&] {
        send();
        sent = true;
    });
    // The event loop waits as the viewer's does, not polling in a spin that takes a core from
    // the senders and the intake.
    QEventLoop loop;
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&] {
        if (sent && window.State().Store().Size() >= count) loop.quit();
    });
    done.start(5);
    loop.exec();
    resident.Seconds = static_cast<double>(flood.nsecsElapsed()) / 1e9;
    senders.join();
    resident.MiB = ResidentMiB();
    resident.BytesPerMessage = (resident.MiB - before) * (1 << 20) / static_cast<double>(count);
    return static_cast<double>(longest);
}

// The viewer window itself taking a flood, with its event loop's longest gap.
void SendersToViewerWindow(benchmark::State& state) {
    if (!qApp) {
        state.SkipWithError("needs an X display (run under scripts/with-xvfb)");
        return;
    }
    double gap = 0;
    Resident resident;
    // Timed from the first message to the last one held: the window's making and showing
    // are not intake.
    for (auto _ : state) {
        gap = LongestGap([&] { Flood(static_cast<int>(state.range(0)), Million); }, Million,
                         resident);
        state.SetIterationTime(resident.Seconds);
    }
    Rate(state, Million);
    state.counters["event_gap_ms"] = gap;
    state.counters["process_MiB"] = resident.MiB;
    state.counters["held_B_per_msg"] = resident.BytesPerMessage;
}
BENCHMARK(SendersToViewerWindow)
    ->ArgName("senders")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

// Floods that grow what the window shows beside the log: 600,000 EnterMethod without a
// LeaveMethod (the call stack), 200,000 messages each of a new session (the session filter).
void HostileFlood(benchmark::State& state) {
    if (!qApp) {
        state.SkipWithError("needs an X display (run under scripts/with-xvfb)");
        return;
    }
    const bool enters = state.range(0) == 0;
    const std::size_t count = enters ? 600000 : 200000;
    const auto send = [&] {
        TCopyDataSender raw(WindowClass, WindowName);
        auto origin = std::make_shared<TKXRLogMessageOrigin>();
        origin->AppName = "bench";
        origin->SessionName = "Main";
        for (std::size_t i = 0; i < count; ++i) {
            if (!enters) {
                origin = std::make_shared<TKXRLogMessageOrigin>(*origin);
                origin->SessionName = "Session" + IntToStr(static_cast<int>(i));
            }
            TKXRLogMessage m(Now(), origin);
            if (enters) {
                m.SetMessageType(mtFlowMessage);
                m.MessageSubType().SetAsGUID(stFlow);
                m.SetTitle("EnterMethod=Level" + IntToStr(static_cast<int>(i)));
            } else {
                m.SetTitle("N=1");
            }
            TMemoryStream frame;
            m.SaveToStream(frame);
            raw.Send({0, static_cast<std::uint32_t>(frame.Bytes().size()), frame.Bytes().data()});
        }
        raw.Flush();
    };
    double gap = 0;
    Resident resident;
    for (auto _ : state) gap = LongestGap(send, count, resident);
    Rate(state, static_cast<int>(count));
    state.counters["event_gap_ms"] = gap;
    state.counters["process_MiB"] = resident.MiB;
}
BENCHMARK(HostileFlood)
    ->ArgName("enters_sessions")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// The detail pane showing a big payload: from the selection to the pane drawn, the time the
// window does not answer. A 4 MiB source of one line, an INI document of 400,000 sections.
void DetailPaneShows(benchmark::State& state) {
    if (!qApp) {
        state.SkipWithError("needs an X display (run under scripts/with-xvfb)");
        return;
    }
    const bool source = state.range(0) == 0;
    std::string text;
    if (source) {
        text.reserve(4u << 20);
        text.assign(4u << 20, 'x');
    } else {
        for (int i = 0; i < 400000; ++i) text += "[S" + std::to_string(i) + "]\nKey=Value\n";
    }
    TDetailPane pane;
    pane.resize(600, 500);
    pane.show();
    if (!QTest::qWaitForWindowExposed(&pane)) state.SkipWithError("the pane did not appear");
    double longest = 0;
    for (auto _ : state) {
        auto m = std::make_unique<TKXRLogMessage>();
        m->SetMessageType(mtDataMessage);
        m->MessageSubType().SetAsGUID(source ? stSourceCode : stIniProperties);
        m->SetTitle(source ? UnicodeString("Code=CPP") : UnicodeString("Settings=INI"));
        m->Storage().WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
        QElapsedTimer clock;
        clock.start();
        pane.ShowMessage(std::move(m));
        pane.repaint();
        QApplication::processEvents();
        longest = std::max(longest, static_cast<double>(clock.elapsed()));
        pane.ShowMessage(nullptr);
        QApplication::processEvents();
    }
    state.counters["longest_ms"] = longest;
}
BENCHMARK(DetailPaneShows)
    ->ArgName("source_ini")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The decoding stage alone: a million frames as a sender makes them, decoded into rows.
void DecodeMillion(benchmark::State& state) {
    TKXRLogMessage m;
    m.SetTitle("Count=123456");
    TMemoryStream frame;
    m.SaveToStream(frame);
    const auto& bytes = frame.Bytes();
    for (auto _ : state) {
        TDecoder decoder;
        TBatch batch;
        batch.Bytes.reserve(Million * bytes.size());
        batch.Rows.reserve(Million);
        for (int i = 0; i < Million; ++i) decoder.Add(batch, bytes.data(), bytes.size(), 0.0);
        benchmark::DoNotOptimize(batch.Rows.data());
    }
    state.SetItemsProcessed(state.iterations() * Million);
}
BENCHMARK(DecodeMillion)->Unit(benchmark::kMillisecond)->Iterations(2);

// A row selected: its message decoded again from the held frame for the detail pane, with a
// payload of 255 MiB (about the largest frame a receiver takes).
void SelectBigPayload(benchmark::State& state) {
    TKXRLogMessage m;
    m.SetMessageType(mtDataMessage);
    m.MessageSubType().SetAsGUID(stBinary);
    m.SetTitle("Blob=255 MiB");
    m.Storage().SetSize(255 << 20);
    TMemoryStream frame;
    m.SaveToStream(frame);
    m.Storage().Clear();
    TMessageStore store;
    {
        TBatch batch;
        TDecoder().Add(batch, frame.Memory(), frame.Bytes().size(), std::nullopt);
        frame.Clear();
        store.Append(batch);
    }
    for (auto _ : state) benchmark::DoNotOptimize(store.Message(store.Row(0)));
    state.SetBytesProcessed(state.iterations() * (255 << 20));
}
BENCHMARK(SelectBigPayload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A million held messages for the filter runs, made once.
TViewerState& MillionHeld() {
    static std::unique_ptr<Receiver> receiver = [] {
        auto r = std::make_unique<Receiver>();
        std::thread senders([] { Flood(4, Million); });
        r->TakeUntil(Million);
        senders.join();
        return r;
    }();
    return receiver->State();
}

void FilterMillion(benchmark::State& state) {
    TViewerState& held = MillionHeld();
    TFilter filter;
    switch (state.range(0)) {
    case 0: filter.MinLevel = 1000; break;      // level
    case 1: filter.Text = "COUNT=99999"; break; // text, any case
    case 2: filter.Session = "Sender2"; break;  // session
    case 3:                                     // all at once
        filter.MinLevel = 500;
        filter.Session = "Sender1";
        filter.ProcessId = static_cast<std::uint32_t>(::getpid());
        filter.Text = "=9";
        break;
    }
    for (auto _ : state) {
        held.SetFilter(filter);
        benchmark::DoNotOptimize(held.Shown().data());
    }
    state.counters["shown"] = static_cast<double>(held.Shown().size());
    state.SetItemsProcessed(state.iterations() * Million);
}
BENCHMARK(FilterMillion)
    ->ArgName("level_text_session_all")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond);

// A frame file of a million short messages opened in a viewer window.
void OpenMillion(benchmark::State& state) {
    if (!qApp) {
        state.SkipWithError("needs an X display (run under scripts/with-xvfb)");
        return;
    }
    const std::string path = std::string(std::getenv("VANTREL_RUNTIME_DIR")) + "/million.frames";
    std::string error;
    if (!MillionHeld().Store().Save(path, nullptr, error)) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        TViewerWindow window;
        QString why;
        if (!window.OpenFile(QString::fromStdString(path), why))
            state.SkipWithError(why.toStdString().c_str());
        benchmark::DoNotOptimize(window.State().Shown().data());
    }
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * Million);
}
BENCHMARK(OpenMillion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Find over a million held messages: every row tried, as when nothing matches.
void FindMillion(benchmark::State& state) {
    TViewerState& held = MillionHeld();
    held.SetFilter({});
    TFindOptions options;
    options.Text = QStringLiteral("no such title");
    options.Regex = state.range(0) == 1;
    if (options.Regex) options.Text = QStringLiteral("^Count=9{7}$");
    const TFinder finder(options);
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        const TMessageStore& store = held.Store();
        for (const std::uint32_t i : held.Shown()) found += finder.Matches(store, store.Row(i));
    }
    state.counters["found"] = static_cast<double>(found);
    state.SetItemsProcessed(state.iterations() * Million);
}
BENCHMARK(FindMillion)->ArgName("text_regex")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<QApplication> app;
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        app = std::make_unique<QApplication>(argc, argv);
    // A private endpoint directory, so that no other receiver of the same name is met.
    const std::string runtime = "/tmp/vantrel-bench-viewer-" + std::to_string(::getpid());
    ::setenv("VANTREL_RUNTIME_DIR", runtime.c_str(), 1);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(runtime, ec);
    return 0;
}

#pragma once
// A viewer window receiving on a window of its own, and library sessions that send to it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QTableView>
#include <QTest>

#include "e2e/ConsoleProcess.h"
#include <vantrel/log/KXRLog.h>
#include <vantrel/log/core/KXRLogWire.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "support/PrivateRuntimeDir.h"
#include "tools/viewer/DetailPane.h"
#include "tools/viewer/LogModels.h"
#include "tools/viewer/ViewerWindow.h"

namespace vantrel::test {

inline const std::string ViewerClass = KXRDefaultWindowClass;

inline std::string ViewerPath() { return ToolPath("viewer", "vantrel-viewer"); }

class ViewerTest : public testing::Test {
protected:
    void SetUp() override {
        static int n = 0;
        Name = "viewer-test-" + std::to_string(::getpid()) + "-" + std::to_string(++n);
        Window.Listen(ViewerClass, Name);
        Window.show();
        Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    }

    /// A session of that name sending to the viewer.
    TKXRLogSession& Session(const std::string& name = "Main") {
        return *static_cast<TKXRLogSession*>(
            Manager.AddSession(ConnectString(ViewerClass, Name, name)));
    }
    /// Takes in what arrives until the condition holds; false when it does not within the time.
    bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
        return QTest::qWaitFor(
            [&] {
                Window.TakeReceived();
                return done();
            },
            ms);
    }
    /// Waits until the viewer holds n messages.
    bool WaitForHeld(std::size_t n) {
        return WaitFor([&] { return Window.State().Store().Size() >= n; });
    }
    /// The titles of the shown rows.
    std::vector<std::string> ShownTitles() const {
        std::vector<std::string> titles;
        const auto& store = Window.State().Store();
        for (const auto i : Window.State().Shown()) titles.emplace_back(store.Title(store.Row(i)));
        return titles;
    }
    /// A message as sent, with a time of one's own.
    struct TSentMessage {
        double Sent;
        std::string Title;
        std::string Session = "Main";
    };
    /// Sends the messages to the viewer as frames of their own, without a session; each
    /// session name gets one origin.
    void SendRaw(const std::vector<TSentMessage>& messages) {
        TCopyDataSender raw(ViewerClass, Name);
        std::map<std::string, std::shared_ptr<TKXRLogMessageOrigin>> origins;
        for (const auto& sent : messages) {
            auto& origin = origins[sent.Session];
            if (!origin) {
                origin = std::make_shared<TKXRLogMessageOrigin>();
                origin->SessionName = sent.Session;
                origin->AppName = "App";
            }
            TKXRLogMessage m(sent.Sent, origin);
            m.SetTitle(sent.Title);
            TMemoryStream frame;
            m.SaveToStream(frame);
            ASSERT_TRUE(raw.Send(
                {0, static_cast<std::uint32_t>(frame.Bytes().size()), frame.Bytes().data()}));
        }
        raw.Flush();
    }
    /// Makes the window the active one, so that its shortcuts answer keys.
    bool Activate() {
        Window.activateWindow();
        return QTest::qWaitForWindowActive(&Window);
    }
    /// Selects a shown row, so that the detail pane shows it.
    void Select(int row) { Window.LogView()->selectRow(row); }

    PrivateRuntimeDir Dir;
    std::string Name;
    viewer::TViewerWindow Window;
    TKXRLogManager Manager;
};

} // namespace vantrel::test

// NATS subscriptions as sources of the viewer: real nats-server, real sessions on the NATS
// transport, the real window; and vantrel-viewer --nats as a process.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "nats/NatsTestSupport.h"
#include "support/NatsServer.h"
#include "tools/receiver/NatsSource.h"
#include "viewer/ViewerFixture.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

class ViewerNats : public ViewerTest {
protected:
    void SetUp() override {
        ViewerTest::SetUp();
        Server.Start();
    }
    // The subscriptions end while the server still answers them.
    void TearDown() override { Window.StopReceiving(); }
    /// Subscribes the window as the command line would, --since read the same way.
    std::string Subscribe(const std::string& subject, const std::string& stream = {},
                          const std::string& since = {}) {
        receiver::TNatsSourceOptions options{Server.Url(), subject, stream, {}, {}, false, {}, {}};
        EXPECT_EQ(receiver::CheckNatsArguments(options, since), "");
        Window.Subscribe(options);
        return receiver::NatsSourceName(options);
    }
    /// Sends "name=i" and waits until the server has it.
    static void Send(LogSession& log, const std::string& name, int i) {
        log.Session->SendInteger(name, i);
        log.Nats()->WaitDelivered();
        ASSERT_EQ(log.Nats()->Counts().Dropped, 0u) << log.Nats()->Counts().LastError.ToUtf8();
    }
    /// The shown rows' text in one column.
    std::vector<QString> Column(int column) const {
        std::vector<QString> cells;
        auto* model = Window.LogView()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            cells.push_back(model->index(row, column).data().toString());
        return cells;
    }

    NatsServer Server;
};

} // namespace

// Two machines' sessions publish on two subjects, their sends interleaved in time; one is read
// live and the other replayed from its stream afterwards: the viewer shows them in the order
// they were sent, each subscription a source, with the sending computer.
TEST_F(ViewerNats, TwoPublishersOnTwoSubjectsAreMergedInTheOrderSentAndClosedAsSources) {
    constexpr int N = 5;
    LogSession a(
        NatsConnect("Url=" + Server.Url() + ";Subject=vantrel.viewer.a;Stream=VIEWERA", "A"));
    LogSession b(NatsConnect("Url=" + Server.Url() + ";Subject=vantrel.viewer.b", "B"));
    const std::string live = Subscribe("vantrel.viewer.b");
    for (int i = 0; i < N; ++i) {
        Send(a, "a", i);
        Send(b, "b", i);
    }
    ASSERT_TRUE(WaitForHeld(N));
    const std::string replayed = Subscribe({}, "VIEWERA");
    EXPECT_THROW(Subscribe({}, "VIEWERA"), receiver::ENatsSourceError);
    ASSERT_TRUE(WaitForHeld(2 * N));
    std::vector<std::string> expected;
    for (int i = 0; i < N; ++i)
        expected.insert(expected.end(), {"a=" + std::to_string(i), "b=" + std::to_string(i)});
    EXPECT_EQ(ShownTitles(), expected);
    const auto sources = Column(viewer::TLogModel::ColSource);
    EXPECT_EQ(sources[0], QString::fromStdString(Server.Url() + " stream VIEWERA"));
    EXPECT_EQ(sources[1], QString::fromStdString(Server.Url() + " vantrel.viewer.b"));
    for (const QString& computer : Column(viewer::TLogModel::ColComputer))
        EXPECT_FALSE(computer.isEmpty());
    auto* sourceFilter = Window.findChild<QComboBox*>("source");
    EXPECT_NE(sourceFilter->findText(QString::fromStdString(replayed)), -1);

    // Shown only, then closed: its rows go, and what it would still receive never comes.
    sourceFilter->setCurrentText(QString::fromStdString(live));
    ASSERT_TRUE(WaitFor([&] { return ShownTitles().size() == N; }, 5000));
    sourceFilter->setCurrentIndex(0);
    ASSERT_TRUE(WaitFor([&] { return ShownTitles().size() == 2 * N; }, 5000));
    ASSERT_TRUE(Window.CloseSource(QString::fromStdString(replayed)));
    EXPECT_FALSE(Window.CloseSource(QString::fromStdString(replayed)));
    EXPECT_EQ(sourceFilter->findText(QString::fromStdString(replayed)), -1);
    Send(a, "a", N);
    Send(b, "b", N);
    ASSERT_TRUE(WaitForHeld(N + 1));
    expected.clear();
    for (int i = 0; i <= N; ++i) expected.push_back("b=" + std::to_string(i));
    EXPECT_EQ(ShownTitles(), expected);
}

// A stream replayed from a time: a span back that holds everything, or a time after the last
// message kept (nothing old, only what comes from now on).
TEST_F(ViewerNats, AStreamIsReplayedFromTheTimeGiven) {
    LogSession log(NatsConnect("Url=" + Server.Url() + ";Subject=vantrel.since;Stream=SINCE"));
    Send(log, "old", 1);
    Send(log, "old", 2);
    Subscribe("vantrel.since", "SINCE", "2099-01-01 00:00");
    Subscribe({}, "SINCE", "1h");
    ASSERT_TRUE(WaitForHeld(2));
    Send(log, "new", 3);
    ASSERT_TRUE(WaitForHeld(4));
    EXPECT_EQ(ShownTitles(), (std::vector<std::string>{"old=1", "old=2", "new=3", "new=3"}));
}

// A subscription whose server has gone is closed all the same, its rows with it: the client
// reports it complete without the server.
TEST_F(ViewerNats, ASourceWhoseServerIsGoneIsClosed) {
    LogSession log(NatsConnect("Url=" + Server.Url() + ";Subject=vantrel.gone;Stream=GONE"));
    Send(log, "kept", 1);
    const std::string source = Subscribe({}, "GONE");
    ASSERT_TRUE(WaitForHeld(1));
    Server.Kill();
    ASSERT_TRUE(Window.CloseSource(QString::fromStdString(source)));
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{});
}

// File > Subscribe to NATS: what cannot be read is told and the dialog stays; then a subject.
TEST_F(ViewerNats, TheMenuSubscribesWithADialog) {
    QAction* subscribe = nullptr;
    for (QAction* action : Window.findChildren<QAction*>())
        if (action->text() == "Subscribe to &NATS...") subscribe = action;
    ASSERT_NE(subscribe, nullptr);
    const std::string dead = "nats://127.0.0.1:" + std::to_string(FreePort());
    const std::vector<std::pair<std::string, std::string>> attempts = {
        {dead, "vantrel.dialog"}, {Server.Url(), "vantrel.dialog"}};
    std::size_t attempt = 0;
    QStringList warnings;
    // The dialog and its warnings are modal: answered from a timer while they run.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            warnings << box->text();
            box->accept();
        } else if (modal && modal->objectName() == "subscribe" && attempt < attempts.size()) {
            modal->findChild<QLineEdit*>("natsUrl")->setText(
                QString::fromStdString(attempts[attempt].first));
            modal->findChild<QLineEdit*>("natsSubject")
                ->setText(QString::fromStdString(attempts[attempt++].second));
            modal->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        }
    });
    driver.start(20);
    subscribe->trigger();
    driver.stop();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QString::fromStdString("cannot connect to NATS at " + dead)))
        << warnings[0].toStdString();

    LogSession log(NatsConnect("Url=" + Server.Url() + ";Subject=vantrel.dialog", "Dialog"));
    Send(log, "through", 1);
    ASSERT_TRUE(WaitForHeld(1));
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"through=1"});
    EXPECT_EQ(Column(viewer::TLogModel::ColSource),
              std::vector<QString>{QString::fromStdString(Server.Url() + " vantrel.dialog")});
}

// vantrel-viewer --nats: the console's checks of the options, and a server that cannot be
// reached ends it with the reason and exit status 1.
TEST(ViewerNatsProcess, OptionsAreCheckedAndAServerThatCannotBeReachedEndsTheViewer) {
    PrivateRuntimeDir dir;
    const std::string url = "nats://127.0.0.1:" + std::to_string(FreePort());
    struct Case {
        std::vector<std::string> Args;
        int Status;
        std::string Err;
    };
    const Case cases[] = {
        {{"--stream", "LOG"},
         2,
         "vantrel-viewer: --subject, --stream, --credentials, --tls, --ca-file and --password-file "
         "go with --nats"},
        {{"--nats", url, "--since", "1h"}, 2, "vantrel-viewer: --since goes with --stream"},
        {{"--nats", url, "--stream", "LOG", "--since", "yesterday"},
         2,
         "vantrel-viewer: --since needs a span (15m, 2h) or a date and time, not 'yesterday'"},
        {{"--nats", url}, 1, "vantrel-viewer: cannot connect to NATS at " + url + ": "},
    };
    for (const auto& c : cases) {
        ChildProcess viewer(ViewerPath(), c.Args);
        EXPECT_EQ(viewer.Wait(), c.Status) << c.Err;
        const auto [out, err] = viewer.ReadRest();
        EXPECT_NE(err.find(c.Err), std::string::npos) << err;
    }
}

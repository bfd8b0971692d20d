// A three-node JetStream cluster on loopback and a stream with three replicas: 100,000 messages
// from four threads while the stream's leader is killed and restarted.
#include <gtest/gtest.h>
#include <nats/nats.h>

#include <atomic>
#include <set>
#include <thread>

#include "e2e/ConsoleProcess.h"
#include "nats/NatsTestSupport.h"
#include "support/NatsServer.h"

using namespace vantrel;
using namespace vantrel::test;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// The cluster and the one connection the test itself keeps to it for managing the stream.
class Cluster {
public:
    Cluster() {
        std::vector<int> clusterPorts{FreePort(), FreePort(), FreePort()};
        for (std::size_t i = 0; i < clusterPorts.size(); ++i) {
            NatsServer::Options options;
            options.Name = "n" + std::to_string(i + 1);
            options.Cluster = "vantrel";
            options.ClusterPort = clusterPorts[i];
            for (std::size_t k = 0; k < clusterPorts.size(); ++k)
                if (k != i) options.Routes.push_back(clusterPorts[k]);
            FServers.push_back(std::make_unique<NatsServer>(options));
        }
        for (auto& server : FServers) server->Start();
        const std::string urls = Urls();
        natsOptions* options = nullptr;
        natsOptions_Create(&options);
        const std::vector<std::string> servers = NatsServers(urls);
        std::vector<const char*> list;
        for (const auto& server : servers) list.push_back(server.c_str());
        natsOptions_SetServers(options, list.data(), static_cast<int>(list.size()));
        natsOptions_SetMaxReconnect(options, -1);
        const natsStatus s = natsConnection_Connect(&FConnection, options);
        natsOptions_Destroy(options);
        if (s != NATS_OK)
            throw std::runtime_error("cannot connect to the cluster: " + NatsLastError());
        natsConnection_JetStream(&FJetStream, FConnection, nullptr);
    }
    ~Cluster() {
        jsCtx_Destroy(FJetStream);
        natsConnection_Destroy(FConnection);
    }

    std::string Urls() const {
        std::string urls;
        for (const auto& server : FServers) urls += (urls.empty() ? "" : ",") + server->Url();
        return urls;
    }
    NatsServer& Server(std::size_t i) { return *FServers[i]; }

    /// Makes the stream once the cluster has elected its JetStream leader (retried for 60 s).
    void AddStream(const char* name, const char* subject, int replicas) {
        const char* subjects[] = {subject};
        jsStreamConfig config;
        jsStreamConfig_Init(&config);
        config.Name = name;
        config.Subjects = subjects;
        config.SubjectsLen = 1;
        config.Storage = js_FileStorage;
        config.Replicas = replicas;
        const auto deadline = Clock::now() + 60s;
        for (;;) {
            jsStreamInfo* info = nullptr;
            const natsStatus s = js_AddStream(&info, FJetStream, &config, nullptr, nullptr);
            jsStreamInfo_Destroy(info);
            if (s == NATS_OK) return;
            if (Clock::now() >= deadline)
                throw std::runtime_error("the cluster did not take the stream");
            std::this_thread::sleep_for(250ms);
        }
    }

    /// The index of the server that leads the stream, and the stream's message count.
    std::pair<std::size_t, std::uint64_t> StreamState(const char* name) {
        const auto deadline = Clock::now() + 30s;
        for (;;) {
            jsStreamInfo* info = nullptr;
            if (js_GetStreamInfo(&info, FJetStream, name, nullptr, nullptr) == NATS_OK &&
                info->Cluster != nullptr && info->Cluster->Leader != nullptr) {
                const std::size_t leader = static_cast<std::size_t>(info->Cluster->Leader[1] - '1');
                const std::uint64_t messages = info->State.Msgs;
                jsStreamInfo_Destroy(info);
                return {leader, messages};
            }
            jsStreamInfo_Destroy(info);
            if (Clock::now() >= deadline) throw std::runtime_error("the stream has no leader");
            std::this_thread::sleep_for(100ms);
        }
    }

private:
    std::vector<std::unique_ptr<NatsServer>> FServers;
    natsConnection* FConnection = nullptr;
    jsCtx* FJetStream = nullptr;
};

} // namespace

TEST(NatsCluster, EveryMessageOfFourThreadsIsKeptWhileTheStreamLeaderIsKilledAndRestarted) {
    constexpr int Threads = 4, Each = 25000, Total = Threads * Each, KillAt = Total / 4;
    constexpr int LimitMs = 30000;
    SendTimeLimit limit(LimitMs);
    Cluster cluster;
    cluster.AddStream("SOAK", "vantrel.soak", 3);

    std::atomic<int> sent{0};
    std::atomic<std::int64_t> longestUs{0};
    int sentAtKill = 0, sentAtRestart = 0;
    {
        LogSession log(NatsConnect("Url=" + cluster.Urls() + ";Subject=vantrel.soak;Stream=SOAK"));
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < Each; ++i) {
                    const auto before = Clock::now();
                    log.Session->SendInteger("t" + std::to_string(t), i);
                    const auto us =
                        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before)
                            .count();
                    for (auto seen = longestUs.load();
                         us > seen && !longestUs.compare_exchange_weak(seen, us);) {}
                    sent.fetch_add(1, std::memory_order_relaxed);
                }
            });
        while (sent.load() < KillAt) std::this_thread::sleep_for(1ms);
        const std::size_t leader = cluster.StreamState("SOAK").first;
        cluster.Server(leader).Kill();
        sentAtKill = sent.load();
        std::this_thread::sleep_for(2s);
        cluster.Server(leader).Start();
        sentAtRestart = sent.load();
        for (auto& t : threads) t.join();
        log.Nats()->WaitDelivered();
        EXPECT_EQ(log.Nats()->Counts().Dropped, 0u) << log.Nats()->Counts().LastError.ToUtf8();
        EXPECT_EQ(log.Nats()->Counts().Delivered, static_cast<std::uint64_t>(Total));
    }
    EXPECT_LT(sentAtKill, Total) << "the leader was killed while messages were being sent";
    std::printf("killed after %d messages, restarted after %d, longest call %lld ms\n", sentAtKill,
                sentAtRestart, static_cast<long long>(longestUs.load() / 1000));
    EXPECT_LT(longestUs.load(), LimitMs * 1000LL) << "no call is held longer than the time limit";
    EXPECT_EQ(cluster.StreamState("SOAK").second, static_cast<std::uint64_t>(Total))
        << "each message kept once";

    NatsConsoleProcess replay(cluster.Urls(), {"--subject", "vantrel.soak", "--stream", "SOAK",
                                               "--count", std::to_string(Total)});
    const auto [out, err] = replay.ReadRest(120s);
    ASSERT_EQ(replay.Wait(), 0) << err;
    std::set<std::string> titles;
    std::size_t lines = 0;
    for (std::size_t start = 0, eol; (eol = out.find('\n', start)) != std::string::npos;
         start = eol + 1, ++lines)
        titles.insert(out.substr(out.rfind(' ', eol) + 1, eol - out.rfind(' ', eol) - 1));
    EXPECT_EQ(lines, static_cast<std::size_t>(Total));
    EXPECT_EQ(titles.size(), static_cast<std::size_t>(Total)) << "every message replayed once";
    EXPECT_EQ(titles.count("t0=0") + titles.count("t3=" + std::to_string(Each - 1)), 2u);
}

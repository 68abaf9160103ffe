#pragma once
// Two engine sessions in one process on the store hub: peer A (Alice) and
// peer B (Bob), each with its own set of the layer's process-wide objects,
// its own store client (latency and loss on its way up to the hub) and its
// own network system with one session. Frames run on the driven clock.
//
//   class MyTest : public TwoPeerSessionTest {};
//   TEST_F(MyTest, ...) {
//       ASSERT_TRUE(formSession());      // A creates, B searches and joins
//       frames(10);                      // both peers, 33 ms each
//   }
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/nNetworkConnect.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "tests/engine/network/NetTestPeer.h"

// Records a session's notifications as text ("join 1", "memberJoin 0").
struct SessionEvents : nNetwork::SessionListener {
    std::vector<std::string> events;
    void add(const std::string& e) { events.push_back(e); }
    bool has(const std::string& e) const {
        for (const std::string& x : events)
            if (x == e) return true;
        return false;
    }
    std::string all() const {
        std::string text;
        for (const std::string& e : events) text += e + "; ";
        return text;
    }
    void onSessionClose() override { add("close"); }
    void onSessionFatal(const KzNetErrorRecord*) override { add("fatal"); }
    void onMemberJoin(s32 m, const KzNetUserRecord*) override { add("memberJoin " + std::to_string(m)); }
    void onMemberLeave(s32 m, const KzNetUserRecord*) override { add("memberLeave " + std::to_string(m)); }
    void onMemberEntry(s32 m, bool entered) override {
        add("entry " + std::to_string(m) + (entered ? " 1" : " 0"));
    }
    void onHostChange(s32 m, const KzNetUserRecord*) override { add("host " + std::to_string(m)); }
    void onCreate(bool ok, const KzNetErrorRecord*) override { add(ok ? "create 1" : "create 0"); }
    void onSearch(bool ok, const KzNetErrorRecord*) override { add(ok ? "search 1" : "search 0"); }
    void onJoin(bool ok, const KzNetErrorRecord*) override { add(ok ? "join 1" : "join 0"); }
    void onMatch() override { add("match"); }
    void onTerminate() override { add("terminate"); }
};

// One program instance with a network system and its session.
struct SessionPeer {
    nNetwork::PeerSet set;
    store::Client client;
    std::unique_ptr<sNetwork> network;
    nNetwork::Session* session = nullptr;
    SessionEvents listener;
    bool running = true;

    // `service` 0 takes the network system's default (the store).
    SessionPeer(store::Hub& hub, std::uint64_t user, const store::wire::Quality& up, s32 service = 0)
        : client(hub, user) {
        start(up, {}, service);
    }
    // A client of a hub that another process serves on 127.0.0.1:port.
    SessionPeer(std::uint16_t hubPort, std::uint64_t user, const store::wire::Quality& up,
                const store::wire::Quality& down)
        : client(hubPort, user) {
        start(up, down, 0);
    }
    void start(const store::wire::Quality& up, const store::wire::Quality& down, s32 service) {
        client.setQuality(up, down);
        set.mpStoreClient = &client;
        set.makeCurrent();
        EXPECT_TRUE(SteamAPI_Init());
        network = std::make_unique<sNetwork>();
        if (service != 0) network->setService(service, 0);
        network->bootup(0, 2, 0, 0);
    }
    ~SessionPeer() {
        set.makeCurrent();
        network->destroySessions();
        network.reset();
        SteamAPI_Shutdown();
        nNetwork::PeerSet::defaultSet().makeCurrent();
    }
    void use() { set.makeCurrent(); }
    void openSession() {
        use();
        network->createSession();
        session = network->getSession(0);
        session->addListener(&listener);
    }
    void frame() {
        if (!running) return;
        use();
        SteamAPI_RunCallbacks();
        network->move();
    }
    nNetwork::SessionDatabase& db() { return *session->getDatabase(); }
    nNetwork::Connect& connect() { return *session->getConnect(); }
    s32 state() const { return session->mDriver.getState(); }
};

// A and B on one hub; by default each way loses 10 % of the peer packets
// and takes 40 to 120 ms.
class TwoPeerSessionTest : public NetTest {
protected:
    static constexpr u32 FRAME_MS = 33;

    explicit TwoPeerSessionTest(const store::wire::Quality& upA = {11, 40, 120, 0.1f},
                                const store::wire::Quality& upB = {23, 40, 120, 0.1f})
        : a(hub, alice, upA), b(hub, bob, upB) {
        frames(3);
        a.openSession();
        b.openSession();
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            a.frame();
            b.frame();
            clock.advanceMs(FRAME_MS);
        }
    }
    // Runs frames until the condition holds; false when `limit` frames pass.
    bool runUntil(const std::function<bool()>& done, int limit) {
        for (int i = 0; i < limit; ++i) {
            if (done()) return true;
            frames(1);
        }
        return done();
    }
    // A creates, B searches and joins the session found; true once both
    // have heard of the other's join.
    bool formSession() {
        a.use();
        a.session->start();
        if (!a.session->mDriver.create()) return false;
        if (!runUntil([&] { return a.state() == nNetwork::SessionDriver::STATE_SESSION; }, 300)) return false;
        b.use();
        b.session->start();
        if (!b.session->mDriver.search()) return false;
        if (!runUntil([&] { return b.listener.has("search 1"); }, 300)) return false;
        b.use();
        if (!b.session->selectSearchResult(0) || !b.session->mDriver.join()) return false;
        return runUntil([&] { return joinedBoth(); }, 1500);
    }
    bool joinedBoth() {
        const s32 ai = a.db().getSelfIndex(), bi = b.db().getSelfIndex();
        return ai >= 0 && bi >= 0 && a.listener.has("memberJoin " + std::to_string(bi)) &&
               b.listener.has("memberJoin " + std::to_string(ai));
    }

    SessionPeer a;
    SessionPeer b;
};

#pragma once
// Test helpers of the session layer: a context without a platform, a
// listener that records what a session service reports, and routes between
// the session services of one test.
#include <deque>
#include <string>
#include <vector>

#include "engine/network_service/KzNetContext.h"
#include "engine/network_service/KzNetSession.h"

class TestContext : public KzNetContext {
public:
    TestContext() : KzNetContext(0) {}
    ~TestContext() override { close(); }
    void getLocalId(KzNetUniqueId* out) override {
        if (out) out->setStoreId(0x1100001000000001ull);
    }
    s32 getLevel() override { return 2; }
    bool getNetworkTime(u64* out) override {
        if (out) *out = 0;
        return true;
    }
    s32 stepSignIn(KzNetRequest*) override { return 1; }
};

// Records every report as a line of text ("createDone 12 0", "memberJoined 1").
class RecordingSessionListener : public KzNetSession::Listener {
public:
    std::vector<std::string> events;
    std::vector<KzNetErrorRecord> errors;
    u32 nextHandle = 100;
    std::vector<std::vector<u8>> sent;  // payloads handed to send
    std::vector<s32> sentRoutes;
    std::vector<s32> closedRoutes;

    void add(const std::string& e) { events.push_back(e); }
    size_t count(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& e : events) n += e.rfind(prefix, 0) == 0;
        return n;
    }
    bool has(const std::string& prefix) const { return count(prefix) > 0; }

    void onDetach() override { add("detach"); }
    void onDead() override { add("dead"); }
    void onFatal(const KzNetErrorRecord* e) override {
        add("fatal");
        errors.push_back(*e);
    }
    void onMemberJoined(u32 order, const KzNetUserRecord*) override { add("memberJoined " + std::to_string(order)); }
    void onMemberLeft(u32 order, const KzNetUserRecord*) override { add("memberLeft " + std::to_string(order)); }
    void onHostChanged(u32 order, const KzNetUserRecord*) override { add("hostChanged " + std::to_string(order)); }
    void onClosedChanged(bool closed) override { add(std::string("closedChanged ") + (closed ? "1" : "0")); }
    void onSearchResults(const KzNetSearchResultList* list) override {
        add("searchResults " + std::to_string(list->mCount));
    }
    void onSearchResultData(u32 index, const void*, u32) override { add("searchData " + std::to_string(index)); }
    void onSearchResultQuality(u32 index, u64) override { add("searchQuality " + std::to_string(index)); }
    void connectMember(u32* handle, const KzNetUniqueId*, const u8*) override {
        *handle = nextHandle++;
        add("connect " + std::to_string(*handle));
    }
    void send(s32 route, const void* bytes, u32 length) override {
        sentRoutes.push_back(route);
        sent.emplace_back(static_cast<const u8*>(bytes), static_cast<const u8*>(bytes) + length);
    }
    void closeRoute(s32 route) override {
        closedRoutes.push_back(route);
        add("closeRoute " + std::to_string(route));
    }
    void onCreateDone(u32 s, u32 order, const KzNetUserRecord*, const KzNetSessionRecord*) override {
        add("createDone " + std::to_string(s) + " " + std::to_string(order));
    }
    void onCreateFailed(u32 s, const KzNetErrorRecord* e) override { failed("createFailed", s, e); }
    void onSearchDone(u32 s) override { add("searchDone " + std::to_string(s)); }
    void onSearchFailed(u32 s, const KzNetErrorRecord* e) override { failed("searchFailed", s, e); }
    void onJoinDone(u32 s, u32 order, const KzNetUserRecord*, const KzNetSessionRecord*) override {
        add("joinDone " + std::to_string(s) + " " + std::to_string(order));
    }
    void onJoinFailed(u32 s, const KzNetErrorRecord* e) override { failed("joinFailed", s, e); }
    void onLeaveDone(u32 s) override { add("leaveDone " + std::to_string(s)); }
    void onSetClosedDone(u32 s, bool closed) override {
        add("setClosedDone " + std::to_string(s) + (closed ? " 1" : " 0"));
    }
    void onSetClosedFailed(u32 s, const KzNetErrorRecord* e) override { failed("setClosedFailed", s, e); }
    void onShowInviteDone(u32 s) override { add("showInviteDone " + std::to_string(s)); }
    void onMarkDone(u32 s) override { add("markDone " + std::to_string(s)); }
    void onUnmarkDone(u32 s) override { add("unmarkDone " + std::to_string(s)); }

private:
    void failed(const char* what, u32 s, const KzNetErrorRecord* e) {
        add(std::string(what) + " " + std::to_string(s));
        errors.push_back(*e);
    }
};

// Stands in for the session driver's routes between the peers of a test: a
// connect completes once both sides asked for each other; a route's index is
// the other peer's number; payloads go straight to onReceive. A peer has a
// `number`, its `peer` (NetTestPeer), its `session`, the connects its
// listener has asked for (`listener.pending`: what names the other side ->
// handle) and `routeKey()`, what the others' connects name it by; its
// listener has `routes` and `self`.
template <class Peer>
struct TestRoutes {
    struct Payload {
        Peer* to;
        s32 route;
        std::vector<u8> bytes;
    };
    std::vector<Peer*> peers;
    std::deque<Payload> inFlight;

    // Makes the peer's listener (which sends through these routes) its
    // session's listener.
    void add(Peer* peer) {
        peer->listener.routes = this;
        peer->listener.self = peer;
        peer->session->setListener(&peer->listener);
        peers.push_back(peer);
    }

    void send(const Peer* from, s32 route, const void* bytes, u32 length) {
        for (Peer* to : peers)
            if (to->number == route)
                inFlight.push_back({to, from->number, std::vector<u8>(static_cast<const u8*>(bytes),
                                                                      static_cast<const u8*>(bytes) + length)});
    }
    void pump() {
        for (Peer* a : peers) {
            for (Peer* b : peers) {
                if (a == b) continue;
                auto ab = a->listener.pending.find(b->routeKey());
                auto ba = b->listener.pending.find(a->routeKey());
                if (ab == a->listener.pending.end() || ba == b->listener.pending.end()) continue;
                const u32 ha = ab->second, hb = ba->second;
                a->listener.pending.erase(ab);
                b->listener.pending.erase(ba);
                a->peer.use();
                a->session->onConnected(ha, b->number);
                b->peer.use();
                b->session->onConnected(hb, a->number);
            }
        }
        std::deque<Payload> now;
        now.swap(inFlight);
        for (Payload& p : now) {
            p.to->peer.use();
            p.to->session->onReceive(p.route, p.bytes.data(), static_cast<u32>(p.bytes.size()));
        }
    }
};

#pragma once
// nNetwork::Connect: connection upkeep. It opens a route for each member the
// session service wants to reach, asks the peer link for a link to the
// member's machine and runs the route handshake (each side sends its route
// key, the other acknowledges), then keeps the route alive: health checks
// every second, link-state reports every three seconds (with detours), a
// watch for silence and loss, detours through another member while the
// direct link is down and the way back when it recovers, reopening of lost
// links, and the drop of routes that stay broken, reported to the service.
//
// It holds the session's peer link and is its listener; its net-system
// messages travel reliably in protocol slot 3 on channel 2, one route each.
//
// Route errors: 0x80030033 silent beyond the unresponsive limit (or a
// refused route key), 0x80030038 the session shut down before the route was
// established, 0x80030001 a protocol refused a message, 0x80050083 the match
// agreement was broken, 0x8001003c the member announced its leave.
#include "engine/network_service/KzNetP2p.h"
#include "engine/network/nNetworkCallbackTarget.h"

class KzNetSession;
class KzNetUniqueId;

namespace nNetwork {

class NetSystemMessage;
class Route;
class Session;
class SessionDatabase;

class Connect : public KzObject, public KzNetP2p::Listener {
    KZ_DTI_DECLARE(Connect)
public:
    enum : s32 {
        ERROR_UNRESPONSIVE = static_cast<s32>(0x80030033u),
        ERROR_SHUTDOWN = static_cast<s32>(0x80030038u),
        ERROR_REFUSED = static_cast<s32>(0x80030001u),
        ERROR_MATCH = static_cast<s32>(0x80050083u),
        ERROR_LINK = static_cast<s32>(0x80010001u),
    };
    static constexpr u32 CHANNEL = 2;
    // Protocol slot 3, reliable, the destination a route index.
    static constexpr u32 SEND_SELECTOR = 3 * 65536 + 0x30;
    static constexpr u32 UNRESPONSIVE_LIMIT = 20000;
    static constexpr u32 UNKEYED_LIMIT = 60000;
    static constexpr u64 RECONNECT_WAIT = 60000;
    static constexpr s32 HEALTH_INTERVAL = 1000;
    static constexpr s32 LINK_STATE_INTERVAL = 3000;
    static constexpr u64 DETOUR_RETRY = 3000;
    static constexpr u64 FIRST_REVIEW = 9000;
    static constexpr u32 FRESH_IDLE = 3000;
    static constexpr u32 SILENT_IDLE = 6000;
    static constexpr u32 SLOW_QUEUE_DELAY = 8000;
    static constexpr u32 SILENT_RECEIVE = 4000;
    static constexpr u32 GRACE_STEP = 10000;
    static constexpr s32 DETOUR_LIFETIME = 4000;

    Connect();
    ~Connect() override;
    void createProperty(KzPropertyList* list) override;

    // Stores the session and takes channel 2 of its dispatcher.
    virtual void attach(Session* session);
    virtual void update();
    virtual void sendMessage(s32 route, const NetSystemMessage* message);
    virtual void receiveMessage(s32 route, const void* bytes, u32 length);

    // Deletes the link it held and listens to the new one (owned).
    void setP2p(KzNetP2p* link);
    KzNetP2p* getP2p() const { return mpP2p; }
    void addRoute(u32 handle, const KzNetUniqueId& id, const u8* workArea);
    void dropRoute(s32 route, const KzNetErrorRecord* error);
    void dropAllRoutes();
    // Sends `route` through `via`: via's own path, then the n hops (member
    // indexes). Refused (false) without detours, for a path of 16 or more,
    // a hop that is no member index, this side, the route's own peer or on
    // via's path, and for a route sent through itself.
    bool setPath(s32 route, s32 via, u32 interval, const u8* hops, u32 n);
    // True once no link request is pending; repeat until then.
    bool shutdown();
    void sendDatagram(s32 peer, const void* bytes, u32 length);

    // ---- KzNetP2p::Listener ----
    void onDetach() override {}
    void onDead() override {}
    void onFatal(const KzNetErrorRecord* error) override;
    void onLinkError(s32 peer, const KzNetErrorRecord* error) override;
    void onReceive(s32 peer, const void* bytes, u32 length) override;
    void onLinkOpened(u32 request, s32 peer) override;
    void onLinkOpenFailed(u32 request, const KzNetErrorRecord* error) override;

    // Net-system messages dropped as malformed, and why the last one was.
    u32 getDroppedCount() const { return mDropped; }
    const char* getDropReason() const { return mDropReason; }
    // The error of the last route dropped with one.
    const KzNetErrorRecord& getLastDropError() const { return mLastDrop; }

    s32 mPending = 0;
    bool mTolerant = false;
    bool mDetours = false;

private:
    void receiveEntry(s32 route, const void* data, u32 length);
    KzNetSession* service() const;
    SessionDatabase* database() const;
    void onLinkState(s32 from, const NetSystemMessage& message);
    void onReqDetour(s32 from, const NetSystemMessage& message);
    void onAnsDetour(s32 from, const NetSystemMessage& message);
    void onRouteKey(s32 from, const NetSystemMessage& message);
    void onRouteKeyAck(s32 from);
    void reviewPath(s32 index, u64 now);
    s32 findRouteByAddress(const KzNetUniqueId& id, bool established) const;
    // Links of dropped routes close at the next update, outside the session
    // callbacks a drop may run in: the link's lock is then never taken while
    // the session's is held (the link takes the session's when it delivers).
    void closeLinkLater(s32 peer);
    void closeDeferredLinks();

    Session* mpSession = nullptr;
    KzNetP2p* mpP2p = nullptr;
    CallbackTarget mEntry;
    u32 mDropped = 0;
    const char* mDropReason = nullptr;
    KzNetErrorRecord mLastDrop;
    s32 mClosing[KzNetP2p::LINK_MAX] = {};
    u32 mClosingNum = 0;
};

}  // namespace nNetwork

#pragma once
// nNetwork::Transport: the layer between a session's delivery protocols and
// its peer link. Each network update it builds, for each route of the
// session database, at most one datagram to the route's physical peer, with
// frames for that route, for every route forwarded through that peer and
// for frames in transit; it paces each route to its bandwidth and adapts the
// bandwidth to loss and round-trip spread. A received datagram is checked,
// its sending route found, and each frame goes to its protocol or, in
// transit, into a forward queue for the next hop.
#include "engine/network/nNetworkBlockPool.h"
#include "engine/network/nNetworkDatagram.h"

class KzNetP2p;

namespace nNetwork {

class Protocol;
class Route;
class Session;

class Transport : public KzObject {
    KZ_DTI_DECLARE(Transport)
public:
    static constexpr u32 PROTOCOL_NUM = 4;
    static constexpr u32 FORWARD_NUM = 8;
    static constexpr u32 FORWARD_SLOTS = 4;
    static constexpr u32 ROUTE_MAX = 16;
    static constexpr u32 SCHEDULE_NUM = 16;
    static constexpr u32 BROADCAST_SIZE = 512;
    // A direct route silent this long takes the path a forwarded frame
    // came by, and reviews it after REVERSE_PATH_REVIEW ms.
    static constexpr u32 REVERSE_PATH_IDLE = 6000;
    static constexpr u64 REVERSE_PATH_REVIEW = 9000;
    // A frame sequence this far ahead of the last one taken from a route is
    // not the peer's own count: a route that hears nothing is dropped long
    // before its peer could send that many frames, so such a frame is
    // dropped instead of becoming the new base (which would silence every
    // real frame behind it).
    static constexpr u32 SEQUENCE_WINDOW = 0x10000;
    enum : s32 { ERROR_REFUSED = static_cast<s32>(0x80030001u) };

    class ForwardQueue : public BlockQueue {
    public:
        void createProperty(KzPropertyList* list) override;
        void reset();
        void* mSlot[FORWARD_SLOTS] = {};
        s32 mRouteIndex = -1;
        u32 mRouteKey = 0;
        s32 mPriority = -1;
        u32 mInterval = 0;
        u64 mLastSend = 0;
    };

    Transport();
    ~Transport() override;
    void createProperty(KzPropertyList* list) override;

    virtual void attach(Session* session);
    virtual void update();
    virtual void send(const void* data, u32 length, s32 route, u32 selector, u32 channel, u32 value);
    virtual void receive(const void* bytes, u32 length, s32 peer);
    virtual u32 adaptBandwidth(Route& route);

    // Installs a protocol (owned from now on) in slot 0..3.
    void setProtocol(u32 slot, Protocol* protocol);
    Protocol* getProtocol(u32 slot) const { return slot < PROTOCOL_NUM ? mpProtocol[slot] : nullptr; }
    void onRouteOpened(s32 route);
    void onRouteClosed(s32 route);
    void forwardQueueInfo(u32 index, s32* route, u32* key, u32* interval) const;
    ForwardQueue& getForwardQueue(u32 index) { return mForwardQueue[index < FORWARD_NUM ? index : 0]; }
    // The link datagrams go out on (not owned).
    void setPeerLink(KzNetP2p* link) { mpLink = link; }
    KzNetP2p* getPeerLink() const { return mpLink; }
    // The block every peer of the session checks datagrams with; null takes
    // the one of the settings.
    void setKeyBlock(const u8* key);
    const u8* getKeyBlock() const { return mKeyBlock; }

    u32 mBandwidthMin = 8192;
    u32 mBandwidthMax = 262144;
    u32 mBandwidthStart = 65536;
    u32 mBandwidthTarget = 16384;
    u32 mIntervalMin = 32;
    u32 mIntervalMax = 512;
    u32 mBroadcastSendSequence = 1;

    // Datagrams and frames dropped because their sender, path, check or
    // sequence did not hold (outside input, counted for diagnosis).
    u32 getRejected() const { return mRejected; }

private:
    struct Schedule {
        u32 mKey = 0;
        u32 mWeight = 0xFFFFFFFFu;
        s32 mRoute = -1;
        s32 mQueue = -1;
    };
    static void insert(Schedule* list, const Schedule& entry);
    void sendDatagram(s32 index);
    void sendBroadcast();
    void finishAndSend(SendBuilder& builder, s32 peer, Route* route);
    bool offerFrames(SendBuilder& builder, Route& r, s32 index, u32 budget);
    bool receiveUnicast(const FrameHeader& h, s32 physical, ReceiveBuilder& in);
    bool receiveBroadcast(const FrameHeader& h, s32 physical, ReceiveBuilder& in);
    bool receiveTransit(const FrameHeader& h, s32 physical, ReceiveBuilder& in, u32 frameStart);
    bool queueFrame(const FrameHeader& h, s32 next, ReceiveBuilder& in);
    s32 originRoute(const FrameHeader& h) const;
    s32 destinationRoute(const FrameHeader& h) const;
    s32 memberRoute(u32 member) const;
    bool isForMe(const FrameHeader& h) const;
    bool pathHolds(const FrameHeader& h, s32 sender, s32 physical) const;
    void reject(s32 physical);

    Session* mpSession = nullptr;
    KzNetP2p* mpLink = nullptr;
    Protocol* mpProtocol[PROTOCOL_NUM] = {};
    ForwardQueue mForwardQueue[FORWARD_NUM];
    u64 mLastUpdate = 0;
    u8 mKeyBlock[Datagram::KEY_SIZE] = {};
    SendBuilder mBuilder;
    ReceiveBuilder mReceiver;
    u32 mRejected = 0;
    // Datagrams rejected per route since it opened; the route is reported
    // once, when they reach REJECT_REPORT (a lone one during a handshake
    // is no news).
    static constexpr u32 REJECT_REPORT = 4;
    u32 mRejectCount[ROUTE_MAX] = {};
};

}  // namespace nNetwork

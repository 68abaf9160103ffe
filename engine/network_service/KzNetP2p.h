#pragma once
// Peer links: the objects that carry a session's raw datagrams between this
// peer and up to 16 others. The connection upkeep holds the link and is its
// listener; the transport sends and receives through it. Opening a link is
// request 513 (several run side by side) with the peer record the session
// service filled; sending and receiving are immediate.
//
// KzNetP2p is the base (queue, context, fatal state); KzNetSteamP2p carries
// the datagrams over the store's peer-to-peer channel 0.
#include "engine/network_service/KzNetRequest.h"
#include "platform/store/Store.h"

class KzNetContext;
namespace nNetwork {
struct PeerSet;
}

class KzNetP2p : public KzNetObject, public KzNetRequestHandler {
public:
    enum : s32 { REQUEST_OPEN = 513 };
    enum : s32 {
        ERROR_NO_RECORD = static_cast<s32>(0x80030001u),
        ERROR_NO_INTERFACE = static_cast<s32>(0x80030005u),
        ERROR_DESTROYED = static_cast<s32>(0x80030006u),
        ERROR_NO_CONTEXT = static_cast<s32>(0x80030008u),
        ERROR_OPEN_FAILED = static_cast<s32>(0x80030011u),
        ERROR_NOT_RUNNING = static_cast<s32>(0x80030032u),
        ERROR_SEND_IMPOSSIBLE = static_cast<s32>(0x80010038u),
        ERROR_SEND_REFUSED = static_cast<s32>(0x80010039u),
    };
    static constexpr u32 LINK_MAX = 16;
    static constexpr u32 PEER_RECORD_SIZE = 32;

    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onDetach() = 0;
        virtual void onDead() = 0;
        virtual void onFatal(const KzNetErrorRecord* error) = 0;
        virtual void onLinkError(s32 index, const KzNetErrorRecord* error) = 0;
        virtual void onReceive(s32 index, const void* bytes, u32 length) = 0;
        virtual void onLinkOpened(u32 sequence, s32 index) = 0;
        virtual void onLinkOpenFailed(u32 sequence, const KzNetErrorRecord* error) = 0;
    };

    explicit KzNetP2p(KzNetContext* context);
    ~KzNetP2p() override;

    // Posts request 513 with a copy of the 32-byte peer record.
    s32 openLink(u32* sequence, const u8* peerRecord);
    void setListener(Listener* listener);
    // The context is going away: lets go of it and turns fatal.
    void releaseParent(KzNetObject* parent) override;

    virtual void update();
    virtual bool isOpen(s32 index) = 0;
    // The length sent, 0 for nothing sent, or an error number.
    virtual s32 send(s32 index, const void* bytes, u32 length) = 0;
    virtual void close(s32 index) = 0;
    // The open request's step: 1 when finished.
    virtual s32 stepOpen(KzNetRequest* request) = 0;

    bool canStart(KzNetRequest*) override { return true; }
    s32 onStart(KzNetRequest* request) override;
    s32 step(KzNetRequest* request) override;
    void onFinish(KzNetRequest* request) override;
    void notify(KzNetRequest* request) override;

    s32 getFatalState() const { return mFatalState; }
    KzNetRequestQueue& getRequestQueue() { return mQueue; }

protected:
    // The concrete link's destructor calls it first, while its handlers
    // still exist: drains the queue, closes every link, tells the listener.
    void shutdown();
    // The service's part of the update (after the queue).
    virtual void updateService() {}
    static const u8* peerRecordOf(KzNetRequest* request);
    void reportOpened(KzNetRequest* request, s32 index);
    void reportOpenFailed(KzNetRequest* request, const KzNetErrorRecord* error);
    void reportLinkError(s32 index, const KzNetErrorRecord* error);
    void reportReceive(s32 index, const void* bytes, u32 length);

    nNetwork::PeerSet* mpSet;
    KzNetRequestQueue mQueue;
    KzNetContext* mpContext;
    bool mIsDestroying = false;
    bool mIsShutDown = false;
    Listener* mpListener = nullptr;
    s32 mFatalState = 0;
};

class KzNetSteamP2p : public KzNetP2p {
public:
    static constexpr u32 RECEIVE_SIZE = 1200;

    explicit KzNetSteamP2p(KzNetContext* context);
    ~KzNetSteamP2p() override;

    bool isOpen(s32 index) override;
    s32 send(s32 index, const void* bytes, u32 length) override;
    void close(s32 index) override;
    s32 stepOpen(KzNetRequest* request) override;

    // The peer's store id in a peer record (little-endian in its first 8 bytes).
    static void writePeerRecord(u8* record, u64 user);
    static u64 readPeerRecord(const u8* record);

protected:
    void updateService() override;

private:
    struct Link {
        bool mInUse = false;
        bool mIsOpen = false;
        u64 mUser = 0;
        bool mFailed = false;
        u8 mError = 0;
    };
    void onSessionRequest(StoreP2PSessionRequestNotice* notice);
    void onConnectFail(StoreP2PSessionConnectFailNotice* notice);
    void release(s32 index);

    Link mLink[LINK_MAX];
    u8 mReceive[RECEIVE_SIZE] = {};
    StoreCallback<KzNetSteamP2p, StoreP2PSessionRequestNotice> mRequestCallback{this, &KzNetSteamP2p::onSessionRequest};
    StoreCallback<KzNetSteamP2p, StoreP2PSessionConnectFailNotice> mFailCallback{this, &KzNetSteamP2p::onConnectFail};
};

#pragma once
// KzNetContext: the service context base, the object through which one local
// user reaches a platform service. It registers with the network root, runs
// the sign-in (257, argument: the level) and sign-out (258) requests on its
// queue, reports to the listener that the network system's user context
// installs, and closes in order. The two concrete contexts (sockets and the
// store platform) add the user's id, the sign-in level, friends, region,
// addresses, network time and their per-frame checks.
#include "engine/network_service/KzNetRequest.h"
#include "engine/network_service/KzNetSessionRecord.h"
#include "engine/network_service/KzNetUniqueIdList.h"

class KzNetRoot;
namespace nNetwork {
struct PeerSet;
}

class KzNetContext : public KzNetObject, public KzNetRequestHandler {
public:
    enum : s32 { REQUEST_SIGN_IN = 257, REQUEST_SIGN_OUT = 258 };
    enum : s32 {
        ERROR_CLOSING = static_cast<s32>(0x80000016u),
        ERROR_NO_ROOT = static_cast<s32>(0x80000018u),
        ERROR_LEVEL_ZERO = static_cast<s32>(0x80000112u),  // a sign-in to level 0
    };
    static constexpr u32 CHILD_MAX = 4;

    // What the context reports (the network system's user context).
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void onDetach() = 0;
        virtual void onSignInChange(s32 level, const KzNetErrorRecord* error) = 0;
        virtual void onFriendListChange(KzNetUniqueIdList* list) = 0;
        virtual void onInviteAccept() = 0;
        virtual void onInviteData(const void* data, u32 size) = 0;
        virtual void onInviteError(const KzNetErrorRecord* error) = 0;
        virtual void onSignInDone(u32 sequence, s32 level) = 0;
        virtual void onSignInError(u32 sequence, const KzNetErrorRecord* error) = 0;
        virtual void onSignOff(u32 sequence) = 0;
    };

    // Registers with the network root (and becomes its primary context when
    // it is the first).
    explicit KzNetContext(s32 serviceArgument);
    // Tells the listener it is detached and unregisters. The concrete
    // contexts close first.
    ~KzNetContext() override;

    void setListener(Listener* listener);
    Listener* getListener() const { return mpListener; }
    bool addChild(KzNetObject* service);
    void removeChild(KzNetObject* service);

    // Sign in at a level (1 local, 2 online); the outcome reaches the listener.
    s32 signIn(u32* sequenceOut, s32 level);
    s32 signOut(u32* sequenceOut);
    // Drains the queue (fatal with ERROR_CLOSING while requests remain) and
    // signs out when signed in. Blocks the calling thread.
    void close();
    bool isSignedIn() const { return mSignedIn; }
    bool isClosing() const { return mClosing; }
    s32 getServiceArgument() const { return mServiceArgument; }
    KzNetRequestQueue& getRequestQueue() { return mQueue; }

    // ---- the concrete context's operations ----
    // The base's part of the frame: the root's fatal error, the queue.
    virtual void update();
    virtual void getLocalId(KzNetUniqueId* out) = 0;
    virtual s32 getLevel() = 0;
    // Address and link queries answer from the platform state; without one
    // there is no address and the link is down.
    virtual bool hasLocalAddress();
    virtual bool isLinkUp();
    virtual s32 getAddressCount();
    virtual bool getAddress(s32 index, u32* out);
    virtual s32 getAdapterCount();
    virtual bool getPhysicalAddress(s32 index, u64* out);
    virtual void selectAddress(s32 index);
    virtual s32 getSelectedAddress();
    virtual s32 getRegion() { return mRegion; }
    virtual KzNetUniqueIdList* getFriendList() { return &mFriendList; }
    virtual bool getNetworkTime(u64* out) = 0;
    virtual s32 stepSignIn(KzNetRequest* request) = 0;
    virtual s32 stepSignOut(KzNetRequest* request);

    const KzNetUniqueId& getUniqueId() const { return mUniqueId; }
    bool isStartSucceed() const { return mIsStartSucceed; }

    // The request handler.
    bool canStart(KzNetRequest* request) override;
    s32 onStart(KzNetRequest* request) override;
    s32 step(KzNetRequest* request) override;
    void onFinish(KzNetRequest* request) override;
    void notify(KzNetRequest* request) override;

protected:
    void createGroupProperty(KzPropertyList* list, const char* className);

    // Reports, each under the lock and to a set listener.
    void reportSignInChange(s32 level, const KzNetErrorRecord* error);
    void reportFriendListChange();
    void reportInviteAccept();
    void reportInviteData(const KzNetSessionRecord& record);
    void reportInviteError(const KzNetErrorRecord* error);
    void reportSignInDone(KzNetRequest* request, s32 level);
    void reportSignInError(KzNetRequest* request, const KzNetErrorRecord* error);
    // A sign-in to level 0 is refused: the request takes the fatal record and
    // the refusal is reported. True when the request was refused.
    bool refuseSignInToLevelZero(KzNetRequest* request, s32 level);
    void reportSignOff(KzNetRequest* request);
    // Fatal with the record, which also goes to the service-error holder.
    void raiseFatal(s32 no, s32 priority);
    // Runs the root's tick, update and a 17 ms sleep until the queue is empty.
    void waitQueue();

    // The root of the set the context was made in.
    KzNetRoot* getRoot() const;

    nNetwork::PeerSet* mpSet;
    bool mClosing = false;
    KzNetObject* mpChild[CHILD_MAX] = {};
    Listener* mpListener = nullptr;
    s32 mServiceArgument;
    bool mSignedIn = false;
    KzNetUniqueIdList mFriendList;
    bool mIsStartSucceed = false;
    KzNetUniqueId mUniqueId;
    s32 mRegion = 0;
    s32 mLevel = 0;
    KzNetRequestQueue mQueue;
};

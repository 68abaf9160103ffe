#pragma once
// nNetwork::Session: the engine's multiplayer session for one local user.
// Through its driver (nNetwork::SessionDriver) it creates, searches for,
// joins and leaves a session on the user's service; it keeps the session's
// state in its database, sends to members by target code over the peer
// transport, hands received payloads to its callback dispatcher and reports
// every event to up to sixteen listeners.
//
// Targets: 0..15 one member, 64 oneself, 128 every member, 192 every member
// but oneself, bits 8..15 a group mask; 0x10000 and 0x20000 leave out muted
// and restricted members. Send flags: bits 16 and up the protocol slot, the
// low 16 bits the protocol's flags (0-3 priority, 0x10 reliable, 0x100 a
// numbered message); 0x20 says the target is a route index.
#include "engine/core/KzRandom.h"
#include "engine/network/nNetworkBlockPool.h"
#include "engine/network/nNetworkCallback.h"
#include "engine/network/nNetworkSessionDriver.h"
#include "engine/network/nNetworkTagChecker.h"

class KzNetP2p;

namespace nNetwork {

class SessionDatabase;
class Transport;
class Connect;
class Match;
class NetSystemMessage;

// The interface the session's listeners implement; every operation does
// nothing by default.
class SessionListener : public KzObject {
    KZ_DTI_DECLARE(SessionListener)
public:
    virtual void onSessionClose() {}
    virtual void onSessionFatal(const KzNetErrorRecord* error) {}
    virtual void onMemberJoin(s32 member, const KzNetUserRecord* user) {}
    virtual void onMemberLeave(s32 member, const KzNetUserRecord* user) {}
    virtual void onMemberEntry(s32 member, bool entered) {}
    virtual void onHostChange(s32 member, const KzNetUserRecord* user) {}
    virtual void onSearchList(const KzNetSearchResultList* results) {}
    virtual void onCreate(bool success, const KzNetErrorRecord* error) {}
    virtual void onSearch(bool success, const KzNetErrorRecord* error) {}
    virtual void onJoin(bool success, const KzNetErrorRecord* error) {}
    virtual void onSetClosed(bool success, bool closed, const KzNetErrorRecord* error) {}
    virtual void onMatch() {}
    virtual void onTerminate() {}
    virtual void onMark() {}
    virtual void onUnmark() {}
    virtual void onShowInvite() {}
};

class Session : public KzObject {
    KZ_DTI_DECLARE(Session)
public:
    static constexpr u32 LISTENER_MAX = 16;
    enum : u32 {
        TARGET_SELF = 64,
        TARGET_ALL = 0x80,
        TARGET_OTHERS = 0xC0,
        TARGET_GROUP_MASK = 0xFF00,
        TARGET_NO_MUTED = 0x10000,
        TARGET_NO_RESTRICTED = 0x20000,
    };
    enum : u32 { SEND_RELIABLE = 0x10, SEND_ROUTE = 0x20, SEND_NUMBERED = 0x100 };
    enum : u32 { ATTR_REPORT_FATAL = 1u << 0, ATTR_TAG_CHECK = 1u << 2 };
    enum : u32 { CHANNEL_DRIVER = 1, CHANNEL_SYSTEM = 3 };
    enum : s32 { ERROR_LEFT = static_cast<s32>(0x8001003cu) };
    // Services whose routes may fall silent together (tolerance), and those
    // that may also send through other members (detours).
    static bool isTolerantService(u32 service) { return service == 1 || service == 2 || service == 4 || service == 6 || service == 9; }
    static bool isDetourService(u32 service) { return service == 1 || service == 2 || service == 6 || service == 9; }
    static constexpr u32 SYSTEM_MESSAGE_SIZE = 1024;

    Session();
    ~Session() override;
    void createProperty(KzPropertyList* list) override;

    virtual void init();
    virtual void update();
    virtual void flush();
    virtual void dispatch();
    // Net-system messages on channel 3: class id and body, reliable.
    virtual void sendSystem(u32 target, const NetSystemMessage* message);
    virtual void receiveSystem(s32 sender, const void* data, u32 length);

    void start();
    void open();
    void close();
    bool addListener(SessionListener* listener);
    void removeListener(SessionListener* listener);
    bool isTarget(u32 member, u32 target) const;
    void send(const void* data, u32 length, u32 target, u32 flags, u32 channel);
    bool deliver(u32 channel, s32 route, const void* data, u32 length);
    // Copies search result `index` into the driver's join target; false for
    // an index outside the results.
    bool selectSearchResult(u32 index);
    void setJoinTarget(const KzNetSessionRecord* record);

    // ---- what the driver asks of its session ----
    // The listeners in place order (over a copy, so they may change the
    // places); skipped while the driver is in state 6, unless `always`.
    template <class F>
    void notify(F&& call, bool always = false) {
        if (!always && mDriver.getState() == SessionDriver::STATE_LEAVING) return;
        SessionListener* copy[LISTENER_MAX];
        for (u32 i = 0; i < LISTENER_MAX; ++i) copy[i] = mpListener[i];
        for (SessionListener* listener : copy)
            if (listener) call(listener);
    }
    // The service turned fatal.
    void onServiceFatal(const KzNetErrorRecord* error);
    // Keeps a request's result as the last error and reports it.
    void noteResult(const KzNetErrorRecord* error);
    void refreshOwnId();
    u32 nextRandom() { return mRandom.next(); }

    SessionDatabase* getDatabase() const { return mpDatabase; }
    Transport* getTransport() const { return mpTransport; }
    Connect* getConnect() const { return mpConnect; }
    Match* getMatch() const { return mpMatch; }
    TagChecker& getTagChecker() { return mTagChecker; }
    BlockPool* getPool() const { return mpPool; }
    KzNetP2p* getPeerLink() const;
    // Channel-3 messages dropped as malformed, and why the last one was.
    u32 getDroppedCount() const { return mDropped; }
    const char* getDropReason() const { return mDropReason; }
    const KzNetUniqueId& getOwnId() const { return mOwnId; }
    const KzNetErrorRecord& getLastError() const { return mLastError; }
    bool isInSession() const;

    u32 mAttr = 2;
    u32 mUserIndex = 0;
    u32 mService = 0;
    SessionDriver mDriver;
    Callback mCallback;

protected:
    BlockPool* mpPool = nullptr;
    SessionDatabase* mpDatabase = nullptr;
    Transport* mpTransport = nullptr;
    Connect* mpConnect = nullptr;
    Match* mpMatch = nullptr;
    SessionListener* mpListener[LISTENER_MAX] = {};

private:
    void deliverLocal(const void* data, u32 length, s32 tag, u32 channel);
    void sendRoute(s32 route, const void* data, u32 length, u32 flags, u32 channel, u32 number);

    KzNetUniqueId mOwnId;
    TagChecker mTagChecker;
    KzRandom mRandom;
    CallbackTarget mSystemReceiver;
    KzNetErrorRecord mLastError;
    u32 mDropped = 0;
    const char* mDropReason = nullptr;
};

}  // namespace nNetwork

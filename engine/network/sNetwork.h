#pragma once
// sNetwork: the engine's network system, the one cSystem through which the
// game reaches the network layer. It owns the network root and four
// local-user contexts, keeps the sixteen packet receivers that the first
// session's dispatcher gets, and runs the layer once per frame (move): the
// root's tick, then the contexts. The game's network system derives from it
// and overrides the two hooks.
//
// The active context is the first (0..3) whose state is neither 0 (none) nor
// 2 (signed out), else context 0. The context of a user is the first in use
// whose user index matches and, for a service other than 0, whose service
// matches.
#include "engine/system/cSystem.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network/nNetworkBlockPool.h"
#include "engine/network/nNetworkCallbackTarget.h"
#include "engine/network/nNetworkContext.h"

namespace nNetwork {
struct PeerSet;
class Session;
class SessionDatabase;
class Storage;
class VoiceChat;
namespace nAchievement {
class Object;
}
namespace nRanking {
class Object;
}
namespace nSharedMemory2 {
class Object;
}
}  // namespace nNetwork

class sNetwork : public cSystem {
    KZ_DTI_DECLARE(sNetwork)
public:
    static constexpr u32 CONTEXT_NUM = 4;
    static constexpr u32 RECEIVER_NUM = 16;
    static constexpr u32 SESSION_NUM = 4;
    static constexpr u32 SHARED_MEMORY_NUM = 2;
    static constexpr u32 BLOCK_POOL_SIZE = 262144;
    static constexpr s32 STATE_NO_ROOT = 7;
    enum : s32 { SERVICE_SOCKET = KzNetRoot::SERVICE_SOCKET, SERVICE_STORE = KzNetRoot::SERVICE_STORE };
    enum : s32 { ERROR_NO_ROOT = static_cast<s32>(0x80000013u) };

    // Makes the root with the game's start parameters (none from the class
    // descriptor's factory).
    explicit sNetwork(const KzNetStartParams* params = nullptr);
    ~sNetwork() override;

    static sNetwork* getInstance();

    void createProperty(KzPropertyList* list) override;
    void cleanup() override;
    void move() override;

    // Hooks of the game's network system: a context's state changed (state
    // 7: the root turned fatal); an error record was reported.
    virtual void onStateChange(u32 userIndex, s32 state, const KzNetErrorRecord* error) {}
    virtual void onServiceError(const KzNetErrorRecord* error) {}

    // ---- local-user contexts ----
    void setService(s32 service, s32 option);
    // The common service and option of the four contexts, 0 when they differ.
    s32 getService() const;
    s32 getOption() const;
    void bootup(u32 userIndex, s32 reqLevel, s32 service, s32 option);
    void shutdown(s32 service);
    void shutdownUser(u32 userIndex, s32 service);
    u32 getActiveIndex() const;
    u32 getActiveUserIndex() const;
    // 7 without a root or with a fatal root, else the active context's state.
    s32 getState() const;
    void getServiceError(KzNetErrorRecord* out) const;
    bool isSignedIn() const;
    KzNetContext* getActiveContext() const;
    KzNetUniqueIdList* getFriendList() const;
    s32 getUserState(u32 userIndex, s32 service) const;
    s32 getUserOption(u32 userIndex, s32 service) const;
    bool isUserSignedIn(u32 userIndex, s32 service) const;
    KzNetContext* findContext(u32 userIndex, s32 service) const;
    s32 getInviteState(u32 userIndex) const;
    void getInviteError(u32 userIndex, KzNetErrorRecord* out) const;
    void getInviteData(u32 userIndex, void* out) const;
    void clearInvite(u32 userIndex);
    // Passes a record to onServiceError unless the program is ending.
    void reportError(const KzNetErrorRecord* error);
    // From the contexts: every change of a context's state.
    void onContextState(u32 userIndex, s32 state, const KzNetErrorRecord* error);

    // ---- sessions ----
    // One session of nNetwork::Session; the game's system makes its own.
    virtual void createSession();
    // Closes and deletes every session, then releases the block pool.
    virtual void destroySessions();
    // Fills up to `count` empty slots with sessions made by the descriptor
    // (a class derived from nNetwork::Session); the first one gets the
    // receivers. The block pool takes its memory first.
    void createSessions(u32 count, KzDTI* dti);
    nNetwork::Session* getSession(u32 slot) const { return slot < SESSION_NUM ? mpSession[slot] : nullptr; }
    // The database of session slot 0, null without a session.
    nNetwork::SessionDatabase* getSessionData() const;
    // The state word of slot 0's database, -1 without a session.
    s32 getSessionState() const;
    // Closes every session of the service kind (0: every one), under the lock.
    void closeSessions(u32 kind);

    // ---- packet receivers ----
    // Channels 0 to 15; any other channel is refused (false). The receiver
    // also goes into session slot 0's dispatcher, queued.
    template <class T>
    bool setReceiver(u32 channel, T* object, void (T::*method)(s32, const void*, u32)) {
        if (channel >= RECEIVER_NUM) return false;
        mReceiver[channel].set(object, method);
        registerReceiver(channel);
        return true;
    }
    bool clearReceiver(u32 channel);
    nNetwork::CallbackTarget* getReceiver(u32 channel) { return channel < RECEIVER_NUM ? &mReceiver[channel] : nullptr; }

    KzNetRoot* getCore() const { return mpCore; }
    nNetwork::Context& getContext(u32 index) { return mContext[index < CONTEXT_NUM ? index : 0]; }
    const KzNetErrorRecord& getSystemError() const { return mSystemError; }

    // ---- the services on top ----
    // Each create makes its object when absent; the destroys delete it.
    void createAchievement();
    void destroyAchievement();
    nNetwork::nAchievement::Object* getAchievement() const { return mpAchievement; }
    void createStorage();
    void destroyStorage();
    nNetwork::Storage* getStorage() const { return mpStorage; }
    void createRanking();
    void destroyRanking();
    // The voice chat is started when made.
    void createVoiceChat();
    void destroyVoiceChat();
    nNetwork::VoiceChat* getVoiceChat() const { return mpVoiceChat; }
    nNetwork::nRanking::Object* getRanking() const { return mpRanking; }
    // Shared memory of type 0 or 1 (other indexes do nothing): made and
    // initialised with its index when the slot is empty; the destroy shuts
    // it down and deletes it. Session slot 0 must outlive the objects.
    void createSharedMemory(u32 index);
    void destroySharedMemory(u32 index);
    nNetwork::nSharedMemory2::Object* getSharedMemory(u32 index) const {
        return index < SHARED_MEMORY_NUM ? mpSharedMemory[index] : nullptr;
    }

    // The level of the network log ("LogLevel"), shared by every instance.
    s32 getLogLevel() const;
    void setLogLevel(s32 level);


    KzNetErrorRecord mSystemError;
    KzNetRoot* mpCore = nullptr;
    nNetwork::Context mContext[CONTEXT_NUM];
    nNetwork::Session* mpSession[SESSION_NUM] = {};
    nNetwork::BlockPool mBlockPool;
    nNetwork::CallbackTarget mReceiver[RECEIVER_NUM];
    u32 mUnresponsiveLimit = 20000;
    bool mMuteListChange = false;
    nNetwork::nAchievement::Object* mpAchievement = nullptr;
    nNetwork::Storage* mpStorage = nullptr;
    nNetwork::nRanking::Object* mpRanking = nullptr;
    nNetwork::VoiceChat* mpVoiceChat = nullptr;
    nNetwork::nSharedMemory2::Object* mpSharedMemory[SHARED_MEMORY_NUM] = {};

private:
    void registerReceiver(u32 channel);
    const nNetwork::Context& activeContext() const;
    const nNetwork::Context* userContext(u32 userIndex, s32 service) const;
    bool rootDown() const { return !mpCore || mpCore->isFatal(); }

    nNetwork::PeerSet* mpSet;
};

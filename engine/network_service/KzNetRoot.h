#pragma once
// KzNetRoot: the single object at the bottom of the network layer. It starts
// and stops WinSock (version 2.2 exactly), owns the layer's process-wide
// objects (the platform state, the service-error holder and the store
// achievements object), makes the service contexts by service kind (6
// sockets, 15 the store platform), keeps the table of registered contexts,
// and runs the per-frame tick that every waiting loop of the layer also
// calls. The network system makes it with the game's start parameters.
#include "engine/network_service/KzNetObject.h"
#include "platform/win32/Types.h"

class KzNetContext;
class KzNetP2p;
class KzNetSession;
class KzNetSocket;
class KzNetPlatformState;
class KzNetServiceError;
class KzNetUserStats;
class KzNetStorage;
class KzNetRanking;
namespace nNetwork {
struct PeerSet;
}

// What the game hands the network layer at start-up.
struct KzNetStartParams {
    HWND mWindow = nullptr;
    u8 mTitle[8] = {};
    s32 mFirstAchievement = 0;
    s32 mAchievementCount = 0;
    const char* mAchievementFormat = nullptr;   // null: "%d"
    const char* mLeaderboardFormat = nullptr;   // null: "%d"
};

class KzNetRoot : public KzNetObject {
public:
    enum : s32 { SERVICE_SOCKET = 6, SERVICE_STORE = 15 };
    static constexpr u32 CONTEXT_MAX = 4;

    explicit KzNetRoot(const KzNetStartParams* params = nullptr);
    ~KzNetRoot() override;

    static KzNetRoot* getInstance();

    void registerContext(KzNetContext* context);
    void unregisterContext(KzNetContext* context);
    void registerPrimaryContext(KzNetContext* context);
    void unregisterPrimaryContext(KzNetContext* context);
    KzNetContext* getContext(u32 index) const { return index < CONTEXT_MAX ? mpContext[index] : nullptr; }

    // A context of the service kind for a local user, or null.
    KzNetContext* createContext(s32 userIndex, s32 service);
    // A session service of the service kind for a context, or null.
    KzNetSession* createSession(KzNetContext* context, s32 service);
    // A peer link of the service kind for a context, or null.
    KzNetP2p* createPeerLink(KzNetContext* context, s32 service);
    // A socket of address family 2 (IPv4) only; null for any other.
    KzNetSocket* createSocket(s32 family, s32 kind, u32 options);
    // A storage of the socket service (kind 6) for the context: flags 2 and
    // 8 the title storage, 2 and 16 the user's; anything else null.
    KzNetStorage* createStorage(KzNetContext* context, s32 service, u32 flags);
    // The leaderboards service of the context.
    KzNetRanking* createRanking(KzNetContext* context);

    // One step of the layer's common work: the network clock, the store
    // achievements' requests, the platform state; a fatal platform state's
    // error goes to `object` (when it is not fatal already).
    void tick(KzNetObject* object);
    void clearAllFatal();
    // Starts an invitation to a lobby given on the command line.
    void acceptLobbyInvitation(u64 lobby);

    KzNetPlatformState* getPlatformState() const;
    bool isWinsockStarted() const { return mWinsockStarted; }

private:
    void start(const KzNetStartParams* params);

    nNetwork::PeerSet* mpSet;
    KzNetContext* mpContext[CONTEXT_MAX] = {};
    bool mWinsockStarted = false;
    KzNetServiceError* mpServiceError = nullptr;
    KzNetUserStats* mpUserStats = nullptr;
    KzNetPlatformState* mpPlatformState = nullptr;
};

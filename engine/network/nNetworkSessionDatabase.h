#pragma once
// nNetwork::SessionDatabase: the state of one session, shared by the session
// and its driver (which fill it from the service's reports), the peer
// transport (members and routes) and the game (in a session? who am I? who
// hosts? how many?). One per session, living as long as it.
//
// State bits: 0x01 in a session, 0x02 closed, 0x04 marked, 0x08 the match
// started, 0x10 the match was terminated.
#include "engine/network_service/KzNetSession.h"
#include "engine/network/nNetworkMember.h"
#include "engine/network/nNetworkRoute.h"

namespace nNetwork {

class SessionDatabase : public KzObject {
public:
    enum : u32 {
        STATE_IN_SESSION = 0x01,
        STATE_CLOSED = 0x02,
        STATE_MARKED = 0x04,
        STATE_MATCH = 0x08,
        STATE_TERMINATED = 0x10,
    };
    static constexpr u32 MEMBER_MAX = 16;
    static constexpr u32 ROUTE_MAX = 16;
    static constexpr u32 RESULT_MAX = 32;
    static constexpr u32 USED_KEY_MAX = 128;
    static constexpr u32 ADDRESS_SIZE = 64;

    // A search result as the service delivered it, and the measured round trip.
    struct Result {
        KzNetSearchResult mResult;
        u64 mRoundTrip = 0;
    };

    SessionDatabase();
    void createProperty(KzPropertyList* list) override;

    void clear();
    void setSessionRecord(const KzNetSessionRecord& record);
    // False (nothing changes) for an index above 15.
    bool addSelf(u32 index, const KzNetUserRecord& user);
    // Binds a joining member to the free route that leads to its network id.
    bool addMember(u32 index, const KzNetUserRecord& user);
    bool removeMember(u32 index, const KzNetUserRecord& user);
    void setHost(u32 index);
    bool isMemberValid(u32 index) const;
    // At most 32 results are taken.
    void setSearchResults(const KzNetSearchResultList* list);
    void clearSearchResults() { mResultCount = 0; }
    // Indexes outside the results are ignored.
    void setSearchResultData(u32 index, const void* data, u32 size);
    void setSearchResultQuality(u32 index, const u64* roundTrip);
    s32 findRouteById(const KzNetUniqueId& id) const;
    s32 findRouteByKey(u32 key) const;
    s32 findRouteByPeer(s32 peer) const;
    // The ring of keys used in this session.
    void clearUsedKeys(u32 first);
    void addUsedKey(u32 key);
    bool isUsedKey(u32 key) const;

    u32 getResultCount() const { return mResultCount; }
    const Result& getResult(u32 index) const { return mResult[index < RESULT_MAX ? index : 0]; }
    const KzNetSessionRecord& getSessionRecord() const { return mRecord; }
    Member& getMember(u32 index) { return mMember[index < MEMBER_MAX ? index : 0]; }
    Route& getRoute(u32 index) { return mRoute[index < ROUTE_MAX ? index : 0]; }
    Route* getRoutes() { return mRoute; }
    s32 getHostIndex() const { return mHostIndex; }
    s32 getSelfIndex() const { return mSelfIndex; }
    u32 getState() const { return mState; }
    void setStateBits(u32 bits, bool on) { mState = on ? mState | bits : mState & ~bits; }

    u32 mSelfKey = 0;
    u8 mOwnAddress[ADDRESS_SIZE] = {};
    RateMeter mBroadcastSend;
    RateMeter mBroadcastRecv;

private:
    void count(const KzNetUserRecord& user, bool add);

    u32 mResultCount = 0;
    Result mResult[RESULT_MAX];
    KzNetSessionRecord mRecord = {};
    Member mMember[MEMBER_MAX];
    Route mRoute[ROUTE_MAX];
    s32 mHostIndex = -1;
    s32 mSelfIndex = -1;
    u32 mState = 0;
    u32 mUsedKey[USED_KEY_MAX] = {};
    u32 mUsedKeyPosition = 0;
};

}  // namespace nNetwork

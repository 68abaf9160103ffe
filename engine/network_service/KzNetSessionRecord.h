#pragma once
// The session record: what a session service knows of one session, kept by
// both services, copied whole into search results and handed back to join.
// The platform state fills one for a lobby the user was invited to.
#include "engine/core/KzTypes.h"

struct KzNetSearchKey {
    s32 mType;
    u32 mValue;
};

struct KzNetSearchKeyList {
    static constexpr s32 KEY_MAX = 8;
    u32 mAttribute;
    u32 mGameType;
    u32 mGameMode;
    s32 mNum;  // keys in use, 0 to 8
    KzNetSearchKey mKey[KEY_MAX];
};

// One search criterion: the search key at index `Target` compared by
// `Operator` (0 and 1 equal, 2 not equal, 3 greater, 4 greater or equal,
// 5 less, 6 less or equal) with the key's `Value`.
struct KzNetSearchFilter {
    s32 mTarget;
    s32 mOperator;
    KzNetSearchKey mKey;
};

// The search option: bit 2 of mAttribute says mNumUsers open public slots
// are required; mNum filters are in use (0 to 8).
struct KzNetSearchFilterList {
    static constexpr s32 FILTER_MAX = 8;
    static constexpr u32 ATTRIBUTE_NUM_USERS = 1u << 2;
    u32 mProcIndex;
    u32 mAttribute;
    u32 mGameType;
    u32 mGameMode;
    s32 mNumUsers;
    s32 mNum;
    KzNetSearchFilter mFilter[FILTER_MAX];
};

struct KzNetSessionRecord {
    static constexpr u32 DATA_SIZE = 256;
    KzNetSearchKeyList mAttributes;
    u8 mData[DATA_SIZE];
    u32 mDataSize;
    u32 mMemberCount;
    u32 mMemberLimit;  // at most 16
    u32 mPrivateUsed;
    u32 mPrivateCount;
    u32 mPublicUsed;
    u32 mPublicCount;
    // The socket service's session key.
    u32 mSocketKey;
    u32 mSocketAddress;  // IPv4 of the host
    u16 mSocketPort;     // the host's private port
    // The store service's session key.
    u64 mLobbyId;
    u64 mOwnerId;
    // The caller's wish to join in a private slot.
    u8 mPrivateJoin;
};
static_assert(sizeof(KzNetSessionRecord) == 400, "the session record is 400 bytes");

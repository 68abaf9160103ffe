#include "engine/network/nNetworkSessionDatabase.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetClock.h"

namespace nNetwork {

SessionDatabase::SessionDatabase() { clear(); }

void SessionDatabase::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("SESSION STATE", P::ATTR_READONLY, this, &mState));
    list->add(P::field("BroadcastSendRate", P::ATTR_READONLY, this, &mBroadcastSend.mRate));
    list->add(P::field("BroadvastRecvRate", P::ATTR_READONLY, this, &mBroadcastRecv.mRate));
    list->add(P::field("mSelfKey", P::ATTR_READONLY, this, &mSelfKey));
}

void SessionDatabase::clear() {
    for (Member& member : mMember) member.reset();
    mRecord = KzNetSessionRecord{};
    mState = 0;
    mHostIndex = mSelfIndex = -1;
    mBroadcastSend = RateMeter();
    mBroadcastRecv = RateMeter();
}

void SessionDatabase::setSessionRecord(const KzNetSessionRecord& record) {
    mRecord = record;
    mRecord.mMemberCount = mRecord.mPrivateUsed = mRecord.mPublicUsed = 0;
    mBroadcastSend = RateMeter();
    mBroadcastRecv = RateMeter();
}

void SessionDatabase::count(const KzNetUserRecord& user, bool add) {
    u32& used = user.mIsPrivate ? mRecord.mPrivateUsed : mRecord.mPublicUsed;
    if (add) {
        ++mRecord.mMemberCount;
        ++used;
    } else {
        if (mRecord.mMemberCount) --mRecord.mMemberCount;
        if (used) --used;
    }
}

bool SessionDatabase::addSelf(u32 index, const KzNetUserRecord& user) {
    if (index >= MEMBER_MAX) return false;
    Member& member = mMember[index];
    member.mUser = user;
    if (user.mIsHost) mHostIndex = static_cast<s32>(index);
    member.setFlag(Member::FLAG_SELF, true);
    member.Id = mSelfKey;
    member.Tag = 1;
    count(user, true);
    mSelfIndex = static_cast<s32>(index);
    return true;
}

bool SessionDatabase::addMember(u32 index, const KzNetUserRecord& user) {
    if (!user.mId.isSet()) return false;
    s32 found = -1;
    for (u32 r = 0; r < ROUTE_MAX && found < 0; ++r)
        if (mRoute[r].mMemberIndex < 0 && mRoute[r].mAddress.equals(user.mId)) found = static_cast<s32>(r);
    if (found < 0) return false;
    // An index beyond the table names no member.
    if (index >= MEMBER_MAX || mMember[index].isUserValid()) return false;
    Route& route = mRoute[found];
    Member& member = mMember[index];
    route.mMemberIndex = static_cast<s32>(index);
    member.mUser = user;
    if (user.mIsHost) mHostIndex = static_cast<s32>(index);
    member.RouteIndex = found;
    member.setFlag(Member::FLAG_SELF, false);
    member.Id = route.mPeerKey;
    member.setNewbie(true);
    std::memcpy(member.mAddressBlock, route.mPeerAddress, sizeof(member.mAddressBlock));
    count(user, true);
    return true;
}

bool SessionDatabase::removeMember(u32 index, const KzNetUserRecord& user) {
    if (index >= MEMBER_MAX) return false;
    mMember[index].reset();
    count(user, false);
    return true;
}

void SessionDatabase::setHost(u32 index) {
    if (mHostIndex >= 0 && mHostIndex < static_cast<s32>(MEMBER_MAX) && mMember[mHostIndex].isUserValid())
        mMember[mHostIndex].mUser.mIsHost = false;
    if (index < MEMBER_MAX && mMember[index].isUserValid()) {
        mMember[index].mUser.mIsHost = true;
        mHostIndex = static_cast<s32>(index);
    }
}

bool SessionDatabase::isMemberValid(u32 index) const { return index < MEMBER_MAX && mMember[index].isUserValid(); }

void SessionDatabase::setSearchResults(const KzNetSearchResultList* list) {
    if (!list) {
        mResultCount = 0;
        return;
    }
    mResultCount = list->mCount < RESULT_MAX ? list->mCount : RESULT_MAX;
    for (u32 i = 0; i < mResultCount; ++i) {
        mResult[i].mResult = list->mResult[i];
        mResult[i].mRoundTrip = 0;
    }
}

void SessionDatabase::setSearchResultData(u32 index, const void* data, u32 size) {
    if (index >= mResultCount) return;
    KzNetSessionRecord& record = mResult[index].mResult.mRecord;
    if (!data) {
        record.mDataSize = 0;
        return;
    }
    if (size > KzNetSessionRecord::DATA_SIZE) size = KzNetSessionRecord::DATA_SIZE;
    std::memcpy(record.mData, data, size);
    record.mDataSize = size;
}

void SessionDatabase::setSearchResultQuality(u32 index, const u64* roundTrip) {
    if (index < mResultCount) mResult[index].mRoundTrip = roundTrip ? *roundTrip : 0;
}

s32 SessionDatabase::findRouteById(const KzNetUniqueId& id) const {
    if (!id.isSet()) return -1;
    for (u32 r = 0; r < ROUTE_MAX; ++r)
        if (mRoute[r].mAddress.equals(id)) return static_cast<s32>(r);
    return -1;
}

s32 SessionDatabase::findRouteByKey(u32 key) const {
    for (u32 r = 0; r < ROUTE_MAX; ++r)
        if (mRoute[r].mPeerKey == key) return static_cast<s32>(r);
    return -1;
}

s32 SessionDatabase::findRouteByPeer(s32 peer) const {
    for (u32 r = 0; r < ROUTE_MAX; ++r)
        if (mRoute[r].mPeerId == peer) return static_cast<s32>(r);
    return -1;
}

void SessionDatabase::clearUsedKeys(u32 first) {
    std::memset(mUsedKey, 0, sizeof(mUsedKey));
    mUsedKey[0] = first;
    mUsedKeyPosition = 1;
}

void SessionDatabase::addUsedKey(u32 key) {
    mUsedKey[mUsedKeyPosition % USED_KEY_MAX] = key;
    mUsedKeyPosition = (mUsedKeyPosition + 1) % USED_KEY_MAX;
}

bool SessionDatabase::isUsedKey(u32 key) const {
    if (key == 0) return false;
    for (u32 used : mUsedKey)
        if (used == key) return true;
    return false;
}

}  // namespace nNetwork

#include "engine/network_service/KzNetObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetServiceError.h"
#include "engine/network_service/nNetworkPeerSet.h"

namespace {

// Counts how often the lock was entered through the object's own steps.
struct CountingObject : KzNetObject {
    s32 deepest = 0;
    bool isFatal() override {
        deepest = std::max(deepest, getLockCount());
        return KzNetObject::isFatal();
    }
};

TEST(KzNetObject, LocksReentrantlyAndOnlyWhenThreadSafe) {
    KzNetObject object;
    EXPECT_TRUE(object.isThreadSafe());
    object.lock();
    object.lock();
    EXPECT_EQ(object.getLockCount(), 2);
    object.unlock();
    object.unlock();
    EXPECT_EQ(object.getLockCount(), 0);
    object.setThreadSafe(false);
    object.lock();
    EXPECT_EQ(object.getLockCount(), 0);
    object.unlock();
    EXPECT_EQ(object.getLockCount(), 0);
}

TEST(KzNetObject, KeepsTheFirstFatalErrorUntilCleared) {
    CountingObject object;
    EXPECT_FALSE(object.isFatal());
    object.setFatal(static_cast<s32>(0x80050001u), 4, KZ_NET_NO_NATIVE);
    object.setFatal(static_cast<s32>(0x80090002u), 5, 6);  // ignored
    const KzNetErrorRecord other{static_cast<s32>(0x800A0003u), 7, 8};
    object.setFatalError(&other);  // ignored
    KzNetErrorRecord got;
    object.getFatal(&got);
    EXPECT_EQ(got.mNo, static_cast<s32>(0x80050001u));
    EXPECT_EQ(got.mCause, 4);
    EXPECT_EQ(got.mNative, KZ_NET_NO_NATIVE);
    EXPECT_EQ(object.deepest, 1);  // setFatal asked isFatal under its lock

    object.clearFatal();
    EXPECT_FALSE(object.isFatal());
    object.setFatalError(&other);
    object.getFatal(&got);
    EXPECT_EQ(got.mNo, other.mNo);
    EXPECT_EQ(got.mNative, 8);

    // Null records do nothing, and take no lock.
    object.deepest = 0;
    object.getFatal(nullptr);
    object.clearFatal();
    object.setFatalError(nullptr);
    EXPECT_FALSE(object.isFatal());
    EXPECT_EQ(object.deepest, 0);
}

TEST(KzNetObject, ReflectsItsLockAndFatalRecordInOneGroup) {
    KzNetObject object;
    object.setFatal(-5, 6, 7);
    KzPropertyList list;
    object.createProperty(&list);
    std::vector<std::string> names;
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) names.push_back(p->mName);
    EXPECT_EQ(names, (std::vector<std::string>{"NetObject-Common-Instance", "mIsThreadSafe", "mLockCount", "mFatal.mNo",
                                                "mFatal.mCause", "mFatal.mNative", ""}));
    EXPECT_EQ(list.findByName("mFatal.mCause")->getInteger(), 6);
    EXPECT_EQ(list.findByName("mIsThreadSafe")->mAttr, KzProperty::ATTR_READONLY);
    EXPECT_EQ(list.getOldest()->mType, KzProperty::TYPE_GROUP);
    EXPECT_EQ(object.getDTI(), &KzNetObject::DTI);
}

s32 error(u32 component, u32 code) { return static_cast<s32>(0x80000000u | component << 16 | code); }

TEST(KzNetServiceError, AdmitsContextSessionAndRankingErrorsByPriority) {
    nNetwork::PeerSet set;
    set.makeCurrent();
    KzNetServiceError holder;
    EXPECT_EQ(KzNetServiceError::getInstance(), &holder);

    // Components other than 0x00, 0x05 and 0x09, and priority 0, are ignored.
    for (u32 component : {0x01u, 0x02u, 0x03u, 0x0Au, 0x0Bu}) {
        const KzNetErrorRecord e{error(component, 1), 0, 0};
        holder.add(3, &e);
    }
    const KzNetErrorRecord context{error(0x00, 0x82), 0, KZ_NET_NO_NATIVE};
    holder.add(0, &context);
    holder.add(1, nullptr);
    EXPECT_EQ(holder.getEntry(0).mPriority, 0);

    // 1 then 3 keeps the 3; 3 then 1 keeps the 3; equal keeps the first.
    const KzNetErrorRecord session{error(0x05, 0x10), 0, 0};
    const KzNetErrorRecord ranking{error(0x09, 0x18), 0, 0};
    holder.add(1, &context);
    holder.add(3, &session);
    EXPECT_EQ(holder.getEntry(0).mError.mNo, session.mNo);
    holder.add(1, &ranking);
    holder.add(3, &ranking);
    EXPECT_EQ(holder.getEntry(0).mError.mNo, session.mNo);
    EXPECT_EQ(holder.getEntry(0).mPriority, 3);
    EXPECT_EQ(holder.getEntry(1).mPriority, 0);  // only the first entry fills

    // A masked-out category is ignored.
    holder.removeFront();
    holder.setCategoryMask(~0x2u);
    holder.add(2, &session);
    EXPECT_EQ(holder.getEntry(0).mPriority, 0);
    holder.add(2, &ranking);
    EXPECT_EQ(holder.getEntry(0).mError.mNo, ranking.mNo);

    holder.removeFront();
    EXPECT_EQ(holder.getEntry(0).mPriority, 0);
    EXPECT_EQ(holder.getEntry(0).mError.mNo, 0);
    holder.removeFront();  // empty: nothing
    EXPECT_EQ(holder.getEntry(0).mPriority, 0);
    nNetwork::PeerSet::defaultSet().makeCurrent();
}

TEST(KzNetServiceError, LeavesTheSetItWasPublishedIn) {
    nNetwork::PeerSet a, b;
    a.makeCurrent();
    auto* holder = new KzNetServiceError();
    b.makeCurrent();
    EXPECT_EQ(KzNetServiceError::getInstance(), nullptr);
    delete holder;
    EXPECT_EQ(a.mpServiceError, nullptr);
    nNetwork::PeerSet::defaultSet().makeCurrent();
}

}  // namespace

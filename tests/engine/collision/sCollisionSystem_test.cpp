#include "engine/collision/sCollision.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "engine/collision/rCollision.h"
#include "engine/collision/sCollisionBlockPool.h"
#include "engine/collision/sCollisionCollider.h"
#include "engine/collision/sCollisionHitInfo.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/collision/sCollisionCollider.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzStream.h"
#include "engine/system/cJobQueue.h"
#include "tests/support/SbcWriter.h"

namespace {

using testsupport::SbcTri;
using Array = sCollision::cSbcArrayBP;

SbcTri sysTri(float x, float y, float z, float s, unsigned attribute = 0) {
    return SbcTri{{{x, y, z}, {x + s, y, z}, {x, y + s * 0.5f, z + s}}, attribute};
}

// A mesh of `parts` parts, one or two triangles each, parts 10 apart.
rCollision* sysMesh(unsigned parts, unsigned trianglesPerPart = 2) {
    std::vector<std::vector<SbcTri>> all(parts);
    for (unsigned p = 0; p < parts; ++p) {
        for (unsigned t = 0; t < trianglesPerPart; ++t) all[p].push_back(sysTri(10.0f * p + 2.0f * t, 0, 0, 1));
    }
    testsupport::SbcOptions o;
    o.attributes = {0x3FFFFFFF, 0x00000004};
    all[0][0].attribute = 1;
    auto bytes = testsupport::makeSbc(all, o);
    auto* mesh = new rCollision;
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    EXPECT_TRUE(mesh->load(&stream));
    return mesh;
}

void sysSetPartId(rCollision* mesh, u32 part, u32 id) {
    auto* record = const_cast<rCollision::Part*>(mesh->getPart(part));
    std::memcpy(record->mTail, &id, 4);
}

KzMatrix sysAt(float x, float y, float z) {
    KzMatrix m = KzMatrix::identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// A job queue that says which job thread the calling thread is.
class SysSlotQueue : public cJobQueue {
public:
    SysSlotQueue() { install(this); }
    ~SysSlotQueue() { uninstall(this); }
    bool queueJob(void*, JobFunction) override { return false; }
    bool queueJob(void*, JobFunctionUser) override { return false; }
    bool queueJob(void*, JobFunctionSecond, uintptr_t) override { return false; }
    bool queueJob(void*, JobFunctionUserSecond, uintptr_t) override { return false; }
    void runJobs(s32) override {}
    s32 getJobThreadIndex() const override { return sJob; }
    s32 getWorkerIndex() const override { return -1; }
    u64 postBackgroundJob(void*, BackgroundFunction, uintptr_t) override { return 0; }
    static thread_local s32 sJob;
};
thread_local s32 SysSlotQueue::sJob = 0;

class CollisionSystem : public ::testing::Test {
protected:
    void SetUp() override { col = new sCollision; }
    void TearDown() override {
        delete col;
        for (rCollision* mesh : meshes) mesh->release();
    }
    rCollision* mesh(unsigned parts) {
        meshes.push_back(sysMesh(parts));
        return meshes.back();
    }
    Array& array() { return *col->getSbcArray(); }
    // The set holding the body's own leaf; -1 without one.
    int bodySetOf(u32 slot) {
        sCollision::Sbc* body = col->getSbc(slot);
        if (!body->mpLeaf) return -1;
        return static_cast<int>(Array::bodySet(body->mTreeState));
    }
    u32 leaves(u32 set, u32 group) { return array().getTree(set, group).getLeafNum(); }

    sCollision* col = nullptr;
    std::vector<rCollision*> meshes;
};

// ---- system object ----

TEST_F(CollisionSystem, IsTheOneInstanceWithItsDefaults) {
    EXPECT_EQ(sCollision::getInstance(), col);
    EXPECT_TRUE(col->getLockFlag());
    EXPECT_FALSE(col->isFrameLock());
    EXPECT_EQ(col->mNoAttribute, 0x3FFFFFFFu);
    EXPECT_FLOAT_EQ(col->mFloorCos, 0.5f);
    EXPECT_NEAR(col->mWallCos, 0.17365f, 1e-5f);
    EXPECT_NEAR(col->mCeilingSin, -0.17365f, 1e-5f);
    EXPECT_EQ(col->mSlotSecondPlacement[40], 2u);
    EXPECT_EQ(col->getBlockPool()->getBlockCount(), 157u);
    // Scratch shapes: entry k of slot s is k * 41 + s, each with its margin.
    EXPECT_NE(col->getScratchSphere(3, 1), col->getScratchSphere(4, 1));
    EXPECT_EQ(col->getScratchSphere(0, 1) - col->getScratchSphere(0, 0), 41);
    EXPECT_FLOAT_EQ(col->getScratchOBB(40, 5)->getMargin(), 0.04f);
    EXPECT_EQ(col->getScratchAABB(40, 5)->getType(), static_cast<u32>(KZ_GEOM_AABB));
    delete col;
    col = nullptr;
    EXPECT_EQ(sCollision::getInstance(), nullptr);
    col = new sCollision;
}

TEST(CollisionSystemInit, TreeNodeGettersStopAtGroup32) {
    sCollision::cSystemInitializeParam param;
    EXPECT_EQ(param.getTreeNodes0(31), 3u);
    EXPECT_EQ(param.getTreeNodes0(32), 0u);
    EXPECT_EQ(param.getTreeNodes4(0), 0u);
    EXPECT_EQ(param.mColliderGroups, 8u);
}

TEST_F(CollisionSystem, ClassifiesSurfacesByModeAndNormal) {
    struct Case {
        u16 mode;
        f32 y;
        u32 want;
    };
    const Case cases[] = {
        {0, 0.9f, 1},   {0, 0.5f, 2},  {0, 0.3f, 2},   {0, 0.0f, 4},  {0, -0.1f, 4}, {0, -0.5f, 8},
        {1, 0.3f, 1},   {1, 0.1f, 4},  {1, -0.9f, 8},  {2, 0.9f, 2},  {2, 0.1f, 4},  {3, 0.9f, 4},
        {3, -0.9f, 8},  {4, 0.9f, 16}, {4, -0.9f, 16}, {5, 0.9f, 1},  {5, 0.3f, 4},  {5, -0.9f, 8},
        {6, 0.9f, 2},   {6, -0.9f, 2}, {0x7FFF, 0.0f, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(col->classifySurface(c.mode, c.y), c.want) << "mode " << c.mode << " y " << c.y;
    }
    const KzVector3 up{0, 1, 0, 0};
    EXPECT_EQ(col->classifySurfaceAttr(0, up, 0x80000001u), 0x102u);
    EXPECT_EQ(col->classifySurfaceAttr(0, up, 1), 1u);
    col->mFloorAttrMask = 0x80000000u;
    EXPECT_EQ(col->classifySurfaceAttr(0, {0, -1, 0, 0}, 0x80000000u), 0x81u);
    col->mWallAttrMask = 0x10;
    EXPECT_EQ(col->classifySurfaceAttr(0, up, 0x10), 0x204u);
}

TEST_F(CollisionSystem, AngleSettersKeepFloorBelowWall) {
    col->setFloorAngle(85.0f);
    EXPECT_FLOAT_EQ(col->mWallAngle, 85.0f);
    EXPECT_FLOAT_EQ(col->mWallCos, col->mFloorCos);
    col->setWallAngle(50.0f);
    EXPECT_FLOAT_EQ(col->mFloorAngle, 50.0f);
    EXPECT_NEAR(col->mFloorCos, 0.6427876f, 1e-5f);
    col->setCeilingAngle(30.0f);
    EXPECT_NEAR(col->mCeilingSin, 0.5f, 1e-5f);
}

TEST_F(CollisionSystem, FilterWordsAndDefaultHooks) {
    const u32 two = 0x2, invertedTwo = 0x40000002, zero = 0, onlyInvert = 0x40000000;
    EXPECT_TRUE(col->checkFilter(0x40000001, &two));           // no common bit, inverts differ
    EXPECT_FALSE(col->checkFilter(0x40000001, &invertedTwo));  // same invert, no common bit
    EXPECT_TRUE(col->checkFilter(0x3FFFFFFF, &two));
    EXPECT_FALSE(col->checkFilter(0x3FFFFFFF, &zero));
    // No common bit and the invert bits differ: the test passes.
    EXPECT_TRUE(col->checkFilter(0x3FFFFFFF, &onlyInvert));
    u32 out = 0;
    col->getDebugColor(&out, 1, 2, 3);
    EXPECT_EQ(out, 0xFF808080u);
    col->getDefaultFilter(&out, 1, 2, 3);
    EXPECT_EQ(out, 0x3FFFFFFFu);
}

// ---- query parameters ----

struct ParamOwner : KzObject {
    int two = 0, three = 0;
};
void paramOnHit(KzObject* o, sCollision::SbcInfo*, void*) { ++static_cast<ParamOwner*>(o)->two; }
void paramOnHit3(KzObject* o, void*, sCollision::SbcInfo*, void*) { ++static_cast<ParamOwner*>(o)->three; }

TEST(CollisionParam, FlagsCopiesAndCallbacks) {
    sCollision::Param p(0x7FFFFFFF, 0x3FFFFFFF, 0, 0, 10, 0, 1, 1, 0, 1);
    EXPECT_EQ(p.mCount, 10u);
    EXPECT_EQ(p.mGroupMask, 1u);
    EXPECT_EQ(p.mSources, 15u);
    p.mFlags = 0x80000000u;
    p.setFlags(2, true);
    EXPECT_EQ(p.mFlags, 0x80000002u);
    p.setFlags(2, false);
    EXPECT_EQ(p.mFlags, 2u);
    p.setDistanceLimit(0.1f, 1.0f);
    EXPECT_EQ(p.mFlags, 0x20000002u);
    EXPECT_FLOAT_EQ(p.mMinMoveSq, 1.0f);

    ParamOwner owner;
    p.mHitCallback3 = &paramOnHit3;
    p.invokeCallback(nullptr, nullptr);  // no owner: nothing
    p.setCallback(&owner, &paramOnHit, nullptr);
    p.invokeCallback(nullptr, nullptr);
    EXPECT_EQ(owner.two, 1);
    EXPECT_EQ(owner.three, 0);
    p.mHitCallback = nullptr;
    p.invokeCallback(nullptr, nullptr);
    EXPECT_EQ(owner.three, 1);

    p.mIgnoreOwner = 7;
    p.mRecheck = 1;
    p.mVolumeSweep[3] = 9.0f;
    const sCollision::Param copy(p);
    EXPECT_EQ(copy.mHitCallback3, &paramOnHit3);
    EXPECT_EQ(copy.mIgnoreOwner, 7u);
    EXPECT_EQ(copy.mVolumeSweep[3], 0.0f);
    sCollision::Param assigned;
    assigned.mHitCallback3 = nullptr;
    assigned = p;
    EXPECT_EQ(assigned.mHitCallback3, nullptr);  // the destination's stays
    EXPECT_EQ(assigned.mIgnoreOwner, 0u);
    EXPECT_EQ(assigned.mRecheck, 0);
    EXPECT_EQ(assigned.mOwner, &owner);
    EXPECT_EQ(assigned.mFlags, p.mFlags);
}

// ---- block pool ----

TEST(CollisionBlockPool, SetupAllocateGrowAndFree) {
    sCollision::BlockPool pool;
    KzAllocator* heap = getAllocator(KzMemoryAllocator::SYSTEM);
    ASSERT_TRUE(pool.setup(heap, 0x20000, 832));
    EXPECT_EQ(pool.getBlockCount(), 157u);
    EXPECT_EQ(pool.getBytes(), 130624u);
    EXPECT_EQ(pool.getEntry(0).mRun, 157u);
    EXPECT_EQ(pool.getEntry(157).mRun, 0u);  // the table's 158th entry exists

    ASSERT_TRUE(pool.setup(heap, 64 * 8, 64));
    void* a = pool.allocate(64);
    ASSERT_EQ(a, pool.getBase());
    EXPECT_EQ(pool.getEntry(0).mRun, 2u);
    EXPECT_EQ(pool.getEntry(0).mLeft, 64u);
    void* b = pool.allocate(1);
    ASSERT_EQ(b, pool.getBase() + 128);
    EXPECT_EQ(pool.getEntry(2).mRun, 1u);
    EXPECT_EQ(pool.getEntry(2).mLeft, 63u);
    // Only forward merging: freeing a then b leaves two runs.
    pool.free(a);
    EXPECT_EQ(pool.getEntry(0).mRun, 2u);  // b is in use behind it
    pool.free(b);
    EXPECT_EQ(pool.getEntry(0).mRun, 2u);
    EXPECT_EQ(pool.getEntry(2).mUsed, 0);
    // A pointer that is not the pool's is ignored.
    u8 outside[64];
    pool.free(outside);
    pool.free(pool.getBase() + 8 * 64);
    pool.free(pool.getBase() + 3);
    EXPECT_EQ(pool.getEntry(0).mRun, 2u);

    // A list grows in its slack, then over the free run behind it.
    sCollision::PoolArray list;
    ASSERT_TRUE(pool.setup(heap, 64 * 16, 64));
    ASSERT_TRUE(pool.grow(&list, 0, 40));
    void* first = list.mpData;
    ASSERT_TRUE(pool.grow(&list, 40, 20));
    EXPECT_EQ(list.mpData, first);
    EXPECT_EQ(pool.getEntry(0).mLeft, 4u);
    std::memset(list.mpData, 0x5A, 60);
    ASSERT_TRUE(pool.grow(&list, 60, 100));
    EXPECT_EQ(list.mpData, first);
    EXPECT_EQ(pool.getEntry(0).mRun, 3u);
    EXPECT_EQ(static_cast<u8*>(list.mpData)[59], 0x5A);
    // Blocked behind: the list moves, its bytes with it.
    void* blocker = pool.allocate(10);
    ASSERT_NE(blocker, nullptr);
    ASSERT_TRUE(pool.grow(&list, 160, 100));
    EXPECT_NE(list.mpData, first);
    EXPECT_EQ(static_cast<u8*>(list.mpData)[59], 0x5A);
    EXPECT_EQ(pool.getEntry(0).mUsed, 0);
    // Full: the grow fails.
    EXPECT_FALSE(pool.grow(&list, 260, 1000));
    u8 foreign[16];
    sCollision::PoolArray stray;
    stray.mpData = foreign;
    EXPECT_FALSE(pool.grow(&stray, 16, 16));
}

TEST_F(CollisionSystem, PoolListsGoBackThroughTheSystem) {
    sCollision::PoolArray list;
    ASSERT_TRUE(col->getBlockPool()->grow(&list, 0, 52));
    list.mCount = 1;
    list.release();
    EXPECT_EQ(list.mCount, 0u);
    EXPECT_EQ(col->getBlockPool()->getEntry(0).mUsed, 0);
}

// ---- slots ----

TEST_F(CollisionSystem, RegistrationFindsReusesAndRefusesSlots) {
    rCollision* a = mesh(1);
    rCollision* b = mesh(1);
    const u32 s0 = col->registSbc(a, 5, 0, false, false);
    EXPECT_EQ(col->registSbc(a, 5, 0, false, false), s0);
    EXPECT_EQ(col->getSbc(s0)->mRegistCount, 1u);
    EXPECT_EQ(a->getRefCount(), 2);
    const u32 s1 = col->registSbc(a, 5, 0, true, false);
    EXPECT_NE(s1, s0);
    EXPECT_EQ(col->getSbcNum(), 2u);
    EXPECT_EQ(col->getSbcScrType(s0), 5u);

    sCollision::Sbc* body = col->getSbc(s0);
    col->releaseSbc(s0);
    EXPECT_EQ(col->getSbcCollision(s0), nullptr);
    EXPECT_EQ(col->registSbc(b, 1, 2, true, false), s0);
    EXPECT_EQ(col->getSbc(s0), body);
    EXPECT_EQ(col->getSbcScrGroupIndex(s0), 2u);
    EXPECT_EQ(leaves(Array::SET_STATIC, 2), 1u);

    // 32 groups only.
    EXPECT_EQ(col->registSbc(b, 1, 32, true, false), sCollision::NO_SBC);
    EXPECT_FALSE(col->reserveRegistSbc(b, nullptr, 1, 40));
    EXPECT_EQ(col->getPendingRegists(), 0);
    EXPECT_EQ(col->getSbcNum(), 2u);

    // Invalid slots: setters do nothing, getters answer 0.
    col->setSbcActive(99, true);
    EXPECT_FALSE(col->isSbcActive(99));
    EXPECT_FALSE(col->isSbcActive(sCollision::NO_SBC));
    EXPECT_EQ(col->getSbcScrGroup(99), 0u);
    EXPECT_FALSE(col->moveSbcAll(99, nullptr, false));
}

TEST_F(CollisionSystem, GroupMasksMoveTheLeaves) {
    const u32 slot = col->registSbc(mesh(1), 0, 0, true, false);
    col->setSbcScrGroup(0b0110, slot);
    EXPECT_EQ(col->getSbcScrGroupIndex(slot), 1u);
    EXPECT_EQ(col->getSbcScrGroup(slot), 0b0010u);
    EXPECT_EQ(leaves(Array::SET_STATIC, 0), 0u);
    EXPECT_EQ(leaves(Array::SET_STATIC, 1), 1u);
    col->setSbcScrGroup(0, slot);
    EXPECT_EQ(col->getSbcScrGroup(slot), 1u);
    EXPECT_EQ(leaves(Array::SET_STATIC, 0), 1u);
    // A moving body keeps its set in the new group.
    const KzMatrix a = sysAt(1, 0, 0), b = sysAt(2, 0, 0);
    ASSERT_TRUE(col->moveSbcAll(slot, &a, false));
    ASSERT_TRUE(col->moveSbcAll(slot, &b, false));
    ASSERT_EQ(bodySetOf(slot), static_cast<int>(Array::SET_MOVING));
    col->setSbcScrGroup(1u << 5, slot);
    EXPECT_EQ(bodySetOf(slot), static_cast<int>(Array::SET_MOVING));
    EXPECT_EQ(leaves(Array::SET_MOVING, 5), 1u);
    EXPECT_EQ(leaves(Array::SET_MOVING, 0), 0u);
}

TEST_F(CollisionSystem, BodiesMoveBetweenTheSets) {
    const u32 slot = col->registSbc(mesh(1), 0, 3, true, false);
    EXPECT_EQ(bodySetOf(slot), static_cast<int>(Array::SET_STATIC));
    const KzMatrix a = sysAt(0, 5, 0), b = sysAt(0, 6, 0);
    ASSERT_TRUE(col->moveSbcAll(slot, &a, false));  // first placement: still
    EXPECT_EQ(bodySetOf(slot), static_cast<int>(Array::SET_STILL));
    ASSERT_TRUE(col->moveSbcAll(slot, &b, false));
    EXPECT_EQ(bodySetOf(slot), static_cast<int>(Array::SET_MOVING));
    // The moving box covers both placements.
    const KzAABB& box = col->getSbc(slot)->mpLeaf->getAABB();
    EXPECT_LE(box.minpos.y, 5.0f);
    EXPECT_GE(box.maxpos.y, 6.0f);
    ASSERT_TRUE(col->moveSbcAll(slot, &b, false));  // the same matrix again
    EXPECT_EQ(bodySetOf(slot), static_cast<int>(Array::SET_STILL));
    ASSERT_TRUE(col->moveSbcAll(slot, nullptr, false));
    EXPECT_EQ(bodySetOf(slot), static_cast<int>(Array::SET_STATIC));
    EXPECT_EQ(leaves(Array::SET_STILL, 3) + leaves(Array::SET_MOVING, 3), 0u);
    // An inactive body refuses moves.
    col->setSbcActive(slot, false);
    EXPECT_FALSE(col->moveSbcAll(slot, &a, false));
}

TEST_F(CollisionSystem, PlacedPartsTakeOverTheBodysLeaf) {
    const u32 slot = col->registSbc(mesh(2), 0, 0, true, false);
    const KzMatrix a = sysAt(0, 1, 0);
    ASSERT_TRUE(col->moveSbcPart(slot, 0, &a, false));
    EXPECT_NE(bodySetOf(slot), -1);
    ASSERT_TRUE(col->moveSbcPart(slot, 1, &a, false));
    EXPECT_EQ(bodySetOf(slot), -1);
    EXPECT_EQ(leaves(Array::SET_STILL_PART, 0), 2u);
    // A part's box is its placed box grown by 1.
    KzAABB local, world;
    ASSERT_TRUE(col->getSbc(slot)->getPart(0)->getLocalBox(&local));
    ASSERT_TRUE(col->getSbc(slot)->getPart(0)->getWorldBox(&world));
    EXPECT_FLOAT_EQ(world.minpos.y, local.minpos.y + 1.0f - 1.0f);
    EXPECT_FLOAT_EQ(world.maxpos.x, local.maxpos.x + 1.0f);
    ASSERT_TRUE(col->moveSbcPart(slot, 1, nullptr, false));
    EXPECT_EQ(bodySetOf(slot), static_cast<int>(Array::SET_STATIC));
    EXPECT_EQ(col->getSbc(slot)->mPartsPlaced, 1u);
    // A part reset without a placement, a disabled part, a bad index.
    EXPECT_FALSE(col->moveSbcPart(slot, 1, nullptr, false));
    col->setSbcPartEnable(slot, 1, false);
    EXPECT_FALSE(col->moveSbcPart(slot, 1, &a, false));
    EXPECT_FALSE(col->reserveMoveSbcPart(slot, 1, a, false));
    EXPECT_FALSE(col->moveSbcPart(slot, 2, &a, false));
    sCollision::Sbc* body = col->getSbc(slot);
    sCollision::cSbcMoveReserveInfo record;
    record.mpSbc = body;
    record.mpPart = body->getPart(1);
    record.mMatrix = a;
    EXPECT_EQ(array().updatePart(record), 7u);
    EXPECT_EQ(leaves(Array::SET_STILL_PART, 0), 1u);
    // Placing the whole body resets its parts.
    ASSERT_TRUE(col->moveSbcAll(slot, &a, false));
    EXPECT_EQ(body->mPartsPlaced, 0u);
    EXPECT_EQ(leaves(Array::SET_STILL_PART, 0), 0u);
    EXPECT_EQ(bodySetOf(slot), static_cast<int>(Array::SET_STILL));
}

TEST_F(CollisionSystem, MovablePartsStartPlacedAndApplyPartMoveChecksTheBody) {
    const u32 slot = col->registSbc(mesh(2), 0, 0, true, true);
    sCollision::Sbc* body = col->getSbc(slot);
    EXPECT_EQ(body->mPartsPlaced, 2u);
    EXPECT_EQ(bodySetOf(slot), -1);
    const KzMatrix a = sysAt(3, 0, 0);
    EXPECT_TRUE(col->applySbcPartMove(body, 1, &a, false));
    EXPECT_FALSE(col->applySbcPartMove(body, 2, &a, false));
    EXPECT_TRUE(col->applySbcPartMove(body, 1, nullptr, false));
    const u32 fixed = col->registSbc(mesh(1), 0, 0, true, false);
    EXPECT_FALSE(col->applySbcPartMove(col->getSbc(fixed), 0, &a, false));
}

TEST_F(CollisionSystem, PartIdsSelectParts) {
    rCollision* m = mesh(3);
    sysSetPartId(m, 0, 7);
    sysSetPartId(m, 2, 7);
    sysSetPartId(m, 1, 9);
    const u32 slot = col->registSbc(m, 0, 0, true, false);
    const KzMatrix a = sysAt(0, 0, 4);
    EXPECT_TRUE(col->reserveMoveSbcPartsById(slot, 7, a, false));
    EXPECT_EQ(col->getPendingMoveParts(), 2);
    EXPECT_TRUE(col->reserveMoveSbcPartsById(slot, 1234, a, false));  // none: true, nothing queued
    EXPECT_EQ(col->getPendingMoveParts(), 2);
    KzMatrix out;
    EXPECT_FALSE(col->getSbcPartMatrixById(slot, 7, nullptr));
    ASSERT_TRUE(col->getSbcPartMatrixById(slot, 7, &out));
    EXPECT_EQ(out.m[3][2], 0.0f);  // not applied yet: the identity
    col->move();
    ASSERT_TRUE(col->getSbcPartMatrixById(slot, 7, &out));
    EXPECT_EQ(out.m[3][2], 4.0f);
    EXPECT_FALSE(col->getSbcPartMatrixById(slot, 1234, &out));
    EXPECT_EQ(col->getSbc(slot)->mPartsPlaced, 2u);
}

TEST_F(CollisionSystem, ReservationsWaitForMoveAndApplyByKind) {
    rCollision* m = mesh(1);
    const u32 a = col->registSbc(m, 0, 0, true, false);
    const u32 b = col->registSbc(m, 0, 0, true, false);
    const KzMatrix at = sysAt(1, 2, 3);
    // Queued in reverse order of kinds: the reset still wins over the move
    // because moves apply first.
    EXPECT_TRUE(col->reserveResetSbcAll(a));
    EXPECT_TRUE(col->reserveMoveSbcAll(a, at, false));
    EXPECT_TRUE(col->reserveMoveSbcAll(b, at, false));
    EXPECT_EQ(bodySetOf(b), static_cast<int>(Array::SET_STATIC));
    // A release disables at once and releases in the frame step.
    col->reserveReleaseSbc(b);
    EXPECT_FALSE(col->isSbcActive(b));
    EXPECT_EQ(col->getSbcCollision(b), m);
    EXPECT_FALSE(col->reserveMoveSbcAll(b, at, false));  // no longer active
    u32 newSlot = 77;
    EXPECT_TRUE(col->reserveRegistSbc(m, &newSlot, 4, 1));
    EXPECT_EQ(newSlot, 77u);
    col->move();
    EXPECT_EQ(bodySetOf(a), static_cast<int>(Array::SET_STATIC));
    EXPECT_EQ(newSlot, b);  // the freed slot, taken after the release
    EXPECT_EQ(col->getSbc(b)->mRegistCount, 1u);
    EXPECT_TRUE(col->isSbcActive(b));
    EXPECT_EQ(col->getSbcScrType(newSlot), 4u);
    EXPECT_EQ(col->getSbcScrGroupIndex(newSlot), 1u);
    EXPECT_EQ(col->getQueuedRecordNum(), 0u);
    EXPECT_EQ(col->getPendingMoves() + col->getPendingResets() + col->getPendingReleases(), 0);
}

TEST_F(CollisionSystem, RegisterRecordsHoldTheirResource) {
    rCollision* m = mesh(1);
    sCollision::cSbcRegistReserveInfo record;
    EXPECT_FALSE(record.set(nullptr, nullptr, 0, 0));
    ASSERT_TRUE(record.set(m, nullptr, 0, 0));
    EXPECT_EQ(m->getRefCount(), 2);
    {
        const sCollision::cSbcRegistReserveInfo copy(record);
        EXPECT_EQ(m->getRefCount(), 3);
    }
    record.releaseResource();
    EXPECT_EQ(m->getRefCount(), 1);
    // A queued registration keeps it until the frame step.
    ASSERT_TRUE(col->reserveRegistSbc(m, nullptr, 0, 0));
    EXPECT_EQ(m->getRefCount(), 2);
    col->move();
    EXPECT_EQ(m->getRefCount(), 2);  // now held by the slot
}

TEST_F(CollisionSystem, ClearAllEmptiesEverything) {
    rCollision* m = mesh(2);
    const u32 slot = col->registSbc(m, 0, 0, true, false);
    const KzMatrix at = sysAt(1, 0, 0);
    ASSERT_TRUE(col->reserveMoveSbcAll(slot, at, false));
    ASSERT_TRUE(col->reserveMoveSbcPart(slot, 1, at, false));
    ASSERT_TRUE(col->reserveRegistSbc(m, nullptr, 0, 0));
    col->reserveReleaseSbc(slot);
    col->shiftOrigin({1, 2, 3, 0}, {0, 0, 0, 0});
    col->clearAll();
    EXPECT_EQ(col->getQueuedRecordNum(), 0u);
    EXPECT_EQ(col->getPendingMoves() + col->getPendingMoveParts() + col->getPendingRegists() +
                  col->getPendingReleases(),
              0);
    EXPECT_EQ(col->getSbcNum(), 0u);
    EXPECT_EQ(m->getRefCount(), 1);
    EXPECT_EQ(col->getOrigin().x, 0.0f);
    EXPECT_EQ(leaves(Array::SET_STATIC, 0), 0u);
    col->move();  // nothing left to apply
}

// Two job threads reserve moves for meshes of their own; one move applies
// both threads' lists.
TEST_F(CollisionSystem, ReservationsFromTwoThreads) {
    SysSlotQueue queue;
    rCollision* m = mesh(1);
    constexpr u32 kPerThread = 200;
    std::vector<u32> slots;
    for (u32 i = 0; i < 2 * kPerThread; ++i) slots.push_back(col->registSbc(m, 0, 0, true, false));
    // Frame f places mesh i at x = i + f (every second one is left alone
    // after the second frame, so that a frame moves half of the set).
    const auto frame = [&](u32 f) {
        const auto worker = [&](s32 job, u32 first) {
            SysSlotQueue::sJob = job;
            for (u32 i = first; i < first + kPerThread; ++i) {
                if (f >= 3 && (i & 1)) continue;
                const KzMatrix at = sysAt(static_cast<float>(i + f), 0, 0);
                EXPECT_TRUE(col->reserveMoveSbcAll(slots[i], at, false));
            }
        };
        std::thread t1(worker, 1, 0);
        std::thread t2(worker, 2, kPerThread);
        t1.join();
        t2.join();
    };
    frame(1);
    EXPECT_EQ(col->getPendingMoves(), static_cast<s32>(2 * kPerThread));
    col->move();
    EXPECT_EQ(col->getPendingMoves(), 0);
    EXPECT_EQ(leaves(Array::SET_STILL, 0), 2 * kPerThread);
    for (u32 i = 0; i < slots.size(); ++i) {
        const KzAABB& box = col->getSbc(slots[i])->mpLeaf->getAABB();
        EXPECT_FLOAT_EQ(box.minpos.x, static_cast<float>(i + 1)) << i;
    }
    // Moving frames: the whole moving set, then half of it, each refit at
    // the end of the frame's moves.
    for (u32 f = 2; f <= 4; ++f) {
        frame(f);
        col->move();
    }
    EXPECT_EQ(leaves(Array::SET_MOVING, 0), 2 * kPerThread);
    for (u32 i = 0; i < slots.size(); ++i) {
        sCollision::Sbc* body = col->getSbc(slots[i]);
        ASSERT_NE(body->mpLeaf, nullptr);
        EXPECT_EQ(body->mpLeaf->getUser(), body);
        // Each box covers the last two placements (the mesh is 3 wide); the
        // meshes left alone keep theirs from frames 1 and 2.
        const float last = (i & 1) ? 2.0f : 4.0f;
        const KzAABB& box = body->mpLeaf->getAABB();
        EXPECT_FLOAT_EQ(box.minpos.x, static_cast<float>(i) + last - 1.0f) << i;
        EXPECT_FLOAT_EQ(box.maxpos.x, static_cast<float>(i) + last + 3.0f) << i;
        EXPECT_EQ(bodySetOf(slots[i]), static_cast<int>(Array::SET_MOVING)) << i;
    }
}

TEST_F(CollisionSystem, FrameStepsAndCollider) {
    col->preUpdate();
    EXPECT_TRUE(col->isPreUpdated());
    EXPECT_FALSE(col->isMoved());
    const u32 passes = col->getCollider()->getPassIndex();
    col->move();
    EXPECT_FALSE(col->isPreUpdated());
    EXPECT_TRUE(col->isMoved());
    EXPECT_EQ(col->getCollider()->getPassIndex(), passes + 1);
    col->mColliderEnable = 0;
    col->move();
    EXPECT_EQ(col->getCollider()->getPassIndex(), passes + 1);
    col->getCollider()->setRegistBlocked(true);
    col->finishFrame();
    EXPECT_FALSE(col->getCollider()->isRegistBlocked());
}

TEST_F(CollisionSystem, OriginShiftReplacesOrAddsAndCarriesMotion) {
    col->shiftOrigin({1, 0, 0, 0}, {0, 0, 0, 0});
    col->shiftOrigin({1, 0, 0, 0}, {0, 0, 0, 0});
    EXPECT_FLOAT_EQ(col->getOrigin().x, 2.0f);
    col->shiftOrigin({1, 0, 0, 0}, {0, 5, 0, 0});
    EXPECT_FLOAT_EQ(col->getOrigin().x, 0.0f);
    EXPECT_FLOAT_EQ(col->getOrigin().y, 5.0f);

    const u32 slot = col->registSbc(mesh(2), 0, 0, true, false);
    // (A first placement equal to the identity would count as no move.)
    const KzMatrix a = sysAt(0, 0.5f, 0), b = sysAt(0, 1, 0);
    ASSERT_TRUE(col->moveSbcAll(slot, &a, false));
    ASSERT_TRUE(col->moveSbcAll(slot, &b, false));
    ASSERT_TRUE(col->moveSbcPart(slot, 1, &a, false));
    ASSERT_TRUE(col->moveSbcPart(slot, 1, &b, false));
    col->shiftOrigin({10, 0, 0, 0}, {0, 0, 0, 0});
    sCollision::Sbc* body = col->getSbc(slot);
    using Move = nCollision::cScrCollisionMoveMatrix;
    EXPECT_FALSE(body->mMove.isStill());
    EXPECT_FLOAT_EQ(body->mMove.getMatrix(Move::SLOT_CURRENT).m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(body->mMove.getMatrix(Move::SLOT_CURRENT).m[3][1], 1.0f);
    EXPECT_FLOAT_EQ(body->mMove.getMatrix(Move::SLOT_PREVIOUS).m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(body->mMove.getMatrix(Move::SLOT_PREVIOUS).m[3][1], 0.5f);
    // The moving part keeps both its placements, shifted by the offset.
    sCollision::Sbc::Parts* part = body->getPart(1);
    ASSERT_TRUE(part->mMove.isValid());
    EXPECT_FALSE(part->mMove.isStill());
    EXPECT_FLOAT_EQ(part->mMove.getMatrix(Move::SLOT_CURRENT).m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(part->mMove.getMatrix(Move::SLOT_PREVIOUS).m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(part->mMove.getMatrix(Move::SLOT_PREVIOUS).m[3][1], 0.5f);
}

// ---- hit records ----

TEST_F(CollisionSystem, ClearedHitRecordsAnswerNeutrally) {
    sCollision::SbcInfo hit;
    EXPECT_EQ(hit.getAttribute(), 0x3FFFFFFFu);
    const KzVector3 n = hit.getNormal();
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 0.0f);
    EXPECT_EQ(n.z, 0.0f);
    KzVector3 a{7, 7, 7, 7}, b = a, c = a;
    EXPECT_FALSE(hit.getTriangle(&a, &b, &c));
    EXPECT_EQ(a.x, 7.0f);
    EXPECT_EQ(hit.mPlacement, &nCollision::cScrCollisionMoveMatrix::identityMatrix());
    EXPECT_EQ(hit.mNoPrevious, 1);
}

TEST_F(CollisionSystem, HitRecordsResolveMeshTrianglesAndPlacements) {
    rCollision* m = mesh(2);
    const u32 slot = col->registSbc(m, 0, 0, true, false);
    const KzMatrix at = sysAt(0, 0, 100);
    ASSERT_TRUE(col->moveSbcPart(slot, 0, &at, false));

    sCollision::SbcInfoBase stored;
    stored.mSbcIndex = stored.mSbcIndex2 = static_cast<s32>(slot);
    stored.mPart = 0;
    stored.mTriangle = 0;
    // Through a result list's form and back.
    sCollision::SbcInfoBase listed;
    listed.fromList(stored.toList());
    sCollision::SbcInfo hit;
    listed.expand(&hit);
    ASSERT_NE(hit.mPartRecord, nullptr);
    EXPECT_EQ(hit.mMoving, 1);
    EXPECT_EQ(hit.getAttribute(), 0x00000004u);  // the first triangle's record
    KzVector3 a, b, c, la, lb, lc;
    ASSERT_TRUE(hit.getTriangle(&a, &b, &c));
    ASSERT_TRUE(hit.getTriangleLocal(&la, &lb, &lc));
    EXPECT_FLOAT_EQ(la.x, 0.0f);
    EXPECT_FLOAT_EQ(lb.x, 1.0f);
    EXPECT_FLOAT_EQ(a.z, la.z + 100.0f);
    EXPECT_EQ(a.w, 0.0f);

    sCollision::SbcInfo filled;
    filled.setTriangle(slot, 1, 0, 2);
    EXPECT_EQ(filled.mPart, 1u);
    EXPECT_EQ(filled.mMoving, 0);  // part 1 has no placement of its own

    // The slot is given another mesh with one part: part 1 is gone.
    col->releaseSbc(slot);
    ASSERT_EQ(col->registSbc(mesh(1), 0, 0, true, false), slot);
    sCollision::SbcInfoBase stale = stored;
    stale.mPart = 1;
    sCollision::SbcInfo target;
    target.mPartRecord = &target;  // something to be cleared
    stale.mSource = &stale;
    stale.expand(&target);
    EXPECT_EQ(target.mPartRecord, nullptr);
    EXPECT_EQ(target.mSbcIndex, -1);
    EXPECT_EQ(target.mSource, &stale);
    EXPECT_FALSE(target.getTriangle(&a, &b, &c));

    // An index past the array leaves the target as it was, but its source.
    sCollision::SbcInfoBase past;
    past.mSbcIndex = 50;
    sCollision::SbcInfo untouched;
    untouched.mPart = 9;
    past.expand(&untouched);
    EXPECT_EQ(untouched.mPart, 9u);
    EXPECT_EQ(untouched.mSbcIndex, -1);
}

}  // namespace

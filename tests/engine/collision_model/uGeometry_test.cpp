// Geometry units: the geo2 unit's calling order and owner, the group unit's
// background moves above the minimum group count, the geo3 unit's group
// choice and mirrored node, and the preview model.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <string>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/collision_model/cGeometryJoint.h"
#include "engine/collision_model/cMotionSequenceSupport.h"
#include "engine/collision_model/rGeometry2Group.h"
#include "engine/collision_model/rGeometry3.h"
#include "engine/collision_model/uGeometry2.h"
#include "engine/collision_model/uGeometry3.h"
#include "engine/collision_model/uPreviewModel.h"
#include "engine/core/KzFatalError.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/system/cJobQueue.h"
#include "tests/engine/collision_model/JointModelFixture.h"

namespace {

// A geo2 resource with one sphere (radius r) offset from joint 0.
rGeometry2* sphereSet(float r) {
    auto* res = new rGeometry2;
    auto* root = new rGeometry2::cGeometryArray;
    KzGeomSphere s(KzSphere{KzVector3(0, 1, 0, r)});
    root->addGeometry(&s, true);
    root->getEntry(0)->mAttachMode = 1;
    root->getEntry(0)->mJointNo0 = 0;
    res->setGeometry(root);
    return res;
}

float sphereX(const KzGeometry* g) { return static_cast<const KzGeomSphere*>(g)->mSphere.pos.x; }

TEST(uGeometry2Test, AResourcePlacesItsShapesOnTheOwnerModelAndDiesWithIt) {
    jointgeo::JointModel model;
    model.setJoint(0, jointgeo::translation(2.0f, 0.0f, 0.0f));
    rGeometry2* res = sphereSet(0.5f);
    {
        uGeometry2 unit;
        unit.setState(cUnit::STATE_ACTIVE);
        unit.setAttachModel(&model.unit);
        unit.setResource(res);
        EXPECT_EQ(res->getRefCount(), 2);
        ASSERT_EQ(unit.getGeometryCount(), 1u);
        ASSERT_NE(unit.getGeometry(0), nullptr);
        EXPECT_FLOAT_EQ(sphereX(unit.getGeometry(0)), 2.0f);
        model.setJoint(0, jointgeo::translation(5.0f, 0.0f, 0.0f));
        unit.move();
        EXPECT_FLOAT_EQ(sphereX(unit.getGeometry(0)), 5.0f);
        EXPECT_EQ(unit.getGeometry(1), nullptr);
        model.unit.setState(cUnit::STATE_DYING);
        unit.move();
        EXPECT_EQ(unit.getState(), u32{cUnit::STATE_KILL});
    }
    EXPECT_EQ(res->getRefCount(), 1);
    res->release();
}

// A queue that hands background jobs to a thread of its own, or keeps them
// to run them later.
class WorkerQueue : public cJobQueue {
public:
    explicit WorkerQueue(bool run) : mRun(run) { install(this); }
    ~WorkerQueue() {
        uninstall(this);
        for (std::thread& t : mThreads) t.join();
    }
    bool queueJob(void*, JobFunction) override { return false; }
    bool queueJob(void*, JobFunctionUser) override { return false; }
    bool queueJob(void*, JobFunctionSecond, uintptr_t) override { return false; }
    bool queueJob(void*, JobFunctionUserSecond, uintptr_t) override { return false; }
    void runJobs(s32) override {}
    s32 getJobThreadIndex() const override { return 0; }
    u64 postBackgroundJob(void* argument, BackgroundFunction function, uintptr_t second) override {
        std::lock_guard<std::mutex> hold(mLock);
        if (mRun) {
            mThreads.emplace_back([=] { function(argument, second); });
        } else {
            mKept.push_back([=] { function(argument, second); });
        }
        return mPosted++;
    }
    void runKept() {
        for (auto& job : mKept) job();
        mKept.clear();
    }
    u64 posted() const { return mPosted; }

private:
    bool mRun;
    std::mutex mLock;
    std::vector<std::thread> mThreads;
    std::vector<std::function<void()>> mKept;
    u64 mPosted = 0;
};

class GroupUnitTest : public ::testing::Test {
protected:
    rGeometry2Group* makeGroup(u32 n) {
        auto* group = new rGeometry2Group;
        for (u32 i = 0; i < n; ++i) group->addGeometryResource(sphereSet(0.1f * (i + 1)));
        return group;
    }
    std::unique_ptr<uGeometry2Group> makeUnit(rGeometry2Group* group) {
        auto unit = std::make_unique<uGeometry2Group>();
        unit->setState(cUnit::STATE_ACTIVE);
        unit->setAttachModel(&model.unit);
        unit->setResource(group);
        group->release();
        return unit;
    }
    void expectAllAt(const uGeometry2Group& unit, float x) {
        for (u32 i = 0; i < unit.getGeometryUnitNum(); ++i) {
            EXPECT_FLOAT_EQ(sphereX(unit.getGeometryUnit(i)->getGeometry(0)), x) << i;
        }
    }
    jointgeo::JointModel model;
};

TEST_F(GroupUnitTest, OnlyMoreUnitsThanTheMinimumGoToBackgroundJobs) {
    for (u32 n : {10u, 11u, 40u}) {
        WorkerQueue queue(true);
        auto unit = makeUnit(makeGroup(n));
        ASSERT_EQ(unit->getGeometryUnitNum(), n);
        EXPECT_EQ(unit->getGeometryUnit(0)->getGroupUnit(), unit.get());
        EXPECT_TRUE(unit->getGeometryUnit(0)->getResource()->hasParentResource());
        model.setJoint(0, jointgeo::translation(static_cast<float>(n), 0.0f, 0.0f));
        unit->move();
        // Above the minimum, jobs that each take units until none is left:
        // one per background worker at most.
        EXPECT_EQ(queue.posted(), n > 10 ? std::min(n, 8u) : 0u) << n;
        expectAllAt(*unit, static_cast<float>(n));
    }
}

TEST_F(GroupUnitTest, JobsThatRunAfterTheirBatchEndedTouchNothing) {
    WorkerQueue queue(false);
    {
        auto unit = makeUnit(makeGroup(12));
        model.setJoint(0, jointgeo::translation(3.0f, 0.0f, 0.0f));
        unit->move();  // nobody runs the jobs: the caller moves every unit
        EXPECT_EQ(queue.posted(), 8u);
        expectAllAt(*unit, 3.0f);
    }
    queue.runKept();  // the group is gone: the late jobs must not reach it
}

TEST_F(GroupUnitTest, AGroupWithoutContainedResourcesHasNoUnits) {
    auto unit = makeUnit(makeGroup(3));
    ASSERT_EQ(unit->getGeometryUnitNum(), 3u);
    auto* empty = new rGeometry2Group;
    unit->setResource(empty);
    empty->release();
    EXPECT_EQ(unit->getGeometryUnitNum(), 0u);
    unit->setResource(nullptr);
    EXPECT_EQ(unit->getGeometryUnitNum(), 0u);
}

// A model whose owner check blocks on a worker thread until released: a
// unit that a worker took then never finishes.
class StuckModel : public uModel {
public:
    bool isValid() override {
        if (std::this_thread::get_id() != mCaller) {
            std::unique_lock<std::mutex> hold(mLock);
            mWorkerIn = true;
            mChanged.notify_all();
            mChanged.wait(hold, [this] { return mRelease; });
        } else if (++mCallerCalls > 1) {
            // Past the group's own check, the caller goes on only once a
            // worker holds a unit.
            std::unique_lock<std::mutex> hold(mLock);
            mChanged.wait_for(hold, std::chrono::seconds(5), [this] { return mWorkerIn; });
        }
        return true;
    }
    void release() {
        std::lock_guard<std::mutex> hold(mLock);
        mRelease = true;
        mChanged.notify_all();
    }
    std::thread::id mCaller = std::this_thread::get_id();
    std::mutex mLock;
    std::condition_variable mChanged;
    bool mWorkerIn = false;
    bool mRelease = false;
    int mCallerCalls = 0;
};

struct FatalStop {
    std::string message;
};

TEST_F(GroupUnitTest, AWorkerThatNeverFinishesStopsTheProgramClearly) {
    StuckModel stuck;
    stuck.setModel(model.resource.get());
    stuck.setState(cUnit::STATE_ACTIVE);
    auto* group = makeGroup(11);
    auto unit = std::make_unique<uGeometry2Group>();
    unit->setState(cUnit::STATE_ACTIVE);
    unit->setAttachModel(&stuck);
    unit->setResource(group);
    group->release();
    unit->mJobWaitMs = 50;
    KzFatalErrorHandler previous = getFatalErrorHandler();
    void* previousUser = getFatalErrorUser();
    setFatalErrorHandler([](const char* message, void*) { throw FatalStop{message}; }, nullptr);
    {
        WorkerQueue queue(true);
        try {
            unit->move();
            ADD_FAILURE() << "the wait returned";
        } catch (const FatalStop& stop) {
            EXPECT_NE(stop.message.find("did not finish"), std::string::npos) << stop.message;
        }
        stuck.release();
    }
    setFatalErrorHandler(previous, previousUser);
    unit.reset();
    stuck.setModel(nullptr);
}

class Geometry3UnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        res = new rGeometry3;
        for (u32 g = 0; g < 2; ++g) {
            auto* group = new nCollision::cGeometryJointGroup;
            for (u32 i = 0; i <= g; ++i) {
                KzGeomSphere s(KzSphere{KzVector3(0, 0, 0, 1.0f + g)});
                group->addGeometry(&s, true);
                group->getJointEntry(i)->mAttachMode = 3;
                group->getJointEntry(i)->mJointNo[0] = 1;
            }
            res->addGroup(group);
        }
        res->setUniqueIdCount(2);
        res->setUniqueId(1, 0);  // id 0 -> group 1
        res->setUniqueId(0, 1);  // id 1 -> group 0
        model.setJoint(1, jointgeo::translation(0.0f, 7.0f, 0.0f));
        unit.attachModel(&model.unit);
        unit.setResource(res);
        res->release();
    }
    jointgeo::JointModel model;
    rGeometry3* res = nullptr;
    uGeometry3 unit;
};

TEST_F(Geometry3UnitTest, GroupsAreChosenByIdOrIndexAndKeepTheModel) {
    EXPECT_EQ(unit.getGeometryGroup().getGeometryNum(), 0u) << "no group chosen yet";
    EXPECT_FALSE(unit.setUseGroupID(5));
    EXPECT_TRUE(unit.setUseGroupID(0));
    ASSERT_EQ(unit.getGeometryGroup().getGeometryNum(), 2u);
    EXPECT_EQ(unit.getAttachModel(), &model.unit);
    unit.move();
    const auto* world = static_cast<KzGeomSphere*>(unit.getGeometryGroup().getJointEntry(0)->getAttachGeometry());
    EXPECT_FLOAT_EQ(world->mSphere.pos.y, 7.0f);
    // By unique id, the index is stored but restores nothing.
    EXPECT_TRUE(unit.setUseGroupIndex(0));
    EXPECT_EQ(unit.getGeometryGroup().getGeometryNum(), 2u);
    unit.mFlgUseGroupID = false;
    unit.restoreGeometry();
    EXPECT_EQ(unit.getGeometryGroup().getGeometryNum(), 1u);
    EXPECT_FALSE(unit.setUseGroupIndex(9));
}

TEST_F(Geometry3UnitTest, TheMirroredNodeSharesTheWorldShapesAndPointsAtTheEntries) {
    unit.setUseGroupID(0);
    auto* node = new sCollision::Node;
    KzGeomSphere extra(KzSphere{KzVector3(0, 0, 0, 1)});
    for (int i = 0; i < 4; ++i) node->addGeometry(&extra, true);
    unit.setColliderNode(node);
    unit.move();
    ASSERT_EQ(node->getGeometryNum(), 2u);
    nCollision::cGeometryJoint* entry = unit.getGeometryGroup().getJointEntry(1);
    EXPECT_EQ(node->getGeometry(1), entry->getAttachGeometry());
    EXPECT_EQ(node->getGeometryUserPtr(1), entry);
    EXPECT_EQ(node->mpUserData, &unit.getGeometryGroup());
}

TEST(uPreviewModelTest, ItKillsItselfOnceItsWatchedObjectIsGone) {
    nCollision::uPreviewModel preview;
    preview.setState(cUnit::STATE_ACTIVE);
    preview.setFlagBits(cUnit::FLAG_FIX, true);
    nCollision::cMotionSequenceSupport watched;
    preview.mpWatched = &watched;
    preview.move();
    EXPECT_EQ(preview.getState(), u32{cUnit::STATE_ACTIVE});
    preview.mpWatched = nullptr;
    preview.move();
    EXPECT_FALSE(preview.isFix());
    EXPECT_EQ(preview.getState(), u32{cUnit::STATE_KILL});
}

}  // namespace

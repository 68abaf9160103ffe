#include "engine/ai/cAIUserProcess.h"

#include <gtest/gtest.h>

#include "engine/ai/cAISvUserProcess.h"
#include "engine/ai/sAI.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

namespace {

class cTestAIActor : public KzObject {
    KZ_DTI_DECLARE(cTestAIActor)
public:
    s32 update(KzObject* parameter, KzObject* core) {
        ++updates;
        lastParameter = parameter;
        lastCore = core;
        return 7;
    }
    s32 exit(KzObject*, KzObject*) { return 9; }
    int updates = 0;
    KzObject* lastParameter = nullptr;
    KzObject* lastCore = nullptr;
};
// The state machine's core, which may itself own actions.
class cTestAICore : public cTestAIActor {
    KZ_DTI_DECLARE(cTestAICore)
};
class cTestAIParam : public cAICopiableParameter {
    KZ_DTI_DECLARE(cTestAIParam)
public:
    s32 a = 0;
    s32 b = 0;
};
class cTestAIBigParam : public cTestAIParam {
    KZ_DTI_DECLARE(cTestAIBigParam)
public:
    s32 extra[16] = {};
};
class cTestAISystem : public cSystem {
    KZ_DTI_DECLARE(cTestAISystem)
public:
    void createProperty(KzPropertyList* list) override {
        cSystem::createProperty(list);
        list->add(KzProperty::field("mLevel", 0, this, &mLevel));
    }
    s32 mLevel = 3;
};

}  // namespace

KZ_DTI_DEFINE(cTestAIActor, KzObject, 0, 0);
KZ_DTI_DEFINE(cTestAICore, cTestAIActor, 0, 0);
KZ_DTI_DEFINE(cTestAIParam, cAICopiableParameter, 0, 0);
KZ_DTI_DEFINE(cTestAIBigParam, cTestAIParam, 0, 0);
KZ_DTI_DEFINE(cTestAISystem, cSystem, 0, 0);

namespace {

auto kActorUpdate = cAIUserProcessCallback::member<cTestAIActor, &cTestAIActor::update>;
auto kActorExit = cAIUserProcessCallback::member<cTestAIActor, &cTestAIActor::exit>;

TEST(AIUserProcess, ContainerKeysAndInvocationTargets) {
    cAIFSMProcessContainer walk("Walk", &cTestAIActor::DTI, kActorUpdate(), nullptr, kActorExit(), &cTestAIParam::DTI);
    EXPECT_STREQ(walk.mName.c_str(), "Walk");
    ASSERT_EQ(walk.getProcessCount(), 2u);
    EXPECT_EQ(walk.findProcess("state"), nullptr);
    EXPECT_EQ(walk.findProcess("Update"), nullptr);
    cAIUserProcess* update = walk.findProcess("update");
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(walk.getProcess(0), update);
    EXPECT_STREQ(walk.getProcess(1)->mName.c_str(), "exit");

    cTestAIActor owner;
    cTestAICore core;
    cTestAIParam param;
    // Expectations of owner and parameter not met: nothing is called.
    EXPECT_EQ(update->invoke(nullptr, &param, &core, 1), 0);
    EXPECT_EQ(update->invoke(&owner, nullptr, &core, 1), 0);
    EXPECT_EQ(owner.updates, 0);
    // The owner runs it; the core is passed along.
    EXPECT_EQ(update->invoke(&owner, &param, &core, 1), 7);
    EXPECT_EQ(owner.updates, 1);
    EXPECT_EQ(owner.lastParameter, &param);
    EXPECT_EQ(owner.lastCore, &core);

    // A process without a parameter class refuses a parameter.
    cAIFSMProcessContainer bare("Bare", &cTestAIActor::DTI, kActorUpdate(), nullptr, nullptr, nullptr);
    EXPECT_EQ(bare.findProcess("update")->invoke(&owner, &param, &core, 1), 0);
    EXPECT_EQ(bare.findProcess("update")->invoke(&owner, nullptr, &core, 1), 7);

    // An action of the core's own class runs on the core with core flag 1.
    cAIFSMProcessContainer onCore("OnCore", &cTestAICore::DTI, kActorUpdate(), nullptr, nullptr, nullptr);
    cAIUserProcess* coreUpdate = onCore.findProcess("update");
    owner.updates = 0;
    EXPECT_EQ(coreUpdate->invoke(&owner, nullptr, &core, 1), 7);
    EXPECT_EQ(core.updates, 1);
    EXPECT_EQ(owner.updates, 0);
    EXPECT_EQ(coreUpdate->invoke(&owner, nullptr, &core, 0), 7);
    EXPECT_EQ(owner.updates, 1);
}

class AIUserProcessServiceTest : public ::testing::Test {
protected:
    sAI ai;
    cAISvUserProcess* service = static_cast<cAISvUserProcess*>(ai.findService(&cAISvUserProcess::DTI, nullptr));
};

TEST_F(AIUserProcessServiceTest, ContainersAreFoundByNameAndCategory) {
    ASSERT_NE(service, nullptr);
    auto* first = new cAIFSMProcessContainer("Walk", &cTestAIActor::DTI, kActorUpdate(), nullptr, nullptr, nullptr);
    service->addContainer(first);
    service->addContainer(new cAIFSMProcessContainer("Walk", nullptr, kActorUpdate(), nullptr, nullptr, nullptr));
    auto* plain = new cAIUserProcessContainer;
    plain->mName = "Plain";
    service->addContainer(plain);
    service->addContainer(nullptr);
    ASSERT_EQ(service->getContainerCount(), 2u);
    EXPECT_EQ(service->findContainer("Walk"), first);
    // The owner class of its process got a record without an object.
    cAISvUserProcess::UserObjectInfo* actor = service->findUserObjectInfo(&cTestAIActor::DTI);
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->mpObject, nullptr);

    cAIUserProcessReference ref;
    ref.mContainerName = "Plain";
    EXPECT_EQ(ref.getContainer(), plain);
    ref.mCategoryName = "cAIFSMProcessContainer";
    EXPECT_EQ(ref.getContainer(), nullptr);  // not of that kind
    ref.mContainerName = "Walk";
    EXPECT_EQ(ref.getContainer(), first);
    ref.mCategoryName = "cNoSuchContainer";
    EXPECT_EQ(ref.getContainer(), nullptr);

    service->removeContainer(first);
    EXPECT_EQ(service->findContainer("Walk"), nullptr);
    EXPECT_EQ(service->getContainer(0), plain);
}

TEST_F(AIUserProcessServiceTest, UserObjectRecordsBindSystemsAndForcedObjects) {
    ASSERT_NE(service, nullptr);
    cTestAISystem system;
    cTestAIActor actor;
    cTestAICore core;
    service->registerUserObject(&system, 0);
    service->registerUserObject(&actor, 0);
    service->registerUserClass(&cTestAICore::DTI);
    service->registerUserObject(&core, 1);  // a record exists: nothing changes
    ASSERT_EQ(service->getUserObjectCount(), 3u);
    cAISvUserProcess::UserObjectInfo* sys = service->findUserObjectInfoByName("cTestAISystem");
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->mpObject, &system);
    EXPECT_NE(sys->mProperties.findByName("mLevel"), nullptr);
    EXPECT_EQ(service->findUserObjectInfo(&cTestAIActor::DTI)->mpObject, nullptr);
    EXPECT_EQ(service->findUserObjectInfo(&cTestAICore::DTI)->mpObject, nullptr);
    service->removeUserObjectInfo(sys);
    EXPECT_EQ(service->getUserObjectCount(), 2u);
    EXPECT_EQ(service->getUserObjectInfo(2), nullptr);
}

TEST(AICopiableParameter, CopiesOnlyFromItsOwnClass) {
    cTestAIParam from;
    from.a = 4;
    from.b = 5;
    cTestAIParam to;
    to.copyFrom(&from);
    EXPECT_EQ(to.a, 4);
    EXPECT_EQ(to.b, 5);
    // A larger class would be written past the smaller object.
    cTestAIBigParam big;
    big.a = 8;
    cTestAIParam small;
    small.copyFrom(&big);
    EXPECT_EQ(small.a, 0);
}

}  // namespace

#pragma once
// uGrassWind: base of the grass wind emitters (direction, point, line and
// global), with what the scene reads of them to gather winds for a drawn
// box: shape kind, wind groups, wave values, priority, box, tree link and
// the two data vectors of the wind constant block. The waves themselves are
// the grass system's business.
#include "engine/geometry/KzAABB.h"
#include "engine/scene/sSceneTypes.h"
#include "engine/unit/cUnit.h"

class uGrassWind : public cUnit {
    KZ_DTI_DECLARE(uGrassWind)
public:
    enum : u32 {
        SHAPE_GLOBAL = 0,
        SHAPE_DIRECTION = 1,
        SHAPE_POINT = 2,
        SHAPE_LINE = 4,
    };

    // Registers the wind with the scene.
    uGrassWind();
    // Leaves the scene's wind tree (when it has a link) and its list.
    ~uGrassWind() override;

    void createProperty(KzPropertyList* list) override;
    // Kind 7, order 255 minus the priority's low byte.
    void getSceneKind(u32* kind, u32* order) override;

    // The world box the wind acts in; the base leaves `box` unchanged.
    virtual void getAABB(KzAABB* box);
    // The first and second data vectors of the wind constant block.
    virtual KzVector3 getShapeStart();
    virtual KzVector3 getShapeAxis();
    // The scene tree link, null for winds that never enter the wind tree.
    virtual SceneTreeHandle* getSceneTreeLink();
    // The wind vector at a world position (w 0); the base has none.
    virtual void sampleWind(KzVector3* out, const KzVector3& position);

    u32 mShapeKind = SHAPE_GLOBAL;
    f32 mAmplification = 100.0f;
    f32 mFrequency = 1.0f;
    f32 mElapsedPhase = 0.0f;
    u32 mWindGroup = 1;
    u32 mPriority = 127;
};

class uGrassWindDirection : public uGrassWind {
    KZ_DTI_DECLARE(uGrassWindDirection)
public:
    uGrassWindDirection();
    // Kind 8.
    void getSceneKind(u32* kind, u32* order) override;
    KzVector3 getShapeStart() override;
    // The direction x (sin(phase) + 1) x strength, the same everywhere.
    void sampleWind(KzVector3* out, const KzVector3& position) override;
    KzVector3 mDirection = KzVector3(0.0f, 0.0f, 1.0f, 0.0f);
};

class uGrassWindPoint : public uGrassWind {
    KZ_DTI_DECLARE(uGrassWindPoint)
public:
    uGrassWindPoint();
    ~uGrassWindPoint() override;
    void getAABB(KzAABB* box) override;
    SceneTreeHandle* getSceneTreeLink() override { return &mSceneTreeLink; }
    KzAABB mBounds = {KzVector3(0, 0, 0, 0), KzVector3(0, 0, 0, 0)};
    SceneTreeHandle mSceneTreeLink;
};

class uGrassWindLine : public uGrassWind {
    KZ_DTI_DECLARE(uGrassWindLine)
public:
    uGrassWindLine();
    ~uGrassWindLine() override;
    void getAABB(KzAABB* box) override;
    SceneTreeHandle* getSceneTreeLink() override { return &mSceneTreeLink; }
    KzAABB mBounds = {KzVector3(0, 0, 0, 0), KzVector3(0, 0, 0, 0)};
    SceneTreeHandle mSceneTreeLink;
};

class uGrassWindGlobal : public uGrassWind {
    KZ_DTI_DECLARE(uGrassWindGlobal)
};

class uSynchroGrassWindDirection : public uGrassWindDirection {
    KZ_DTI_DECLARE(uSynchroGrassWindDirection)
};

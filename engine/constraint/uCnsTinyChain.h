#pragma once
// uCnsTinyChain: the tiny spring chain, a constraint-group unit that moves
// short strands of a model's joints (hair, straps, tails) as point masses on
// segments. Each group is one strand, each node one joint. The first node
// the model's joint pass solves in a frame runs the unit's step for every
// group: real time is cut into fixed sub-steps of mStepTime, each one
// integrates the free nodes (Verlet with damping, gravity, a spring toward
// the rest or animated pose, wind, the carrier unit and the root's motion),
// then keeps segments near their rest length and inside their angle limits;
// after the last sub-step every node's orientation is taken from the
// segments. Each node then writes its joint, blended with the animation by
// the unit's blend weight.
//
//   auto* chain = new uCnsTinyChain;
//   chain->setResource(ctc);          // groups and nodes from the resource
//   chain->setModel(model);           // binds every group whose joints exist
//   sUnit::getInstance()->addUnit(14, chain, 0);
//
// The nodes collide with each other (self and chain against chain), with the
// shapes of a chain-collision resource ("ccl", mpModelColRes) fixed to the
// joints of a model, with a ground plane, and with the collider's nodes
// through each group's own collision node, which other objects can hit in
// turn. Without a ground plane the world pass casts each node's sphere or
// segment from where it stood before the step to where it is, through the
// collision system with the unit's query settings (mScrParam); a group with
// the gathered-query bit first collects the world inside its strand's box
// once and casts against that list only.
#include <vector>

#include "engine/collision/nCollisionNode.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/constraint/rChain.h"
#include "engine/constraint/rCnsTinyChain.h"
#include "engine/constraint/uCnsGroup.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/unit/cUnitRef.h"

class uCnsTinyChain : public uCnsGroup {
    KZ_DTI_DECLARE(uCnsTinyChain)
public:
    static constexpr u32 WIND_MAX = 5;

    // Unit attribute bits.
    enum : u32 {
        ATTR_INTERLEAVED = 0x1,
        ATTR_NO_STEP = 0x2,
        ATTR_TRANS_PARENT = 0x4,
        ATTR_TRANS_PARENT_MATRIX = 0x8,
        ATTR_VARIABLE_FIRST_STEP = 0x10,
        ATTR_GROUND = 0x20,
        ATTR_GRASS_WIND = 0x40,
        ATTR_WORLD_JOINTS = 0x80,
        ATTR_KEEP_ON_RESET = 0x100,
        ATTR_TIME_SCALED = 0x200,
        ATTR_SCALE_COMPENSATION = 0x400,
        ATTR_NO_COLLISION = 0x10000,
        ATTR_NO_STRETCH = 0x200000,
        ATTR_KEEP_ROOT = 0x400000,
        ATTR_OFF = 0x800000,
        ATTR_FORCED_UPDATE = 0x10000000,
    };

    class cChainGroup;

    class cChainNode : public uCnsGroup::cNode {
        KZ_DTI_DECLARE(cChainNode)
    public:
        cChainNode() = default;
        explicit cChainNode(cChainGroup* group, bool root) : mAttach(root ? 1 : 0), mpGroup(group) {}
        void createProperty(KzPropertyList* list) override;

        KzVector3 getPosition() const { return KzVector3(mMat.m[3][0], mMat.m[3][1], mMat.m[3][2], 0.0f); }
        void setPosition(const KzVector3& p) { mMat.m[3][0] = p.x, mMat.m[3][1] = p.y, mMat.m[3][2] = p.z; }
        // Stores the limit (radians, at most 2 pi) and refreshes its half-angle
        // cosine and sine from the sine table.
        void setAngleLimit(f32 radians);
        f32 getAngleLimit() const { return mAngleLimit; }
        void refreshLimit();
        bool isFree() const { return mAttach == 0; }

        u8 mAttach = 1;
        u8 mRotMode = 0;
        u8 mRefJntNo = 0;
        u8 mAttr = 0;
        u8 mShapeObject = 1;
        u8 mShapeScroll = 1;
        u8 mAngleMode = 1;
        f32 mMass = 1.0f;
        f32 mElasticCoef = 1.0f;
        f32 mWindCoef = 1.0f;
        f32 mR = 5.0f;
        KzMatrix mMat = KzMatrix::identity();
        KzMatrix mAngleAxis = KzMatrix::identity();

        // Run-time state.
        cChainGroup* mpGroup = nullptr;
        // The node's shapes in its group's collision node.
        KzGeomSphere mSphereShape;
        KzGeomCapsule mCapsuleShape;
        KzVector3 mOldPos{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mPush{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mPrePos{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mSegRot{0.0f, 0.0f, 0.0f, 1.0f};
        KzVector3 mPosePos{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mRestDir{0.0f, 0.0f, 0.0f, 0.0f};
        f32 mLength = 0.0f;
        f32 mCurLength = 0.0f;
        f32 mLimitCos = 0.0f;
        f32 mLimitSin = 0.0f;
        u32 mPoseChain = 0;
        u32 mHitFlags = 0;

    private:
        f32 mAngleLimit = 0.7853982f;

        u32 getByte(const u8* b) const { return *b; }
        u32 getAttachProperty() const { return mAttach; }
        void setAttachProperty(u32 v) { mAttach = static_cast<u8>(v); }
        u32 getRotModeProperty() const { return mRotMode; }
        void setRotModeProperty(u32 v) { mRotMode = static_cast<u8>(v); }
        u32 getRefJntNoProperty() const { return mRefJntNo; }
        void setRefJntNoProperty(u32 v) { mRefJntNo = static_cast<u8>(v); }
        u32 getAttrProperty() const { return mAttr; }
        void setAttrProperty(u32 v) { mAttr = static_cast<u8>(v); }
        u32 getShapeObjectProperty() const { return mShapeObject; }
        void setShapeObjectProperty(u32 v);
        u32 getShapeScrollProperty() const { return mShapeScroll; }
        void setShapeScrollProperty(u32 v) { mShapeScroll = static_cast<u8>(v); }
        u32 getAngleModeProperty() const { return mAngleMode; }
        void setAngleModeProperty(u32 v) { mAngleMode = static_cast<u8>(v); }
        f32 getAngleLimitDegrees() const { return mAngleLimit * 57.295776f; }
        void setAngleLimitDegrees(f32 degrees) { setAngleLimit(degrees * 0.017453292f); }
    };

    class cChainGroup : public uCnsGroup::cGroup {
        KZ_DTI_DECLARE(cChainGroup)
    public:
        // Group attribute bits.
        enum : u32 {
            COL_SELF = 0x1,
            COL_CHAIN = 0x2,
            COL_MODEL = 0x4,
            COL_SCROLL = 0x8,
            COL_NODE = 0x10,
            COL_REGISTER = 0x20,
            COL_GATHERED = 0x40,
            FORCE_ANGLE_LIMIT = 0x100,
            FORCE_SPRING = 0x200,
            FORCE_REST_LENGTH = 0x400,
            FORCE_NO_INTEGRATION = 0x800,
            FORCE_LOWER_ONLY = 0x1000,
            FORCE_SPEED_CAP = 0x2000,
            FORCE_MIRROR_ROOT = 0x4000,
            FORCE_SPRING_TO_POSE = 0x10000,
            FORCE_TIP_FIRST = 0x20000,
            FORCE_STRETCH_ONLY = 0x40000,
        };

        cChainGroup() = default;
        explicit cChainGroup(uCnsTinyChain* unit) : mpUnit(unit) { mpOwner = unit; }
        void createProperty(KzPropertyList* list) override;
        void solveChild(u32 index, uModel::Joint* joint, uModel* model) override;
        u32 getDependJointNum(u32 index) override;
        void onAttached() override { setupFromJoints(); }
        void dependReset() override;
        cNode* createNode(u32 index) override;
        void onNodesChanged() override;

        cChainNode* node(u32 i) const { return static_cast<cChainNode*>(mpNodeArray[i]); }
        bool isActive() const { return mAttached && !mLost; }
        void setRestLength(cChainNode* node, f32 length);
        void setupFromJoints();
        void resetFromJoints();
        void shiftGroup(const KzVector3& v);

        // The step's per-group operations.
        void readPose();
        void refreshRootFrame();
        void integrate();
        void solveStretch();
        void solveAngleLimit();
        void updatePosture();

        // Collision passes: the chain against itself and against another
        // chain of the unit, and the world pass (ground plane or casts).
        void collideSelf();
        void collideChain(cChainGroup* other);
        void collideScroll();
        // The node's sphere (ShapeObject 1) or its segment to the next node
        // (2) against every model collision shape.
        void collideModelSphere(u32 index);
        void collideModelSegment(u32 index);
        void collideModel();
        // The collision node: its shape list rebuilt when a node's shape
        // changed, then every shape placed on its node.
        void refreshShapes();
        // Queries the collision node against the collider's nodes, then moves
        // every node pushed by a hit.
        void collideNodeWorld();
        // Collision responses. The reflection turns the normal part of the
        // implied velocity (position - previous position) around, scaled by
        // the restitution; the friction takes off some of the sliding part.
        KzVector3 applyReflect(const KzVector3& pos, const KzVector3& oldPos, const KzVector3& push) const;
        KzVector3 applyFriction(const KzVector3& pos, const KzVector3& oldPos, const KzVector3& push) const;
        void pushNode(cChainNode* node, const KzVector3& push);
        // Shares a push between the ends of a segment, the end nearer the
        // contact taking more (equal shares without a contact point).
        void pushSegment(cChainNode* a, cChainNode* b, f32 r2, const KzVector3& push, const KzVector3* contact);
        void pushSegmentPosition(cChainNode* a, cChainNode* b, f32 r2, const KzVector3& push,
                                 const KzVector3* contact);

        u32 mAttribute = 0;
        KzVector3 mGravity{0.0f, -980.0f, 0.0f, 0.0f};
        f32 mDamping = 0.02f;
        f32 mTransForceCoef = 1.0f;
        f32 mFrictionCoef = 0.0f;
        f32 mReflectCoef = 0.1f;
        f32 mSpringCoef = 0.015f;
        f32 mWindCoef = 1.0f;
        f32 mLimitForce = 100.0f;
        u32 mColAttribute = 0xFFFFFFFF;
        u32 mColGroup = 1;
        u32 mColType = 1;

        // Run-time state.
        uCnsTinyChain* mpUnit = nullptr;
        sCollision::Node mColNode;
        KzVector3 mRootDelta{0.0f, 0.0f, 0.0f, 1.0f};
        KzMatrix mRootMat = KzMatrix::identity();
        f32 mTotalLength = 0.0f;
        u8 mShapeDirty = 1;
        // Set when a bound joint no longer resolves: the group takes part in
        // nothing until the unit's next move unbinds it.
        bool mLost = false;

    private:
        // The model joint of a node's joint number; null when it has none.
        uModel::Joint* jointOf(u32 jointNo) const;
        // The parent world of a joint: its parent's world matrix, or the
        // model's world matrix for a root joint.
        KzMatrix parentWorld(uModel::Joint* joint) const;
        // One colliding sphere or capsule against a run of another chain's nodes.
        void collideNodeSphereList(cChainNode* node, cChainGroup* others, u32 first, u32 last);
        void collideNodeCapsuleList(cChainNode* a, cChainNode* b, cChainGroup* others, u32 first, u32 last);
        // A pose frame computation of the root (readPose's table).
        void rootFrame(KzMatrix* root, KzMatrix* pose, bool* found) const;

        u32 getCollisionProperty() const { return mAttribute & 0xFF; }
        void setCollisionProperty(u32 v) { mAttribute = (mAttribute & ~0xFFu) | (v & 0xFF); }
        u32 getForceProperty() const { return mAttribute & 0xFFFF00; }
        void setForceProperty(u32 v) { mAttribute = (mAttribute & ~0xFFFF00u) | (v & 0xFFFF00); }
    };

    uCnsTinyChain();
    ~uCnsTinyChain() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void finalMove() override;
    void shiftPosition(const KzVector3* offset, u32 word) override;
    void setEnable(bool on) override;
    u32 getDependJointNum() override { return mDependNum; }
    uModel::Joint* getDependJoint(u32 index) override;
    void applyResource(cResource* resource) override;
    cResource* getResource() override { return mpChainRes; }
    void onAttachChanged() override { computeDependJoints(); }
    bool canAttach() override { return prepareBind(); }
    cGroup* createGroup(u32 index) override;

    // Binds the chain resource at once (null unbinds) and copies its
    // settings, groups and nodes. The same resource again changes nothing.
    void setResource(rCnsTinyChain* resource);
    using uCnsGroup::setResource;
    void restartChains();
    void computeDependJoints();
    // Measures the model's world scale; false (no bind) without a model or
    // with a zero scale.
    bool prepareBind();

    // The frame's simulation (run by the first node solved in a frame).
    void step(uModel* model);
    void setupPassSchedule();
    // The interleaved schedule of one sub-step: per iteration, the pass kinds
    // that run (bits of PASS_*), each kind spread evenly over the mPassNum
    // iterations by its count.
    enum : u32 {
        PASS_STRETCH = 0x1,
        PASS_ANGLE = 0x2,
        PASS_SELF = 0x4,
        PASS_MODEL = 0x8,
        PASS_SCROLL = 0x10,
        PASS_CHAIN = 0x20,
        PASS_KIND_NUM = 6,
    };
    void planInterleaved(std::vector<u32>* plan);
    // Registers the collision node of every bound group with attribute bit
    // 0x20, so that other objects' queries find the chain.
    void updateCollisionNodes();
    // The collider's contact callback of collideNodeWorld: adds the hit to
    // the pushes of the hit shape's nodes.
    static void onCollisionNodeHit(KzObject* owner, u32 event, sCollision::Node* node, sCollision::Node* other,
                                   ClosestPointResult* hit, u32 userValue, u32 zero0, u32 shapeIndex, u32 otherIndex,
                                   u32 zero1);
    // The model collision shapes placed on their joints (false: no shape of
    // that kind, or no model to place it on).
    const rChainCollision* getModelColShapes() const { return mpModelColRes; }
    bool getModelColSphere(const ColInfo& entry, KzSphere* out) const;
    bool getModelColCapsule(const ColInfo& entry, KzCapsule* out) const;
    bool getModelColBox(const ColInfo& entry, KzOBB* out) const;
    // Carries every node from the frame of `previous` into that of `current`.
    void applyWarp(const KzMatrix& previous, const KzMatrix& current);
    bool isScaleCompensated() const { return mNonUniformScale && (mAttr & ATTR_SCALE_COMPENSATION); }
    cChainGroup* chainGroup(u32 i) const { return static_cast<cChainGroup*>(getGroup(i)); }

    // Settings.
    u32 mAttr = 0;
    f32 mGravityScaling = 1.0f;
    f32 mGlobalDamping = 0.0f;
    f32 mGlobalTransForceCoef = 1.0f;
    f32 mSpringScaling = 1.0f;
    f32 mWindScaling = 1.0f;
    f32 mReflectScaling = 1.0f;
    f32 mGroundLevel = 0.0f;
    u32 mStabilizeNum = 0;
    f32 mStepTime = 0.016666f;
    u8 mSolveStrNum = 1;
    u8 mSolveAngNum = 1;
    u8 mSolveSelColNum = 1;
    u8 mSolveChnColNum = 1;
    u8 mSolveMdlColNum = 1;
    u8 mSolveScrColNum = 1;
    cUnitRef mpModelCol;
    // Only a chain-collision resource is taken; the setter drops others.
    rChainCollision* mpModelColRes = nullptr;
    cUnitRef mpTransParent;
    KzMatrix mTransParentMat = KzMatrix::identity();
    f32 mTransParentBlend = 1.0f;
    KzVector3 mLocalWind{0.0f, 0.0f, 0.0f, 0.0f};
    u32 mWindNum = 0;
    u32 mWindCycle[WIND_MAX] = {};
    KzVector3 mWindAmp[WIND_MAX] = {};

    // Run-time state.
    rCnsTinyChain* mpChainRes = nullptr;
    f32 mModelColScale = 1.0f;
    // What the world casts may hit.
    sCollision::Param mScrParam{0x7FFFFFFF, 0x3FFFFFFF, 0, 0, 10, 0, 1, 1, 0, 1};
    KzMatrix mPrevTransParentMat = KzMatrix::identity();
    f32 mTimeScale = 1.0f;
    f32 mPrevTimeScale = 1.0f;
    u32 mStepCount = 0;
    f32 mTimeRest = 0.0f;
    f32 mStepDelta = 0.0f;
    f32 mPrevStepDelta = 1.0f;
    u32 mPassNum = 0;
    f32 mStrPeriod = 0.0f, mAngPeriod = 0.0f, mMdlPeriod = 0.0f, mSelPeriod = 0.0f, mScrPeriod = 0.0f,
        mChnPeriod = 0.0f;
    u32 mDependNum = 0;
    u8* mpDependJoint = nullptr;  // from the class allocator
    f32 mModelScale = 1.0f;
    KzMatrix mPrevModelMat = KzMatrix::identity();
    u8 mRestart = 0;
    u8 mForcedUpdate = 0;
    u8 mPrevEnable = 1;
    u8 mScaled = 0;
    u8 mNonUniformScale = 0;
    u8 mWarp = 0;

private:
    // One sub-step's constraint passes.
    void runSequential();
    void runInterleaved();
    // Every pair of active groups that collide as chains, first-major.
    void collideChains();
    void updateWind();
    // The unit holding the model collision shapes' joints and its scale.
    uCoord* modelColUnit() const;
    f32 modelColScale() const { return mpModelCol.get() ? mModelColScale : mModelScale; }

    void restartEvent() { mRestart = 1; }
    void warpEvent() { mWarp = 1; }
    void resetParamEvent() { restartChains(); }
    void resetDependEvent() { computeDependJoints(); }
    KzObject* getModelColObject() const { return mpModelCol.get(); }
    void setModelColObject(KzObject* object);
    KzObject* getModelColResObject() const { return mpModelColRes; }
    void setModelColResObject(KzObject* object);
    KzObject* getTransParentObject() const { return mpTransParent.get(); }
    void setTransParentObject(KzObject* object);
};

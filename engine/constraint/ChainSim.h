#pragma once
// The chain simulation: hanging parts of a skinned model (hair, cloth,
// straps) swing as chains of point masses with springs, a pull toward the
// animation, angle limits and collision. One state (ChainSim) and one set of
// stages (ChainStage) serve the three drivers: the chain constraint
// (uCnsChain, run from the model's constraint solve), the chain unit (uChain,
// run in its final pass) and the chain job object (ChainCoprocessorObject,
// which runs one stage on blocks handed to it).
//
// A frame: beginStep (model movement and rotation), stepOnce per step (the
// collision shapes' targets, then every chain: random force clock, fixed
// joints onto the animation, mCP.mSolve iterations of joint-count passes of
// type stage, collider, shape and world collision, angle limits and
// integration; damping; joint matrices), commitColShapes, endStep.
//
// Records are flat arrays built when a resource or a model is bound; the
// step allocates nothing. A chain or shape joint number the model lacks makes
// the restart refuse the resource (see fitsModel): nothing is simulated or
// written until a resource that fits is bound.
#include <cstddef>

#include "engine/constraint/rChain.h"
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/geometry/KzGeomShapes.h"
#include "engine/model/uModel.h"
#include "engine/collision/nCollisionNode.h"
#include "engine/collision/sCollisionCollider.h"

class KzPropertyList;

class KzAllocator;
class KzGeometry;
struct ClosestPointResult;

// One model joint's pose: world matrix, the lengths of its axis rows (1, 1,
// 1 unless the motion layers carry scale), its local rotation and its world
// translation.
struct alignas(16) JointPose {
    KzMatrix world;
    KzVector3 scale;
    KzVector3 localRot;
    KzVector3 trans;
};
static_assert(sizeof(JointPose) == 112);

// The pose arrays of a model: animated and result poses per joint index, the
// model's joint-number map and its resource's two per-joint matrices.
class ChainPoseBlock {
public:
    ChainPoseBlock() = default;
    ~ChainPoseBlock() { free(); }
    ChainPoseBlock(const ChainPoseBlock&) = delete;
    ChainPoseBlock& operator=(const ChainPoseBlock&) = delete;

    // Frees, then builds the arrays for the model from `heap`; false when an
    // allocation fails (nothing is kept then). Without a model: count 0, true.
    bool alloc(const uModel* model, KzAllocator* heap);
    void free();
    // Both arrays from every joint of the model; only while it is new or
    // moving. Sets ready.
    void capture(const uModel* model);
    // One joint index into both arrays (after its world matrix was rebuilt).
    void captureJoint(const uModel* model, u32 index, bool scaled);
    void shift(const KzVector3& d);
    // Null for a number the map does not know.
    const JointPose* animatedByNo(u32 jointNo) const;
    JointPose* resultByNo(u32 jointNo);
    void setResult(u32 jointNo, const KzMatrix& m);
    // Result local rotations from the result world matrices, then the blend
    // toward the animation by `blend` (1: every result is the animated pose).
    void computeLocalRotations(f32 blend);
    void applyLocalRotations(f32 blend);
    // Every result world matrix into the model's joints.
    void writeBack(uModel* model) const;
    static bool isScaled(const uModel* model);

    JointPose* mpAnimated = nullptr;
    JointPose* mpResult = nullptr;
    u32 mJointCount = 0;
    u8* mpJointMap = nullptr;
    KzMatrix* mpTable1 = nullptr;
    KzMatrix* mpTable2 = nullptr;
    bool mReady = false;
    KzAllocator* mpHeap = nullptr;
};

// Per joint of a chain, what the step keeps between frames.
struct alignas(16) ChainJointWork {
    enum : u32 { KIND_PARENT = 4, KIND_SIDE = 8, KIND_CHILD = 16 };
    enum : u32 { ROLE_MIDDLE = 0, ROLE_TOP = 1, ROLE_END = 2 };
    KzMatrix mat;
    KzVector3 linkRot;
    KzVector3 vel;
    KzVector3 pos;
    KzVector3 prevPos;
    KzVector3 acc;
    KzVector3 exforce;
    KzVector3 randAmp;
    KzVector3 restDir[ChainJointInfo::LINK_MAX];
    f32 restLen[ChainJointInfo::LINK_MAX];
    f32 scaledLen[ChainJointInfo::LINK_MAX];
    s32 target[ChainJointInfo::LINK_MAX];
    u32 kind[ChainJointInfo::LINK_MAX];
    u32 role;
    u32 jointNo;
    u32 linkNum;  // the record's link count
};

// Per collision shape: its frame this iteration and how it moves from the
// previous frame's pose to this frame's over the iterations.
struct alignas(16) ColShapeWork {
    ColShapeWork();
    u32 flags;
    u32 shape;
    KzVector3 scale;
    KzMatrix current;
    KzMatrix target;
    KzVector3 targetRot;
    KzVector3 startRot;
    KzVector3 savedRot;
    KzVector3 targetPos;
    KzVector3 currentPos;
    KzVector3 savedPos;
    f32 fraction;
    f32 fractionStep;
    KzVector3 posStep;
    KzGeometry* geometry;
    u32 attribute;
};

// The chain parameter block, in the layout the job object reads.
struct alignas(16) ChainParam {
    u32 mChainInfoNum = 0;
    u32 mColInfoNum = 0;
    f32 stepTime = 1.0f;
    f32 subStepTime = 0.0f;
    f32 mGravity = 0.98f;
    f32 mSpeedDump = 0.0f;
    u32 mSolve = 2;
    bool mTransApplyWorld = true;
    bool mExforceFlag = false;
    bool mExforceApplyWorld = false;
    bool mRandomDumpingFlag = true;
    f32 mMotionBlendRatio = 0.0f;
    u8 reserved0[12] = {};
    KzVector3 mRandomExforce{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mConstantExforce{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mRandomForceStep = 10.0f;
    f32 randomPhase = 0.0f;
    f32 randomTimer = 0.0f;
    f32 mTimeScale = 1.0f;
    f32 mLooseRange = 0.2f;
    f32 mBendRegistRatio = 0.0f;
    u32 stabilizeRequest = 0;
    u32 reserved1 = 0;
    KzVector3 prevModelPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 modelMoveDelta{0.0f, 0.0f, 0.0f, 0.0f};
    KzMatrix modelRotation = KzMatrix::identity();
};
static_assert(offsetof(ChainParam, mRandomExforce) == 48 && offsetof(ChainParam, mRandomForceStep) == 80 &&
              offsetof(ChainParam, prevModelPos) == 112 && offsetof(ChainParam, modelRotation) == 144);

namespace nChainSim {
constexpr f32 kEpsilon = 1.1920929e-7f;
constexpr f32 kPi = 3.1415927f;
constexpr u32 HIT_NONE = 0xFFFFFFFFu;
constexpr u32 HIT_WORLD = 0xDEADBEEFu;
constexpr u32 HIT_COLLIDER = 0xBADFACEu;
constexpr u32 COLLIDER_HIT_MAX = 8;

// One draw of the engine's shared generator, stepped under a lock so that
// chain units on parallel move lines never race on it; one thread's
// sequence is what the generator gives unlocked.
u32 randomDraw();
// The low 16 bits of a draw over 65536: 0 <= r < 1.
f32 randomUnit();

// Shortest rotation from unit v to unit w; a half turn about an axis normal
// to v when they are opposite.
KzVector3 shortestRotation(const KzVector3& v, const KzVector3& w);
KzMatrix quatMatrix(const KzVector3& q);
// Quaternion of the upper 3x3 (trace method, ties to the earlier axis).
KzVector3 matrixQuat(const KzMatrix& m);
KzVector3 slerp(const KzVector3& a, const KzVector3& b, f32 t);
// Row vector times the three rotation rows.
KzVector3 rotateByRows(const KzVector3& v, const KzMatrix& m);
KzVector3 transformPointHomogeneous(const KzVector3& p, const KzMatrix& m);
// A sphere, or the capsule when `capsule` is given, against one geometry
// value (sphere, capsule, box or rotated box); true on contact, with `r`
// filled for the sphere or capsule (normal toward the geometry, negative
// distance while they overlap). `velocity` (may be null) tells which
// measure the chain's friction takes.
bool contactWithGeometry(const KzGeometry* g, const KzSphere& sphere, const KzCapsule* capsule, ClosestPointResult* r,
                         bool* velocity);
}  // namespace nChainSim

// The static-world queries of the world collision stage. The collision
// system installs them; while none is installed, or while no collision
// system exists, the world stage and the world query are skipped.
namespace nChainWorld {
struct Query {
    // The static entries a box touches, under the filter words; a list the
    // stage passes back to the sweeps and to release (null: none).
    void* (*collect)(const KzAABB& box, u32 type, u32 filter);
    void (*release)(void* list);
    // A sphere swept from `from` to `to`; true on a hit with its point and
    // unit normal.
    bool (*sweepSphere)(void* list, const KzVector3& from, const KzVector3& to, f32 radius, KzVector3* point,
                        KzVector3* normal);
    // A capsule p0-p1 swept by `motion`.
    bool (*sweepCapsule)(void* list, const KzVector3& p0, const KzVector3& p1, const KzVector3& motion, f32 radius,
                         KzVector3* point, KzVector3* normal);
};
void install(const Query* query);
// The queries on the collision system's sphere and capsule casts, installed
// until another set is.
const Query* collisionQuery();
// The installed queries while a collision system exists, else null.
const Query* get();
}  // namespace nChainWorld

// The stages of one chain over whatever blocks the driver hands them.
struct ChainStage {
    ChainParam* cp = nullptr;
    const ChainInfo* info = nullptr;
    ChainJointWork* work = nullptr;
    const u8* jointMap = nullptr;
    const JointPose* animated = nullptr;
    JointPose* result = nullptr;
    u32 poseCount = 0;
    ColShapeWork* shapes = nullptr;
    u32 shapeNum = 0;
    KzGeometry* const* shapeGeometry = nullptr;  // null: each shape's own geometry
    bool shapeStep = false;
    bool staticCol = false;
    bool colliderCol = false;
    bool scrCol = false;
    KzGeometry* const* colliderHits = nullptr;
    u32 colliderHitNum = 0;
    void* candidates = nullptr;
    u32* lastHit = nullptr;

    const JointPose* animatedOf(u32 i) const;
    JointPose* resultOf(u32 i) const;

    void springNetwork();
    // A chain without fixed joints, or whose joints all sit on one point,
    // has no pose force: gravity and the external force still act.
    void followAnimation();
    void typeStage();
    void angleLimits();
    void collideShapes();
    void collideColliders();
    void collideWorld();
    void integrate(f32 h);
    // The mSolve iterations of joint-count passes, over chain time dt.
    void iterate(f32 dt);
    void damp(f32 dt);
    void jointMatrices();
};

namespace nChainShapes {
void updateTargets(ColShapeWork* shapes, u32 n, const ColInfo* infos, const uModel* colModel, u32 solve);
void rewind(ColShapeWork* shapes, u32 n);
void advance(ColShapeWork* shapes, u32 n);
void commit(ColShapeWork* shapes, u32 n);
}  // namespace nChainShapes

class ChainSim {
public:
    // The pose block and the invalid flag belong to the owning unit.
    ChainSim(ChainPoseBlock* poses, bool* forcedInvalid, KzAllocator* classHeap);
    ~ChainSim();
    ChainSim(const ChainSim&) = delete;
    ChainSim& operator=(const ChainSim&) = delete;

    // The reflected entries both chain units list alike: the advanced chain
    // settings as their own group, and the static-collision entries of the
    // unit's collision group; `owner` is the unit that lists them.
    void addAdvancedProperties(KzPropertyList* list, void* owner);
    void addStaticCollisionProperties(KzPropertyList* list, void* owner);

    bool invalid() const { return *mpForcedInvalid; }
    void setInvalid() { *mpForcedInvalid = true; }

    // Binds the chain resource (one reference held; the same one again
    // rebuilds); builds the work arrays. False when nothing more is to be
    // done (null, or an allocation failed).
    bool setChain(rChain* chain);
    // Binds the collision resource and builds the shapes for the collision
    // model (requireModel: a collision model with joints must be bound).
    void setCollision(rChainCollision* collision, bool requireModel);
    // The data was replaced (its stamp moved) or its state asks for a rebind
    // (bits 0x22); the stamp alone tells whether the work still fits.
    bool chainReplaced() const;
    bool chainStampChanged() const;
    bool collisionStampChanged() const;
    bool collisionReplaced() const;

    // Whether every joint number of the chain resource maps to a joint of
    // the model.
    bool fitsModel(const uModel* model) const;
    bool shapesFitModel(const uModel* colModel) const;

    void initChainState(uModel* model);
    void setupColShapes(bool requireModel);
    void updateColShapeTargets();
    void rewindColShapes();
    void advanceColShapes();
    void commitColShapes();
    bool shapesMove() const { return mpColModel && mStaticColEnable && mpShapes; }

    // Model movement since the last step, its rotation, no hit yet.
    void beginStep(const uModel* model);
    // One step of every chain over stepTime (shape targets first).
    void stepOnce(f32 stepTime);
    void stepAllChains();
    void stepChain(u32 c);
    void endStep(const uModel* model);
    // The motion state after a restart: no movement, the model's rotation and
    // position, no hit.
    void resetMotion(const uModel* model);

    // The chain box and the world query.
    void updateBounds();
    // The collider node: created with the box as its geometry.
    bool createColliderNode();
    void deleteColliderNode();
    void setColliderCollision(bool on);
    // The move's collider step: hit list emptied, the node registered for
    // this frame with `callback` on `owner`.
    void queryColliders(KzObject* owner, sCollision::ActiveNodeInfo::ContactCallback callback);
    // A hit geometry; beyond eight the eighth is replaced.
    void onColliderHit(u32 skip, KzGeometry* geometry);
    // Origin shift of every stored position (the pose arrays are the owner's).
    void shift(const KzVector3& d, const uModel* model);

    ChainStage makeStage(u32 c);
    u32 getChainNum() const { return mpChain ? mpChain->getChainNum() : 0; }
    ChainJointWork* getWork(u32 c) const { return mppWork && c < mWorkNum ? mppWork[c] : nullptr; }
    const ChainInfo* getInfo(u32 c) const { return mpChain ? mpChain->getChainInfo(c) : nullptr; }

    ChainParam mCP;
    ChainPoseBlock* mpPoses;
    bool* mpForcedInvalid;
    KzAllocator* mpClassHeap;
    rChain* mpChain = nullptr;
    u32 mChainStamp = 0;
    ChainJointWork** mppWork = nullptr;
    u32 mWorkNum = 0;
    rChainCollision* mpCollision = nullptr;
    u32 mCollisionStamp = 0;
    ColShapeWork* mpShapes = nullptr;
    u32 mShapeNum = 0;  // records behind mpShapes (mCP.mColInfoNum is editable)
    uModel* mpColModel = nullptr;
    uModel* mpPrevColModel = nullptr;
    bool mStaticColEnable = false;
    bool mScrCollision = false;
    bool mColliderCollision = false;
    u32 mSbcType = 0x7FFFFFFF;
    u32 mSbcFilter = 0x3FFFFFFF;
    u32 mColliderType = 1;
    u32 mColliderFilter = 0x3FFFFFFF;
    sCollision::Node* mpColliderNode = nullptr;
    KzGeomAABB mChainBox;
    KzGeometry* mColliderHits[nChainSim::COLLIDER_HIT_MAX] = {};
    u32 mColliderHitNum = 0;
    void* mpCandidates = nullptr;
    u32 mLastHitTag = nChainSim::HIT_NONE;
    bool mRefused = false;  // the bound chain names a joint the model lacks

private:
    void freeWork();
    void freeShapes();
    void releaseCandidates();
};

#pragma once
// uModel: the skinned model unit, a base model with a skeleton. It keeps one
// joint record per joint of its model resource, eight motion layers played
// from sixteen motion-list slots, the order in which joint matrices are
// computed (each joint after its parent and after the joints its constraints
// read), the waist and foot settings of the procedural joint solvers, the
// morph weights and the deform textures used when it is drawn.
//
// The first unit pass of a frame runs, in order: the base model move, the
// joint attribute texture, the motion update (start pending layers, root
// motion, joint evaluation, frame step; uModelMotion*.cpp), the local
// matrix update (the joint-solver pass when a typed joint was evaluated,
// then the fade of the pose snapshots), the world matrix update (joint
// matrices in depth order, each followed by its constraint chain) and the
// bounds.
//
// Joints are addressed by array index (mParent, mSymmetry, the depth order)
// and by joint number (mNo), which the resource's 256-byte map turns into an
// index (255 none). Motion ids are u16: slot (0-15) in bits 8-11, motion
// number in bits 0-7, 0xFFFF none.
//
// mMotionCalcFlag: bits 0-23 the OR of the used layers' attributes (and of
// the sticky word), rebuilt every update; model switches 24 constraints on,
// 25 a typed joint is driven, 26 joint matrices without scale, 27 no joint
// matrices, 28 rest pose is identity, 29 some layer has a motion, 31 full
// joint evaluation.
#include "engine/core/KzCurve.h"
#include "engine/model/TrackCursor.h"
#include "engine/model/uBaseModel.h"

class rMotionList;
class uConstraint;
namespace nDraw {
class Texture;
}

class uModel : public uBaseModel {
    KZ_DTI_DECLARE(uModel)
public:
    static constexpr u32 LAYER_NUM = 8;
    static constexpr u32 MOTION_LIST_NUM = 16;
    static constexpr u16 NO_MOTION = 0xFFFF;
    static constexpr u8 NO_JOINT = 255;

    enum : u32 {
        CALC_CONSTRAINT = 1u << 24,
        CALC_TYPED_JOINT = 1u << 25,
        CALC_NO_SCALE = 1u << 26,
        CALC_NO_MATRIX = 1u << 27,
        CALC_REST_IDENTITY = 1u << 28,
        CALC_PLAYING = 1u << 29,
        CALC_FULL = 1u << 31,
    };

    class Joint;

    // The record by which a joint reaches its constraint chain; the
    // constraint unit base implements it (uConstraint.h).
    class Constraint : public KzObject {
        KZ_DTI_DECLARE(Constraint)
    public:
        virtual void solve(Joint* joint, uModel* model) = 0;
        virtual u32 getDependJointNum() = 0;
        virtual Joint* getDependJoint(u32 index) = 0;
        virtual uConstraint* getParent() = 0;
        virtual Constraint* getNext() = 0;
        virtual Constraint* getPrev() = 0;

        // Chain operations on a constraint unit (uConstraint.cpp). attach
        // refuses a null model, a number above 255, a number without a joint
        // and a joint that already holds 32 constraints.
        static bool attach(uConstraint* unit, uModel* model, u32 jointNo);
        static bool attachJoint(uConstraint* unit, Joint* joint);
        static bool detach(uConstraint* unit);
        static void sortChain(uConstraint* unit);
    };

    class alignas(16) Joint : public KzObject {
        KZ_DTI_DECLARE(Joint)
    public:
        // mAttr bits.
        enum : u8 {
            ATTR_NO_MOTION = 0x01,
            ATTR_GROUND = 0x02,
            ATTR_NEW_GROUND = 0x04,
            ATTR_ROT_INVERSE = 0x08,
            ATTR_NO_MATRIX = 0x20,
            ATTR_NO_SNAPSHOT = 0x40,
        };
        // Dependency flags.
        enum : u8 { DEPEND_MARK = 0x01, DEPEND_VISIT = 0x02 };

        Joint();
        ~Joint() override;
        void createProperty(KzPropertyList* list) override;

        Joint* getParent() const;
        void setConstraint(Constraint* constraint);
        u8 getCalcNo() const;
        void setQuat(const KzVector3& q) { mQuat = q; }
        void setWorldPosition(const KzVector3& p);
        // mQuat, mScale, mTrans from the world matrix and the parent's (or
        // the unit's). A row shorter than 2^-23 is not divided, and its scale
        // ratio is 0.
        void updateLocalFromWorld(uModel* model, bool withScale);
        // mQuat from the rotation part, mTrans from the position row.
        void setFromMatrix(const KzMatrix& m);
        // The local matrix without scale.
        KzMatrix* getLocalMatrix(KzMatrix* out) const;

        Constraint* mpConstraint = nullptr;
        f32 mLength = 0.0f;
        u32 mDepth = 0;
        KzMatrix mWmat;
        KzVector3 mOffset{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mQuat{0.0f, 0.0f, 0.0f, 1.0f};
        KzVector3 mScale{1.0f, 1.0f, 1.0f, 0.0f};
        KzVector3 mTrans{0.0f, 0.0f, 0.0f, 0.0f};
        u8 mAttr = 0;
        u8 mParent = NO_JOINT;
        u8 mType = 0;
        u8 mNo = 0;
        u8 mSymmetry = NO_JOINT;
        u8 mChildNum = 0;
        u8 mDependFlags = 0;
        uModel* mpOwner = nullptr;
        u32 mShaderAttributes = 0;

    private:
        u32 getAttrProperty() const { return mAttr; }
        void setAttrProperty(u32 v) { mAttr = static_cast<u8>(v); }
        u32 getParentProperty() const { return mParent; }
        void setParentProperty(u32 v) { mParent = static_cast<u8>(v); }
        u32 getSymmetryProperty() const { return mSymmetry; }
        void setSymmetryProperty(u32 v) { mSymmetry = static_cast<u8>(v); }
        u32 getTypeProperty() const { return mType; }
        void setTypeProperty(u32 v) { mType = static_cast<u8>(v); }
        u32 getNoProperty() const { return mNo; }
        void setNoProperty(u32 v) { mNo = static_cast<u8>(v); }
        u32 getChildNumProperty() const { return mChildNum; }
    };

    // A dependency node; the model evaluates by its depth order, not by these.
    class JointDAGNode : public KzObject {
        KZ_DTI_DECLARE(JointDAGNode)
    public:
        JointDAGNode();
        ~JointDAGNode() override;
        JointDAGNode** mpChildren = nullptr;
        u32 mChildCapacity = 0;
        u32 mChildNum = 0;
        u32 mValue0 = 0;
        u32 mValue1 = 0;
        bool mFlag = false;
    };

    // Per joint per layer: the three cursors and the drive flags.
    struct JointTrackWork {
        enum : u32 {
            ROT = 0x1, TRANS = 0x2, SCALE = 0x4, CHAIN = 0x8,
            ROT_FULL = 0x10, TRANS_FULL = 0x20, SCALE_FULL = 0x40,
        };
        TrackCursor mRot;
        TrackCursor mTrans;
        TrackCursor mScale;
        u32 mFlags;
    };
    // Per key-frame channel per layer: the current key and the values (the
    // bits of an s32 or an f32 by the channel's kind).
    struct KeyFrameState {
        u32 mKey;
        u32 mValue;
        u32 mPrev;
    };
    // Per joint: the pose captured when a cross-fading motion started.
    struct PoseSnapshot {
        enum : u32 { CAPTURE = 0x8, CAPTURED = 0x10, BLOCKED = 0x20 };
        s32 mLayer;
        u32 mFlags;
        KzVector3 mQuat;
        KzVector3 mTrans;
        KzVector3 mScale;
    };

    class Motion : public KzObject {
        KZ_DTI_DECLARE(Motion)
    public:
        enum : u16 { STATE_ENDING = 0x0001, STATE_PENDING = 0x0002, STATE_END = 0x0004, STATE_FADING = 0x0100 };
        enum : u32 {
            ATTR_NO_ROOT = 0x1,
            ATTR_ROOT_FROM_ZERO = 0x2,
            ATTR_ONESHOT = 0x4,
            ATTR_NO_LOOP_TRANS = 0x8,
            ATTR_FROZEN = 0x10,
            ATTR_ABS_TRANS = 0x20,
            ATTR_SCALE = 0x40,
            ATTR_ABS_ROT = 0x80,
            ATTR_MIRROR = 0x100,
            ATTR_NO_JOINTS = 0x200,
            ATTR_ROOT_PREV_STEP = 0x400,
            ATTR_WHOLE_FRAMES = 0x800,
            ATTR_NO_LOOP_ROT = 0x1000,
            ATTR_ABS_TRANS_SCALED = 0x2000,
            ATTR_INFO_FLAG0 = 0x4000,
            ATTR_MIRROR_ROOT = 0x8000,
            ATTR_CONTINUE_ROOT = 0x10000,
            ATTR_FROM_OVER_FRAME = 0x20000,
            ATTR_ADDITIVE = 0x40000,
            ATTR_OVERWRITE = 0x80000,
            ATTR_INFO_FLAG1 = 0x100000,
            ATTR_NO_LOOKAHEAD = 0x200000,
        };

        Motion();
        ~Motion() override;
        void createProperty(KzPropertyList* list) override;

        bool hasMotion() const { return mMotionNo != NO_MOTION; }
        bool isEnd() const { return (mState & STATE_END) != 0; }
        bool isEnding() const { return (mState & (STATE_ENDING | STATE_END)) != 0; }
        // OR of the bits of the segments of sequence track `index` that
        // overlap frames from..to; 0 without a track or for an index above 3.
        u32 getSequence(u32 index, s32 from, s32 to) const;
        void setMotionNo(u32 id);
        void updateKeyFrames(f32 frame);
        s32 getKeyFrameInt(u32 channel) const;
        f32 getKeyFrameFloat(u32 channel) const;

        u16 mMotionNo = NO_MOTION;
        u16 mState = 0;
        u16 mPrevState = 0;
        u32 mAttr = 0;
        f32 mStartFrame = 0.0f;
        f32 mOverFrame = 0.0f;
        f32 mLastStep = 1.0f;
        KzVector3 mRestQuat{0.0f, 0.0f, 0.0f, 1.0f};
        KzVector3 mRestTrans{0.0f, 0.0f, 0.0f, 0.0f};
        f32 mInterFrame = 0.0f;
        f32 mInterCount = 0.0f;
        f32 mBlend = 1.0f;
        f32 mFrame = 0.0f;
        f32 mPrevFrame = 0.0f;
        f32 mFrameMax = 0.0f;
        f32 mLoopFrame = 0.0f;
        f32 mSpeed = 1.0f;
        f32 mInterRate = 0.0f;
        f32 mSampleFrame = 0.0f;
        f32 mNextSampleFrame = 0.0f;
        KzEaseCurve mInterCurve{0.0f, 0.0f};
        KzVector3 mPrevQuat{0.0f, 0.0f, 0.0f, 1.0f};
        KzVector3 mBaseQuat{0.0f, 0.0f, 0.0f, 1.0f};
        KzVector3 mRootQuat{0.0f, 0.0f, 0.0f, 1.0f};
        KzVector3 mPrevTrans{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mBaseTrans{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mRootTrans{0.0f, 0.0f, 0.0f, 0.0f};
        TrackCursor mRootTransCursor;
        TrackCursor mRootQuatCursor;
        const rMotionList::SequenceTrack* mpSequenceTrack[4] = {};
        u32 mSequence[4] = {};
        u32 mPrevSequence[4] = {};
        JointTrackWork* mpJointWork = nullptr;
        u32 mKeyFrameNum = 0;
        const rMotionList::KeyFrameTrack* mpKeyFrameTrack = nullptr;
        KeyFrameState* mpKeyFrameWork = nullptr;
        // The list the track pointers above point into.
        const rMotionList* mpList = nullptr;
        uModel* mpModel = nullptr;

    private:
        u32 getMotionNoProperty() const { return mMotionNo; }
        void setMotionNoProperty(u32 v) { setMotionNo(v); }
        f32 getFrameProperty() const { return mPrevFrame; }
        void setFrameProperty(f32 v) { mFrame = mPrevFrame = v; }
        u32 getKeyFrameNumProperty() const { return mKeyFrameNum; }
        bool getHasKeyFrame(u32 i) const;
        u32 getKeyFrame(u32 i) const;
        u32 getPrevKeyFrame(u32 i) const;
        u32 getKeyFrameWork(u32 i) const;
    };

    uModel();
    ~uModel() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void draw(cDraw* draw) override;
    void shiftPosition(const KzVector3* offset, u32 word) override;
    void updateLocalMatrix() override;
    void updateWorldMatrix() override;
    KzMatrix* getJointMatrix(s32 jointNo) override;
    void setModel(rModel* model) override;
    void prepareDraw(cDraw* draw) override;
    void drawParts(cDraw* draw, rModel* model, nDraw::Material** materials, const KzVector3& position,
                   s32 planeMask) override;
    void cullCachedParts(cDraw* draw, nDraw::CommandCache* cache, rModel* model, s32 planeMask, u32 lodMask) override;
    virtual void updateWorldMatrixEx(u32 flags);
    virtual bool setMotion0(u32 id, f32 interFrames, f32 start, f32 speed, u32 flags);
    // Starts a motion on a layer; false when the id names no loaded motion
    // (the layer is emptied) and for a layer at or above mBlendNum (nothing
    // written).
    virtual bool setMotion(u32 layer, u32 id, f32 interFrames, f32 start, f32 speed, u32 flags);
    virtual void updateJoints();
    virtual bool adjustLimbTarget(Joint* joint, const KzVector3& point);
    virtual bool adjustFootTarget(Joint* joint, const KzVector3& point);

    // ---- layers (uModelMotion.cpp) ----
    // False (nothing changed) above 8 layers.
    bool setBlendNum(u32 n);
    // False (nothing changed) for slot 16 or more.
    bool setMotionList(rMotionList* list, u32 slot);
    rMotionList* getMotionList(u32 slot) const { return slot < MOTION_LIST_NUM ? mpMotionList[slot] : nullptr; }
    const rMotionList::MotionInfo* getMotionInfo(u32 id) const;
    Motion* getMotion(u32 layer) { return layer < LAYER_NUM ? &mMotion[layer] : nullptr; }
    u32 getBlendNum() const { return mBlendNum; }
    u32 getKeyFrameNum() const { return mKeyFrameNumSetting; }

    // ---- the motion update (uModelMotionUpdate.cpp, uModelBlend.cpp) ----
    void updateMotion();
    void startMotions();
    void setupMotionTracks(u32 layer, const rMotionList::MotionInfo* info);
    void evaluateMotions();
    void calcSampleFrames();
    void resetRestPose();
    void advanceMotions();
    void applyPoseSnapshots();
    void updateRootMotion();
    void blendJoints();
    void blendJointsFull();
    void mirrorJointPose(u32 joint, KzVector3* trans, KzVector3* rot) const;
    bool isRestPoseIdentity() const { return (mMotionCalcFlag & CALC_REST_IDENTITY) != 0; }

    // ---- joints (uModelJoint.cpp) ----
    Joint* getJoint(u32 index) const { return mJoint && index < mJointNum ? &mJoint[index] : nullptr; }
    Joint* getJointByNo(u32 no) const;
    u32 getJointNum() const { return mJointNum; }
    const u8* getJointNoMap() const { return mpJointNoMap; }
    const u8* getCalcOrder() const { return mpCalcOrder; }
    static bool isValidJointNo(const uModel* model, u32 jointNo);
    void buildJointOrder();
    void rebuildJointDependency();
    void sortJointOrder();
    void calcJointDepth(Joint* joint);
    u32 calcDependDepth(Constraint* record);
    void markJointDependency(Joint* joint);
    void updateJointMatrices(const u8* order, u32 count, u32 flags);
    void calcJointWorld(Joint* joint);
    void calcJointWorldAxisScale(Joint* joint);
    void calcJointWorldUnitScale(Joint* joint);
    void calcJointWorldNoScale(Joint* joint);
    void updateBounds();
    void requestJointDependencyUpdate() { mJointDependencyRequest = true; }

    // ---- the joint-solver pass (uModelSolver.cpp) ----
    // The limb solvers a joint type selects, and what a type hands them.
    enum LimbSolver : u8 {
        SOLVER_NONE,
        SOLVER_TYPE3,
        SOLVER_TYPE5,
        SOLVER_TYPE7,
        SOLVER_TYPE11,
        SOLVER_TYPE13,
        SOLVER_TYPE15,
        SOLVER_TYPE17,
        SOLVER_TYPE42,
        SOLVER_TWO_BONE,
        SOLVER_TWO_BONE_TIP,
        SOLVER_NUM
    };
    struct LimbSolverCall {
        LimbSolver solver;
        f32 sign;
        f32 bend;
        bool flagA;
        bool flagB;
    };
    // (model, base matrix W, the typed joint's number, its type, the call).
    using LimbSolverFunc = void (*)(uModel* model, const KzMatrix& base, u8 jointNo, u8 type,
                                    const LimbSolverCall& call);
    static LimbSolverCall getLimbSolverCall(u8 type);
    // The limb solvers register here; a kind without one calls nothing.
    static void setLimbSolver(LimbSolver solver, LimbSolverFunc func);
    // The waist step, the limb solvers in joint-array order, the parent
    // rotation cancel blend, and joint 0 lowered by the waist adjustment.
    void solveJoints();
    // The limb solvers (uModelLimb.cpp), called with the pass's base matrix
    // W and the chain's first joint number; a chain with a joint missing, a
    // bone without length or its target on the root is left as it was.
    // Hinge limb: root, middle, end; the hint in the root's mTrans is the
    // hinge axis or, with pole, a pole direction, taken in the root's parent
    // frame or, with grandparent, its grandparent's.
    void solveHingeLimb(const KzMatrix& frame, u8 no, f32 side, bool grandparent, bool pole);
    // Split limb: root, middle, bend joint on the middle, end; the hint is
    // taken in the grandparent frame.
    void solveSplitLimb(const KzMatrix& frame, u8 no, f32 side, bool pole);
    // Foot limb: root, middle, end, foot; the motion places the foot and the
    // end is hung above it at the foot's bind offset. The hint in the root's
    // mTrans is the knee's hinge axis; bendSign picks the side it bends to.
    void solveFootLimb(const KzMatrix& frame, u8 no, f32 side, f32 bendSign);
    // Leg limb: root, middle, end; the hint is the hinge axis or, with pole,
    // a point the knee bends toward.
    void solveLegLimb(const KzMatrix& frame, u8 no, f32 side, f32 bendSign, bool pole);
    // Pole limb: root, middle, end; the middle joint bends toward the hint.
    void solvePoleLimb(const KzMatrix& frame, u8 no, f32 side);
    // Split upper leg: root, thigh, second thigh joint, end; the knee is on
    // the triangle and the root and thigh take a share of its bend.
    void solveSplitUpperLeg(const KzMatrix& frame, u8 no, f32 side, f32 bendSign);
    // Split lower leg: root, knee, shin joint, end; a knee bend past 50
    // degrees is shared with the shin joint, which is set back from the end
    // by the end's bind offset.
    void solveSplitLowerLeg(const KzMatrix& frame, u8 no, f32 side, f32 bendSign);
    // Reach limb: root, middle, end; the target is the end's mTrans as a
    // direction scaled by the lower bone from the root's parent. Without
    // endRotation the end takes the middle joint's rotation.
    void solveReachLimb(const KzMatrix& frame, u8 no, f32 side, bool endRotation, bool pole);
    // Two-bone limb: root, middle, end (types 23-28, 35-40); the end's
    // motion values are its target in the model's space, and the type picks
    // the root's local bend axis.
    void solveTwoBoneIK(const KzMatrix& frame, u8 no, u8 type);
    // Two-bone limb with a tip (types 29-34): the tip's motion values are the
    // target and the end is hung above it at the tip's rest offset.
    void solveTwoBoneIKTip(const KzMatrix& frame, u8 no, u8 type);
    // Installs the built limb solvers (done once at start-up as well).
    static void registerLimbSolvers();
    // The base matrix the solvers of the last pass received.
    const KzMatrix& getSolverBase() const { return mSolverBase; }

    // ---- skinning (uModelSkin.cpp) ----
    // Palette variant pair of a joint count: 0 A (up to 32 joints within the
    // skinning border), 1 B (33 up to the border), 2 C (above the border).
    static u32 paletteVariant(u32 jointNum, u32 skinningBorder);
    void createDeformTextures();
    void releaseDeformTextures();
    void updateJointAttributeTexture();
    // Writes the joints' skinning matrices into a palette block run (three
    // float4 columns of inverse bind x world each).
    void writePalette(void* block) const;
    void updatePosition(cDraw* draw);
    void updateNormal(cDraw* draw);
    void drawNormalPass(cDraw* draw, u32 shaderObject);
    nDraw::Texture* getJointAttrTexture(u32 parity) const { return parity < 2 ? mpJointAttrTex[parity] : nullptr; }
    s32 getPaletteSlot() const { return mPaletteSlot; }

    // The ground probe of adjustFootTarget: a segment cast against the
    // collision world (owner: the unit the query skips), answering the hit
    // point and the surface normal. It is installed over the collision
    // system's segment query by default (no ground while the collision
    // system is absent); with none installed the probe answers false and
    // changes nothing.
    using GroundQuery = bool (*)(const KzVector3& from, const KzVector3& to, cUnit* owner, KzVector3* hit,
                                 KzVector3* normal);
    static void setGroundQuery(GroundQuery query) { sGroundQuery = query; }
    static GroundQuery getGroundQuery() { return sGroundQuery; }

    // ---- fields ----
    u32 mJointNum = 0;
    Joint* mJoint = nullptr;
    const u8* mpJointNoMap;
    u8* mpCalcOrder = nullptr;
    u32 mModelStatus = 0;
    u32 mBlendNum = 4;
    u32 mMotionCalcFlag = 0;
    u32 mStickyAttr = 0;
    Motion mMotion[LAYER_NUM];
    f32 mMotionBlurDist = 2000.0f;
    f32 mMotionBlurLimite = 100.0f;
    s32 mPaletteSlot = -1;
    cUnit* mpCollisionOwner;
    KzVector3 mNullTransScale{1.0f, 1.0f, 1.0f, 0.0f};
    KzVector3 mDeltaPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mDeltaQuat{0.0f, 0.0f, 0.0f, 1.0f};
    PoseSnapshot* mpPoseSnapshot = nullptr;
    rMotionList* mpMotionList[MOTION_LIST_NUM] = {};
    u32 mKeyFrameNumSetting = 4;
    KeyFrameState* mpKeyFrameBlock = nullptr;
    bool mShowJointNo = true;
    bool mJointDependencyRequest = false;
    bool mUpdateNormal = false;
    f32 mMorphWeight[4] = {};
    nDraw::Texture* mpJointAttrTex[2] = {};
    KzVector3 mBasePlane{0.0f, 1.0f, 0.0f, 0.0f};
    f32 mWaistOffset = 0.0f;
    f32 mWaistAdjustFactor = 0.0f;
    f32 mWaistAdjust = 0.0f;
    KzEaseCurve mWaistAdjustCurve{0.33333f, 0.66666f};
    f32 mWaistAdjustSpeed = 2.0f;
    f32 mHeelHeight = 0.0f;
    f32 mRotInverseWeight = 1.0f;
    bool mAnkleAdjust = true;
    bool mFootAdjust = true;
    bool mSolverEnable = false;
    nDraw::Texture* mpDeformPosTex = nullptr;
    nDraw::Texture* mpDeformNormalTex = nullptr;
    nDraw::Texture* mpDeformAuxTex = nullptr;
    nDraw::Texture* mpDeformNormalWork = nullptr;

protected:
    // The deform stream of skinned primitives (stream 1: deform buffer B at
    // each primitive's deform offset) while drawParts or the deform pass
    // records.
    void addStreams(rModel* model, const rModel::Primitive& primitive, cDraw::StreamRecord* streams) override;
    bool mDeformStream = false;

    static const u8 kNoJointMap[256];
    static GroundQuery sGroundQuery;
    static LimbSolverFunc sLimbSolvers[SOLVER_NUM];
    KzMatrix mSolverBase;

private:
    // Frees the per-layer joint work and the key-frame block; allocates them
    // again for mBlendNum layers.
    void freeLayerWork();
    void allocLayerWork();
    void freeJoints();
    bool hasDeformData() const;

    // Reflected accessors.
    KzObject* getMotionListObject(u32 slot) const;
    void setMotionListObject(KzObject* object, u32 slot);
    u32 getMotionListNum() const { return MOTION_LIST_NUM; }
    u32 getBlendNumProperty() const { return mBlendNum; }
    void setBlendNumProperty(u32 n) { setBlendNum(n); }
    KzObject* getJointObject(u32 index) const { return getJoint(index); }
    u32 getJointNumProperty() const { return mJointNum; }
};

#pragma once
// uCnsSlopeControl: tilts one joint of a character so that its up axis
// follows the ground. The owner's sampling step takes the ground normal
// under the character and, when asked, normals a set distance in front of
// and behind it; the solve averages them, smooths the result over frames
// (mComplementFlag) and turns the joint's axes about a horizontal axis by
// the angle between world up and that normal, at most mSlopeBlend per frame
// while smoothing.
//
// The ground normal and the stage samples come from the game collision
// through the two queries below; while they are not installed the ground
// normal stays straight up and a sample keeps its last value.
#include "engine/model/uConstraint.h"

class uCharaBase;

class uCnsSlopeControl : public uConstraint {
    KZ_DTI_DECLARE(uCnsSlopeControl)
public:
    // The stage adjuster's ground normal of a character; false without one.
    using GroundNormalQuery = bool (*)(uCharaBase* owner, KzVector3* normal);
    // The stage triangle a vertical segment hits first; false without a hit.
    using StageTriangleQuery = bool (*)(const KzVector3& from, const KzVector3& to, KzVector3 corners[3]);
    static void setQueries(GroundNormalQuery ground, StageTriangleQuery stage) {
        sGroundNormal = ground;
        sStageTriangle = stage;
    }

    uCnsSlopeControl() = default;
    ~uCnsSlopeControl() override;

    void createProperty(KzPropertyList* list) override;
    void setup(uModel* model, u32 jointNo);
    void sample(uCharaBase* owner);
    void solve(uModel::Joint* joint, uModel* model) override;
    void onModelAttached() override;
    void onModelDetached() override;
    cResource* getResource() override { return nullptr; }

    const KzVector3& getBlendedNormal() const { return mBlendNormal; }
    const KzVector3& getFrontNormal() const { return mFrontNormal; }

    u32 mJointNo = 0;
    f32 mSlopeAngle = 0.0f;
    f32 mSlopeBlend = 0.1f;
    KzVector3 mGroundNormal{0.0f, 1.0f, 0.0f, 0.0f};
    bool mFrontCheck = false;
    f32 mFrontDistance = 0.0f;
    bool mBackCheck = false;
    f32 mBackDistance = 0.0f;
    bool mComplementFlag = true;
    bool mSlopeActiveFlag = false;

private:
    void sampleAt(uCharaBase* owner, f32 distance, KzVector3* normal) const;

    static GroundNormalQuery sGroundNormal;
    static StageTriangleQuery sStageTriangle;

    uCharaBase* mpOwner = nullptr;
    KzVector3 mBlendNormal{0.0f, 1.0f, 0.0f, 0.0f};
    KzVector3 mFrontNormal{0.0f, 1.0f, 0.0f, 0.0f};
    KzVector3 mBackNormal{0.0f, 1.0f, 0.0f, 0.0f};
};

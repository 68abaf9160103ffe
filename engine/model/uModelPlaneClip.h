#pragma once
// uModelPlaneClip: a skinned model that keeps a world-space clip plane
// n . p + d = 0 through a point offset from its world position. While
// mEnableClip is set the plane follows the unit every move; otherwise it
// keeps where it was last put.
#include "engine/model/uModel.h"

class uModelPlaneClip : public uModel {
    KZ_DTI_DECLARE(uModelPlaneClip)
public:
    uModelPlaneClip() = default;

    void createProperty(KzPropertyList* list) override;
    void move() override;

    KzVector3 getPlaneNormal() const { return KzVector3(mPlaneNormal.x, mPlaneNormal.y, mPlaneNormal.z, 0.0f); }
    KzVector3 getPlaneOffset() const { return KzVector3(mPlaneOffset.x, mPlaneOffset.y, mPlaneOffset.z, 0.0f); }
    // Normalised unless shorter than 2^-23, which is stored as it is; d is
    // not recomputed.
    void setPlaneNormal(const KzVector3& normal);
    // d follows the offset through the current world position.
    void setPlaneOffset(const KzVector3& offset);
    f32 getPlaneDistance() const { return mPlaneD; }

    bool mEnableClip = false;
    KzVector3 mPlaneOffset{0.0f, 0.0f, 0.0f, 0.0f};

private:
    void followUnit();
    const KzVector3* getPlaneNormalProperty(KzVector3* scratch) const {
        *scratch = getPlaneNormal();
        return scratch;
    }
    void setPlaneNormalProperty(const KzVector3* v) { setPlaneNormal(*v); }
    const KzVector3* getPlaneOffsetProperty(KzVector3* scratch) const {
        *scratch = getPlaneOffset();
        return scratch;
    }
    void setPlaneOffsetProperty(const KzVector3* v) { setPlaneOffset(*v); }

    KzVector3 mPlaneNormal{0.0f, 1.0f, 0.0f, 0.0f};
    f32 mPlaneD = 0.0f;
};

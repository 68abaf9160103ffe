#pragma once
// uModelSymmetry: a static model drawn mirrored. Where a material culls
// clockwise or counter-clockwise triangles, the draw context's first or
// second preset rasterizer state takes its place; every primitive sets the
// mirrored variant of switch 1511; in the layers that are not depth-sorted
// the primitives sort by depth alone (27 bits, no priority, no sort bias);
// per-primitive lights are bound also while a command cache is recorded.
#include "engine/model/uBaseModel.h"

class uModelSymmetry : public uBaseModel {
    KZ_DTI_DECLARE(uModelSymmetry)
public:
    uModelSymmetry();
    ~uModelSymmetry() override;

protected:
    bool primitiveLightsOn(cDraw* draw) const override;
    u32 unsortedLayerKey(cDraw* draw, const KzVector3& position, const rModel::Primitive& primitive,
                         u32 keyB) const override;
    void onPrimitiveState(cDraw* draw, const rModel::Primitive& primitive) override;
};

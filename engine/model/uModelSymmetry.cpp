#include "engine/model/uModelSymmetry.h"

#include "engine/render/cDraw.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/nDrawState.h"

KZ_DTI_DEFINE(uModelSymmetry, uBaseModel, 0, 0);

namespace {

constexpr u32 kSymmetrySwitch = 1511;
constexpr u32 kSymmetryOption = 1516;
constexpr u32 kSymmetryDepthMax = 0x7FFFFFF;

}  // namespace

uModelSymmetry::uModelSymmetry() = default;

uModelSymmetry::~uModelSymmetry() = default;

bool uModelSymmetry::primitiveLightsOn(cDraw* draw) const {
    return (getLightAttr() & 1) && (draw->state().drawMode & 0x0813);
}

u32 uModelSymmetry::unsortedLayerKey(cDraw* draw, const KzVector3& position, const rModel::Primitive&,
                                     u32) const {
    return static_cast<u32>(clampDepth(viewDepth(draw, position) + mWorldSphere.pos.w, kSymmetryDepthMax));
}

void uModelSymmetry::onPrimitiveState(cDraw* draw, const rModel::Primitive&) {
    const nDraw::Material* material = draw->getMaterial();
    const nDraw::RasterizerState* state = material ? material->getRasterizerState() : nullptr;
    const u32 cull = state ? (state->getDesc().flags >> 3) & 7 : 0;
    if (cull == 1) {
        draw->usePresetRasterizer(cDraw::PRESET_RASTERIZER_FIRST);
    } else if (cull == 2) {
        draw->usePresetRasterizer(cDraw::PRESET_RASTERIZER_SECOND);
    }
    draw->chooseEntry(kSymmetrySwitch, kSymmetryOption);
}

#include "prog/game/scroll/sScrollVisibility.h"

#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"
#include "prog/game/scroll/rScrollVisibility.h"
#include "prog/game/scroll/sScrollModel.h"

KZ_DTI_DEFINE(sScrollVisibility, cSystem, 0, 0);

namespace {

sScrollVisibility::StageLineFn gScrollStageLine = nullptr;

constexpr f32 SCROLL_FOV = 0.61086524f;  // 35 degrees
constexpr f32 SCROLL_DOWN = 500.0f;

}  // namespace

void sScrollVisibility::setStageLineCheck(StageLineFn fn) { gScrollStageLine = fn; }

sScrollVisibility::sScrollVisibility() = default;

sScrollVisibility::~sScrollVisibility() {
    for (u32 i = 0; i < SLOT_NUM; ++i) releaseSlot(i);
}

void sScrollVisibility::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    list->add(KzProperty::field("Flag", 0, this, &Flag));
}

bool sScrollVisibility::registerResource(rScrollVisibility* resource, u32 slot, s32 stage, s32 block) {
    // Loader slots are 0-3: anything else would write past the slots.
    if (slot >= SLOT_NUM) return false;
    releaseSlot(slot);
    for (u32 i = 0; i < SLOT_NUM; ++i) {
        if (mpSlots[i] && mpSlots[i] != resource && mpSlots[i]->mStage == stage && mpSlots[i]->mBlock == block) {
            releaseSlot(i);
            break;
        }
    }
    if (!resource) return true;
    resource->mStage = stage;
    resource->mBlock = block;
    mpSlots[slot] = resource;
    resource->addRef();
    return true;
}

bool sScrollVisibility::releaseSlot(u32 slot) {
    if (slot >= SLOT_NUM) return false;
    if (rScrollVisibility* held = mpSlots[slot]) {
        mpSlots[slot] = nullptr;
        held->release();
    }
    return true;
}

void sScrollVisibility::clear() {
    for (u32 i = 0; i < SLOT_NUM; ++i) releaseSlot(i);
    Flag &= ~FLAG_ENABLE;
}

void sScrollVisibility::setAllVisible(bool visible, bool alsoMove) {
    sScrollModel* registry = sScrollModel::peekInstance();
    if (!registry) return;
    for (cScrollCore::Link& link : registry->getCoreList()) link.item->setVisible(visible, alsoMove);
}

u32 sScrollVisibility::sectorMask(const KzVector3& position, const KzVector3& target) {
    f32 dx = target.x - position.x;
    f32 dz = target.z - position.z;
    const f32 lengthSq = dx * dx + dz * dz;
    if (lengthSq < 1.1920929e-7f) {
        dx = 0.0f;
        dz = 1.0f;
    } else {
        const f32 length = std::sqrt(lengthSq);
        dx /= length;
        dz /= length;
    }
    f32 a = std::acos(std::fmax(-1.0f, std::fmin(1.0f, dz)));
    if (dx < 0.0f) a = -a;
    const f32 half = SCROLL_FOV * 0.5f + 0.3926991f + 0.17453292f;
    if (a < 0.0f) a += 6.2831855f;
    u32 mask = 0;
    for (u32 k = 0; k < 8; ++k) {
        const f32 f = std::fabs(static_cast<f32>(k) * 0.7853982f - a);
        if (half >= f || half >= 6.2831855f - f) mask |= 1u << k;
    }
    return mask;
}

void sScrollVisibility::move() {
    if (!(Flag & FLAG_ENABLE)) return;
    sCamera* cameras = sCamera::getInstance();
    sCamera::Viewport* viewport = cameras ? cameras->getViewport(0) : nullptr;
    uCamera* camera = viewport ? viewport->mpCamera : nullptr;
    if (camera) {
        const KzVector3& position = camera->mCameraPos;
        const KzVector3 below(position.x, position.y - SCROLL_DOWN, position.z, position.w);
        u32 attributes[3] = {};
        if (gScrollStageLine && gScrollStageLine(position, below, attributes)) {
            mLocation.mStage = static_cast<s32>((attributes[0] >> 4) & 0xFFF);
            mLocation.mBlock = static_cast<s32>(attributes[1] & 0xF);
            mLocation.mPlane = static_cast<s32>((attributes[2] >> 4) & 0xFFF);
        } else {
            mLocation = Location{};
        }
        mDirectionMask = sectorMask(position, camera->mTargetPos);
    }
    apply();
}

void sScrollVisibility::apply() {
    rScrollVisibility* data = nullptr;
    for (rScrollVisibility* slot : mpSlots) {
        if (slot && slot->mStage == mLocation.mStage && slot->mBlock == mLocation.mBlock) {
            data = slot;
            break;
        }
    }
    cPlaneVisibility* plane = data ? data->findPlane(mLocation.mPlane) : nullptr;
    if (!plane) {
        setAllVisible(true, false);
        return;
    }
    sScrollModel* registry = sScrollModel::peekInstance();
    if (!registry) return;
    for (cScrollCore::Link& link : registry->getCoreList()) {
        cScrollCore* core = link.item;
        const cUnitVisibility* entry = plane->findUnit(core);
        if (!entry) {
            core->setVisible(true, false);
            continue;
        }
        switch (core->mKind) {
        case cScrollCore::KIND_MODEL:
            if (Flag & FLAG_MODELS) core->setVisible(entry->isVisible(mDirectionMask), false);
            break;
        case cScrollCore::KIND_WATER_SURFACE:
        case cScrollCore::KIND_WATER:
            core->setVisible(entry->isVisible(mDirectionMask), false);
            break;
        default:
            break;
        }
    }
}

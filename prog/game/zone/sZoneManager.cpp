#include "prog/game/zone/sZoneManager.h"

#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/system/cFrameClock.h"
#include "engine/unit/uCoord.h"
#include "engine/zone/ShapeInfoBase.h"
#include "engine/zone/cLayoutElement.h"
#include "engine/zone/cZoneLayout.h"
#include "engine/zone/sZone.h"
#include "prog/game/zone/cZoneCategory.h"

KZ_DTI_DEFINE(cCharaListener, cZoneListener, 0, 0);
KZ_DTI_DEFINE_NO_FACTORY(sZoneManager, cSystem, 0, 0);

namespace {

// Frames at 30 per second as seconds.
constexpr f32 ZONE_FRAME_SECONDS = 0.033333335f;

}  // namespace

// ---- listener ----

void cCharaListener::addHit(nZone::cLayoutElement* element) {
    mHitFlag |= HIT;
    if (!element) return;
    nZone::cContentsPool::cContentsList* list = element->getContentsList();
    if (!list) return;
    for (u32 i = 0; i < list->getContentsNum(); ++i) {
        cZoneContents* contents = list->getContents(i);
        if (!contents) continue;
        const KzDTI* dti = contents->getDTI();
        u32 slot = sZoneManager::HANDLE_NUM;
        if (dti == &cZoneContentsFilter::DTI) {
            slot = sZoneManager::SLOT_FILTERS;
        } else if (dti == &cZoneContentsLight::DTI) {
            slot = sZoneManager::SLOT_LIGHTS;
        } else if (dti == &cZoneContentsEffect::DTI) {
            slot = sZoneManager::SLOT_COLOR_CORRECT;
        } else if (dti == &cZoneContentsAddArrange::DTI) {
            slot = sZoneManager::SLOT_ARRANGE;
        }
        // Checkpoint contents go to the checkpoint system, which takes no
        // zone hand-over yet; a manager slot left empty is skipped.
        if (slot == sZoneManager::HANDLE_NUM) continue;
        if (sZoneManager* manager = sZoneManager::peekInstance(slot)) {
            manager->setZoneGroup(static_cast<s32>(element->mIndex));
        }
    }
}

KzVector3 cCharaListener::getPosition() const {
    if (!mpOwner) return KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    return KzVector3(mpOwner->mPos.x, mpOwner->mPos.y, mpOwner->mPos.z, 0.0f);
}

cZoneListener::Posture cCharaListener::getPosture() const {
    Posture p;
    p.p0 = getPosition();
    p.p1 = p.p0;
    if (mpOwner) p.p1.y += 100.0f;
    return p;
}

// ---- manager ----

sZoneManager::sZoneManager(u32 index) : cGameSystem<sZoneManager, 4>(index) {
    cleanup();
    mFlag |= FLAG_ACTIVE | FLAG_CREATED | FLAG_APPLY;
    mBlend = 1.0f;
}

sZoneManager::~sZoneManager() {
    if (sZone* zone = sZone::getInstance()) {
        zone->resetHandle(&mListener);
        for (HandleData& h : mHandles) {
            if (h.mHandle != NONE) zone->removeLayout(h.mHandle);
        }
    }
}

void sZoneManager::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cSystem::createProperty(list);
    list->add(P::field("mStatus", 0, this, &mStatus));
    list->add(P::field("mFlag", 0, this, &mFlag));
    list->add(P::field("mPrevStage", 0, this, &mPrevStage));
    list->add(P::field("mCurStage", 0, this, &mCurStage));
    list->add(P::field("mPrevBlock", 0, this, &mPrevBlock));
    list->add(P::field("mCurBlock", 0, this, &mCurBlock));
    list->add(P::field("mFixed", 0, this, &mFixed));
    list->add(P::field("mFixedStage", 0, this, &mFixedStage));
    list->add(P::field("mFixedBlock", 0, this, &mFixedBlock));
    list->add(P::event<&sZoneManager::toggleActive>("toggleActive", this));
}

void sZoneManager::clearZones() {
    for (ZoneData& z : mZones) z = ZoneData{};
}

void sZoneManager::setObserver(uCoord* unit) {
    mpObserver = unit;
    mListener.setOwner(unit);
}

void sZoneManager::cleanup() {
    setObserver(nullptr);
    sZone* zone = sZone::getInstance();
    if (zone) zone->resetHandle(&mListener);
    for (HandleData& h : mHandles) {
        if (h.mHandle != NONE && zone) zone->removeLayout(h.mHandle);
        h = HandleData{};
    }
    clearZones();
    mFlag |= FLAG_APPLY;
    mStatus &= ~0x1Fu;
    mFixed = false;
    mFixedStage = 0;
    mFixedBlock = 0;
    mPrevStage = mCurStage = mPrevBlock = mCurBlock = -1;
    mCurrentSlot = NO_SLOT;
}

void sZoneManager::initialize() {
    mPrevStage = mCurStage = mPrevBlock = mCurBlock = -1;
    mCurrentSlot = NO_SLOT;
    mStatus &= ~STATUS_LAYOUT;
    if (sZone* zone = sZone::getInstance()) zone->resetHandle(&mListener);
    clearZones();
}

u32 sZoneManager::addZoneLayout(rZone* zone, s32 stage, s32 block) {
    sZone* zones = sZone::getInstance();
    if (!zones) return NONE;
    for (HandleData& h : mHandles) {
        if (h.mHandle != NONE) continue;
        const u32 handle = zones->addLayout(zone, nullptr);
        if (handle == NONE) return NONE;
        h.mHandle = handle;
        h.mStage = static_cast<u32>(stage);
        h.mBlock = static_cast<u32>(block);
        mStatus |= STATUS_LAYOUT;
        return handle;
    }
    return NONE;
}

void sZoneManager::removeZoneLayout(u32 handle) {
    if (handle == NONE) return;
    sZone* zones = sZone::getInstance();
    if (zones && mListener.mTargetZoneLayoutIndex == handle) zones->resetHandle(&mListener);
    for (HandleData& h : mHandles) {
        if (h.mHandle != handle) continue;
        if (static_cast<s32>(h.mStage) == mCurStage && static_cast<s32>(h.mBlock) == mCurBlock) clearZones();
        if (zones) zones->removeLayout(handle);
        h = HandleData{};
        return;
    }
}

u32 sZoneManager::findHandle(s32 stage, s32 block) const {
    for (const HandleData& h : mHandles) {
        if (h.mHandle != NONE && h.mStage == static_cast<u32>(stage) && h.mBlock == static_cast<u32>(block)) {
            return h.mHandle;
        }
    }
    return NONE;
}

void sZoneManager::setElementEnable(s32 stage, s32 block, u32 zoneIndex, bool enable) {
    sZone* zones = sZone::getInstance();
    const u32 handle = findHandle(stage, block);
    if (!zones || handle == NONE) return;
    cZoneLayout* layout = zones->getLayout(handle);
    nZone::cLayoutElement* element = layout ? layout->getElement(zoneIndex) : nullptr;
    if (element) element->setEnable(enable);
}

void sZoneManager::setZoneGroup(s32 zoneIndex) {
    for (const ZoneData& z : mZones) {
        if (z.mUpdate == zoneIndex) return;
    }
    for (ZoneData& z : mZones) {
        if (z.mUpdate == -1) {
            z.mUpdate = zoneIndex;
            return;
        }
    }
}

f32 sZoneManager::getDecayWeight(u32 record, const KzVector3& position) const {
    if (record >= HANDLE_NUM) return 0.0f;
    const nZone::cLayoutElement* element = mZones[record].mpElement;
    const nZone::ShapeInfoBase* shape = element ? element->getShape() : nullptr;
    if (!shape) return 0.0f;
    switch (shape->getShapeType()) {
    case nZone::SHAPE_AABB:
    case nZone::SHAPE_OBB:
    case nZone::SHAPE_SPHERE:
    case nZone::SHAPE_CAPSULE:
    case nZone::SHAPE_CYLINDER:
    case nZone::SHAPE_CONE:
        return shape->getDecayRate(position);
    case nZone::SHAPE_GLOBAL:
        return 1.0f;
    default:
        return 0.0f;
    }
}

f32 sZoneManager::getDecayWeightAtObserver(u32 record) const {
    const KzVector3 origin(0.0f, 0.0f, 0.0f, 0.0f);
    return getDecayWeight(record, mpObserver ? mpObserver->mPos : origin);
}

void sZoneManager::toggleActive() {
    mFlag ^= FLAG_ACTIVE;
    mFlag |= FLAG_APPLY;
    clearZones();
    mPrevStage = mCurStage = mPrevBlock = mCurBlock = -1;
    mCurrentSlot = NO_SLOT;
}

void sZoneManager::move() { update(); }

bool sZoneManager::update() {
    if (!mpObserver) return false;
    if (!(mStatus & STATUS_LAYOUT) || !(mFlag & FLAG_ACTIVE)) return true;
    mStatus &= ~(STATUS_ZONE | STATUS_NEW_BLOCK);
    sZone* zones = sZone::getInstance();
    if (zones && mListener.mTargetZoneLayoutIndex != NONE) {
        mListener.beginCheck();
        zones->checkListener(&mListener);
        mListener.endCheck(mpObserver->mDeltaTime * ZONE_FRAME_SECONDS);
    }
    preUpdate();

    // Only the fixed block locates while characters with stage adjusters
    // are not part of the game.
    if (mFixed && (mFixedStage != mCurStage || mFixedBlock != mCurBlock)) {
        mPrevStage = mCurStage;
        mPrevBlock = mCurBlock;
        mCurStage = mFixedStage;
        mCurBlock = mFixedBlock;
        for (s32 i = 0; i < static_cast<s32>(HANDLE_NUM); ++i) {
            const HandleData& h = mHandles[i];
            if (h.mHandle != NONE && h.mStage == static_cast<u32>(mCurStage) &&
                h.mBlock == static_cast<u32>(mCurBlock)) {
                mCurrentSlot = i;
                if (zones) {
                    zones->resetHandle(&mListener);
                    zones->bindListener(&mListener, h.mHandle);
                }
                break;
            }
        }
        clearZones();
        mStatus &= ~(STATUS_ZONE | STATUS_ZONES | STATUS_DECAY);
        mStatus |= STATUS_NEW_BLOCK;
    }

    bool changed = false;
    for (const ZoneData& z : mZones) changed = changed || z.mUpdate != z.mCurrent;
    if (changed) {
        for (ZoneData& z : mZones) {
            z.mOld = z.mCurrent;
            z.mCurrent = z.mUpdate;
        }
        refresh();
    }
    for (ZoneData& z : mZones) {
        z.mUpdate = -1;
        z.mDecayPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        z.mDecayWeight = 1.0f;
    }

    if (mStatus & STATUS_DECAY) {
        const KzVector3& pos = mpObserver->mPos;
        for (ZoneData& z : mZones) {
            const nZone::ShapeInfoBase* shape = z.mCurrent != -1 && z.mpElement ? z.mpElement->getShape() : nullptr;
            if (shape && shape->mDecay != 1.0f) {
                if (pos.x != z.mDecayPos.x || pos.y != z.mDecayPos.y || pos.z != z.mDecayPos.z) {
                    z.mDecayPos = KzVector3(pos.x, pos.y, pos.z, 0.0f);
                    z.mDecayWeight = shape->mDecay;
                }
            } else {
                z.mDecayPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
                z.mDecayWeight = 1.0f;
            }
        }
    }
    return applyZoneContents();
}

void sZoneManager::refresh() {
    mStatus &= ~(STATUS_ZONE | STATUS_ZONES | STATUS_DECAY);
    for (ZoneData& z : mZones) z.mpElement = nullptr;
    const u32 handle = mCurrentSlot < static_cast<s32>(HANDLE_NUM) ? mHandles[mCurrentSlot].mHandle : NONE;
    sZone* zones = sZone::getInstance();
    cZoneLayout* layout = zones && handle != NONE ? zones->getLayout(handle) : nullptr;
    if (!layout) return;
    const char* name = layout->getName();
    if (std::strcmp(name ? name : "", mCategoryName.c_str()) != 0) return;
    u32 withZone = 0;
    for (ZoneData& z : mZones) {
        if (z.mCurrent == -1) continue;
        z.mpElement = layout->getElement(static_cast<u32>(z.mCurrent));
        const nZone::ShapeInfoBase* shape = z.mpElement ? z.mpElement->getShape() : nullptr;
        if (shape && shape->mDecay < 1.0f) mStatus |= STATUS_DECAY;
        ++withZone;
        mStatus |= withZone == 1 ? STATUS_ZONE : STATUS_ZONES;
    }
}

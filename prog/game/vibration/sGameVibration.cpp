#include "prog/game/vibration/sGameVibration.h"

#include <algorithm>
#include <array>

#include "engine/app/rVibration.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/sResource.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"

KZ_DTI_DEFINE(sGameVibration, sVibration, 0, 0);

namespace {

sGameVibration* gpGameVibration = nullptr;

constexpr u32 kAllCameras = 0xFFu << 16;

constexpr std::array<u8, sGameVibration::PATTERN_NUM> makePriorities() {
    std::array<u8, sGameVibration::PATTERN_NUM> p{};
    struct Run {
        u32 first, last;
        u8 priority;
    };
    constexpr Run runs[] = {{0, 0, 6},   {1, 3, 4},   {4, 8, 3},   {9, 9, 4},   {10, 10, 3}, {11, 12, 2},
                            {13, 13, 4}, {14, 21, 5}, {22, 23, 3}, {24, 24, 1}, {25, 26, 3}, {27, 27, 4},
                            {28, 35, 2}, {36, 36, 3}, {37, 43, 5}, {44, 44, 4}, {45, 49, 5}, {50, 50, 4},
                            {51, 53, 5}, {54, 54, 4}, {55, 55, 5}, {56, 56, 4}, {57, 57, 5}, {58, 235, 6}};
    for (const Run& r : runs)
        for (u32 i = r.first; i <= r.last; ++i) p[i] = r.priority;
    return p;
}

constexpr std::array<u8, sGameVibration::PATTERN_NUM> kPriorities = makePriorities();

}  // namespace

f32 sGameVibration::AttenuateDistMin = 7.5f;
f32 sGameVibration::AttenuateDistMax = 15.0f;
u32 sGameVibration::AttenuatePriority = 2;

u32 sGameVibration::getPriority(u32 pattern) { return pattern < PATTERN_NUM ? kPriorities[pattern] : 0; }

sGameVibration::sGameVibration() { gpGameVibration = this; }

sGameVibration::~sGameVibration() {
    if (mpPending) mpPending->release();
    mpPending = nullptr;
    if (gpGameVibration == this) gpGameVibration = nullptr;
}

sGameVibration* sGameVibration::getInstance() { return gpGameVibration; }

void sGameVibration::createProperty(KzPropertyList* list) {
    sVibration::createProperty(list);
    list->add(KzProperty::field("AttenuateDistMin", 0, this, &AttenuateDistMin));
    list->add(KzProperty::field("AttenuateDistMax", 0, this, &AttenuateDistMax));
    list->add(KzProperty::field("AttenuatePriority", 0, this, &AttenuatePriority));
    list->add(KzProperty::accessor<KzProperty::TYPE_F32, &sGameVibration::getVibOffsetRate,
                                   &sGameVibration::setVibOffsetRate>("mVibOffsetRate", 0, this));
}

bool sGameVibration::loadResource() {
    if (mLoaded) return true;
    if (!mpPending) {
        sResource* manager = sResource::getInstance();
        if (!manager) return false;
        cResource* r = manager->create(&rVibration::DTI, RESOURCE_PATH, sResource::FLAG_REQUEST);
        if (!r) return false;
        if (!r->isKindOf(rVibration::DTI)) {
            r->release();
            return false;
        }
        mpPending = static_cast<rVibration*>(r);
    }
    if (!mpPending->isLoaded() || mpPending->isFailed()) return false;
    rVibration* loaded = mpPending;
    mpPending = nullptr;
    applyResource(loaded);
    return true;
}

void sGameVibration::applyResource(rVibration* resource) {
    if (!resource) return;
    static const u32 levels[] = {rVibration::PAD_LOW_START, rVibration::PAD_LOW_END, rVibration::PAD_HIGH_START,
                                 rVibration::PAD_HIGH_END};
    for (u32 list = 0; list < resource->getListNum(); ++list) {
        const u32 record = resource->getPadRecord(list);
        if (!record) continue;
        for (u32 at : levels)
            resource->writeF32(record + at, std::min(resource->readF32(record + at) * mVibOffsetRate, 1.0f));
    }
    setVibration(resource);
    mLoaded = true;
}

s32 sGameVibration::request(u32 pattern) {
    // The game's flag that refuses vibrations belongs to the game-flags
    // system, which does not exist yet.
    if (pattern >= PATTERN_NUM) return -1;
    return sVibration::request(pattern, kPriorities[pattern], (mVibPad & 0xFF) | kAllCameras, nullptr);
}

s32 sGameVibration::requestAt(u32 pattern, const KzVector3& position) {
    if (pattern >= PATTERN_NUM) return -1;
    // Weakened by the distance to the camera of viewport 0, when it has one.
    u32 priority = kPriorities[pattern];
    sCamera* cameras = sCamera::getInstance();
    if (const uCamera* camera = cameras ? cameras->getViewport(0)->mpCamera : nullptr)
        priority = attenuatePriority(priority, (position - camera->mCameraPos).lengthSq());
    if (priority == 0) return -1;
    return sVibration::requestAtPosition(pattern, priority, position, (mVibPad & 0xFF) | kAllCameras, nullptr);
}

u32 sGameVibration::attenuatePriority(u32 priority, f32 d2) {
    const f32 rmin = AttenuateDistMin * 100.0f;
    const f32 rmax = AttenuateDistMax * 100.0f;
    if (d2 < rmin * rmin || d2 > rmax * rmax) return priority;
    return priority < AttenuatePriority ? 0 : priority - AttenuatePriority;
}

#include "engine/app/sVibration.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/app/rVibration.h"
#include "engine/app/sMain.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSinTable.h"
#include "engine/geometry/KzGeomMath.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"

KZ_DTI_DEFINE(sVibration, cSystem, 0, 0);

namespace {

sVibration* gpVibration = nullptr;

// The camera system's view of the shake: viewport `index` is shaken while
// camera vibration is on and a request plays on that viewport.
bool shakeView(u32 index, const KzMatrix& view, const uCamera& camera, KzMatrix* out) {
    sVibration* vibration = sVibration::getInstance();
    if (!vibration || !vibration->mCameraVibrationEnable || index >= sVibration::CAMERA_NUM) return false;
    if (!vibration->getCameraOutput(index).mActive) return false;
    vibration->getVibratedViewMatrix(out, index, view, camera.mCameraPos, camera.mTargetPos, camera.mCameraUp);
    return true;
}

// A non-negative real cut toward zero into 32 bits (NaN gives 0, values
// beyond the range the largest one).
u32 toU32(f64 value) {
    if (!(value > 0.0)) return 0;
    if (value >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<u32>(value);
}

u32 partState(u32 state, u32 shift) { return (state >> shift) & 0xFu; }
u32 withPart(u32 state, u32 shift, u32 value) { return (state & ~(0xFu << shift)) | (value << shift); }


}  // namespace

sVibration::sVibration() {
    gpVibration = this;
    sCamera::setShakeHook(&shakeView);
    std::memset(static_cast<void*>(mSlot), 0, sizeof mSlot);
    clearOutputs();
    mVibPad = getDefaultPadMask();
    mVibCamera = getDefaultCameraMask();
    cleanup();
}

sVibration::~sVibration() {
    if (mpVibration) mpVibration->release();
    mpVibration = nullptr;
    for (Slot& slot : mSlot)
        if (slot.mActive) freeSlot(slot);
    if (gpVibration == this) {
        gpVibration = nullptr;
        sCamera::setShakeHook(nullptr);
    }
}

sVibration* sVibration::getInstance() { return gpVibration; }

void sVibration::createProperty(KzPropertyList* list) {
    cSystem::createProperty(list);
    const u16 nosave = KzProperty::ATTR_NOSAVE;
    list->add(KzProperty::group("System Parameter"));
    list->add(KzProperty::field("mPadVibrationEnable", 0, this, &mPadVibrationEnable));
    list->add(KzProperty::field("mCameraVibrationEnable", 0, this, &mCameraVibrationEnable));
    list->add(KzProperty::field("mVibrationId", nosave, this, &mVibrationId));
    list->add(KzProperty::accessor<KzProperty::TYPE_U32, &sVibration::getPadVibrationNum, &sVibration::setVibrationNum>(
        "mPadVibrationNum", nosave, this));
    list->add(
        KzProperty::accessor<KzProperty::TYPE_U32, &sVibration::getCameraVibrationNum, &sVibration::setVibrationNum>(
            "mCameraVibrationNum", nosave, this));
    list->add(KzProperty::field("mDeltaTime", nosave, this, &mDeltaTime));
    list->add(KzProperty::field("mDeltaTimeScale", 0, this, &mDeltaTimeScale));
    list->add(KzProperty::groupEnd());
    list->add(KzProperty::accessorArray<KzProperty::TYPE_U32, &sVibration::getPadViewportNo,
                                        &sVibration::setPadViewportNo, &sVibration::padNumOf, nullptr>(
        "mPadViewportNo", 0, this));
    list->add(KzProperty::group("Request Parameter"));
    list->add(KzProperty::field("mVibReqType", nosave, this, &mVibReqType));
    list->add(KzProperty::field("mVibListNo", nosave, this, &mVibListNo));
    list->add(KzProperty::field("mVibPriority", nosave, this, &mVibPriority));
    list->add(KzProperty::field("mVibPad", nosave, this, &mVibPad));
    list->add(KzProperty::field("mVibCamera", nosave, this, &mVibCamera));
    list->add(KzProperty::field("mVibPos", nosave, this, &mVibPos));
    list->add(KzProperty::field("mVibUnitParentNo", nosave, this, &mVibUnitParentNo));
    list->add(KzProperty::field("mVibFinishTime", nosave, this, &mVibFinishTime));
    list->add(KzProperty::groupEnd());
    list->add(KzProperty::event<&sVibration::onRequest>("Request", this));
    list->add(KzProperty::event<&sVibration::onStop>("Stop", this));
    list->add(KzProperty::event<&sVibration::onFinish>("Finish", this));
}

u32 sVibration::getDefaultPadMask() { return 1; }

u32 sVibration::getDefaultCameraMask() { return 1; }

u64 sVibration::getTime() {
    const sMain* main = sMain::getInstance();
    return main ? main->mTimer : 0;
}

void sVibration::cleanup() {
    if (mpVibration) mpVibration->release();
    mpVibration = nullptr;
    for (Slot& slot : mSlot)
        if (slot.mActive) freeSlot(slot);
    mVibrationId = 0;
    clearOutputs();
}

void sVibration::freeSlot(Slot& slot) {
    if (slot.mpResource) slot.mpResource->release();
    slot.mpResource = nullptr;
    slot.mActive = 0;
}

void sVibration::clearOutputs() {
    for (PadOutput& p : mPadOutput) p = PadOutput{false, 0.0f, 0.0f};
    for (CameraOutput& c : mCameraOutput)
        c = CameraOutput{false, KzVector3(0.0f, 0.0f, 0.0f), KzVector3(0.0f, 0.0f, 0.0f)};
}

void sVibration::setVibration(rVibration* resource) {
    if (mpVibration && mpVibration != resource) mpVibration->release();
    mpVibration = resource;
}

// ---- Requests -----------------------------------------------------------------

s32 sVibration::request(u32 list, u32 priority, u32 masks, rVibration* resource) {
    return startRequest(list, priority, masks, resource, nullptr);
}

s32 sVibration::requestAtPosition(u32 list, u32 priority, const KzVector3& position, u32 masks,
                                  rVibration* resource) {
    return startRequest(list, priority, masks, resource, &position);
}

s32 sVibration::startRequest(u32 list, u32 priority, u32 masks, rVibration* resource, const KzVector3* position) {
    lock();
    s32 id = -1;
    rVibration* res = resource ? resource : mpVibration;
    Slot* slot = nullptr;
    if (res && list < res->getListNum() && (res->getPadType(list) != 0 || res->getCameraType(list) != 0)) {
        for (Slot& s : mSlot)
            if (!s.mActive) {
                slot = &s;
                break;
            }
    }
    if (slot) {
        std::memset(static_cast<void*>(slot), 0, sizeof *slot);
        res->addRef();
        slot->mpResource = res;
        slot->mListNo = list;
        slot->mPriority = priority;
        slot->mId = id = mVibrationId;
        mVibrationId = (mVibrationId + 1) & 0x7FFFFFFF;
        if (res->getPadType(list) != 0) {
            slot->mActive |= ACTIVE_PAD;
            slot->mPadMask = static_cast<u8>(masks);
            slot->mState = withPart(withPart(slot->mState, SHIFT_LOW, PART_RUNNING), SHIFT_HIGH, PART_RUNNING);
        } else {
            slot->mState = withPart(withPart(slot->mState, SHIFT_LOW, PART_DONE), SHIFT_HIGH, PART_DONE);
        }
        if (res->getCameraType(list) != 0) {
            slot->mActive |= ACTIVE_CAMERA;
            slot->mCameraMask = static_cast<u8>(masks >> 16);
            slot->mState = withPart(slot->mState, SHIFT_CAMERA, PART_RUNNING);
        } else {
            slot->mState = withPart(slot->mState, SHIFT_CAMERA, PART_DONE);
        }
        for (f32& w : slot->mPadWeight) w = 1.0f;
        for (f32& w : slot->mCameraWeight) w = 1.0f;
        slot->mShake = KzVector3(0.0f, 0.0f, 0.0f);
        slot->mSourcePos = KzVector3(0.0f, 0.0f, 0.0f);
        if (position) {
            slot->mSourcePos = KzVector3(position->x, position->y, position->z);
            slot->mModes = static_cast<u8>(SOURCE_POSITION << 4 | LISTENER_CAMERA);
            refreshWeights(*slot);
        }
    }
    unlock();
    return id;
}

void sVibration::stop(s32 id) {
    if (id < 0) return;
    for (Slot& slot : mSlot)
        if (slot.mActive && slot.mId == id) {
            freeSlot(slot);
            return;
        }
}

void sVibration::stopAll() {
    for (Slot& slot : mSlot)
        if (slot.mActive) freeSlot(slot);
}

void sVibration::finishAll(f32 seconds) {
    if (!(seconds > 0.001f)) return;
    const u32 length = toU32(static_cast<f64>(seconds) * 1000.0);
    for (Slot& slot : mSlot) {
        if (!slot.mActive || (slot.mState & STATE_FADING)) continue;
        slot.mState |= STATE_FADING;
        slot.mFadeLength = length;
        slot.mFadeElapsed = 0;
    }
}

void sVibration::onRequest() {
    if (!mpVibration) return;
    const u32 masks = mVibPad | mVibCamera * 65536u;
    switch (mVibReqType) {
        case REQ_PLAIN:
            request(mVibListNo, mVibPriority, masks, nullptr);
            break;
        case REQ_POSITION:
            requestAtPosition(mVibListNo, mVibPriority, mVibPos, masks, nullptr);
            break;
        default:
            // Requests that follow a unit need the unit system.
            break;
    }
}

// ---- Frame ---------------------------------------------------------------------

void sVibration::move() {
    const u64 now = getTime();
    const u32 delta = mLastTime == 0 ? 0 : static_cast<u32>(now - mLastTime);
    mLastTime = now;
    mDeltaTime = toU32(static_cast<f64>(delta) * mDeltaTimeScale);

    u32 padPriority = 0;
    u32 cameraPriority = 0;
    for (Slot& slot : mSlot) {
        if (!slot.mActive) continue;
        if (!updateSlot(slot, mDeltaTime)) continue;
        if (slot.mActive & ACTIVE_PAD) padPriority = std::max(padPriority, slot.mPriority);
        if (slot.mActive & ACTIVE_CAMERA) cameraPriority = std::max(cameraPriority, slot.mPriority);
    }

    clearOutputs();
    for (const Slot& slot : mSlot) {
        if ((slot.mActive & ACTIVE_PAD) && slot.mPriority == padPriority) {
            for (u32 i = 0; i < PAD_NUM; ++i) {
                if (!(slot.mPadMask & (1u << i))) continue;
                PadOutput& out = mPadOutput[i];
                out.mActive = true;
                out.mLow = std::max(out.mLow, slot.mLowLevel * slot.mPadWeight[i]);
                out.mHigh = std::max(out.mHigh, slot.mHighLevel * slot.mPadWeight[i]);
            }
        }
        if ((slot.mActive & ACTIVE_CAMERA) && slot.mPriority == cameraPriority) {
            for (u32 j = 0; j < CAMERA_NUM; ++j) {
                if (!(slot.mCameraMask & (1u << j))) continue;
                CameraOutput& out = mCameraOutput[j];
                out.mActive = true;
                out.mEyeOffset += slot.mShake * slot.mCameraWeight[j];
                out.mTargetOffset += slot.mShake * (slot.mTargetRatio * slot.mCameraWeight[j]);
            }
        }
    }
}

bool sVibration::updateSlot(Slot& slot, u32 delta) {
    const sMain* main = sMain::getInstance();
    if (main && main->isPaused()) {
        refreshWeights(slot);
        return true;
    }
    // Record times count in the resource's frames: milliseconds when its
    // rate equals the main object's.
    const f64 mainFps = main ? main->mFps : 0.0;
    const u32 step = mainFps > 0.0 ? toU32(static_cast<f64>(delta) * slot.mpResource->getBaseFps() / mainFps) : 0;

    f32 scale = 1.0f;
    if (slot.mState & STATE_FADING) {
        slot.mFadeElapsed = slot.mFadeElapsed + std::min(step, 0xFFFFFFFFu - slot.mFadeElapsed);
        if (slot.mFadeElapsed >= slot.mFadeLength) {
            freeSlot(slot);
            return false;
        }
        scale = static_cast<f32>(static_cast<f64>(slot.mFadeLength - slot.mFadeElapsed) / slot.mFadeLength);
    }
    if (slot.mActive & ACTIVE_PAD) {
        if (partState(slot.mState, SHIFT_LOW) == PART_DONE && partState(slot.mState, SHIFT_HIGH) == PART_DONE)
            slot.mActive &= static_cast<u8>(~ACTIVE_PAD);
        else if (slot.mpResource->getPadType(slot.mListNo) == rVibration::TYPE_RAMP)
            updateRamp(slot, scale);
    }
    if (slot.mActive & ACTIVE_CAMERA) {
        if (partState(slot.mState, SHIFT_CAMERA) == PART_DONE)
            slot.mActive &= static_cast<u8>(~ACTIVE_CAMERA);
        else if (slot.mpResource->getCameraType(slot.mListNo) == rVibration::TYPE_SHAKE)
            updateShake(slot, scale);
    }
    if (!slot.mActive) {
        freeSlot(slot);
        return false;
    }
    slot.mElapsed = slot.mElapsed + std::min(step, 0xFFFFFFFFu - slot.mElapsed);
    refreshWeights(slot);
    return true;
}

void sVibration::updateRamp(Slot& slot, f32 scale) {
    const rVibration* res = slot.mpResource;
    const u32 record = res->getPadRecord(slot.mListNo);
    struct Motor {
        u32 shift;
        u32 start, end, time;
        f32* level;
    };
    const Motor motors[2] = {
        {SHIFT_LOW, rVibration::PAD_LOW_START, rVibration::PAD_LOW_END, rVibration::PAD_LOW_TIME, &slot.mLowLevel},
        {SHIFT_HIGH, rVibration::PAD_HIGH_START, rVibration::PAD_HIGH_END, rVibration::PAD_HIGH_TIME,
         &slot.mHighLevel},
    };
    for (const Motor& m : motors) {
        if (partState(slot.mState, m.shift) != PART_RUNNING) continue;
        const u32 rampTime = record ? res->readU32(record + m.time) : 0;
        if (rampTime == 0) {
            slot.mState = withPart(slot.mState, m.shift, PART_DONE);
            continue;
        }
        const f32 start = res->readF32(record + m.start);
        const f32 end = res->readF32(record + m.end);
        if (slot.mElapsed < rampTime) {
            const f32 t = static_cast<f32>(static_cast<f64>(slot.mElapsed) / rampTime);
            *m.level = (start * (1.0f - t) + end * t) * scale;
        } else {
            *m.level = end * scale;
            slot.mState = withPart(slot.mState, m.shift, PART_DONE);
        }
    }
}

void sVibration::updateShake(Slot& slot, f32 scale) {
    const rVibration* res = slot.mpResource;
    const u32 record = res->getCameraRecord(slot.mListNo);
    if (!record) {
        slot.mShake = KzVector3(0.0f, 0.0f, 0.0f);
        slot.mState = withPart(slot.mState, SHIFT_CAMERA, PART_DONE);
        return;
    }
    slot.mTargetRatio = res->readF32(record + rVibration::CAMERA_RATIO);
    const u32 duration = res->readU32(record + rVibration::CAMERA_DURATION);
    if (slot.mElapsed >= duration) {
        slot.mShake = KzVector3(0.0f, 0.0f, 0.0f);
        slot.mState = withPart(slot.mState, SHIFT_CAMERA, PART_DONE);
        return;
    }
    const u32 period = res->readU32(record + rVibration::CAMERA_PERIOD);
    // A period of 0 in a file would divide by zero: it holds the phase at 0.
    const u32 k = period ? static_cast<u32>(std::lround(static_cast<f64>(slot.mElapsed) * 4096.0 / period)) % 4096u : 0;
    const f32 w = sinTable()[k] * scale;
    KzVector3 v(res->readF32(record + rVibration::CAMERA_AMPLITUDE) * w,
                res->readF32(record + rVibration::CAMERA_AMPLITUDE + 4) * w,
                res->readF32(record + rVibration::CAMERA_AMPLITUDE + 8) * w, 0.0f);
    const u32 fadeOut = res->readU32(record + rVibration::CAMERA_FADE_OUT);
    const s64 left = static_cast<s64>(duration) - slot.mElapsed;
    if (left < static_cast<s64>(fadeOut)) v *= static_cast<f32>(static_cast<f64>(left) / fadeOut);
    slot.mShake = v;
}

KzVector3 sVibration::listenerPosition(u32 viewport) const {
    sCamera* cameras = sCamera::getInstance();
    const sCamera::Viewport* vp = cameras ? cameras->getViewport(viewport) : nullptr;
    return vp && vp->mpCamera ? vp->mpCamera->mCameraPos : KzVector3(0.0f, 0.0f, 0.0f);
}

void sVibration::refreshWeights(Slot& slot) {
    if ((slot.mModes & 0xF) == LISTENER_NONE) return;
    const rVibration* res = slot.mpResource;
    auto weight = [&](u32 record, u32 viewport) {
        const f32 nearDist = res->readF32(record + rVibration::PAD_NEAR);
        const f32 farDist = res->readF32(record + rVibration::PAD_FAR);
        const f32 d = (listenerPosition(viewport) - slot.mSourcePos).length();
        if (d <= nearDist) return 1.0f;
        if (d >= farDist) return 0.0f;
        return (farDist - d) / (farDist - nearDist);
    };
    const u32 padRecord = res->getPadRecord(slot.mListNo);
    if (padRecord && (res->readU32(padRecord) & rVibration::FLAG_DISTANCE))
        for (u32 i = 0; i < PAD_NUM; ++i)
            if (slot.mPadMask & (1u << i)) slot.mPadWeight[i] = weight(padRecord, mPadViewportNo[i]);
    const u32 cameraRecord = res->getCameraRecord(slot.mListNo);
    if (cameraRecord && (res->readU32(cameraRecord) & rVibration::FLAG_DISTANCE))
        for (u32 j = 0; j < CAMERA_NUM; ++j)
            if (slot.mCameraMask & (1u << j)) slot.mCameraWeight[j] = weight(cameraRecord, j);
}

// ---- Outputs -------------------------------------------------------------------

u32 sVibration::getPadLowMotor(u32 pad, u32 floor) const {
    if (pad >= PAD_NUM) return floor;
    return std::max(floor, toU32(static_cast<f64>(mPadOutput[pad].mLow) * 65535.0));
}

u32 sVibration::getPadHighMotor(u32 pad, u32 floor) const {
    if (pad >= PAD_NUM) return floor;
    return std::max(floor, toU32(static_cast<f64>(mPadOutput[pad].mHigh) * 65535.0));
}

bool sVibration::isPadActive(u32 pad) const { return mPadVibrationEnable && pad < PAD_NUM && mPadOutput[pad].mActive; }

u32 sVibration::getPadVibrationNum() const {
    u32 n = 0;
    for (const Slot& slot : mSlot)
        if (slot.mActive & ACTIVE_PAD) ++n;
    return n;
}

u32 sVibration::getCameraVibrationNum() const {
    u32 n = 0;
    for (const Slot& slot : mSlot)
        if (slot.mActive & ACTIVE_CAMERA) ++n;
    return n;
}

void sVibration::setPadViewportNo(u32 value, u32 index) {
    if (index >= PAD_NUM) return;
    if (value < CAMERA_NUM)
        mPadViewportNo[index] = value;
    else
        mPadViewportNo[index] = mPadViewportNo[index] != 0 ? 0 : CAMERA_NUM - 1;
}

KzMatrix* sVibration::getVibratedViewMatrix(KzMatrix* out, u32 index, const KzMatrix& view,
                                            const KzVector3& cameraPos, const KzVector3& targetPos,
                                            const KzVector3& cameraUp) {
    const CameraOutput& c = getCameraOutput(index);
    const KzMatrix w = kzgeom::cofactorInverseOrIdentity(view);
    auto inCameraAxes = [&](const KzVector3& o) {
        return KzVector3(o.x * w.m[0][0] + o.y * w.m[1][0] + o.z * w.m[2][0],
                         o.x * w.m[0][1] + o.y * w.m[1][1] + o.z * w.m[2][1],
                         o.x * w.m[0][2] + o.y * w.m[1][2] + o.z * w.m[2][2], 0.0f);
    };
    const KzVector3 eye = cameraPos + inCameraAxes(c.mEyeOffset);
    const KzVector3 target = targetPos + inCameraAxes(c.mTargetOffset);
    out->setLookAtRH(eye, target, cameraUp);
    return out;
}

#include "prog/game/camera/uCameraManage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "engine/core/KzCurve.h"
#include "engine/system/cFrameClock.h"
#include "engine/unit/uCoord.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/camera/cAdjustProc.h"
#include "prog/game/camera/cCameraBase.h"
#include "prog/game/camera/cCameraFollowInfo.h"
#include "prog/game/camera/cCameraProc.h"
#include "prog/game/camera/cFreeCamera.h"
#include "prog/game/camera/cHCurveProc.h"
#include "prog/game/camera/cMotionBlendProc.h"
#include "prog/game/camera/cFPSCamera.h"
#include "prog/game/camera/cMotionCamera.h"
#include "prog/game/camera/cPcsCamera.h"
#include "prog/game/camera/cScopeCamera.h"
#include "prog/game/camera/cTPSCamera.h"
#include "prog/game/camera/uSurveyInterrupter.h"
#include "engine/unit/sUnit.h"
#include "engine/resource/sResource.h"
#include "engine/scene/rCameraList.h"
#include "prog/game/camera/rMotionCamera.h"
#include "prog/game/camera/cOffsetProc.h"

KZ_DTI_DEFINE(uCameraManage, uCamera, 0, 0);

namespace {


constexpr f32 kManageEpsilon = 1.1920929e-7f;

std::atomic<uCameraManage::BlendTimeSink> sManageBlendTimeSink{nullptr};

// A settings resource by path, loaded at once, with a reference for the
// caller; null when the resource manager is absent or the file is missing.
template <class R>
R* loadCameraResource(const char* path) {
    sResource* resources = sResource::getInstance();
    cResource* r = resources ? resources->create(&R::DTI, path, 1) : nullptr;
    if (r && (!r->isKindOf(&R::DTI) || r->isFailed())) {
        r->release();
        r = nullptr;
    }
    return static_cast<R*>(r);
}

// The player's own file when the resource manager has it and it loads,
// else the common one.
template <class R>
R* loadOwnOrCommon(const char* own, const char* common) {
    sResource* resources = sResource::getInstance();
    if (own[0] && resources && resources->exists(&R::DTI, own)) {
        if (R* r = loadCameraResource<R>(own)) return r;
    }
    return loadCameraResource<R>(common);
}

std::atomic<uCameraManage::MapNumberQuery> sManageMapNumberQuery{nullptr};

s32 queryStageMapNumber() {
    const uCameraManage::MapNumberQuery query = sManageMapNumberQuery.load();
    return query ? query() : -1;
}

bool isManagedUnitAlive(const cUnit* unit) {
    const u32 state = unit->getState();
    return state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE;
}

}  // namespace

uCameraManage::uCameraManage(cUnit* owner) {
    reset();
    mpOwner = owner;
}

uCameraManage::~uCameraManage() {
    for (cCameraBase* camera : mCameraList) delete camera;
    for (cCameraProc* proc : mProcList) delete proc;
}

f32 uCameraManage::getFrameRate() {
    const cFrameClock* clock = cFrameClock::getInstance();
    const f32 rate = clock ? clock->getFrameRate() : 30.0f;
    return rate > 0.0f ? rate : 30.0f;
}

void uCameraManage::reset() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    for (cCameraBase* camera : mCameraList) delete camera;
    for (cCameraProc* proc : mProcList) delete proc;
    mCameraList.clear();
    mProcList.clear();
    for (u32 i = 0; i < KIND_NUM; ++i) mCameraIndex[i] = mProcIndex[i] = -1;
    mpTarget = nullptr;
    mpFollowInfo = nullptr;
    mPadNo = -1;
    mWorkFov = 40.0f;
    mWorkPos = {0.0f, 0.0f, 0.0f, 0.0f};
    mWorkUp = {0.0f, 1.0f, 0.0f, 0.0f};
    mWorkTarget = {0.0f, 0.0f, 1.0f, 0.0f};
    mCameraNo = mPrevCameraNo = -1;
    mFlag = 0;
    mHoldCount = 0;
    mPitchOffset = 0.0f;
    mBasePitch[0] = mBasePitch[1] = 0.0f;
    mSurveyAngle[0] = mSurveyAngle[1] = mAimAngle[0] = mAimAngle[1] = 0.0f;
    mInterp = rCameraBase::cInterp();
    mFirstPassAfterMotion = mRollBlend = false;
    mCutVariant = 0;
    for (f32& r : mRoll) r = 0.0f;
    mBehindPos = mBehindDir = {0.0f, 0.0f, 0.0f, 0.0f};
}

void uCameraManage::setup() {
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        if (!isFlag(FLAG_LOCK)) {
            for (u32 bit : {5u, 2u, 24u, 16u, 4u}) setFlag(bit, true);
            setFlag(FLAG_TRANSITION, false);
            setFlag(FLAG_LAG_FOLLOW, false);
            setFlag(18, false);
        }
        mCameraList.reserve(8);
        mProcList.reserve(8);
    }
    if (mpOwner) return;
    // The kinds the game can make, in the manager's order; a kind whose
    // folder is not there yet is left out.
    const cCameraFollowInfo* player = getFollowInfo();
    const char* common = player && player->isFemale() ? "game\\camera\\common_f\\common_f" : "game\\camera\\common_m\\common_m";
    // The player's own camera settings, where its folder has them.
    char own[64] = "";
    if (player && player->getCharaId()) {
        const u32 id = player->getCharaId() & 0xFFF0u;
        std::snprintf(own, sizeof own, "game\\chara\\pl\\pl%04x\\camera\\pl%04x", id, id);
    }
    for (s32 kind : {CAM_TPS, CAM_FPS, CAM_SCOPE, CAM_MOTION, CAM_PCS, CAM_FREE}) createCamera(kind);
    if (cTPSCamera* tps = getTPSCamera()) {
        rTPSCamera* base = loadOwnOrCommon<rTPSCamera>(own, common);
        tps->setResource(base);
        char offsetPath[64];
        std::snprintf(offsetPath, sizeof offsetPath, "game\\camera\\tps_offset\\%s", getTPSOffsetName(queryStageMapNumber()));
        rTPSCameraParam* offsets = loadCameraResource<rTPSCameraParam>(offsetPath);
        if (!offsets) offsets = loadCameraResource<rTPSCameraParam>("game\\camera\\tps_offset\\tps_offset_default");
        tps->setParam(offsets);
        rTPSCameraAttention* attention = loadCameraResource<rTPSCameraAttention>("game\\camera\\TpsAttention");
        tps->setAttention(attention);
        for (cResource* r : {static_cast<cResource*>(base), static_cast<cResource*>(offsets), static_cast<cResource*>(attention)})
            if (r) r->release();
    }
    if (cCameraBase* fps = getCameraOfKind(CAM_FPS); fps && fps->isKindOf(&cFPSCamera::DTI)) {
        rFPSCamera* r = loadOwnOrCommon<rFPSCamera>(own, common);
        static_cast<cFPSCamera*>(fps)->setResource(r);
        if (r) r->release();
    }
    if (cCameraBase* scope = getCameraOfKind(CAM_SCOPE); scope && scope->isKindOf(&cScopeCamera::DTI)) {
        rScopeCamera* r = loadOwnOrCommon<rScopeCamera>(own, common);
        static_cast<cScopeCamera*>(scope)->setResource(r);
        if (r) r->release();
    }
    if (cCameraBase* motion = getCameraOfKind(CAM_MOTION); motion && motion->isKindOf(&cMotionCamera::DTI)) {
        rMotionCamera* r = loadCameraResource<rMotionCamera>("game\\camera\\MotionInterp");
        static_cast<cMotionCamera*>(motion)->setInterpResource(r);
        if (r) r->release();
    }
    for (s32 kind : {PROC_SLOPE, PROC_BLEND0, PROC_OFFSET, PROC_HCURVE, PROC_ADJUST, PROC_LAG1}) {
        const s32 index = createProc(kind);
        if (kind == PROC_BLEND0 && index >= 0) {
            rCameraList* list = loadCameraResource<rCameraList>("motion\\camera\\common\\pl0000_BC_Camera");
            static_cast<cMotionBlendProc*>(getProcAt(static_cast<u32>(index)))->setMotion(0, list);
            if (list) list->release();
        }
        if (kind == PROC_OFFSET && index >= 0) {
            if (cOffsetProc* offset = getOffsetProc()) offset->mbMove = false;
        }
    }
    if (!uSurveyInterrupter::getInstance()) {
        uSurveyInterrupter* watch = new uSurveyInterrupter();
        if (sUnit* units = sUnit::getInstance()) {
            units->addUnitFront(12, watch, 0);
            units->addUnitGroup(watch, 25);
        }
    }
    selectCameraForWeapon();
}

void uCameraManage::setMapNumberQuery(MapNumberQuery query) { sManageMapNumberQuery.store(query); }

const char* uCameraManage::getTPSOffsetName(s32 mapNumber) {
    switch (mapNumber) {
        case 0:
        case 1:
        case 7: return "tps_offset_Ship";
        case 2: return "tps_offset_SunkenShip";
        case 3: return "tps_offset_Velmaric1";
        case 4: return "tps_offset_Velmaric2";
        case 5: return "tps_offset_SnowMountain";
        case 6: return "tps_offset_Coast";
        case 8: return "tps_offset_Etc";
        default: return "tps_offset_default";
    }
}

void uCameraManage::setBlendTimeSink(BlendTimeSink sink) { sManageBlendTimeSink.store(sink); }

void uCameraManage::selectCameraForWeapon() {
    const s32 tps = getCameraIndex(CAM_TPS);
    const cCameraFollowInfo* player = getFollowInfo();
    if (!player) {
        changeCamera(tps);
        return;
    }
    if (const cCameraControlInfo* info = player->getWeaponCameraInfo()) {
        const s32 turret = getCameraIndex(CAM_TURRET);
        if ((info->mFlag & 0x1000) && (info->mFlag & 0x2) && turret >= 0) {
            changeCamera(turret);
        } else if (info->mTpsWaitCameraNo == -1) {
            changeCamera(tps);
        } else {
            changeCameraKeepMode(tps, info->mTpsWaitCameraNo);
        }
        return;
    }
    changeCameraKeepMode(tps, 1);
}

void uCameraManage::setTPSCameraMode(s32 mode, f32 blend) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    cTPSCamera* tps = getTPSCamera();
    if (!tps || tps->mMode == mode) return;
    tps->setMode(mode, blend);
    if (getCurrentCamera() != tps) return;
    setFlag(FLAG_CHANGED, true);
    const s32 number = tps->getCameraNo();
    if (number < 16 || number > 20) setFlag(FLAG_MODE_CHANGED, true);
}

void uCameraManage::setAttentionUnit(uCoord* unit, const KzVector3& offset, f32 blendIn, f32 blendOut, s32 number,
                                     u32 flags) {
    cTPSCamera* tps = getTPSCamera();
    if (!tps || !unit || !isManagedUnitAlive(unit)) return;
    tps->setAttentionUnit(unit, offset, blendIn, blendOut, number, flags);
}

void uCameraManage::setAttentionPoint(const KzVector3& point, f32 blendIn, f32 blendOut, s32 number, u32 flags) {
    if (cTPSCamera* tps = getTPSCamera()) tps->setAttentionPoint(point, blendIn, blendOut, number, flags);
}

void uCameraManage::clearAttention() {
    if (cTPSCamera* tps = getTPSCamera()) tps->clearAttention();
}

void uCameraManage::setTarget(uCoord* target, cCameraFollowInfo* player) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mpTarget = target;
    mpFollowInfo = target ? player : nullptr;
}

void uCameraManage::followPlayer(uNpc* npc) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mNpcInfo.setNpc(npc);
    setTarget(npc, npc ? &mNpcInfo : nullptr);
}

s32 uCameraManage::addCamera(s32 kind, cCameraBase* camera) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!camera || kind < 0 || kind >= static_cast<s32>(KIND_NUM) || mCameraIndex[kind] != -1) {
        delete camera;
        return -1;
    }
    mCameraList.push_back(camera);
    return mCameraIndex[kind] = static_cast<s32>(mCameraList.size()) - 1;
}

s32 uCameraManage::addProc(s32 kind, cCameraProc* proc) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!proc || kind < 0 || kind >= static_cast<s32>(KIND_NUM) || mProcIndex[kind] != -1) {
        delete proc;
        return -1;
    }
    mProcList.push_back(proc);
    return mProcIndex[kind] = static_cast<s32>(mProcList.size()) - 1;
}

s32 uCameraManage::createCamera(s32 kind) {
    if (kind < 0 || kind >= static_cast<s32>(KIND_NUM) || mCameraIndex[kind] != -1) return -1;
    switch (kind) {
        case CAM_TPS: return addCamera(kind, new cTPSCamera(this));
        case CAM_MOTION: return addCamera(kind, new cMotionCamera(this));
        case CAM_FPS: return addCamera(kind, new cFPSCamera(this));
        case CAM_SCOPE: return addCamera(kind, new cScopeCamera(this));
        case CAM_PCS: return addCamera(kind, new cPcsCamera(this));
        case CAM_TURRET: return addCamera(kind, new cTurretCamera(this));
        case CAM_FREE: return addCamera(kind, new cFreeCamera(this));
        default: return -1;
    }
}

s32 uCameraManage::createProc(s32 kind) {
    if (kind < 0 || kind >= static_cast<s32>(KIND_NUM) || mProcIndex[kind] != -1) return -1;
    switch (kind) {
        case PROC_OFFSET: return addProc(kind, new cOffsetProc(this));
        case PROC_HCURVE: return addProc(kind, new cHCurveProc(this));
        case PROC_ADJUST: return addProc(kind, new cAdjustProc(this));
        case PROC_LAG1: return addProc(kind, new cLAG1Proc(this));
        case PROC_SLOPE: return addProc(kind, new cSlopeProc(this));
        case PROC_BLEND0: return addProc(kind, new cMotionBlendProc(this, 0));
        case PROC_BLEND1: return addProc(kind, new cMotionBlendProc(this, 1));
        default: return -1;
    }
}

cCameraBase* uCameraManage::getCameraOfKind(s32 kind) const {
    return kind >= 0 && kind < static_cast<s32>(KIND_NUM) && mCameraIndex[kind] >= 0
               ? getCameraAt(static_cast<u32>(mCameraIndex[kind]))
               : nullptr;
}

cCameraProc* uCameraManage::getProcOfKind(s32 kind) const {
    return kind >= 0 && kind < static_cast<s32>(KIND_NUM) && mProcIndex[kind] >= 0
               ? getProcAt(static_cast<u32>(mProcIndex[kind]))
               : nullptr;
}

cCameraBase* uCameraManage::getCurrentCamera() const {
    return mCameraNo >= 0 ? getCameraAt(static_cast<u32>(mCameraNo)) : nullptr;
}

cTPSCamera* uCameraManage::getTPSCamera() const {
    cCameraBase* camera = getCameraOfKind(CAM_TPS);
    return camera && camera->isKindOf(&cTPSCamera::DTI) ? static_cast<cTPSCamera*>(camera) : nullptr;
}

cOffsetProc* uCameraManage::getOffsetProc() const {
    cCameraProc* proc = getProcOfKind(PROC_OFFSET);
    return proc && proc->isKindOf(&cOffsetProc::DTI) ? static_cast<cOffsetProc*>(proc) : nullptr;
}

s32 uCameraManage::getRequestCameraType() const {
    const cCameraBase* camera = getCurrentCamera();
    return camera ? (camera->mCameraID & 0xFF) : -1;
}

void uCameraManage::setFlag(u32 bit, bool on) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (bit >= 32 || (bit != FLAG_LOCK && isFlag(FLAG_LOCK))) return;
    auto put = [this](u32 b, bool v) { mFlag = v ? (mFlag | (1u << b)) : (mFlag & ~(1u << b)); };
    put(bit, on);
    if (bit == FLAG_ADJUST) put(FLAG_ADJUST_RESTORE, false);
    if (bit == FLAG_TRANSITION) put(FLAG_TRANSITION_DONE, !on);
    if (bit == FLAG_TRANSITION_DONE && on) put(FLAG_TRANSITION, true);
}

void uCameraManage::changeCamera(s32 index) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (isFlag(FLAG_LOCK) || index == mCameraNo) return;
    // First person needs the model that stands in for the player's body.
    if (index >= 0 && index == mCameraIndex[CAM_FPS] && getFollowInfo() && !getFollowInfo()->getBodyDouble()) return;
    if (mPrevCameraNo == -1 || mPrevCameraNo == mCameraNo) mPrevCameraNo = mCameraNo;
    const s32 old = mCameraNo;
    mCameraNo = index >= 0 && static_cast<u32>(index) < mCameraList.size() ? index : -1;
    setFlag(FLAG_CHANGED, true);
    const s32 tps = mCameraIndex[CAM_TPS];
    if (tps >= 0 && mCameraNo == tps && old != tps) {
        if (cTPSCamera* camera = getTPSCamera()) camera->reloadInterp();
    }
}

void uCameraManage::changeCameraKeepMode(s32 index, s32 number) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (isFlag(FLAG_LOCK)) return;
    const cCameraBase* current = getCurrentCamera();
    if (index != mCameraNo || !current || current->getCameraNo() != number) {
        if (index != mCameraNo) {
            changeCamera(index);
        } else {
            setFlag(FLAG_CHANGED, true);
        }
    }
    if (cCameraBase* camera = getCurrentCamera()) camera->setCameraNo(number);
}

void uCameraManage::setRoll(f32 angle, f32 seconds) {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    setFlag(FLAG_ROLL, true);
    mRoll[1] = mRoll[0];
    mRoll[2] = angle;
    mRoll[3] = seconds;
    mRoll[4] = 0.0f;
    mRollBlend = true;
}

void uCameraManage::resetRoll(f32 seconds) {
    setRoll(0.0f, seconds);
    mRollBlend = false;
}

bool uCameraManage::isBehind(const KzVector3& point, bool useHeight) const {
    if (mBehindDir.x == 0.0f && mBehindDir.y == 0.0f && mBehindDir.z == 0.0f) return false;
    KzVector3 d = point - mBehindPos;
    if (!useHeight) d.y = 0.0f;
    if (std::fabs(d.x) <= kManageEpsilon && std::fabs(d.y) <= kManageEpsilon && std::fabs(d.z) <= kManageEpsilon)
        return false;
    return d.dot(mBehindDir) < 0.0f;
}

void uCameraManage::sleep() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (isAwake()) {
        if (cCameraBase* camera = getCurrentCamera()) camera->onSleep();
    }
    setFlagBits(FLAG_MOVE | FLAG_DRAW, false);
}

void uCameraManage::wake() {
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (!isAwake()) {
        if (cCameraBase* camera = getCurrentCamera()) camera->onWake();
    }
    setFlagBits(FLAG_MOVE | FLAG_DRAW, true);
}

void uCameraManage::updateForTurret() {
    if (mCameraIndex[CAM_TURRET] < 0 || mCameraNo != mCameraIndex[CAM_TURRET]) return;
    setFlag(FLAG_TURRET_PASS, true);
    finalMove();
    setFlag(FLAG_TURRET_PASS, false);
}

void uCameraManage::getView(KzMatrix* out) {
    if (cCameraBase* camera = getCurrentCamera()) {
        camera->getView(out);
        return;
    }
    out->setLookAtRH(mCameraPos, mTargetPos, mCameraUp);
}

void uCameraManage::getProjection(KzMatrix* out) {
    if (cCameraBase* camera = getCurrentCamera()) {
        camera->getProjection(out);
        return;
    }
    out->setPerspectiveRH(mNearPlane, mFarPlane, mFov * 0.017453292f, mAspect);
}

void uCameraManage::clearPassFlags() {
    for (u32 bit : {u32{FLAG_RESET}, u32{FLAG_CHANGED}, u32{FLAG_HOLD}, 21u, 22u, u32{FLAG_PITCH_ZERO}}) setFlag(bit, false);
}

bool uCameraManage::applyRoll(f32 seconds) {
    if (!mRollBlend && !isFlag(FLAG_ROLL)) return true;
    const KzVector3 d = mWorkTarget - mWorkPos;
    if (d.lengthSq() <= kManageEpsilon) return false;
    if (isFlag(FLAG_ROLL)) {
        mRoll[4] += seconds;
        if (mRoll[4] < mRoll[3]) {
            const cCameraBase* tps = getCameraOfKind(CAM_TPS);
            rCameraBase::cInterp* element = tps ? const_cast<cCameraBase*>(tps)->getCurrentElement() : nullptr;
            const f32 x = mRoll[4] / mRoll[3];
            const f32 f = element ? evalKeyCurve8(element->mHermiteCurve, x) : x;
            mRoll[0] = mRoll[1] + (mRoll[2] - mRoll[1]) * f;
        } else {
            mRoll[4] = mRoll[3];
            mRoll[0] = mRoll[2];
            setFlag(FLAG_ROLL, false);
        }
    }
    f32 yaw = d.z != 0.0f ? std::atan(d.x / d.z) : 0.0f;
    if (d.z < 0.0f) yaw += 3.1415927f;
    // World up tilted by the roll about z, turned by the yaw, then made
    // perpendicular to the line of sight.
    const f32 c = std::cos(-mRoll[0]), s = std::sin(-mRoll[0]);
    KzVector3 up{-s, c, 0.0f, 0.0f};
    const f32 cy = std::cos(-yaw), sy = std::sin(-yaw);
    up = {up.x * cy + up.z * sy, up.y, -up.x * sy + up.z * cy, 0.0f};
    const KzVector3 side = d.cross(up);
    KzVector3 ortho = side.cross(d);
    const f32 length = ortho.length();
    if (length > kManageEpsilon) mWorkUp = ortho * (1.0f / length);
    return true;
}

void uCameraManage::updateBehind() {
    KzVector3 d = mTargetPos - mCameraPos;
    if (mpTarget) d.y = 0.0f;
    if (!mpTarget || (std::fabs(d.x) <= kManageEpsilon && std::fabs(d.y) <= kManageEpsilon &&
                      std::fabs(d.z) <= kManageEpsilon)) {
        mBehindPos = mCameraPos;
        mBehindDir = {0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    const f32 s = 50.0f / d.length();
    mBehindPos = mCameraPos - d * s;
    mBehindDir = d * s;
}

void uCameraManage::finalMove() {
    const s32 turret = mCameraIndex[CAM_TURRET];
    if (turret >= 0 && mCameraNo == turret && !(isFlag(FLAG_TURRET_PASS) && isAwake())) return;
    uCamera::finalMove();
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        if (mpTarget && !isManagedUnitAlive(mpTarget)) {
            mpTarget = nullptr;
            mpFollowInfo = nullptr;
        }
    }
    if (isFlag(FLAG_CHANGED)) {
        cCameraBase* previous = mPrevCameraNo >= 0 ? getCameraAt(static_cast<u32>(mPrevCameraNo)) : nullptr;
        cCameraBase* current = getCurrentCamera();
        if (previous) {
            previous->onLeave();
            if (mPrevCameraNo == mCameraIndex[CAM_MOTION] && mCameraNo == mCameraIndex[CAM_TPS] &&
                mCameraNo >= 0) {
                if (rCameraBase::cInterp* element = previous->getCurrentElement()) mInterp = *element;
                mFirstPassAfterMotion = true;
            } else {
                mFirstPassAfterMotion = false;
            }
        }
        if (current) {
            mAimAngle[0] = mAimAngle[1] = 0.0f;
            current->onEnter();
            if (!mFirstPassAfterMotion) {
                if (rCameraBase::cInterp* element = current->getCurrentElement()) mInterp = *element;
            }
        }
        // A mode change of the third-person camera keeps the pitch within its new survey limits.
        cTPSCamera* tps = getTPSCamera();
        if (previous && isFlag(FLAG_MODE_CHANGED) && tps && previous == tps && current == tps) {
            f32 up = 0.0f, down = 0.0f;
            const cCameraFollowInfo* player = getFollowInfo();
            if (tps->getSurveyLimits(player && player->isFemale(), &up, &down) && up <= down)
                setPitch(std::clamp(getPitch(), up * 0.017453292f, down * 0.017453292f));
            setFlag(FLAG_MODE_CHANGED, false);
        }
        if (const BlendTimeSink sink = sManageBlendTimeSink.load()) sink(mInterp.mInterpSec);
    }
    mPrevCameraNo = mCameraNo;
    if (isFlag(FLAG_PITCH_ZERO)) mPitchOffset = 0.0f;
    cCameraBase* camera = getCurrentCamera();
    if (!camera || mDeltaTime == 0.0f) return;
    camera->setPrevCameraNo(camera->getCameraNo());
    const f32 seconds = mDeltaTime / getFrameRate();

    camera->prepare();
    if (camera->update(seconds)) {
        camera->apply();
        mWorkFov = camera->mFov;
        mWorkPos = camera->mCameraPos;
        mWorkUp = camera->mCameraUp;
        mWorkTarget = camera->mTargetPos;
        mWorkDepthRange = camera->getDepthRange();
        mWorkDepthLevel = camera->getDepthLevel();
        mWorkDepthBias = camera->getDepthBias();
    }
    for (cCameraProc* proc : mProcList) runProc(proc, seconds);

    if (!applyRoll(seconds)) return;
    if (mWorkDepthRange > 10.0f) mWorkDepthRange = 10.0f;
    mWorkDepthBias = mWorkDepthBias < 0.0f ? 0.0f : (mWorkDepthBias > 1.0f ? 1.0f : mWorkDepthBias);
    if (!isFlag(FLAG_HOLD)) {
        mNearPlane = camera->getNearPlane();
        mFarPlane = camera->getFarPlane();
        mFov = mWorkFov;
        mCameraPos = mWorkPos;
        mCameraUp = mWorkUp;
        mTargetPos = mWorkTarget;
        mShownDepth[0] = mWorkDepthRange;
        mShownDepth[1] = mWorkDepthLevel;
        mShownDepth[2] = mWorkDepthBias;
        camera->postUpdate();
        for (cCameraProc* proc : mProcList) proc->postUpdate();
    } else if (mHoldCount < 3) {
        // Held by the adjuster: a cut in play switches to its held variant
        // (50 numbers up), twice at most.
        cCameraBase* motion = getCameraOfKind(CAM_MOTION);
        if (motion && motion->isKindOf(&cMotionCamera::DTI) && static_cast<cMotionCamera*>(motion)->getCutHeader())
            motion->setCameraNo(motion->getCameraNo() + 50);
        mHoldCount = mHoldCount < 2 ? 2 : 3;
    }
    clearPassFlags();
    if (mFirstPassAfterMotion && isFlag(FLAG_TRANSITION_DONE)) {
        if (rCameraBase::cInterp* element = camera->getCurrentElement()) mInterp = *element;
        mFirstPassAfterMotion = false;
    }
    // A cut with a return frame hands the view back to the third-person camera.
    if (mCameraNo >= 0 && mCameraNo == mCameraIndex[CAM_MOTION]) {
        const cMotionCamera* motion = camera->isKindOf(&cMotionCamera::DTI) ? static_cast<const cMotionCamera*>(camera) : nullptr;
        if (motion && motion->isReturnSet() && motion->mObject.mFrame >= static_cast<f32>(motion->getReturnFrame()))
            changeCamera(mCameraIndex[CAM_TPS]);
    }
    if (mCameraIndex[CAM_TPS] >= 0 && mCameraNo != mCameraIndex[CAM_TPS]) {
        if (cTPSCamera* tps = getTPSCamera()) tps->checkAttentionUnit();
    }
    updateBehind();
}

void uCameraManage::runProc(cCameraProc* proc, f32 seconds) {
    proc->prepare();
    if (!proc->mbMove || !proc->update(seconds)) return;
    proc->apply();
    mWorkFov = proc->mOutFov;
    mWorkPos = proc->mOutPos;
    mWorkUp = proc->mOutUp;
    mWorkTarget = proc->mOutTarget;
    mWorkDepthRange = proc->mOutDepthRange;
    mWorkDepthLevel = proc->mOutDepthLevel;
    mWorkDepthBias = proc->mOutDepthBias;
}

u32 uCameraManage::consumeSurveyInterrupt() {
    uSurveyInterrupter* watch = uSurveyInterrupter::getInstance();
    return watch ? watch->consume() : 0;
}

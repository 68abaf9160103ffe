#include "prog/game/camera/cFPSCamera.h"

#include <cmath>

#include "engine/core/KzCrc.h"
#include "engine/core/KzPropertyList.h"
#include "engine/scene/CameraMath.h"
#include "engine/scene/cArea.h"
#include "engine/scene/sArea.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/cCameraFollowInfo.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE(cFPSCamera, cCameraBase, 0, 0);

namespace {

KzVector3 fpsCarry(const KzMatrix& m, const KzVector3& p, f32 w) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + w * m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + w * m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + w * m.m[3][2], 0.0f};
}

KzVector3 fpsJointPos(uCoord* unit, s32 joint) {
    const KzMatrix* m = unit->getJointMatrix(joint);
    return m ? KzVector3{m->m[3][0], m->m[3][1], m->m[3][2], 0.0f} : unit->getWorldPos();
}

struct FpsSwitchRow {
    u32 classId;
    f32 distance;
    KzVector3 point;
};
constexpr FpsSwitchRow kFpsSwitchRows[] = {
    {0x80011000, 18.9f, {-15, 15, -10, 0}}, {0x80011010, 13.3f, {-10, 12, -10, 0}}, {0x80011020, 18.9f, {-15, 15, -10, 0}},
    {0x80011030, 13.3f, {-15, 15, -10, 0}}, {0x80011040, 18.9f, {-15, 15, -10, 0}}, {0x80011050, 18.9f, {-15, 15, -10, 0}},
    {0x80011060, 18.9f, {-15, 15, -10, 0}}, {0x80011070, 18.9f, {-15, 15, -10, 0}}, {0x80011080, 18.9f, {-15, 15, -10, 0}},
    {0x80011090, 18.9f, {-15, 15, -10, 0}}, {0x800110a0, 13.3f, {-15, 12, -10, 0}}, {0x800110b0, 18.9f, {-15, 15, -10, 0}},
};

}  // namespace

cFPSCamera::cFPSCamera(uCameraManage* owner) : cCameraBase(ID_FPS, owner) {
    mDepthRange = 0.0f;
    mDepthLevel = 0.0f;
}

cFPSCamera::~cFPSCamera() { setResource(nullptr); }

void cFPSCamera::createProperty(KzPropertyList* list) {
    cCameraBase::createProperty(list);
    list->add(KzProperty::field("mpResource", KzProperty::ATTR_REFERENCE, this, &mpResource));
}

void cFPSCamera::setResource(rFPSCamera* resource) {
    if (mpResource) mpResource->release();
    mpResource = resource;
    if (resource) resource->addRef();
}

rFPSCamera::cElement* cFPSCamera::element() {
    return mpResource ? mpResource->getElementOrDefault(mCameraNo) : nullptr;
}

void cFPSCamera::switchParts(bool on) {
    cCameraFollowInfo* player = mpOwner ? mpOwner->getFollowInfo() : nullptr;
    if (!player) return;
    const rFPSCamera::cElement* e = mCameraNo != -1 ? element() : nullptr;
    player->switchFirstPersonParts(on, mSequenceId, e != nullptr, e ? e->mPartsSetting.mNameCrc : 0);
}

void cFPSCamera::onEnter() {
    if (!mpOwner) return;
    uCameraManage& m = *mpOwner;
    const bool t = m.isFlag(uCameraManage::FLAG_TRANSITION);
    m.setFlag(uCameraManage::FLAG_HCURVE, t);
    m.setFlag(uCameraManage::FLAG_LAG, !t);
    m.setFlag(uCameraManage::FLAG_LAG_FOLLOW, !t);
    m.setFlag(uCameraManage::FLAG_ADJUST, false);
    m.setFlag(uCameraManage::FLAG_ADJUST_RESTORE, true);
    uCoord* chara = m.getTarget();
    cCameraFollowInfo* player = m.getFollowInfo();
    if (!player || !chara) {
        mSequenceId = 0;
    } else {
        mSequenceId = crc32Text("FPS_Sequence", 0xFFFFFFFFu);
        uCoord* body = player->getBodyDouble() ? player->getBodyDouble() : chara;
        const KzMatrix inverse = CameraMath::inverse(body->getWorldMatrix());
        mJointHeight = fpsCarry(inverse, fpsJointPos(body, 15), 1.0f).y;
        const u32 id = chara->getDTI()->getID() & 0xf00ff0f0u;
        f32 d = 99.0f;
        mSwitchPoint = {10, 20, 10, 0};
        for (const FpsSwitchRow& row : kFpsSwitchRows) {
            if (row.classId == id) {
                d = row.distance;
                mSwitchPoint = row.point;
            }
        }
        mSwitchDistanceSq = d * d;
        mSwitchPoint.w = 0.0f;
    }
    mPartsSwitched = false;
    mHeightShift = 0.0f;
}

void cFPSCamera::onLeave() {
    if (!mpOwner) return;
    if (mpOwner->getFollowInfo() && mPartsSwitched) switchParts(false);
    if (mpOwner->isFlag(uCameraManage::FLAG_ADJUST_RESTORE)) {
        mpOwner->setFlag(uCameraManage::FLAG_ADJUST, true);
        mpOwner->setFlag(uCameraManage::FLAG_ADJUST_RESTORE, false);
    }
    mpOwner->setFlag(uCameraManage::FLAG_LAG_FOLLOW, false);
}

void cFPSCamera::onSleep() {
    if (mPartsSwitched && mpOwner && mpOwner->getFollowInfo()) switchParts(false);
}

void cFPSCamera::onWake() {
    if (mPartsSwitched && mpOwner && mpOwner->getFollowInfo()) switchParts(true);
}

void cFPSCamera::prepare() {
    cCameraBase::prepare();
    if (!mpOwner || mpOwner->getCurrentCamera() != this || !mpOwner->isFlag(uCameraManage::FLAG_TRANSITION_DONE)) return;
    mpOwner->setFlag(uCameraManage::FLAG_LAG, true);
    mpOwner->setFlag(uCameraManage::FLAG_LAG_FOLLOW, true);
    if (!mPartsSwitched && mpOwner->getFollowInfo()) {
        switchParts(true);
        mPartsSwitched = true;
    }
}

void cFPSCamera::postUpdate() {
    if (!mpOwner || mPartsSwitched || !mpOwner->getFollowInfo() || !mpOwner->getTarget()) return;
    uCoord* chara = mpOwner->getTarget();
    const KzMatrix* joint = chara->getJointMatrix(4);
    const KzVector3 s = joint ? fpsCarry(*joint, mSwitchPoint, 1.0f) : mSwitchPoint;
    if ((mpOwner->mWorkPos - s).lengthSq() <= mSwitchDistanceSq) {
        switchParts(true);
        mPartsSwitched = true;
    }
}

bool cFPSCamera::update(f32) {
    if (!mpOwner || !mpResource || mCameraNo == -1) return false;
    const rFPSCamera::cElement* e = element();
    cCameraFollowInfo* player = mpOwner->getFollowInfo();
    uCoord* chara = mpOwner->getTarget();
    if (!e || !player || !chara) return false;
    KzVector3 p = e->mPos;
    p.w = 0.0f;
    KzMatrix r;
    r.setRotationXYZ(e->mRotate * 0.017453292f, {0.0f, 0.0f, 0.0f, 0.0f});
    const KzVector3 direction{r.m[2][0], r.m[2][1], r.m[2][2], 0.0f};
    KzVector3 t = p + direction * 100.0f;
    const KzVector3 worldY{0.0f, 1.0f, 0.0f, 0.0f};
    KzVector3 u = (t - p).cross(worldY).cross(t - p);
    const KzMatrix inverse = CameraMath::inverse(chara->getWorldMatrix());
    for (u32 j = 1; j <= 2; ++j) {
        const KzVector3 q = fpsCarry(inverse, fpsJointPos(chara, static_cast<s32>(j)), 1.0f);
        const f32 a = player->getWaistJointAngle(j);
        KzMatrix x = KzMatrix::identity();
        x.m[1][1] = std::cos(a);
        x.m[1][2] = std::sin(a);
        x.m[2][1] = -std::sin(a);
        x.m[2][2] = std::cos(a);
        p = fpsCarry(x, p - q, 0.0f) + q;
        t = fpsCarry(x, t - q, 0.0f) + q;
        u = fpsCarry(x, u, 0.0f);
    }
    const KzMatrix& world = chara->getWorldMatrix();
    mCameraPos = fpsCarry(world, p, 1.0f);
    mTargetPos = fpsCarry(world, t, 1.0f);
    u = fpsCarry(world, u, 0.0f);
    if (u.lengthSq() <= 1.1920929e-7f) return false;
    mCameraUp = CameraMath::normalizeOrKeep(u);
    const sArea* areas = sArea::getInstance();
    const cArea* area = areas ? areas->getCurrentArea() : nullptr;
    mFov = area && area->getDTI()->getID() == 0x920b0113u ? 30.0f : e->mFov;
    const f32 h = fpsCarry(inverse, fpsJointPos(chara, 15), 1.0f).y;
    mHeightShift += h - mJointHeight;
    mCameraPos.y += mHeightShift;
    mTargetPos.y += mHeightShift;
    mJointHeight = h;
    return true;
}

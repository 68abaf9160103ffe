#include "prog/game/camera/cAdjustProc.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/collision/sCollisionHitInfo.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/geometry/KzSphere.h"
#include "engine/geometry/KzSphereSweep.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/cCameraFollowInfo.h"
#include "prog/game/camera/cMotionCamera.h"
#include "prog/game/camera/cTPSCamera.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE(cAdjustProc, cCameraProc, 0, 0);

namespace {

constexpr f32 kAdjustEpsilon = 1.1920929e-7f;
constexpr f32 kAdjustParallel = 1e-5f;
// Above this pitch (40 degrees) the close-up cameras look from over the
// shoulder and a look point behind or under the eye is useless.
constexpr f32 kAdjustSteepPitch = 0.69813174f;

std::atomic<cAdjustProc::BlockerSource> sAdjustBlockers{nullptr};
std::atomic<cAdjustProc::WaterSource> sAdjustWater{nullptr};
std::atomic<cAdjustProc::RaiseSource> sAdjustRaise{nullptr};

KzVector3 adjustV(f32 x, f32 y, f32 z) { return {x, y, z, 0.0f}; }

KzVector3 adjustUnit(const KzVector3& v) {
    const f32 l = v.length();
    return l > kAdjustEpsilon ? v * (1.0f / l) : adjustV(0.0f, 0.0f, 0.0f);
}

KzVector3 adjustFlatUnit(const KzVector3& v) { return adjustUnit(adjustV(v.x, 0.0f, v.z)); }

// A local offset carried by the rotation of a world matrix (row vectors).
KzVector3 adjustTurn(const KzMatrix& m, const KzVector3& o) {
    return adjustV(o.x * m.m[0][0] + o.y * m.m[1][0] + o.z * m.m[2][0], o.x * m.m[0][1] + o.y * m.m[1][1] + o.z * m.m[2][1],
                   o.x * m.m[0][2] + o.y * m.m[1][2] + o.z * m.m[2][2]);
}

bool adjustSame(const KzVector3& a, const KzVector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Where the line from `from` along `dir` meets the plane through `on` with
// normal `n`; false when the line runs parallel to the plane.
bool adjustLinePlane(const KzVector3& from, const KzVector3& dir, const KzVector3& n, const KzVector3& on,
                     KzVector3* meet) {
    const f32 d = n.dot(dir);
    if (std::fabs(d) < kAdjustParallel) return false;
    *meet = from + dir * ((on - from).dot(n) / d);
    return true;
}

// Where the segment a..b crosses the horizontal plane at `height`.
bool adjustSegmentHeight(const KzVector3& a, const KzVector3& b, f32 height, KzVector3* meet) {
    const f32 da = a.y - height, db = b.y - height;
    if ((da > 0.0f && db > 0.0f) || (da < 0.0f && db < 0.0f) || da == db) return false;
    *meet = a + (b - a) * (da / (da - db));
    return true;
}

sCollision::Param adjustStageParam() {
    sCollision::Param param;
    param.setFilter(3, 4096, 1, 0);
    return param;
}

// A stage sweep of a sphere from `from` to *to; on a hit *to stops where the
// sphere does. No collision system: no hit.
bool adjustSweep(const KzVector3& from, KzVector3* to, f32 radius) {
    sCollision* col = sCollision::getInstance();
    if (!col) return false;
    const sCollision::Param param = adjustStageParam();
    KzVector3 end = adjustV(to->x, to->y, to->z);
    const KzVector3 start = adjustV(from.x, from.y, from.z);
    if (!col->castSphereParam(&end, start, KzSphere{KzVector3(0.0f, 0.0f, 0.0f, radius)}, nullptr, &param)) return false;
    *to = adjustV(end.x, end.y, end.z);
    return true;
}

bool adjustLineCast(const KzVector3& from, const KzVector3& to, KzVector3* hit) {
    sCollision* col = sCollision::getInstance();
    if (!col) return false;
    const sCollision::Param param = adjustStageParam();
    sCollision::TriangleInfo out;
    if (!col->castLineSegment(KzLineSegment{from, to}, false, &out, &param)) return false;
    *hit = adjustV(out.mPosition.x, out.mPosition.y, out.mPosition.z);
    return true;
}

bool adjustInsideBlocker(const cAdjustProc::Blocker& b, const KzVector3& p) {
    if (b.mType == cAdjustProc::Blocker::BOX) {
        return p.x >= b.mBox.minpos.x && p.x <= b.mBox.maxpos.x && p.y >= b.mBox.minpos.y && p.y <= b.mBox.maxpos.y &&
               p.z >= b.mBox.minpos.z && p.z <= b.mBox.maxpos.z;
    }
    const KzVector3 axis = b.mCapsule.p1 - b.mCapsule.p0;
    const f32 l2 = axis.lengthSq();
    const f32 s = l2 > kAdjustEpsilon ? std::clamp((p - b.mCapsule.p0).dot(axis) / l2, 0.0f, 1.0f) : 0.0f;
    return (p - (b.mCapsule.p0 + axis * s)).lengthSq() < b.mCapsule.r * b.mCapsule.r;
}

}  // namespace

void cAdjustProc::setBlockerSource(BlockerSource source) { sAdjustBlockers.store(source); }
void cAdjustProc::setWaterSource(WaterSource source) { sAdjustWater.store(source); }
void cAdjustProc::setRaiseSource(RaiseSource source) { sAdjustRaise.store(source); }

void cAdjustProc::createProperty(KzPropertyList* list) {
    cCameraProc::createProperty(list);
    list->add(KzProperty::field("Flag", 0, this, &mFlag));
    list->add(KzProperty::field("ScrAdjustRadius", 0, this, &mScrAdjustRadius));
}

void cAdjustProc::prepare() {
    if (!mpOwner) return;
    const uCameraManage& m = *mpOwner;
    mFov = m.mWorkFov;
    mCameraPos = m.mWorkPos;
    mCameraUp = m.mWorkUp;
    mTargetPos = m.mWorkTarget;
    mOutFov = m.mWorkFov;
    mOutDepthRange = m.mWorkDepthRange;
    mOutDepthLevel = m.mWorkDepthLevel;
    mOutDepthBias = m.mWorkDepthBias;
}

bool cAdjustProc::pushFromObjectModels(KzVector3* eye, const KzVector3& look) {
    const BlockerSource source = sAdjustBlockers.load();
    const Blocker* blockers = nullptr;
    const u32 count = source ? source(&blockers) : 0;
    if (!count || !blockers || !eye) return false;
    const KzVector3 toEye = *eye - look;
    const KzVector3 dir = adjustUnit(toEye);
    if (dir.lengthSq() == 0.0f) return false;
    const uCoord* chara = mpOwner ? mpOwner->getTarget() : nullptr;
    const cCameraBase* camera = mpOwner ? mpOwner->getCurrentCamera() : nullptr;
    const bool fromAxis = camera && (camera->mCameraID == ID_TPS || camera->mCameraID == ID_MOTION) && chara;
    constexpr f32 radius = 12.0f;
    bool found = false;
    f32 best = 0.0f;
    KzVector3 bestPoint = *eye;
    for (u32 i = 0; i < count; ++i) {
        const Blocker& b = blockers[i];
        KzVector3 start = look + dir * 15.0f;
        if (fromAxis && adjustInsideBlocker(b, start)) {
            const KzVector3 c = chara->getWorldPos();
            start = adjustV(c.x, look.y, c.z);
        }
        const KzVector3 motion = *eye - start;
        if (motion.dot(dir) <= 0.0f) continue;
        f32 length = 0.0f;
        ClosestPointResult mover, still;
        mover.prepare();
        still.prepare();
        const KzSphere sphere{KzVector3(start.x, start.y, start.z, radius)};
        const bool hit = b.mType == Blocker::BOX ? sweepSphereAABB(sphere, b.mBox, motion, &length, &mover, &still)
                                                 : sweepSphereCapsule(sphere, b.mCapsule, motion, &length, &mover, &still);
        if (!hit) continue;
        // Only a face the sweep meets from the look point's side pulls the eye in.
        const KzVector3 normal = adjustV(still.normal.x, still.normal.y, still.normal.z);
        if (normal.dot(dir) >= 0.0f) continue;
        const KzVector3 candidate = adjustV(still.point.x, still.point.y, still.point.z) + normal * radius;
        const f32 d = (candidate - look).lengthSq();
        if (!found || d < best) {
            found = true;
            best = d;
            bestPoint = candidate;
        }
    }
    if (found) *eye = bestPoint;
    return found;
}

bool cAdjustProc::update(f32) {
    if (!mpOwner || !mpOwner->isFlag(uCameraManage::FLAG_ADJUST)) return false;
    uCameraManage& m = *mpOwner;
    cCameraBase* current = m.getCurrentCamera();
    if (!current) return false;
    uCoord* chara = m.getTarget();
    const s32 kind = current->mCameraID;
    const s32 number = current->getCameraNo();
    const bool tps = kind == ID_TPS, scope = kind == ID_SCOPE, motion = kind == ID_MOTION;
    const bool close = tps && number >= 16 && number <= 20;
    const bool side = tps && number >= 40 && number <= 42;
    const bool attention = tps && current->isKindOf(&cTPSCamera::DTI) && static_cast<cTPSCamera*>(current)->isAttentionActive();
    const cCameraFollowInfo* player = m.getFollowInfo();

    KzVector3 camera = mCameraPos, target = mTargetPos;
    const f32 rollIn = calcViewRoll(camera, target, mCameraUp);
    KzVector3 p = camera, t = target;
    const KzVector3 charaPos = chara ? chara->getWorldPos() : adjustV(0.0f, 0.0f, 0.0f);

    // The look point near the head.
    if (chara && (tps || scope)) {
        const KzMatrix& world = chara->getWorldMatrix();
        const KzMatrix* joint = chara->getJointMatrix(4);
        const KzVector3 head = joint ? adjustV(joint->m[3][0], joint->m[3][1], joint->m[3][2]) : charaPos;
        if (scope || close) {
            t = head + adjustTurn(world, adjustV(-20.0f, 40.0f, -10.0f));
        } else if (side) {
            const KzVector3 n = adjustUnit(target - camera);
            KzVector3 meet;
            if (adjustLinePlane(camera, n, n, charaPos, &meet)) t = target = meet;
        } else if (attention) {
            t = adjustV(target.x, head.y + 40.0f, target.z);
        } else {
            const bool linked = player && player->hasCharaLink();
            const KzVector3 r = head + adjustTurn(world, linked ? adjustV(20.0f, 40.0f, -10.0f) : adjustV(0.0f, 40.0f, 0.0f));
            t = r;
            const KzVector3 n = adjustFlatUnit(camera - r);
            KzVector3 meet;
            if (n.lengthSq() > 0.0f && adjustLinePlane(r, camera - r, n, charaPos, &meet)) t = meet + n * 5.0f;
        }
    }
    if (motion && chara) {
        const RaiseSource raise = sAdjustRaise.load();
        if (raise && raise(chara)) t.y = std::max(t.y, charaPos.y + 20.0f);
    }
    // The look point no further back than just in front of the character.
    if (chara && ((tps && !side) || motion)) {
        const KzVector3 n = adjustFlatUnit(t - p);
        KzVector3 meet;
        if (n.lengthSq() > 0.0f && adjustLinePlane(t, p - t, n, charaPos + n * 10.0f, &meet)) {
            if (motion) {
                const KzVector3 pm = meet - p, pt = t - p;
                if (pm.dot(pt) > 0.0f && pm.lengthSq() < pt.lengthSq()) t = target = meet;
            } else if (!attention) {
                t = meet;
                const f32 h = t.y >= p.y ? (close ? 190.0f : 200.0f) : 100.0f;
                KzVector3 cut;
                if (adjustSegmentHeight(t, p, charaPos.y + h, &cut)) t = cut;
            }
        }
    }
    if (close && m.getPitch() > kAdjustSteepPitch) {
        const KzVector3 d = t - p;
        const f32 flatSq = d.x * d.x + d.z * d.z;
        bool behind = false;
        if (chara) {
            const KzMatrix& w = chara->getWorldMatrix();
            const KzVector3 forward = adjustFlatUnit(adjustV(w.m[2][0], 0.0f, w.m[2][2]));
            behind = forward.dot(adjustFlatUnit(d)) <= 0.0f;
        }
        if (d.lengthSq() < 36.0f * 36.0f || flatSq <= kAdjustEpsilon || behind)
            t = p + adjustUnit(m.mWorkTarget - p) * 18.0f;
    }

    const KzVector3 eyeBefore = p;
    const KzVector3 lineBefore = adjustUnit(t - p);
    if (chara && (tps || scope || motion)) adjustSweep(adjustV(charaPos.x, t.y, charaPos.z), &t, SWEEP_RADIUS);
    if (!side) {
        if (adjustSweep(t, &p, SWEEP_RADIUS) && (tps || scope || motion)) camera = p;
    } else if (chara) {
        if (adjustSweep(t, &p, SWEEP_RADIUS)) camera = p;
        const f32 y = target.y < camera.y ? target.y - SWEEP_RADIUS : target.y + SWEEP_RADIUS;
        KzVector3 hit;
        if (adjustLineCast(adjustV(camera.x, y, camera.z + 3.0f), camera, &hit))
            p = adjustV(hit.x, hit.y - SWEEP_RADIUS, hit.z);
    }
    if ((tps || motion) && pushFromObjectModels(&p, t)) camera = p;

    // A motion camera pushed by the stage rises by most of the push.
    if (motion && m.mHoldCount <= 2) {
        const f32 pushed = (p - eyeBefore).length();
        if (pushed > 0.0f) {
            KzVector3 u = adjustV(0.0f, 1.0f, 0.0f);
            if (m.isFlag(10) && chara) {
                const KzMatrix& w = chara->getWorldMatrix();
                u = adjustUnit(adjustV(-w.m[2][0], -w.m[2][1], -w.m[2][2]));
            }
            KzVector3 w = p + u * (0.85f * pushed);
            const cMotionCamera* mc = current->isKindOf(&cMotionCamera::DTI) ? static_cast<const cMotionCamera*>(current) : nullptr;
            const u8* header = mc ? mc->getCutHeader() : nullptr;
            const bool capped = (header && ((header[0] | (header[1] << 8)) & 0x4)) || m.isFlag(18);
            if (capped && chara) w.y = std::max(std::min(w.y, charaPos.y + 250.0f), p.y);
            adjustSweep(p, &w, 10.0f);
            const f32 shift = 1.2f * std::fabs((w - p).dot(u));
            camera = p = w;
            target = target + lineBefore * shift;
            t = t + lineBefore * shift;
        }
    }
    // Water: the eye keeps its clearance on the player's side of the surface.
    const WaterSource water = sAdjustWater.load();
    f32 surface = 0.0f;
    if (player && chara && !m.isFlag(13) && water && water(chara, &surface)) {
        if (player->getActiveStatus() == 4) {
            camera.y = std::min(camera.y, surface - mScrAdjustRadius);
        } else {
            camera.y = std::max(camera.y, surface + mScrAdjustRadius);
        }
    }
    // The target stays in front of the eye.
    const KzVector3 h = adjustFlatUnit(lineBefore);
    if (h.lengthSq() > 0.0f && adjustFlatUnit(target - camera).dot(h) < 0.0f) {
        const KzVector3 mirror = target - h * (2.0f * (target - camera).dot(h));
        if (!adjustSame(mirror, target)) {
            const KzVector3 base = chara ? charaPos : camera;
            KzVector3 meet;
            target = adjustLinePlane(target, mirror - target, h * -1.0f, base + h * 40.0f, &meet) ? meet : mirror;
        }
    }
    if (motion) {
        if (t.y < p.y && target.y > camera.y) target = camera + (t - p);
    } else if (side) {
        const bool wasAbove = m.mWorkTarget.y > m.mWorkPos.y;
        const bool isAbove = target.y > camera.y;
        if (wasAbove != isAbove) target.y = 2.0f * camera.y - target.y;
    } else if (tps) {
        target.x += camera.x - m.mWorkPos.x;
        target.z += camera.z - m.mWorkPos.z;
        target.y = (target.y + (camera.y - m.mWorkPos.y) + m.mWorkTarget.y) * 0.5f;
    }
    if ((m.mHoldCount == 1 || m.mHoldCount == 2) && (!adjustSame(camera, m.mWorkPos) || !adjustSame(target, m.mWorkTarget)))
        m.setFlag(uCameraManage::FLAG_HOLD, true);

    KzVector3 up = mCameraUp;
    calcUpFromRoll(camera, target, rollIn, &up);
    const f32 rise = camera.y - m.mWorkPos.y;
    if (rise != 0.0f) {
        mOutDepthRange -= 0.01f * rise;
        mOutDepthLevel -= 0.01f * rise;
    }
    mOutPos = camera;
    mOutTarget = target;
    mOutUp = up;
    return true;
}

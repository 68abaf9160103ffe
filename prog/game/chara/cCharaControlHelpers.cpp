#include "prog/game/chara/cCharaControlHelpers.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"
#include "prog/game/chara/uCharaBase.h"
#include "prog/system/utility/angle.h"

KZ_DTI_DEFINE(cSkipModel, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);
KZ_DTI_DEFINE(cMoveAnalyze, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);
KZ_DTI_DEFINE(cHoming, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);
KZ_DTI_DEFINE(cHpGaugeControl, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);
KZ_DTI_DEFINE(cWaistControl, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

cHpGaugeControl::LineBlockedQuery cHpGaugeControl::sLineBlocked = nullptr;

namespace {
constexpr f32 kHelperSecondsPerFrame = 0.033333335f;

std::atomic<CharaViewQuery> sHelperViewQuery{nullptr};

// The camera on viewport 0, or null.
const uCamera* helperCamera() {
    sCamera* cameras = sCamera::getInstance();
    sCamera::Viewport* view = cameras ? cameras->getViewport(0) : nullptr;
    return view ? view->mpCamera : nullptr;
}
}  // namespace

// ---- skipping model updates ----

void cSkipModel::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject_Game<KzMemoryAllocator::UNIT>::createProperty(list);
    list->add(P::accessor<P::TYPE_U32, &cSkipModel::getMoveMode, &cSkipModel::setMoveMode>("mMoveMode",
                                                                                          P::ATTR_ACCESSOR, this));
}

void setCharaViewQuery(CharaViewQuery query) { sHelperViewQuery.store(query); }

bool queryCharaView(cCharaViewInfo* out) {
    const CharaViewQuery query = sHelperViewQuery.load();
    *out = cCharaViewInfo{};
    return query && query(out);
}

s32 cSkipModel::intervalFor(f32 distance2, f32 zoom) {
    if (distance2 <= zoom * 1000000.0f) return 0;
    if (distance2 <= zoom * 4000000.0f) return 1;
    if (distance2 <= zoom * 9000000.0f) return 2;
    return 3;
}

void cSkipModel::update(uModel* model) {
    if (!model) return;
    if (mMoveMode == MODE_ONCE) {
        if (!mDone) model->move();
        mDone = true;
        return;
    }
    if (mMoveMode != MODE_SKIP) return;
    if (--mCounter < 0) {
        model->move();
        mCounter = mInterval;
        mSkipped = false;
    } else {
        // The motions advance without evaluating the joints.
        for (u32 i = 0; i < uModel::LAYER_NUM; ++i) model->getMotion(i)->mAttr |= uModel::Motion::ATTR_NO_JOINTS;
        model->updateMotion();
        for (u32 i = 0; i < uModel::LAYER_NUM; ++i) model->getMotion(i)->mAttr &= ~uModel::Motion::ATTR_NO_JOINTS;
        mSkipped = true;
    }
    const uCamera* camera = helperCamera();
    if (!camera) {
        mInterval = 0;
        return;
    }
    const uCoord* parent = model->mpParent;
    const KzVector3& at = parent ? parent->mPos : model->mPos;
    const KzVector3 d = at - camera->mCameraPos;
    // Through a zoomed scope far characters are seen as if nearer.
    cCharaViewInfo view;
    const f32 zoom = queryCharaView(&view) && view.requestType == 2 ? std::max(1.0f, view.zoom) : 1.0f;
    mInterval = intervalFor(d.x * d.x + d.y * d.y + d.z * d.z, zoom);
}

// ---- the position ring ----

void cMoveAnalyze::addSample() {
    if (!mpOwner) return;
    const u32 count = mTail - mHead + (mTail < mHead ? RING : 0) + 1;
    if (count >= RING) mTail = (mTail + RING - 1) % RING;
    mHead = (mHead + RING - 1) % RING;
    mRing[mHead].pos = KzVector3(mpOwner->mPos.x, mpOwner->mPos.y, mpOwner->mPos.z, 0.0f);
    mRing[mHead].seconds = mpOwner->mDeltaTime * kHelperSecondsPerFrame;
}

KzVector3 cMoveAnalyze::predictPosition(f32 seconds) const {
    f32 total = 0.0f;
    for (u32 i = mHead; i != mTail; i = (i + 1) % RING) total += mRing[i].seconds;
    const KzVector3& newest = mRing[mHead].pos;
    const KzVector3& older = mRing[(mTail + RING - 1) % RING].pos;
    if (total == 0.0f) return KzVector3(newest.x, newest.y, newest.z, 0.0f);
    return newest + (newest - older) * (seconds / total);
}

// ---- homing ----

void cHoming::setTargetChara(uCharaBase* chara, f32 speed, f32 delay, f32 duration) {
    mMode = MODE_DELAYED;
    mKind = KIND_CHARA;
    mpTarget = chara;
    mSpeed = speed;
    mDelay = delay;
    mRemaining = duration;
}

void cHoming::update() {
    if (!mpOwner || mMode == MODE_OFF || mKind == KIND_NONE || (mKind == KIND_CHARA && !mpTarget)) return;
    const KzVector3 target = mKind == KIND_POINT ? mTargetPoint : mpTarget->mPos;
    const f32 a = calcTurnAngleToPos(mpOwner, target);
    const f32 dt = mpOwner->mDeltaTime;
    f32 step = 0.0f;
    if (mMode == MODE_DELAYED) {
        mDelay -= dt * kHelperSecondsPerFrame;
        mRemaining -= dt * kHelperSecondsPerFrame;
        if (mDelay < 0.0f && mRemaining > 0.0f) step = std::copysign(std::min(std::fabs(a), mSpeed * dt), a);
    } else if (mMode == MODE_SPREAD) {
        const f32 size = mRemaining > 0.0f ? std::fabs(a) / (mRemaining * 29.999998f) * dt : std::fabs(a);
        step = std::copysign(std::min(size, std::fabs(a)), a);
        mRemaining -= dt * kHelperSecondsPerFrame;
    }
    if (step != 0.0f) mpOwner->setAngleY(mpOwner->getAngle().y + step);
    if (mRemaining < 0.0f) mMode = MODE_OFF, mKind = KIND_NONE;
}

// ---- the HP gauge's line of sight ----

void cHpGaugeControl::update() {
    if (!mpUnit || !mEnable) return;
    const uCamera* camera = helperCamera();
    if (!camera || !sLineBlocked) return;
    KzVector3 ground;
    mpUnit->getGroundPoint(&ground);
    mVisible = !sLineBlocked(camera->mCameraPos, ground, 12, 0x3FFFFFFF);
}

// ---- waist-turn settings ----

cWaistControl::~cWaistControl() {
    for (KzObject* o : mObjects) delete o;
    delete mpExtra;
}

void cWaistControl::setRotObjects(std::vector<KzObject*> objects, std::vector<f32> rates) {
    for (KzObject* o : mObjects) delete o;
    mObjects = std::move(objects);
    mRates = std::move(rates);
}

void cWaistControl::setExtraObject(KzObject* object) {
    if (object == mpExtra) return;
    delete mpExtra;
    mpExtra = object;
}

void cWaistControl::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject_Game<KzMemoryAllocator::UNIT>::createProperty(list);
    list->add(P::field("mRotateX", 0, this, &mRotateX));
    list->add(P::accessorArray<P::TYPE_F32, &cWaistControl::getRate, nullptr, &cWaistControl::getRateCount, nullptr>(
        "mRotObjectRates", P::ATTR_NOSAVE, this));
    list->add(P::accessorArray<P::TYPE_CLASSREF, &cWaistControl::getObject, nullptr, &cWaistControl::getObjectCount,
                               nullptr>("mRotObjects", P::ATTR_NOSAVE, this));
}

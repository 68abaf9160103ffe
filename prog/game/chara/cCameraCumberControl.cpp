#include "prog/game/chara/cCameraCumberControl.h"

#include "prog/game/chara/cCharaControlHelpers.h"

#include "engine/core/KzFatalError.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "prog/game/chara/player/uPlayer.h"
#include "prog/game/chara/uCharaBase.h"

KZ_DTI_DEFINE(cCameraCumberControl, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

bool cCameraCumberControl::IsAllDraw = false;
f32 cCameraCumberControl::FadeInSecond = 0.2f;
f32 cCameraCumberControl::FadeOutSecond = 0.2f;

namespace {
constexpr f32 kCumberSecondsPerFrame = 0.033333335f;
}  // namespace

void cCameraCumberControl::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject_Game<KzMemoryAllocator::UNIT>::createProperty(list);
    list->add(P::field("IsAllDraw", 0, this, &IsAllDraw));
    list->add(P::field("mIsDraw", 0, this, &mIsDraw));
    list->add(P::objectField("mOwner", P::ATTR_NOSAVE, this, &mOwner, &uCharaBase::DTI));
    list->add(P::field("mFlag", 0, this, &mFlag));
    list->add(P::field("mAlpha", 0, this, &mAlpha));
    list->add(P::field("mModelAlpha", 0, this, &mModelAlpha));
    list->add(P::field("fadeInLength(\x92\xCA\x8F\xED)", 0, this, &mLength[VIEW_NORMAL][0]));       // 通常
    list->add(P::field("fadeOutLength(\x92\xCA\x8F\xED)", 0, this, &mLength[VIEW_NORMAL][1]));      // 通常
    list->add(P::field("fadeInLength(FPS\x8D\x5C\x82\xA6)", 0, this, &mLength[VIEW_AIM][0]));      // FPS構え
    list->add(P::field("fadeOutLength(FPS\x8D\x5C\x82\xA6)", 0, this, &mLength[VIEW_AIM][1]));     // FPS構え
    list->add(P::field("fadeInLength(\x90\x85\x92\x86)", 0, this, &mLength[VIEW_WATER][0]));       // 水中
    list->add(P::field("fadeOutLength(\x90\x85\x92\x86)", 0, this, &mLength[VIEW_WATER][1]));      // 水中
    list->add(P::field("FadeInSecond", 0, this, &FadeInSecond));
    list->add(P::field("FadeOutSecond", 0, this, &FadeOutSecond));
}

void cCameraCumberControl::setup(uCharaBase* owner) {
    if (!owner) assertStop("prog/game/chara/cCameraCumberControl", 62, "%s", "owner != nullptr");
    mOwner = owner;
    const uCoord* parent = owner->mpParent;
    setBit(FLAG_ON_MODEL, parent && parent->isKindOf(uBaseModel::DTI));
    mFlag = (mFlag & ~FLAG_ENABLE) | FLAG_IN;
    const f32 defaults[VIEW_NUM][2] = {{90.0f, 70.0f}, {38.0f, 35.0f}, {90.0f, 70.0f}};
    for (u32 v = 0; v < VIEW_NUM; ++v) mLength[v][0] = defaults[v][0], mLength[v][1] = defaults[v][1];
    mModelAlpha = mAlpha = 1.0f;
}

void cCameraCumberControl::setForceVisible(bool on) {
    if (on) {
        mFlag = (mFlag | FLAG_FORCE_VISIBLE) & ~FLAG_FORCE_HIDDEN;
    } else {
        mFlag &= ~FLAG_FORCE_VISIBLE;
    }
}

void cCameraCumberControl::setForceHidden(bool on) {
    if (on) {
        mFlag = (mFlag | FLAG_FORCE_HIDDEN) & ~FLAG_FORCE_VISIBLE;
    } else {
        mFlag &= ~FLAG_FORCE_HIDDEN;
    }
}

void cCameraCumberControl::setFadeInLength(f32 length, u32 view) {
    if (view >= VIEW_NUM) assertStop("prog/game/chara/cCameraCumberControl", 88, "%s", "index < I");
    mLength[view][0] = length;
}

void cCameraCumberControl::setFadeOutLength(f32 length, u32 view) {
    if (view >= VIEW_NUM) assertStop("prog/game/chara/cCameraCumberControl", 93, "%s", "index < I");
    mLength[view][1] = length;
}

bool cCameraCumberControl::isFadeTarget() const {
    if (!mOwner || !mOwner->isPlayer()) return true;
    // Another machine's player fades as any character does; the player this
    // machine views fades only under water outside a dive or surfacing.
    if (!sActionCommand::isLocalLivePlayer(mOwner)) return true;
    const auto* player = static_cast<const uNpc*>(mOwner);
    return player->mActiveStatus == 4 && !(player->mPlayerFlag & 0x2000000);
}

u32 cCameraCumberControl::viewIndex() const {
    cCharaViewInfo view;
    if (!queryCharaView(&view) || !view.target) return VIEW_NORMAL;
    const cUnit* target = view.target;
    if (target->isKindOf(uCharaBase::DTI)) {
        const uCharaBase* chara = static_cast<const uCharaBase*>(target);
        if (chara->isPlayer() && (chara->flag & uCharaBase::FLAG_FREE_3D)) return VIEW_WATER;
    }
    return view.requestType == 1 ? VIEW_AIM : VIEW_NORMAL;
}

void cCameraCumberControl::restoreAlpha() {
    if (!mOwner || !(mFlag & FLAG_ENABLE)) return;
    if (mOwner->isPlayer() && !(mFlag & (FLAG_FADING | FLAG_OUT)) && !isFadeTarget()) return;
    mOwner->mTransparency = mModelAlpha;
}

void cCameraCumberControl::update() {
    if (!mOwner || !(mFlag & FLAG_ENABLE)) return;
    const bool player = mOwner->isPlayer();
    if (player && !(mFlag & (FLAG_FADING | FLAG_OUT)) && !isFadeTarget()) return;
    mModelAlpha = mOwner->mTransparency;
    if ((mFlag & FLAG_ON_MODEL) && mOwner->mpParent && mOwner->mpParent->isKindOf(uBaseModel::DTI)) {
        mAlpha = static_cast<const uBaseModel*>(mOwner->mpParent)->mTransparency;
        mOwner->mTransparency = mAlpha;
        return;
    }
    if (!(mFlag & FLAG_HOLD)) {
        sCamera* cameras = sCamera::getInstance();
        sCamera::Viewport* viewport = cameras ? cameras->getViewport(0) : nullptr;
        const uCamera* camera = viewport ? viewport->mpCamera : nullptr;
        if (!camera) {
            mFlag = (mFlag | FLAG_FADING | FLAG_IN) & ~FLAG_OUT;
        } else {
            KzVector3 p;
            mOwner->getAimPoint(&p);
            const u32 view = viewIndex();
            const KzVector3& c = camera->mCameraPos;
            f32 d2 = (c.x - p.x) * (c.x - p.x) + (c.z - p.z) * (c.z - p.z);
            if (view == VIEW_WATER) d2 += (c.y - p.y) * (c.y - p.y);
            const f32 s = mOwner->mScale.x;
            const f32 out = mLength[view][1] * s, in = mLength[view][0] * s;
            if (!(mFlag & (FLAG_OUT | FLAG_FORCE_VISIBLE)) && (d2 < out * out || (mFlag & FLAG_FORCE_HIDDEN))) {
                mFlag = (mFlag | FLAG_FADING | FLAG_OUT) & ~FLAG_IN;
                mAlpha = mModelAlpha;
            } else if (!(mFlag & (FLAG_IN | FLAG_FORCE_HIDDEN)) && (d2 > in * in || (mFlag & FLAG_FORCE_VISIBLE))) {
                mFlag = (mFlag | FLAG_FADING | FLAG_IN) & ~FLAG_OUT;
                if (player && !isFadeTarget()) mFlag |= FLAG_IMMEDIATE;
            }
        }
    }
    if (mFlag & FLAG_FADING) {
        const f32 dt = mOwner->mDeltaTime;
        if (mFlag & FLAG_IN) {
            mAlpha += (mFlag & FLAG_IMMEDIATE) ? mModelAlpha : kCumberSecondsPerFrame / FadeInSecond * dt;
            if (mAlpha >= mModelAlpha) {
                mAlpha = mModelAlpha;
                mFlag &= ~FLAG_FADING;
                if (player && !isFadeTarget()) mFlag &= ~FLAG_IMMEDIATE;
            }
        } else if (mFlag & FLAG_OUT) {
            mAlpha -= (mFlag & FLAG_IMMEDIATE) ? 100.0f : kCumberSecondsPerFrame / FadeOutSecond * dt;
            if (mAlpha <= 0.0f) {
                mAlpha = 0.0f;
                mFlag &= ~FLAG_FADING;
            }
        }
    }
    mOwner->mTransparency = mAlpha;
}

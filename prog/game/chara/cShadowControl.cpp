#include "prog/game/chara/cShadowControl.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/scene/sCamera.h"
#include "engine/scene/uCamera.h"
#include "prog/game/chara/uCharaBase.h"

KZ_DTI_DEFINE(cShadowControl, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

cShadowControl::LocalPlayerQuery cShadowControl::sLocalPlayer = nullptr;
cShadowControl::GroundNormalQuery cShadowControl::sGroundNormal = nullptr;

namespace {
uCharaBase* shadowParentChara(uCharaBase* owner) {
    uCoord* parent = owner ? owner->mpParent : nullptr;
    return parent && parent->isKindOf(uCharaBase::DTI) ? static_cast<uCharaBase*>(parent) : nullptr;
}
}  // namespace

void cShadowControl::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject_Game<KzMemoryAllocator::UNIT>::createProperty(list);
    list->add(P::objectField("\x83\x49\x81\x5B\x83\x69\x81\x5B", P::ATTR_NOSAVE, this, &mpOwner, &uCharaBase::DTI));  // オーナー
    list->add(P::objectField("\x91\x80\x8D\xEC\x83\x76\x83\x8C\x83\x43\x83\x84\x81\x5B", P::ATTR_NOSAVE, this, &mpPlayer, &uCharaBase::DTI));  // 操作プレイヤー
    list->add(P::objectField("\x83\x79\x83\x41\x83\x8C\x83\x93\x83\x67", P::ATTR_NOSAVE, this, &mpParent, &uCharaBase::DTI));  // ペアレント
    list->add(P::field("\x8F\x88\x97\x9D\x83\x74\x83\x89\x83\x4F", 0, this, &mFlags));  // 処理フラグ
    list->add(P::field("\x8F\x88\x97\x9D\x83\x5E\x83\x43\x83\x76", 0, this, &mFlags));  // 処理タイプ
    list->add(P::field("\x83\x56\x83\x83\x83\x68\x83\x45\x83\x4C\x83\x83\x83\x58\x83\x67", 0, this, &mShadowBits));  // シャドウキャスト
}

void cShadowControl::setOwner(uCharaBase* owner) {
    if (mpOwner && mShadowBits) mpOwner->mDrawMode |= mShadowBits;
    mpOwner = owner;
    mFlags = owner ? static_cast<u32>(FLAG_SETUP) : 0u;
}

void cShadowControl::setup(bool keep) {
    if (!keep) mFlags = 0;
    if (!(mFlags & FLAG_SETUP) || !mpOwner) return;
    mpPlayer = sLocalPlayer ? sLocalPlayer() : nullptr;
    u32 kind = 0;
    switch (mpOwner->getCategory()) {
        case uCharaBase::CATEGORY_PLAYER:
            if (mpPlayer && mpOwner != mpPlayer) kind = FLAG_OTHER_PLAYER;
            break;
        case uCharaBase::CATEGORY_NPC:
            kind = FLAG_NPC;
            break;
        case uCharaBase::CATEGORY_ENEMY:
            kind = FLAG_ENEMY;
            break;
        case uCharaBase::CATEGORY_OBJ_MODEL:
            kind = FLAG_OBJ_MODEL;
            break;
        case uCharaBase::CATEGORY_WEAPON:
            if (uCharaBase* parent = shadowParentChara(mpOwner); parent && parent != mpPlayer) {
                kind = FLAG_HELD_WEAPON;
                mpParent = parent;
            }
            break;
        default:
            break;
    }
    if (kind) {
        mFlags |= kind;
        mShadowBits = mpOwner->mDrawMode & SHADOW_BITS;
        if (mShadowBits) mFlags |= FLAG_CONTROLLED | FLAG_ON | FLAG_ACTIVE | FLAG_RESTORE;
    }
    mFlags &= ~FLAG_SETUP;
}

void cShadowControl::setEnable(bool on) {
    if (!(mFlags & FLAG_CONTROLLED)) return;
    if (on) {
        mFlags |= FLAG_ACTIVE;
        return;
    }
    mFlags = (mFlags & ~FLAG_ACTIVE) | FLAG_ON | FLAG_RESTORE;
    if (mpOwner) mpOwner->mDrawMode |= mShadowBits;
}

void cShadowControl::turn(bool on) {
    if (on) {
        if (mFlags & FLAG_ON) return;
        mFlags |= FLAG_ON;
        if (mFlags & FLAG_RESTORE) mpOwner->mDrawMode |= mShadowBits;
    } else if (mFlags & FLAG_ON) {
        mFlags &= ~FLAG_ON;
        mpOwner->mDrawMode &= ~mShadowBits;
    }
}

void cShadowControl::update() {
    if ((mFlags & (FLAG_CONTROLLED | FLAG_ACTIVE)) != (FLAG_CONTROLLED | FLAG_ACTIVE) || !mpOwner) return;
    if (mFlags & FLAG_HELD_WEAPON) {
        uCharaBase* parent = shadowParentChara(mpOwner);
        if (!parent) {
            mpParent = nullptr;
            mFlags = 0;
            mShadowBits = 0;
            mpOwner->mDrawMode &= ~SHADOW_BITS;
            return;
        }
        mpParent = parent;
        if ((parent->mDrawMode & mShadowBits) != (mpOwner->mDrawMode & mShadowBits))
            mpOwner->mDrawMode |= parent->mDrawMode & mShadowBits;
        return;
    }
    sCamera* cameras = sCamera::getInstance();
    sCamera::Viewport* view = cameras ? cameras->getViewport(0) : nullptr;
    const uCamera* camera = view ? view->mpCamera : nullptr;
    if (!camera) return;
    const u32 flag = mpOwner->flag;
    bool on;
    if (flag & uCharaBase::FLAG_HIDDEN) {
        on = false;
    } else if (flag & 0x600) {
        on = true;
    } else if (mpOwner->mPos.y - camera->mCameraPos.y <= 0.0f) {
        on = true;
    } else {
        KzVector3 n(0.0f, 1.0f, 0.0f, 0.0f);
        if (sGroundNormal) sGroundNormal(mpOwner, &n);
        if (n.y >= 1.0f) {
            on = false;
        } else {
            const KzVector3 d = mpOwner->mPos - camera->mCameraPos;
            on = d.x * n.x + d.y * n.y + d.z * n.z < 0.0f;
        }
    }
    turn(on);
}

#include "prog/game/chara/uCharaBase.h"

#include <cfloat>
#include <cmath>

#include "engine/app/sMain.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/cResource.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound_unit/rSoundAttributeSe.h"
#include "engine/sound_unit/rSoundMotionSe.h"
#include "engine/unit/sUnit.h"
#include "prog/game/chara/cCharaNet.h"
#include "prog/game/chara/cCameraCumberControl.h"
#include "prog/game/chara/cCharaControlHelpers.h"
#include "prog/game/chara/cCharaStateManager.h"
#include "prog/game/chara/cHitInfoPool.h"
#include "prog/game/chara/cNetInterpMove.h"
#include "prog/game/chara/rAttackParam.h"
#include "prog/game/chara/cShadowControl.h"
#include "prog/game/chara/cWaterPlaneEffect.h"
#include "prog/game/chara/uCallThink.h"
#include "prog/game/vibration/sGameVibration.h"

KZ_DTI_DEFINE(uCharaBase, uGameModel, 0, 0);
KZ_DTI_DEFINE_NAMED(uCharaBase::cCharaProcedure, "uCharaBase::cCharaProcedure", cRemoteProcedure, 0, 0, true);

const char* const uCharaBase::COMPONENT_CLASSES[COMP_NUM] = {
    "cObjectAdjust",  "cStageAdjust",         "cWaterSurfaceAdjust", "cFightCollision",     "cFightCollision",
    "cFightCollision", "cArgusCollision",     "cSwitchParts",        "cSkipModel",          "cCharaEffect",
    "uGreSoundMotionSe", "uGreSoundStream",   "cCameraCumberControl", "cWaterPlaneEffect",  "cShadowControl",
    "cMoveAnalyze",
};
const char* const uCharaBase::COMPONENT_FIELDS[COMP_NUM] = {
    "mObjectAdj",       "mStageAdj",          "mWaterSurfaceAdj",     "mAttackCollision",  "mDamageCollision",
    "mBoundingDamageCollision", "mArgusCollision", "mSwitchParts",    "mSkipModel",        "mCharaEffect",
    "mMotionSe",        "mStream",            "mCameraCumberControl", "mWaterPlaneEffectControl", "mShadowControl",
    "mMoveAnalyze",
};

namespace {

// A component of a class the program may not have yet: null while absent.
// The sound units are the character's own members.
KzObject* makeCharaComponent(u32 slot) {
    if (slot == uCharaBase::COMP_MOTION_SE || slot == uCharaBase::COMP_STREAM) return nullptr;
    KzDTI* dti = KzDTI::find(uCharaBase::COMPONENT_CLASSES[slot]);
    return dti ? dti->newInstance() : nullptr;
}

// The component in a slot when it is of the class the slot names, or null.
template <class T>
T* charaComponent(const uCharaBase* chara, u32 slot) {
    KzObject* object = chara->getComponent(slot);
    return object && object->isKindOf(T::DTI) ? static_cast<T*>(object) : nullptr;
}

// The character a unit is, or null.
uCharaBase* charaOf(cUnit* unit) {
    return unit && unit->isKindOf(uCharaBase::DTI) ? static_cast<uCharaBase*>(unit) : nullptr;
}

f32 charaTruncate(f32 v) { return std::trunc(v); }

f32 charaFrameSecondsOf(const cUnit* unit) {
    const sMain* main = sMain::getInstance();
    const f32 fps = main && main->mFps > 0.0f ? main->mFps : 30.0f;
    const f32 delta = unit ? unit->mDeltaTime : (main ? main->mDeltaTime : 1.0f);
    return delta / fps;
}

}  // namespace

// ---- the procedure --------------------------------------------------------------------

bool uCharaBase::cCharaProcedure::advance(f32 seconds) {
    if (mInterval <= 0.0f) {
        mPhase = 0.0f;
        return true;
    }
    mPhase += seconds / mInterval;
    if (mPhase < 1.0f) return false;
    mPhase = 0.0f;
    return true;
}

// ---- construction -----------------------------------------------------------------------

uCharaBase::uCharaBase() : mCharaLink(this), mSendLink(this) {
    if (sCharaBase* system = sCharaBase::peekInstance()) system->addChara(&mCharaLink);
    mStateManager.reset(new cCharaStateManager);
    mStateManager->setOwner(this);
    mHitInfoPool.reset(new cHitInfoPool);
    mAttackParam.reset(new cAttackParam);
    for (u32 i = 0; i < COMP_NUM; ++i) mpComponents[i] = makeCharaComponent(i);
    mpMotionSe = new uGreSoundMotionSe;
    mpStream = new uGreSoundStream;
    mpComponents[COMP_MOTION_SE] = mpMotionSe;
    mpComponents[COMP_STREAM] = mpStream;
    mpMotionSe->setOwner(this, this);
    mpStream->setOwner(this, this);
    if (auto* shadow = charaComponent<cShadowControl>(this, COMP_SHADOW)) shadow->setOwner(this);
    if (auto* ring = charaComponent<cMoveAnalyze>(this, COMP_MOVE_ANALYZE)) ring->setOwner(this);
    if (auto* water = charaComponent<cWaterPlaneEffect>(this, COMP_WATER_PLANE_EFFECT)) water->setOwner(this);
    if (auto* fade = charaComponent<cCameraCumberControl>(this, COMP_CAMERA_CUMBER)) fade->setup(this);
    setBlendNum(1);
}

uCharaBase::~uCharaBase() {
    setLanguageStream(nullptr);
    setLanguageResource(nullptr);
    delete mpNetInterpMove;
    mpNetInterpMove = nullptr;
    if (mpProcedure) {
        mpProcedure->unregisterProcedure();
        delete mpProcedure;
        mpProcedure = nullptr;
    }
    for (u32 i = COMP_NUM; i-- > 0;) {
        delete mpComponents[i];
        mpComponents[i] = nullptr;
    }
    mpMotionSe = nullptr;
    mpStream = nullptr;
    mAttackParam.reset();
    mHitInfoPool.reset();
    mStateManager.reset();
    mSendLink.unlink();
    mCharaLink.unlink();
}

void uCharaBase::holdLanguageResource(cResource** slot, KzObject* object) {
    cResource* resource = object && object->isKindOf(cResource::DTI) ? static_cast<cResource*>(object) : nullptr;
    if (resource == *slot) return;
    if (resource) resource->addRef();
    if (*slot) (*slot)->release();
    *slot = resource;
}

void uCharaBase::setLanguageResource(KzObject* object) {
    holdLanguageResource(&mpLanguageResource, object);
    if (mpMotionSe) mpMotionSe->setRequestSlot(1, mpLanguageResource);
}

void uCharaBase::setLanguageStream(KzObject* object) {
    holdLanguageResource(&mpLanguageStream, object);
    if (!mpMotionSe) return;
    rSoundStreamRequest* stream = mpLanguageStream && mpLanguageStream->isKindOf(rSoundStreamRequest::DTI)
                                      ? static_cast<rSoundStreamRequest*>(mpLanguageStream)
                                      : nullptr;
    mpMotionSe->setStreamBank(stream);
}

const cGameSoundOwner* uCharaBase::getParentChara() const {
    return mpParent && mpParent->isKindOf(uCharaBase::DTI) ? static_cast<const uCharaBase*>(mpParent) : nullptr;
}

KzObject* uCharaBase::getComponent(u32 slot) const { return slot < COMP_NUM ? mpComponents[slot] : nullptr; }

uCallThink* uCharaBase::getThinkUnit() const { return mStateManager->getThinkUnit(); }

void uCharaBase::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::pageBegin("CharaBase"));
    list->add(P::group("param", 0));
    list->add(P::field("flag", 0, this, &flag));
    list->add(P::field("controlFlag", 0, this, &controlFlag));
    list->add(P::field("mArmor", P::ATTR_READONLY, this, &mArmor));
    list->add(P::field("mSerialID", P::ATTR_READONLY, this, &mSerialID));
    list->add(P::field("mNetOriginalHostPlayerSerialID", P::ATTR_READONLY, this, &mNetOriginalHostPlayerSerialID));
    list->add(P::field("mVitality", 0, this, &mVitality));
    list->add(P::field("mMaxVitality", 0, this, &mMaxVitality));
    list->add(P::accessor<P::TYPE_U32, &uCharaBase::getThinkModeProperty, &uCharaBase::setThinkModeProperty>(
        "mThinkMode", P::ATTR_ACCESSOR, this));
    list->add(P::groupEnd());
    list->add(P::field("mFirstStateNo", 0, this, &mFirstStateNo));
    list->add(P::field("mArrangeParamNo", 0, this, &mArrangeParamNo));
    list->add(P::accessor<P::TYPE_CLASSREF, &uCharaBase::getStateManagerObject>("mStateManager", 0, this));
    for (u32 i = 0; i < COMP_NUM; ++i) {
        if (i == COMP_SHADOW || i == COMP_MOVE_ANALYZE) continue;
        if (i == COMP_SWITCH_PARTS) {
            list->add(P::accessor<P::TYPE_CLASSREF, &uCharaBase::getHitInfoPoolObject>("mHitInfoPool", 0, this));
            list->add(P::accessor<P::TYPE_CLASSREF, &uCharaBase::getAttackParamObject>("mAttackParam", 0, this));
        }
        list->add(P::objectField(COMPONENT_FIELDS[i], 0, this, &mpComponents[i], &KzObject::DTI));
    }
    list->add(P::objectField("mShadowControl", P::ATTR_NOSAVE, this, &mpComponents[COMP_SHADOW], &KzObject::DTI));
    list->add(P::accessor<P::TYPE_CLASSREF, &uCharaBase::getNetInterpMoveObject>("mNetInterpMove", 0, this));
    list->add(P::accessor<P::TYPE_CLASSREF, &uCharaBase::getMoveAnalyzeObject>("mMoveAnalyze", 0, this));
    KzProperty language{};
    language.initCustomAccessor(this, "\x8C\xBE\x8C\xEA\x83\x8A\x83\x5C\x81\x5B\x83\x58", "resource",  // 言語リソース
                                P::getterOf<P::TYPE_CLASSREF, &uCharaBase::getLanguageResource>(),
                                P::setterOf<P::TYPE_CLASSREF, &uCharaBase::setLanguageResource>(), P::ATTR_ACCESSOR,
                                nullptr, nullptr);
    list->add(language);
    KzProperty stream{};
    stream.initCustomAccessor(this, "\x8C\xBE\x8C\xEA\x83\x58\x83\x67\x83\x8A\x81\x5B\x83\x80", "resource",  // 言語ストリーム
                              P::getterOf<P::TYPE_CLASSREF, &uCharaBase::getLanguageStream>(),
                              P::setterOf<P::TYPE_CLASSREF, &uCharaBase::setLanguageStream>(), P::ATTR_ACCESSOR,
                              nullptr, nullptr);
    list->add(stream);
    list->add(P::pageEnd());
    uGameModel::createProperty(list);
}

// ---- identity and vitality --------------------------------------------------------------

u32 uCharaBase::getCharaID() const { return mCharaID == ID_UNSET ? getDTI()->getID() : mCharaID; }

void uCharaBase::setVitality(f32 v) { mVitality = charaTruncate(v); }

void uCharaBase::setMaxVitality(f32 v) { mMaxVitality = charaTruncate(v); }

void uCharaBase::increaseVitality(f32 amount) {
    f32 v = mVitality + amount;
    if (v > mMaxVitality) v = mMaxVitality;
    if (v < 0.0f) v = 0.0f;
    mVitality = charaTruncate(v);
}

void uCharaBase::decreaseVitality(f32 amount) {
    f32 v = mVitality - amount;
    if (v > mMaxVitality) v = mMaxVitality;
    if (v < 0.0f) v = 0.0f;
    mVitality = charaTruncate(v);
}

void uCharaBase::setThinkMode(s32 mode) {
    if (mThinkMode == THINK_NET && mode != THINK_NET && mpNetInterpMove) mpNetInterpMove->reset();
    mStateManager->setThinkMode(mode);
    mThinkMode = mode;
}

s32 uCharaBase::getNowStateNo() const { return mStateManager->getNowStateNo(); }

KzObject* uCharaBase::getSharedObject() {
    static KzObject shared;
    return &shared;
}

// ---- movement ---------------------------------------------------------------------------

void uCharaBase::addMove(const KzVector3& v) { mMoveAccum += v; }

void uCharaBase::addLocalMove(const KzVector3& v) {
    const KzMatrix& m = mWorldMatrix;
    KzVector3 w{v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 0.0f};
    mMoveAccum += w;
}

void uCharaBase::moveBy(const KzVector3& offset) {
    if (offset.lengthSq() < FLT_EPSILON) return;
    mWorldMatrix.m[3][0] += offset.x;
    mWorldMatrix.m[3][1] += offset.y;
    mWorldMatrix.m[3][2] += offset.z;
    for (u32 i = 0; i < getJointNum(); ++i) {
        Joint* j = getJoint(i);
        j->mWmat.m[3][0] += offset.x;
        j->mWmat.m[3][1] += offset.y;
        j->mWmat.m[3][2] += offset.z;
    }
    mIsMoved = 1;
}

void uCharaBase::getUpperPoint(KzVector3* out) {
    if (!out) return;
    *out = KzVector3{mPos.x, mPos.y + 150.0f, mPos.z, 0.0f};
}

void uCharaBase::getGroundPoint(KzVector3* out) {
    if (!out) return;
    *out = KzVector3{mPos.x, mPos.y, mPos.z, 0.0f};
}

bool uCharaBase::checkLineHit(const KzVector3& from, const KzVector3& to, u32 materialFilter, u32* outHit,
                              KzVector3* outPoint) {
    (void)from;
    (void)to;
    (void)materialFilter;
    if (!outHit || !outPoint) return false;
    // The game collision manager answers stage lines; without it nothing is hit.
    return false;
}

bool uCharaBase::checkFrontHit(f32 length, f32 height, u32 materialFilter, u32* outHit, KzVector3* outPoint) {
    if (length <= 0.0f) return false;
    const f32 yaw = getAngle().y;
    const KzVector3 from{mPos.x, mPos.y + height, mPos.z, 0.0f};
    const KzVector3 to{from.x + std::sin(yaw) * length, from.y, from.z + std::cos(yaw) * length, 0.0f};
    return checkLineHit(from, to, materialFilter, outHit, outPoint);
}

bool uCharaBase::hasHitInfo() const { return mHitInfoPool->getCount() > 0 || (flag & FLAG_HIT_MARK) != 0; }

void uCharaBase::addUnitGroup(u32 group) {
    sUnit* units = sUnit::getInstance();
    if (!units) return;
    units->addUnitGroup(this, group);
    if (uCallThink* think = getThinkUnit()) units->addUnitGroup(think, group);
}

void uCharaBase::removeUnitGroup(u32 group) {
    sUnit* units = sUnit::getInstance();
    if (!units) return;
    units->removeUnitGroup(this, group);
    if (uCallThink* think = getThinkUnit()) units->removeUnitGroup(think, group);
}

void uCharaBase::getInterpMotion(InterpMotion* out, u32 kind) {
    (void)kind;
    if (!out) return;
    *out = InterpMotion{};
}

void uCharaBase::setAimAngles(f32 pitch, f32 yaw) { setAngle(KzVector3{pitch, yaw, 0.0f, 0.0f}); }

// ---- resources and life -------------------------------------------------------------------

bool uCharaBase::setResource(cResource* resource, s32 index) {
    if (!resource) return false;
    if (resource->isKindOf(rAttackParam::DTI)) return mAttackParam->setResource(static_cast<rAttackParam*>(resource));
    if (resource->isKindOf(rSoundMotionSe::DTI)) {
        mpMotionSe->setTable(static_cast<rSoundMotionSe*>(resource));
        return true;
    }
    if (resource->isKindOf(rSoundAttributeSe::DTI)) {
        mpMotionSe->setAttributeSe(static_cast<rSoundAttributeSe*>(resource));
        return true;
    }
    if (resource->isKindOf(rSoundRequest::DTI)) {
        mpMotionSe->setRequestSlot(0, resource);
        return true;
    }
    // The collision, scanner, switch-part and effect resources go to their
    // components once the program has them; everything else is the model's
    // (its model and motion lists).
    return uGameModel::setResource(resource, index);
}

void uCharaBase::setupResource() {}

void uCharaBase::setup() {
    controlFlag |= 0x1 | 0x2 | 0x8;
    const u32 classId = getDTI()->getID();
    if ((classId >> 28) == 0x8) mCharaID = classId;
    if (!(flag & FLAG_NO_THINK)) {
        auto* think = new uCallThink;
        mStateManager->attachThinkUnit(this, think, uCallThink::MOVE_LINE);
        if (!sUnit::getInstance()) {
            // Without a unit system nothing would own the think unit.
            mStateManager->attachThinkUnit(this, nullptr, uCallThink::MOVE_LINE);
            delete think;
        }
        setThinkMode(mThinkMode);
    } else {
        mStateManager->setOwner(this);
        setThinkMode(THINK_NONE);
    }
    mpMotionSe->init();
    mpStream->init();
    if (isPlayer() || isEnemy()) flag |= FLAG_SYNC_HITS;
    if ((flag & FLAG_NET_SYNC) && mSerialID != NO_SERIAL && !mpProcedure) {
        mpProcedure = new cCharaProcedure(this);
        mpProcedure->registerProcedure(mSerialID + PROCEDURE_ID_BASE, "");
        mpProcedure->mInterval = getPositionSyncInterval();
    }
    if ((isPlayer() || isEnemy()) && !mpNetInterpMove) mpNetInterpMove = new cNetInterpMove(this);
}

void uCharaBase::enableMove() {
    uGameModel::enableMove();
    flag |= FLAG_ACTIVE;
    if (auto* shadow = charaComponent<cShadowControl>(this, COMP_SHADOW)) shadow->setup(true);
}

void uCharaBase::cleanup() {
    uGameModel::cleanup();
    mpMotionSe->kill();
    mpStream->kill();
    mStateManager->kill();
    // The arrangement entry is updated here once the arrangement system is in the program.
}

// ---- the frame ------------------------------------------------------------------------------

void uCharaBase::move() {
    if (!(flag & FLAG_ACTIVE)) return;
    if (auto* fade = charaComponent<cCameraCumberControl>(this, COMP_CAMERA_CUMBER)) fade->restoreAlpha();
    if (mpParent) {
        if (uCharaBase* parent = charaOf(mpParent))
            flag = (flag & ~FLAG_HIDDEN) | (parent->flag & FLAG_HIDDEN);
    }
    updateNetSync();
    if (!isPaused()) updateState();
    // A hidden character's motion is the skip model's to replace (once the
    // character has one); the model steps only while shown.
    if (!isHidden()) uGameModel::move();
    applyMove();
}

void uCharaBase::lateMove() {
    if (!(flag & FLAG_ACTIVE)) return;
    lateMoveChara();
}

void uCharaBase::finalMove() {
    if (!(flag & FLAG_ACTIVE)) return;
    uGameModel::finalMove();
    moveChara();
    if (auto* fade = charaComponent<cCameraCumberControl>(this, COMP_CAMERA_CUMBER)) fade->update();
    flag &= ~FLAG_HIT_MARK;
}

void uCharaBase::draw(cDraw* draw) {
    if (isHidden()) return;
    uGameModel::draw(draw);
    drawChara(draw);
}

void uCharaBase::updateNetSync() {
    if (flag & FLAG_SYNC_HITS) processHits();
    if (mpNetInterpMove) mpNetInterpMove->update();
}

void uCharaBase::updateState() { mStateManager->update(); }

void uCharaBase::applyMove() {
    mPos.x += mMoveAccum.x;
    mPos.y += mMoveAccum.y;
    mPos.z += mMoveAccum.z;
    mPos.w = 0.0f;
    mLastMove = mMoveAccum;
    mMoveAccum = KzVector3{0.0f, 0.0f, 0.0f, 0.0f};
    // Motion vibration: the layer-0 motion's request goes to the pad.
    if (mThinkMode == THINK_PAD || isEnemy() || isObjModel()) {
        const Motion* layer = getMotion(0);
        const rMotionList::MotionInfo* info = layer && layer->hasMotion() ? getMotionInfo(layer->mMotionNo) : nullptr;
        // The pattern is entry 5 of the motion's parameter table; the motion
        // lists carry no such table yet, which asks for pattern 0.
        if (info && (info->flags() & 0x20)) {
            if (sGameVibration* vibration = sGameVibration::getInstance()) vibration->request(0);
        }
    }
    mHitInfoPool->clear();
}

void uCharaBase::moveChara() {
    mIsMoved = 0;
    if (!isHidden()) {
        // The adjusters, collisions and effects step here once the character
        // has them; the sound units, water-plane effect and shadow step now.
        mpMotionSe->move();
        mpStream->move();
        if (auto* water = charaComponent<cWaterPlaneEffect>(this, COMP_WATER_PLANE_EFFECT)) water->update();
        if (auto* shadow = charaComponent<cShadowControl>(this, COMP_SHADOW)) shadow->update();
    }
    mPrevVitality = mVitality;
    if (mpProcedure && mpProcedure->advance(charaFrameSecondsOf(this))) {
        if (!mpNetInterpMove) {
            sendPositionSync();
        } else {
            const s32 no = getNowStateNo();
            if (no == 1 || no == 2 || no == 6) sendPositionSync();
        }
    }
}

bool uCharaBase::setMotion(u32 layer, u32 id, f32 interFrames, f32 start, f32 speed, u32 flags) {
    if (mpNetInterpMove && mpNetInterpMove->canPlayMotion(layer, id) > 4) return false;
    return uGameModel::setMotion(layer, id, interFrames, start, speed, flags);
}

// ---- hits -------------------------------------------------------------------------------------

f32 uCharaBase::damage(const cFightHitInfo* hit) {
    if (!hit) return 0.0f;
    f32 amount = hit->getDamage();
    uCharaBase* by = charaOf(hit->mpAttacker);
    if (!by) by = charaOf(hit->mpSource);
    if (by && (by->isPlayer() || by->isNpc()) && by->isAiControlled()) amount = std::ceil(amount * hit->mPartnerRate);
    // A positive amount is scaled by the rank manager's factor once it is in the program.
    return amount;
}

void uCharaBase::checkVitalityEmpty(const cFightHitInfo* hit) {
    if (mVitality > 0.0f || !hit) return;
    uCharaBase* attacker = charaOf(hit->mpAttacker);
    uCharaBase* owner = charaOf(hit->mpSource);
    if (isEnemy()) {
        if (owner && owner->isPlayer()) notePlayerHit(hit);
        // The kill is offered to the rank manager, which is not in the program
        // yet; without it no kill is counted.
    }
    (void)attacker;
}

s32 uCharaBase::onHit(const cFightHitInfo* hit) {
    if (!hit || (flag & FLAG_NO_HIT)) return 0;
    uCharaBase* owner = charaOf(hit->mpSource);
    if (isPlayer()) {
        if (isNetCopy()) return 0;
    } else if (owner && owner->isNetCopy()) {
        return 0;
    }
    const s32 accepted = acceptHit(hit);
    if (accepted == 0) return 0;
    // The pool keeps the copy when it has room; otherwise a copy of our own
    // carries the hit through the damage steps.
    if (cFightHitInfo* kept = mHitInfoPool->add(*hit)) {
        takeHit(*kept, owner);
    } else {
        cFightHitInfo local(*hit);
        takeHit(local, owner);
    }
    return accepted;
}

void uCharaBase::takeHit(cFightHitInfo& copy, uCharaBase* owner) {
    if (owner && owner->isPlayer()) owner->recordGivenHit(&copy);
    if (uCharaBase* attacker = charaOf(copy.mpAttacker); attacker && attacker->isPlayer()) {
        u32 jointNo = 0xFFFF;
        if (copy.getFlags() & cFightHitInfo::FLAG_HEIGHT_JOINT4) jointNo = 4;
        else if (copy.getFlags() & cFightHitInfo::FLAG_HEIGHT_JOINT2) jointNo = 2;
        else if (copy.getFlags() & cFightHitInfo::FLAG_HEIGHT_JOINT15) jointNo = 15;
        if (jointNo != 0xFFFF) {
            if (const Joint* j = attacker->getJointByNo(jointNo)) copy.mPos.y = j->mWmat.m[3][1];
        }
    }
    f32 amount = damage(&copy);
    if (amount > DAMAGE_MAX) amount = DAMAGE_MAX;
    if (amount > 0.0f && owner && owner->isPlayer()) owner->recordGivenDamage(amount);
    decreaseVitality(amount);
    checkVitalityEmpty(&copy);
}

void uCharaBase::processHits() {
    if (flag & (FLAG_NO_ADJUST | FLAG_HIDDEN)) return;
    // Hit effects need the game's effect system; the first hit of the frame
    // still reaches both sides.
    if (const cFightHitInfo* first = mHitInfoPool->at(0)) {
        uCharaBase* attacker = charaOf(first->mpAttacker);
        if (attacker) attacker->onGiveHit(first, this);
        onTakeHit(first);
        if (attacker && attacker->isPlayer() && attacker->isNetOriginal() && (first->mFlagByte & 0x80)) {
            if (sGameVibration* vibration = sGameVibration::getInstance()) vibration->request(36);
        }
    }
    if (chara_net::isInSession() && isNetCopy()) mHitInfoPool->clear();
}

s32 uCharaBase::getHitEffectGroup(u32 kind) {
    switch (kind) {
        case 4: return 1;
        case 5: return 2;
        case 6: return 4;
        case 7: return 10;
        case 8: return 221;
        case 9: return 222;
        case 10: return 220;
        case 11: return 224;
        case 12: return 225;
        case 13: return 223;
        case 14: return 226;
        case 15: return 227;
        default: return 0;
    }
}

s32 uCharaBase::getHitPresetEffect(s32 group) {
    switch (group) {
        case 0: return 202;
        case 1: return 203;
        case 2: return 204;
        case 3: return 200;
        case 4: return 205;
        case 10: return 206;
        default: return -1;
    }
}

s32 uCharaBase::requestHitEffect(const cFightHitInfo* hit, KzObject* effect) {
    (void)effect;
    if (!hit) return 0;
    // The character's preset effect 218 (effect flag bit 1), then the preset
    // of the kind's group or the group's core effect: they start into the
    // handle once the game's effect system is in the program.
    const s32 kind = hit->mHitKind;
    if (kind == 0) return 0;
    (void)getHitPresetEffect(getHitEffectGroup(static_cast<u32>(kind)));
    return kind;
}

// ---- sync ---------------------------------------------------------------------------------------

void uCharaBase::sendPositionSync() {
    if (!mpProcedure) return;
    bool qualifies = mStateManager->getThinkMode() == THINK_PAD;
    if (!qualifies && chara_net::isHost() && isEnemy() && !isPositionSendHeld()) qualifies = true;
    if (!qualifies || !(flag & FLAG_NET_SYNC)) return;
    if (isPlayer()) {
        sendPositionSyncData();
    } else if (sCharaBase* system = sCharaBase::peekInstance()) {
        system->queuePositionSend(&mSendLink);
    }
}

void uCharaBase::receivePositionSample(const KzVector3& position, const KzVector3& angles, u32 flags) {
    if (mpNetInterpMove) {
        mpNetInterpMove->receiveSample(position, angles, getNowStateNo(), flags);
    } else if (getCharaID() == 0x80061705u) {
        mPos = KzVector3{position.x, position.y, position.z, 0.0f};
        setAngle(angles);
    }
}

void uCharaBase::receiveMoveSample(const KzVector3& position, const KzVector3& angles, s32 stateNo, u32 flags) {
    if (mpNetInterpMove) {
        mpNetInterpMove->receiveSample(position, angles, stateNo, flags);
    } else if (getCharaID() == 0x80061705u) {
        mPos = KzVector3{position.x, position.y, position.z, 0.0f};
        setAngle(angles);
    }
}

void uCharaBase::setInterpPitch(f32 angle, u32 flags) {
    if (mpNetInterpMove) mpNetInterpMove->setPitchSample(angle, flags);
}

bool uCharaBase::isInterpMoving() const { return mpNetInterpMove && mpNetInterpMove->isMoving(); }

bool uCharaBase::canPlayMotion(u32 layer, u32 motion) const {
    return mpNetInterpMove && mpNetInterpMove->canPlayMotion(layer, motion) < 5;
}

void uCharaBase::replayInterpMotion() {
    if (mpNetInterpMove) mpNetInterpMove->replayHeadMotion();
}

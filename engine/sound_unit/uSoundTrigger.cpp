#include "engine/sound_unit/uSoundTrigger.h"

#include <cmath>

#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/sound/rSoundCurveSet.h"
#include "engine/sound/rSoundDirectionalSet.h"
#include "engine/sound/rSoundEQ.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundReverb.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSound.h"
#include "engine/sound_unit/SoundUnitCommon.h"
#include "engine/sound_unit/rSoundSequenceSe.h"
#include "engine/sound_unit/uSoundSequenceSe.h"
#include "engine/unit/sUnit.h"
#include "engine/zone/ShapeInfoPanel.h"
#include "engine/zone/cLayoutElement.h"

using TriggerBase = nSoundTrigger::cBaseContents;

KZ_DTI_DEFINE_NAMED(nSoundTrigger::cCategory, "nSoundTrigger::cCategory", nSoundZoneBase::cSoundZoneContents, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(nSoundTrigger::cBaseContents, "nSoundTrigger::cBaseContents", nSoundTrigger::cCategory, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nSoundTrigger::cSeContents, "nSoundTrigger::cSeContents", nSoundTrigger::cCategory, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nSoundTrigger::cStreamContents, "nSoundTrigger::cStreamContents", nSoundTrigger::cCategory, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(nSoundTrigger::cPlaySeqSeContents, "nSoundTrigger::cPlaySeqSeContents", nSoundTrigger::cCategory,
                    0, 0, true);
KZ_DTI_DEFINE_NAMED(nSoundTrigger::cStopSeqSeContents, "nSoundTrigger::cStopSeqSeContents", nSoundTrigger::cCategory,
                    0, 0, true);
KZ_DTI_DEFINE_NAMED(nSoundTrigger::cCurveSetContents, "nSoundTrigger::cCurveSetContents", nSoundTrigger::cCategory, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(nSoundTrigger::cDirectionalSetContents, "nSoundTrigger::cDirectionalSetContents",
                    nSoundTrigger::cCategory, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nSoundTrigger::cReverbContents, "nSoundTrigger::cReverbContents", nSoundTrigger::cCategory, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(nSoundTrigger::cEQContents, "nSoundTrigger::cEQContents", nSoundTrigger::cCategory, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nSoundTrigger::cSubMixerContents, "nSoundTrigger::cSubMixerContents", nSoundTrigger::cCategory, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(nSoundTrigger::cFreeWorkContents, "nSoundTrigger::cFreeWorkContents", nSoundTrigger::cCategory, 0,
                    0, true);
KZ_DTI_DEFINE(cSoundTriggerListener, cSoundHitListener, 0, 0);
KZ_DTI_DEFINE(cSoundTriggerLayoutInfo, cSoundLayoutInfo, 0, 0);
KZ_DTI_DEFINE(uSoundTrigger, uSoundZoneBase, 0, 0);
KZ_DTI_DEFINE_NAMED(uSoundTrigger::cTriggerGroupManager, "uSoundTrigger::cTriggerGroupManager",
                    uSoundZoneBase::cGroupManager, 0, 0, true);

namespace {

constexpr f32 kTriggerEpsilon = 1.1920929e-7f;

const nZone::ShapeInfoPanel* triggerPanelOf(const nZone::cLayoutElement* element) {
    if (element == nullptr) return nullptr;
    const nZone::ShapeInfoBase* shape = element->getShape();
    if (shape == nullptr || shape->getShapeType() != nZone::SHAPE_PANEL) return nullptr;
    return static_cast<const nZone::ShapeInfoPanel*>(shape);
}

}  // namespace

// ---- Contents ----

template <class R>
nSoundTrigger::cSideResource<R>::~cSideResource() {
    set(0, nullptr);
    set(1, nullptr);
}

template <class R>
void nSoundTrigger::cSideResource<R>::set(u32 side, R* resource) {
    if (side < 2) nSoundUnit::hold(mpResource[side], resource);
}

// Each contents class with a resource per side reflects it through these.
#define QV_TRIGGER_RESOURCE_ACCESS(Class, Member, Type)                                                       \
    template <u32 Side>                                                                                        \
    KzObject* nSoundTrigger::Class::getResource() const {                                                      \
        return Member.get(Side);                                                                               \
    }                                                                                                          \
    template <u32 Side>                                                                                        \
    void nSoundTrigger::Class::setResource(KzObject* object) {                                                 \
        Member.set(Side, nSoundUnit::kindOf<Type>(object));                                                    \
    }
QV_TRIGGER_RESOURCE_ACCESS(cSeContents, mRequest, rSoundRequest)
QV_TRIGGER_RESOURCE_ACCESS(cStreamContents, mRequest, rSoundStreamRequest)
QV_TRIGGER_RESOURCE_ACCESS(cPlaySeqSeContents, mSequence, rSoundSequenceSe)
QV_TRIGGER_RESOURCE_ACCESS(cCurveSetContents, mCurveSet, rSoundCurveSet)
QV_TRIGGER_RESOURCE_ACCESS(cDirectionalSetContents, mDirectionalSet, rSoundDirectionalSet)
QV_TRIGGER_RESOURCE_ACCESS(cReverbContents, mReverb, rSoundReverb)
QV_TRIGGER_RESOURCE_ACCESS(cEQContents, mEQ, rSoundEQ)
QV_TRIGGER_RESOURCE_ACCESS(cSubMixerContents, mSubMixer, cResource)
#undef QV_TRIGGER_RESOURCE_ACCESS

nSoundTrigger::cCategory::cCategory() { setCategory("SoundTrigger"); }

nSoundTrigger::cBaseContents::cBaseContents() {
    setName("Base");
    mUse = true;
}

void nSoundTrigger::cBaseContents::createProperty(KzPropertyList* list) {
    cZoneContents::createProperty(list);
    list->add(KzProperty::field("Option", 0, this, &mOption));
}

nSoundTrigger::cSeContents::cSeContents() { setName("Se"); }

void nSoundTrigger::cSeContents::createProperty(KzPropertyList* list) {
    using C = cSeContents;
    cZoneContents::createProperty(list);
    list->add(nSoundUnit::resourceProperty<&C::getResource<0>, &C::setResource<0>>(this, "SeRequest:A"));
    list->add(KzProperty::field("SeRequestNo:A", 0, this, &mRequestNo[0]));
    list->add(nSoundUnit::resourceProperty<&C::getResource<1>, &C::setResource<1>>(this, "SeRequest:B"));
    list->add(KzProperty::field("SeRequestNo:B", 0, this, &mRequestNo[1]));
}

nSoundTrigger::cStreamContents::cStreamContents() { setName("Stream"); }

void nSoundTrigger::cStreamContents::createProperty(KzPropertyList* list) {
    using C = cStreamContents;
    cZoneContents::createProperty(list);
    list->add(nSoundUnit::resourceProperty<&C::getResource<0>, &C::setResource<0>>(this, "StreamRequest:A"));
    list->add(KzProperty::field("StreamRequestNo:A", 0, this, &mRequestNo[0]));
    list->add(nSoundUnit::resourceProperty<&C::getResource<1>, &C::setResource<1>>(this, "StreamRequest:B"));
    list->add(KzProperty::field("StreamRequestNo:B", 0, this, &mRequestNo[1]));
}

nSoundTrigger::cPlaySeqSeContents::cPlaySeqSeContents() { setName("Play SeqSe"); }

void nSoundTrigger::cPlaySeqSeContents::createProperty(KzPropertyList* list) {
    using C = cPlaySeqSeContents;
    cZoneContents::createProperty(list);
    list->add(nSoundUnit::resourceProperty<&C::getResource<0>, &C::setResource<0>>(this, "SequenceSe:A"));
    list->add(nSoundUnit::resourceProperty<&C::getResource<1>, &C::setResource<1>>(this, "SequenceSe:B"));
}

nSoundTrigger::cStopSeqSeContents::cStopSeqSeContents() { setName("Stop SeqSe"); }

void nSoundTrigger::cStopSeqSeContents::createProperty(KzPropertyList* list) {
    cZoneContents::createProperty(list);
    list->add(KzProperty::array("StopGroupID:A", 0, this, &mStopGroupID[0][0], 4));
    list->add(KzProperty::array("StopGroupID:B", 0, this, &mStopGroupID[1][0], 4));
}

nSoundTrigger::cCurveSetContents::cCurveSetContents() { setName("CurveSet"); }

void nSoundTrigger::cCurveSetContents::createProperty(KzPropertyList* list) {
    using C = cCurveSetContents;
    cZoneContents::createProperty(list);
    list->add(nSoundUnit::resourceProperty<&C::getResource<0>, &C::setResource<0>>(this, "CurveSet:A"));
    list->add(nSoundUnit::resourceProperty<&C::getResource<1>, &C::setResource<1>>(this, "CurveSet:B"));
}

nSoundTrigger::cDirectionalSetContents::cDirectionalSetContents() { setName("DirectionalSet"); }

void nSoundTrigger::cDirectionalSetContents::createProperty(KzPropertyList* list) {
    using C = cDirectionalSetContents;
    cZoneContents::createProperty(list);
    list->add(nSoundUnit::resourceProperty<&C::getResource<0>, &C::setResource<0>>(this, "DirectionalSet:A"));
    list->add(nSoundUnit::resourceProperty<&C::getResource<1>, &C::setResource<1>>(this, "DirectionalSet:B"));
}

nSoundTrigger::cReverbContents::cReverbContents() { setName("Reverb"); }

void nSoundTrigger::cReverbContents::createProperty(KzPropertyList* list) {
    using C = cReverbContents;
    cZoneContents::createProperty(list);
    list->add(nSoundUnit::resourceProperty<&C::getResource<0>, &C::setResource<0>>(this, "Reverb:A"));
    list->add(KzProperty::field("ReverbID:A", 0, this, &mReverbID[0]));
    list->add(KzProperty::field("EffectNo:A", 0, this, &mEffectNo[0]));
    list->add(KzProperty::field("FadeTime:A", 0, this, &mFadeTime[0]));
    list->add(nSoundUnit::resourceProperty<&C::getResource<1>, &C::setResource<1>>(this, "Reverb:B"));
    list->add(KzProperty::field("ReverbID:B", 0, this, &mReverbID[1]));
    list->add(KzProperty::field("EffectNo:B", 0, this, &mEffectNo[1]));
    list->add(KzProperty::field("FadeTime:B", 0, this, &mFadeTime[1]));
}

nSoundTrigger::cEQContents::cEQContents() { setName("EQ"); }

void nSoundTrigger::cEQContents::createProperty(KzPropertyList* list) {
    using C = cEQContents;
    cZoneContents::createProperty(list);
    list->add(nSoundUnit::resourceProperty<&C::getResource<0>, &C::setResource<0>>(this, "EQ:A"));
    list->add(KzProperty::field("EQID:A", 0, this, &mEQID[0]));
    list->add(KzProperty::field("FadeTime:A", 0, this, &mFadeTime[0]));
    list->add(nSoundUnit::resourceProperty<&C::getResource<1>, &C::setResource<1>>(this, "EQ:B"));
    list->add(KzProperty::field("EQID:B", 0, this, &mEQID[1]));
    list->add(KzProperty::field("FadeTime:B", 0, this, &mFadeTime[1]));
}

nSoundTrigger::cSubMixerContents::cSubMixerContents() { setName("SubMixer"); }

void nSoundTrigger::cSubMixerContents::createProperty(KzPropertyList* list) {
    using C = cSubMixerContents;
    cZoneContents::createProperty(list);
    list->add(nSoundUnit::resourceProperty<&C::getResource<0>, &C::setResource<0>>(this, "SubMixer:A"));
    list->add(KzProperty::field("SubMixerID:A", 0, this, &mSubMixerID[0]));
    list->add(nSoundUnit::resourceProperty<&C::getResource<1>, &C::setResource<1>>(this, "SubMixer:B"));
    list->add(KzProperty::field("SubMixerID:B", 0, this, &mSubMixerID[1]));
}

nSoundTrigger::cFreeWorkContents::cFreeWorkContents() { setName("FreeWork"); }

void nSoundTrigger::cFreeWorkContents::createProperty(KzPropertyList* list) {
    cZoneContents::createProperty(list);
    list->add(KzProperty::array("FreeWorkA", 0, this, &mFreeWork[0][0], 4));
    list->add(KzProperty::array("FreeWorkB", 0, this, &mFreeWork[1][0], 4));
}

// ---- Layout info ----

cSoundTriggerLayoutInfo::~cSoundTriggerLayoutInfo() {
    for (cUnitRef& ref : mSequenceUnit) {
        ref.check();
        if (ref) ref->kill();
    }
}

void cSoundTriggerLayoutInfo::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cSoundLayoutInfo::createProperty(list);
    list->add(P::array("mPanelNormal", P::ATTR_NOSAVE, this, &mPanelNormal[0], 2));
    list->add(P::field("mPanelType", P::ATTR_NOSAVE, this, &mPanelType));
    list->add(P::array("mContentsIndex", 0, this, &mContentsIndex[0], KIND_NUM));
}

void cSoundTriggerLayoutInfo::bindContents(nZone::cLayoutElement* element) {
    bindTable(element, mContentsIndex, KIND_NUM, this);
}

const KzDTI* cSoundTriggerLayoutInfo::getContentsClass(u32 kind) const {
    static const KzDTI* const kClasses[KIND_NUM] = {
        &nSoundTrigger::cBaseContents::DTI,       &nSoundTrigger::cSeContents::DTI,
        &nSoundTrigger::cStreamContents::DTI,     &nSoundTrigger::cPlaySeqSeContents::DTI,
        &nSoundTrigger::cStopSeqSeContents::DTI,  &nSoundTrigger::cCurveSetContents::DTI,
        &nSoundTrigger::cDirectionalSetContents::DTI, &nSoundTrigger::cReverbContents::DTI,
        &nSoundTrigger::cEQContents::DTI,         &nSoundTrigger::cSubMixerContents::DTI,
        &nSoundTrigger::cFreeWorkContents::DTI,
    };
    return kind < KIND_NUM ? kClasses[kind] : nullptr;
}

uSoundSequenceSe* cSoundTriggerLayoutInfo::getSequenceUnit(u32 side) const {
    return side < 2 ? static_cast<uSoundSequenceSe*>(mSequenceUnit[side].get()) : nullptr;
}

void cSoundTriggerLayoutInfo::stopSequences() {
    for (u32 side = 0; side < 2; ++side)
        if (uSoundSequenceSe* unit = getSequenceUnit(side)) unit->mSeqState = uSoundSequenceSe::STATE_STOP;
}

void uSoundTrigger::cTriggerGroupManager::createProperty(KzPropertyList* list) {
    cZoneLayout::cInGameGroupManager::createProperty(list);
    list->add(KzProperty::field("mHitCount", 0, this, &mHitCount));
}

// ---- Unit ----

uSoundTrigger::uSoundTrigger() = default;

uSoundTrigger::~uSoundTrigger() { releaseListener(); }

void uSoundTrigger::createProperty(KzPropertyList* list) {
    uSoundZoneBase::createProperty(list);
    list->add(KzProperty::field("mZoneListener", KzProperty::ATTR_NOSAVE, this, &mZoneListener));
}

void uSoundTrigger::init() {
    cUnit::init();
    setupPanels();
}

void uSoundTrigger::setupPanels() {
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr) return;
    for (u32 i = 0; i < layout->getElementNum(); ++i) {
        nZone::cLayoutElement* element = layout->getElement(i);
        const nZone::ShapeInfoPanel* panel = triggerPanelOf(element);
        cSoundTriggerLayoutInfo* info = infoOf(element);
        if (panel == nullptr || info == nullptr) continue;
        calcPanelNormals(info, panel);
        calcPanelSides(element);
    }
}

KzVector3 uSoundTrigger::calcTriangleNormal(const KzVector3& p, const KzVector3& q, const KzVector3& r) {
    const KzVector3 n = (q - p).cross(q - r);
    const f32 length = n.length();
    return length < kTriggerEpsilon ? n : n * (1.0f / length);
}

void uSoundTrigger::calcPanelNormals(cSoundTriggerLayoutInfo* info, const nZone::ShapeInfoPanel* panel) {
    if (info == nullptr) return;
    if (panel == nullptr) {
        info->mPanelNormal[0] = info->mPanelNormal[1] = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const KzVector3* c = panel->mVertex;
    info->mPanelNormal[0] = calcTriangleNormal(c[3], c[0], c[1]);
    info->mPanelNormal[1] = calcTriangleNormal(c[2], c[3], c[1]);
}

void uSoundTrigger::calcPanelSides(nZone::cLayoutElement* element) {
    cSoundTriggerLayoutInfo* info = infoOf(element);
    if (info == nullptr) return;
    u32 type = 0;
    for (u32 side = 0; side < 2; ++side) {
        bool present = false;
        using namespace nSoundTrigger;
        using L = cSoundTriggerLayoutInfo;
        if (auto* c = static_cast<cSeContents*>(getContentsOfKind(element, L::KIND_SE))) present |= c->mRequest.get(side) != nullptr;
        if (auto* c = static_cast<cStreamContents*>(getContentsOfKind(element, L::KIND_STREAM))) present |= c->mRequest.get(side) != nullptr;
        if (auto* c = static_cast<cPlaySeqSeContents*>(getContentsOfKind(element, L::KIND_PLAY_SEQ))) present |= c->mSequence.get(side) != nullptr;
        if (auto* c = static_cast<cStopSeqSeContents*>(getContentsOfKind(element, L::KIND_STOP_SEQ)))
            for (s16 id : c->mStopGroupID[side]) present |= id >= 0 || id == cStopSeqSeContents::STOP_ALL;
        if (auto* c = static_cast<cReverbContents*>(getContentsOfKind(element, L::KIND_REVERB))) present |= c->mReverb.get(side) != nullptr;
        if (auto* c = static_cast<cEQContents*>(getContentsOfKind(element, L::KIND_EQ))) present |= c->mEQ.get(side) != nullptr;
        if (auto* c = static_cast<cCurveSetContents*>(getContentsOfKind(element, L::KIND_CURVE_SET))) present |= c->mCurveSet.get(side) != nullptr;
        if (auto* c = static_cast<cDirectionalSetContents*>(getContentsOfKind(element, L::KIND_DIRECTIONAL_SET))) present |= c->mDirectionalSet.get(side) != nullptr;
        if (auto* c = static_cast<cSubMixerContents*>(getContentsOfKind(element, L::KIND_SUB_MIXER))) present |= c->mSubMixer.get(side) != nullptr;
        if (auto* c = static_cast<cFreeWorkContents*>(getContentsOfKind(element, L::KIND_FREE_WORK)))
            for (s32 v : c->mFreeWork[side]) present |= v != cFreeWorkContents::EMPTY;
        if (present) type |= 1u << side;
    }
    info->mPanelType = type;
}

void uSoundTrigger::move() {
    followParent();
    resetHitFlags();
    moveShapes();
    cZoneLayout* layout = getZoneLayout();
    if (mpParentModel != nullptr && layout != nullptr) {
        for (u32 i = 0; i < layout->getElementNum(); ++i) {
            const nZone::cLayoutElement* element = layout->getElement(i);
            const nZone::ShapeInfoPanel* panel = triggerPanelOf(element);
            if (panel != nullptr) calcPanelNormals(infoOf(element), panel);
        }
    }
    checkListener();
    detectCrossings();
    processHits();
    processCrossings();
    mPrevListenerPos = mZoneListener.getPosition();
    mPrevWorldMatrix = mWorldMatrix;
}

void uSoundTrigger::lateMove() {
    uSoundZoneBase::lateMove();
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr) return;
    for (u32 i = 0; i < layout->getElementNum(); ++i)
        if (cSoundTriggerLayoutInfo* info = infoOf(layout->getElement(i)))
            for (cUnitRef& ref : info->mSequenceUnit) ref.check();
}

void uSoundTrigger::detectCrossings() {
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr) return;
    const KzVector3 o = mZoneListener.getLayoutOffset();
    const KzLineSegment segment{mPrevListenerPos - o, mZoneListener.getPosition() - o};
    if ((segment.p1 - segment.p0).lengthSq() < kTriggerEpsilon) return;
    for (u32 i = 0; i < layout->getElementNum(); ++i) {
        const nZone::cLayoutElement* element = layout->getElement(i);
        const nZone::ShapeInfoPanel* panel = triggerPanelOf(element);
        cSoundTriggerLayoutInfo* info = infoOf(element);
        if (panel == nullptr || info == nullptr || !element->isActive()) continue;
        testCrossing(info, panel, segment);
    }
}

void uSoundTrigger::testCrossing(cSoundTriggerLayoutInfo* info, const nZone::ShapeInfoPanel* panel,
                                 const KzLineSegment& seg) {
    const KzVector3 diff = seg.p1 - seg.p0;
    const KzVector3 d = diff * (1.0f / diff.length());
    const KzTriangle t0 = panel->getTriangle(0);
    const KzTriangle t1 = panel->getTriangle(1);
    const f32 d0 = info->mPanelNormal[0].dot(d);
    const f32 d1 = info->mPanelNormal[1].dot(d);
    if (info->mPanelType & cSoundTriggerLayoutInfo::SIDE_A_BIT) {
        if ((d0 > 0.0f && isHitTriangleLineSegment(t0, seg)) || (d1 > 0.0f && isHitTriangleLineSegment(t1, seg))) {
            info->mZoneHit |= cSoundLayoutInfo::CROSS_A;
            return;
        }
    }
    if (info->mPanelType & cSoundTriggerLayoutInfo::SIDE_B_BIT) {
        if ((-d0 > 0.0f && isHitTriangleLineSegment(t0, seg)) || (-d1 > 0.0f && isHitTriangleLineSegment(t1, seg)))
            info->mZoneHit |= cSoundLayoutInfo::CROSS_B;
    }
}

bool uSoundTrigger::isOneShot(const nZone::cLayoutElement* element) const {
    const auto* base =
        static_cast<const TriggerBase*>(getContentsOfKind(element, cSoundTriggerLayoutInfo::KIND_BASE));
    return base != nullptr && (base->mOption & TriggerBase::OPTION_ONE_SHOT) != 0;
}

void uSoundTrigger::disableGroup(cZoneLayout::cInGameGroupManager* group) {
    if (getZoneLayout() == nullptr) return;
    onGroupDisabled(group);
    group->mFlgEnable = false;
    group->setElementsEnable(false);
}

void uSoundTrigger::processHits() {
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr) return;
    for (u32 g = 0; g < layout->getGroupManagerNum(); ++g) {
        cZoneLayout::cInGameGroupManager* group = layout->getGroupManager(g);
        if (group == nullptr || !group->mFlgEnable) continue;
        const u32 n = groupElementNum(group);
        const bool single = groupId(group) == -1;
        auto* counted = group->isKindOf(cTriggerGroupManager::DTI) ? static_cast<cTriggerGroupManager*>(group) : nullptr;
        const u16 before = counted != nullptr ? counted->mHitCount : 0;
        u32 inside = 0;
        nZone::cLayoutElement* left = nullptr;
        nZone::cLayoutElement* entered = nullptr;
        for (u32 i = 0; i < n; ++i) {
            nZone::cLayoutElement* element = groupElement(group, i);
            cSoundTriggerLayoutInfo* info = infoOf(element);
            if (info == nullptr || !element->isActive() || triggerPanelOf(element) != nullptr) continue;
            const bool now = (info->mZoneHit & cSoundLayoutInfo::HIT_NOW) != 0;
            const bool before1 = (info->mZoneHit & cSoundLayoutInfo::HIT_BEFORE) != 0;
            if (single) {
                if (!now) {
                    if (before1) {
                        fireSideB(element);
                        if (isOneShot(element)) element->setEnable(false);
                    }
                } else if (!before1) {
                    fireSideA(element);
                }
                continue;
            }
            if (counted == nullptr) continue;
            if (!now && before1) {
                --counted->mHitCount;
                left = element;
            }
            if (now) {
                ++inside;
                entered = element;
                if (!before1) ++counted->mHitCount;
            }
        }
        if (single || counted == nullptr) continue;
        if (inside == 0 && before != 0) {
            if (left != nullptr) fireSideB(left);
            counted->mHitCount = 0;
            if (left != nullptr && isOneShot(left)) disableGroup(group);
        } else if (inside > 0 && before == 0) {
            fireSideA(entered);
        }
    }
}

void uSoundTrigger::processCrossings() {
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr) return;
    for (u32 g = 0; g < layout->getGroupManagerNum(); ++g) {
        cZoneLayout::cInGameGroupManager* group = layout->getGroupManager(g);
        if (group == nullptr || !group->mFlgEnable) continue;
        const u32 n = groupElementNum(group);
        for (u32 i = 0; i < n; ++i) {
            nZone::cLayoutElement* element = groupElement(group, i);
            const cSoundTriggerLayoutInfo* info = infoOf(element);
            if (info == nullptr) continue;
            if (!(info->mZoneHit & (cSoundLayoutInfo::CROSS_A | cSoundLayoutInfo::CROSS_B))) continue;
            if (info->mZoneHit & cSoundLayoutInfo::CROSS_A)
                fireSideA(element);
            else
                fireSideB(element);
            if (isOneShot(element)) {
                if (groupId(group) == -1)
                    element->setEnable(false);
                else
                    disableGroup(group);
            }
            break;
        }
    }
}

void uSoundTrigger::fireSide(nZone::cLayoutElement* element, u32 side) {
    cSoundTriggerLayoutInfo* info = infoOf(element);
    if (info == nullptr) return;
    using namespace nSoundTrigger;
    using L = cSoundTriggerLayoutInfo;
    sSound* sound = sSound::getInstance();
    const intptr_t owner = nSoundUnit::ownerOf(this);
    if (auto* c = static_cast<cSeContents*>(getContentsOfKind(element, L::KIND_SE)))
        if (sound != nullptr && c->mRequest.get(side) != nullptr)
            sound->requestSe(c->mRequest.get(side), static_cast<s32>(c->mRequestNo[side]), owner);
    if (auto* c = static_cast<cStreamContents*>(getContentsOfKind(element, L::KIND_STREAM)))
        if (sound != nullptr && c->mRequest.get(side) != nullptr)
            sound->requestStream(c->mRequest.get(side), static_cast<s32>(c->mRequestNo[side]), owner);
    if (auto* c = static_cast<cPlaySeqSeContents*>(getContentsOfKind(element, L::KIND_PLAY_SEQ)))
        if (c->mSequence.get(side) != nullptr) playSequence(info, c->mSequence.get(side), side);
    if (auto* c = static_cast<cStopSeqSeContents*>(getContentsOfKind(element, L::KIND_STOP_SEQ)))
        stopSequenceGroups(c, side);
    if (sound == nullptr) return;
    if (auto* c = static_cast<cReverbContents*>(getContentsOfKind(element, L::KIND_REVERB))) {
        if (c->mReverb.get(side) != nullptr) {
            sound->setReverb(c->mReverb.get(side));
            if (c->mEffectNo[side] < 4)
                sound->setReverbSetting(static_cast<s32>(c->mReverbID[side]), c->mEffectNo[side], c->mFadeTime[side]);
        }
    }
    if (auto* c = static_cast<cEQContents*>(getContentsOfKind(element, L::KIND_EQ))) {
        if (c->mEQ.get(side) != nullptr) {
            sound->setEq(c->mEQ.get(side));
            sound->setEqSetting(static_cast<s32>(c->mEQID[side]), c->mFadeTime[side]);
        }
    }
    if (auto* c = static_cast<cCurveSetContents*>(getContentsOfKind(element, L::KIND_CURVE_SET)))
        if (c->mCurveSet.get(side) != nullptr) sound->setCurveSet(c->mCurveSet.get(side));
    if (auto* c = static_cast<cDirectionalSetContents*>(getContentsOfKind(element, L::KIND_DIRECTIONAL_SET)))
        if (c->mDirectionalSet.get(side) != nullptr) sound->setDirectionalSet(c->mDirectionalSet.get(side));
}

void uSoundTrigger::playSequence(cSoundTriggerLayoutInfo* info, rSoundSequenceSe* resource, u32 side) {
    if (info == nullptr || side > 1) return;
    info->mSequenceUnit[side].check();
    uSoundSequenceSe* unit = info->getSequenceUnit(side);
    if (unit == nullptr) {
        sUnit* units = sUnit::getInstance();
        if (units == nullptr) return;  // nowhere to run it
        unit = new uSoundSequenceSe();
        if (!units->addUnit(0, unit, 0)) {
            delete unit;
            return;
        }
        info->mSequenceUnit[side] = unit;
    }
    unit->setSequenceSe(resource);
    // Attached to no model: its sounds play without a position.
    unit->mRequestMode = uSoundSequenceSe::MODE_NONE;
    unit->mpTgtModel = nullptr;
    unit->mJointNo = 255;
    unit->mSeqState = uSoundSequenceSe::STATE_PLAY;
}

void uSoundTrigger::stopSequenceGroups(const nSoundTrigger::cStopSeqSeContents* contents, u32 side) {
    cZoneLayout* layout = getZoneLayout();
    if (contents == nullptr || side > 1 || layout == nullptr) return;
    const s16* ids = contents->mStopGroupID[side];
    for (u32 k = 0; k < 4; ++k) {
        if (ids[k] != nSoundTrigger::cStopSeqSeContents::STOP_ALL) continue;
        for (u32 i = 0; i < layout->getElementNum(); ++i)
            if (cSoundTriggerLayoutInfo* info = infoOf(layout->getElement(i))) info->stopSequences();
        return;
    }
    for (u32 k = 0; k < 4; ++k) {
        if (ids[k] == -1) continue;
        cZoneLayout::cInGameGroupManager* group = findGroupManager(ids[k]);
        if (group == nullptr) continue;
        for (u32 i = 0; i < groupElementNum(group); ++i)
            if (cSoundTriggerLayoutInfo* info = infoOf(groupElement(group, i))) info->stopSequences();
    }
}

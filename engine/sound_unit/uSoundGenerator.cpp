#include "engine/sound_unit/uSoundGenerator.h"

#include <cfloat>
#include <mutex>
#include <unordered_map>

#include "engine/core/KzPropertyList.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/sound/rSoundRequest.h"
#include "engine/sound/rSoundStreamRequest.h"
#include "engine/sound/sSoundVoice.h"
#include "engine/sound_unit/SoundUnitCommon.h"
#include "engine/sound_unit/rSoundSequenceSe.h"
#include "engine/sound_unit/uSoundOcclusion.h"
#include "engine/sound_unit/uSoundSequenceSe.h"
#include "engine/unit/sUnit.h"
#include "engine/zone/ShapeInfoBase.h"
#include "engine/zone/cLayoutElement.h"

KZ_DTI_DEFINE_NAMED(nSoundGenerator::cCategory, "nSoundGenerator::cCategory", nSoundZoneBase::cSoundZoneContents, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(nSoundGenerator::cBaseContents, "nSoundGenerator::cBaseContents", nSoundGenerator::cCategory, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(nSoundGenerator::cSeContents, "nSoundGenerator::cSeContents", nSoundGenerator::cCategory, 0, 0,
                    true);
KZ_DTI_DEFINE_NAMED(nSoundGenerator::cStreamContents, "nSoundGenerator::cStreamContents", nSoundGenerator::cCategory,
                    0, 0, true);
KZ_DTI_DEFINE_NAMED(nSoundGenerator::cSeqSeContents, "nSoundGenerator::cSeqSeContents", nSoundGenerator::cCategory, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(nSoundGenerator::cFreeWorkContents, "nSoundGenerator::cFreeWorkContents",
                    nSoundGenerator::cCategory, 0, 0, true);
KZ_DTI_DEFINE(cSoundGeneratorListener, cSoundHitListener, 0, 0);
KZ_DTI_DEFINE(cSoundGeneratorLayoutInfo, cSoundLayoutInfo, 0, 0);
KZ_DTI_DEFINE(uSoundGenerator, uSoundZoneBase, 0, 0);
KZ_DTI_DEFINE_NAMED(uSoundGenerator::cGeneratorGroupManager, "uSoundGenerator::cGeneratorGroupManager",
                    uSoundZoneBase::cGroupManager, 0, 0, true);
KZ_DTI_DEFINE_NAMED(uSoundGenerator::cGeneratorGroupManager::cSoundPlayInfomation,
                    "uSoundGenerator::cGeneratorGroupManager::cSoundPlayInfomation", KzObject, 0, 0, true);

namespace {

// The live generators by registry word. The sound system's thread reads it
// in the occlusion callback; generators enter it when made and leave it in
// their destructors.
struct GeneratorRegistry {
    std::mutex lock;
    std::unordered_map<u32, uSoundGenerator*> live;
    u32 next = 1;
};

GeneratorRegistry& generatorRegistry() {
    static GeneratorRegistry registry;
    return registry;
}

using GeneratorPlayInfo = uSoundGenerator::cGeneratorGroupManager::cSoundPlayInfomation;

}  // namespace

// ---- Contents ----

nSoundGenerator::cCategory::cCategory() { setCategory("SoundGenerator"); }

nSoundGenerator::cBaseContents::cBaseContents() {
    setName("Base");
    mUse = true;
}

void nSoundGenerator::cBaseContents::createProperty(KzPropertyList* list) {
    cZoneContents::createProperty(list);
    createEditProperty(list);
}

void nSoundGenerator::cBaseContents::createEditProperty(KzPropertyList* list) {
    list->add(KzProperty::field("StopDist", 0, this, &mStopDist));
}

nSoundGenerator::cSeContents::cSeContents() { setName("Se"); }

nSoundGenerator::cSeContents::~cSeContents() { setRequest(nullptr); }

void nSoundGenerator::cSeContents::setRequest(rSoundRequest* bank) { nSoundUnit::hold(mpSeRequest, bank); }

KzObject* nSoundGenerator::cSeContents::getRequestObject() const { return mpSeRequest; }

void nSoundGenerator::cSeContents::setRequestObject(KzObject* object) {
    setRequest(nSoundUnit::kindOf<rSoundRequest>(object));
}

void nSoundGenerator::cSeContents::createProperty(KzPropertyList* list) {
    cZoneContents::createProperty(list);
    createEditProperty(list);
}

void nSoundGenerator::cSeContents::createEditProperty(KzPropertyList* list) {
    list->add(nSoundUnit::resourceProperty<&cSeContents::getRequestObject, &cSeContents::setRequestObject>(
        this, "SeRequest"));
    list->add(KzProperty::field("SeRequestNo", 0, this, &mSeRequestNo));
}

nSoundGenerator::cStreamContents::cStreamContents() { setName("Stream"); }

nSoundGenerator::cStreamContents::~cStreamContents() { setRequest(nullptr); }

void nSoundGenerator::cStreamContents::setRequest(rSoundStreamRequest* bank) {
    nSoundUnit::hold(mpStreamRequest, bank);
}

KzObject* nSoundGenerator::cStreamContents::getRequestObject() const { return mpStreamRequest; }

void nSoundGenerator::cStreamContents::setRequestObject(KzObject* object) {
    setRequest(nSoundUnit::kindOf<rSoundStreamRequest>(object));
}

void nSoundGenerator::cStreamContents::createProperty(KzPropertyList* list) {
    cZoneContents::createProperty(list);
    createEditProperty(list);
    list->add(KzProperty::field("mStreamRequestNo", KzProperty::ATTR_NOSAVE, this, &mStreamRequestNo));
}

void nSoundGenerator::cStreamContents::createEditProperty(KzPropertyList* list) {
    list->add(nSoundUnit::resourceProperty<&cStreamContents::getRequestObject, &cStreamContents::setRequestObject>(
        this, "StreamRequest"));
    list->add(KzProperty::field("StreamRequestNo", 0, this, &mStreamRequestNo));
}

nSoundGenerator::cSeqSeContents::cSeqSeContents() { setName("SequenceSe"); }

nSoundGenerator::cSeqSeContents::~cSeqSeContents() { setSequence(nullptr); }

void nSoundGenerator::cSeqSeContents::setSequence(rSoundSequenceSe* sequence) {
    nSoundUnit::hold(mpSequenceSe, sequence);
}

KzObject* nSoundGenerator::cSeqSeContents::getSequenceObject() const { return mpSequenceSe; }

void nSoundGenerator::cSeqSeContents::setSequenceObject(KzObject* object) {
    setSequence(nSoundUnit::kindOf<rSoundSequenceSe>(object));
}

void nSoundGenerator::cSeqSeContents::createProperty(KzPropertyList* list) {
    cZoneContents::createProperty(list);
    createEditProperty(list);
}

void nSoundGenerator::cSeqSeContents::createEditProperty(KzPropertyList* list) {
    list->add(nSoundUnit::resourceProperty<&cSeqSeContents::getSequenceObject, &cSeqSeContents::setSequenceObject>(
        this, "SequenceSe"));
}

nSoundGenerator::cFreeWorkContents::cFreeWorkContents() { setName("FreeWork"); }

void nSoundGenerator::cFreeWorkContents::createProperty(KzPropertyList* list) {
    cZoneContents::createProperty(list);
    createEditProperty(list);
}

void nSoundGenerator::cFreeWorkContents::createEditProperty(KzPropertyList* list) {
    list->add(KzProperty::array("FreeWork", 0, this, &mFreeWork[0], 4));
}

// ---- Layout info and group manager ----

void cSoundGeneratorLayoutInfo::createProperty(KzPropertyList* list) {
    cSoundLayoutInfo::createProperty(list);
    list->add(KzProperty::array("mContentsIndex", 0, this, &mContentsIndex[0], KIND_NUM));
}

void cSoundGeneratorLayoutInfo::bindContents(nZone::cLayoutElement* element) {
    bindTable(element, mContentsIndex, KIND_NUM, this);
}

const KzDTI* cSoundGeneratorLayoutInfo::getContentsClass(u32 kind) const {
    static const KzDTI* const kClasses[KIND_NUM] = {
        &nSoundGenerator::cBaseContents::DTI,
        &nSoundGenerator::cSeContents::DTI,
        &nSoundGenerator::cStreamContents::DTI,
        &nSoundGenerator::cSeqSeContents::DTI,
    };
    return kind < KIND_NUM ? kClasses[kind] : nullptr;
}

void GeneratorPlayInfo::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("mLayoutUniqueId", 0, this, &mLayoutUniqueId));
    list->add(KzProperty::field("mRequestPos", 0, this, &mRequestPos));
}

uSoundSequenceSe* GeneratorPlayInfo::getSequenceUnit() const {
    return static_cast<uSoundSequenceSe*>(mpUSequenceSe.get());
}

uSoundGenerator::cGeneratorGroupManager::~cGeneratorGroupManager() {
    for (cSoundPlayInfomation* info : mPlayInfo) delete info;
}

void uSoundGenerator::cGeneratorGroupManager::createProperty(KzPropertyList* list) {
    cZoneLayout::cInGameGroupManager::createProperty(list);
}

void uSoundGenerator::cGeneratorGroupManager::onSetup() {
    if (!mPlayInfo.empty()) return;
    const u32 n = groupId(this) == -1 ? groupElementNum(this) : 1;
    for (u32 i = 0; i < n; ++i) mPlayInfo.push_back(new cSoundPlayInfomation());
}

GeneratorPlayInfo* uSoundGenerator::cGeneratorGroupManager::getPlayInfoOf(const nZone::cLayoutElement* element) const {
    if (groupId(this) != -1) return getPlayInfo(0);
    // The index within the group comes from the file: past the entries, none.
    return element != nullptr ? getPlayInfo(element->mIndexOfLayoutGroup) : nullptr;
}

// ---- Unit ----

uSoundGenerator::uSoundGenerator() {
    GeneratorRegistry& r = generatorRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    do {
        mRegistryId = r.next++;
    } while (mRegistryId == 0 || r.live.count(mRegistryId) != 0);
    r.live[mRegistryId] = this;
}

uSoundGenerator::~uSoundGenerator() {
    {
        GeneratorRegistry& r = generatorRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        r.live.erase(mRegistryId);
    }
    releaseListener();
}

void uSoundGenerator::createProperty(KzPropertyList* list) {
    uSoundZoneBase::createProperty(list);
    list->add(KzProperty::field("mZoneListener", KzProperty::ATTR_NOSAVE, this, &mZoneListener));
    list->add(KzProperty::field("mOcclusionMoveLine", 0, this, &mOcclusionMoveLine));
    list->add(KzProperty::event<&uSoundGenerator::runStopAll>("StopAll", this));
}

void uSoundGenerator::move() {
    followParent();
    resetHitFlags();
    moveShapes();
    checkListener();
    updateSources();
    mPrevWorldMatrix = mWorldMatrix;
}

void uSoundGenerator::lateMove() {
    uSoundZoneBase::lateMove();
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr) return;
    for (u32 g = 0; g < layout->getGroupManagerNum(); ++g) {
        cZoneLayout::cInGameGroupManager* group = layout->getGroupManager(g);
        if (group == nullptr || !group->isKindOf(cGeneratorGroupManager::DTI)) continue;
        auto* gen = static_cast<cGeneratorGroupManager*>(group);
        for (u32 i = 0; i < gen->getPlayInfoNum(); ++i) {
            GeneratorPlayInfo* info = gen->getPlayInfo(i);
            if (info->mpUSequenceSe.get() == nullptr) continue;
            const u32 state = info->mpUSequenceSe.check();
            if (state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE) continue;
            info->mpUSequenceSe = nullptr;
            info->mLayoutUniqueId = -1;
        }
    }
}

nZone::cLayoutElement* uSoundGenerator::findHitElement(const cZoneLayout::cInGameGroupManager* group) const {
    const u32 n = groupElementNum(group);
    for (u32 i = 0; i < n; ++i) {
        nZone::cLayoutElement* element = groupElement(group, i);
        const cSoundLayoutInfo* info = getLayoutInfo(element);
        if (info != nullptr && (info->mZoneHit & cSoundLayoutInfo::HIT_NOW)) return element;
    }
    return nullptr;
}

bool uSoundGenerator::nearestPoint(const nZone::cLayoutElement* element, const KzVector3& point, KzVector3* out,
                                   f32* distance) const {
    if (element == nullptr || element->getShape() == nullptr) return false;
    const KzVector3 o = mZoneListener.getLayoutOffset();
    ClosestPointResult result;
    result.prepare();
    result.distance = FLT_MAX;
    element->getShape()->calcContactPoint(point - o, &result);
    *out = o + result.point;
    *distance = result.distance;
    return true;
}

nZone::cLayoutElement* uSoundGenerator::findNearestElement(const cZoneLayout::cInGameGroupManager* group,
                                                           const KzVector3& point, KzVector3* out) const {
    nZone::cLayoutElement* best = nullptr;
    f32 bestDistance = 0.0f;
    *out = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    const u32 n = groupElementNum(group);
    for (u32 i = 0; i < n; ++i) {
        nZone::cLayoutElement* element = groupElement(group, i);
        KzVector3 p;
        f32 d;
        if (!nearestPoint(element, point, &p, &d)) continue;
        if (best == nullptr || d < bestDistance) {
            best = element;
            bestDistance = d;
            *out = p;
        }
    }
    return best;
}

void uSoundGenerator::updateSources() {
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr || layout->getGroupManagerNum() == 0) return;
    const KzVector3 p = mZoneListener.getPosition();
    const u32 last = layout->getGroupManagerNum() - 1;
    for (u32 g = 0; g < last; ++g) {
        cZoneLayout::cInGameGroupManager* group = layout->getGroupManager(g);
        if (group == nullptr || !group->isKindOf(cGeneratorGroupManager::DTI)) continue;
        KzVector3 position = p;
        nZone::cLayoutElement* element = findHitElement(group);
        if (element == nullptr) element = findNearestElement(group, p, &position);
        updateSource(layout, static_cast<cGeneratorGroupManager*>(group), element, position);
    }
    cZoneLayout::cInGameGroupManager* group = layout->getGroupManager(last);
    if (group == nullptr || !group->isKindOf(cGeneratorGroupManager::DTI)) return;
    const u32 n = groupElementNum(group);
    for (u32 i = 0; i < n; ++i) {
        nZone::cLayoutElement* element = groupElement(group, i);
        const cSoundLayoutInfo* info = getLayoutInfo(element);
        KzVector3 position = p;
        f32 distance;
        if (info != nullptr && (info->mZoneHit & cSoundLayoutInfo::HIT_NOW)) {
            position = p;
        } else if (!nearestPoint(element, p, &position, &distance)) {
            continue;
        }
        updateSource(layout, static_cast<cGeneratorGroupManager*>(group), element, position);
    }
}

intptr_t uSoundGenerator::ownerOf(cGeneratorGroupManager* group, const nZone::cLayoutElement* element) const {
    return groupId(group) == -1 ? nSoundUnit::ownerOf(element) : nSoundUnit::ownerOf(group);
}

void uSoundGenerator::updateSource(cZoneLayout* layout, cGeneratorGroupManager* group, nZone::cLayoutElement* element,
                                   const KzVector3& position) {
    using namespace nSoundGenerator;
    using L = cSoundGeneratorLayoutInfo;
    if (layout == nullptr || group == nullptr || element == nullptr) return;
    const auto* base = contentsOf<cBaseContents>(element, L::KIND_BASE);
    if (base == nullptr) return;
    GeneratorPlayInfo* entry = group->getPlayInfoOf(element);
    if (entry == nullptr) return;
    const nZone::cLayoutElement* prev =
        entry->mLayoutUniqueId >= 0 ? layout->getElementByLookup(static_cast<u32>(entry->mLayoutUniqueId)) : nullptr;
    const intptr_t owner = ownerOf(group, element);
    const KzVector3 p = mZoneListener.getPosition();
    const bool tooFar = base->mStopDist > 0.0f && (p - position).lengthSq() > base->mStopDist * base->mStopDist;
    const s32 uniqueId = static_cast<s32>(element->mUniqueID);
    sSound* sound = sSound::getInstance();

    // Sound effect.
    {
        const auto* cur = contentsOf<cSeContents>(element, L::KIND_SE);
        const auto* old = prev != nullptr ? contentsOf<cSeContents>(prev, L::KIND_SE) : nullptr;
        if (old != nullptr) {
            if (tooFar || cur == nullptr || cur->mpSeRequest == nullptr) {
                if (sound != nullptr) sound->releaseSe(old->mpSeRequest, static_cast<s32>(old->mSeRequestNo), owner, true);
            } else {
                if (cur->mpSeRequest == old->mpSeRequest && cur->mSeRequestNo == old->mSeRequestNo) {
                    if (sound != nullptr)
                        sound->setSePosition(cur->mpSeRequest, static_cast<s32>(cur->mSeRequestNo), owner, position, true);
                } else if (sound != nullptr) {
                    sound->releaseSe(old->mpSeRequest, static_cast<s32>(old->mSeRequestNo), owner, true);
                    sound->requestSePos(cur->mpSeRequest, static_cast<s32>(cur->mSeRequestNo), owner, position,
                                        &uSoundGenerator::occlusionCallback, mRegistryId);
                }
                entry->mLayoutUniqueId = uniqueId;
            }
        } else if (!tooFar && cur != nullptr && cur->mpSeRequest != nullptr) {
            if (sound != nullptr)
                sound->requestSePos(cur->mpSeRequest, static_cast<s32>(cur->mSeRequestNo), owner, position,
                                    &uSoundGenerator::occlusionCallback, mRegistryId);
            entry->mLayoutUniqueId = uniqueId;
        }
    }
    // Stream.
    {
        const auto* cur = contentsOf<cStreamContents>(element, L::KIND_STREAM);
        const auto* old = prev != nullptr ? contentsOf<cStreamContents>(prev, L::KIND_STREAM) : nullptr;
        if (old != nullptr) {
            if (tooFar || cur == nullptr || cur->mpStreamRequest == nullptr) {
                if (sound != nullptr)
                    sound->stopStream(old->mpStreamRequest, static_cast<s32>(old->mStreamRequestNo), owner, true);
            } else if (cur->mpStreamRequest == old->mpStreamRequest && cur->mStreamRequestNo == old->mStreamRequestNo) {
                if (sound != nullptr)
                    sound->setStreamPosition(cur->mpStreamRequest, static_cast<s32>(cur->mStreamRequestNo), owner,
                                             position, true);
            } else {
                if (sound != nullptr) {
                    sound->stopStream(old->mpStreamRequest, static_cast<s32>(old->mStreamRequestNo), owner, true);
                    sound->requestStreamPos(cur->mpStreamRequest, static_cast<s32>(cur->mStreamRequestNo), owner,
                                            position, &uSoundGenerator::occlusionCallback, mRegistryId);
                }
                entry->mLayoutUniqueId = uniqueId;
            }
        } else if (!tooFar && cur != nullptr && cur->mpStreamRequest != nullptr) {
            if (sound != nullptr)
                sound->requestStreamPos(cur->mpStreamRequest, static_cast<s32>(cur->mStreamRequestNo), owner, position,
                                        &uSoundGenerator::occlusionCallback, mRegistryId);
            entry->mLayoutUniqueId = uniqueId;
        }
    }
    // Sequence.
    const auto* cur = contentsOf<cSeqSeContents>(element, L::KIND_SEQ_SE);
    const auto* old =
        prev != nullptr && getLayoutInfo(prev) != nullptr ? contentsOf<cSeqSeContents>(prev, L::KIND_SEQ_SE) : nullptr;
    if (old != nullptr && !tooFar) {
        if (cur != nullptr && cur->mpSequenceSe != nullptr && cur->mpSequenceSe != old->mpSequenceSe) {
            stopSequence(prev);
            playSequenceAt(element, cur, position);
            entry->mLayoutUniqueId = uniqueId;
            entry->mRequestPos = position;
            return;
        }
        if (cur != nullptr && cur->mpSequenceSe != nullptr) {
            moveSequence(element, position);
            entry->mLayoutUniqueId = uniqueId;
        } else {
            stopSequence(prev);
        }
        entry->mRequestPos = position;
        return;
    }
    if (old != nullptr) {
        stopSequence(prev);
    } else if (!tooFar) {
        if (cur != nullptr && cur->mpSequenceSe != nullptr) {
            playSequenceAt(element, cur, position);
            entry->mLayoutUniqueId = uniqueId;
        }
        entry->mRequestPos = position;
        return;
    }
    entry->mLayoutUniqueId = -1;
    entry->mRequestPos = position;
}

uSoundGenerator::cGeneratorGroupManager* uSoundGenerator::generatorGroupOf(const nZone::cLayoutElement* element) {
    cZoneLayout::cInGameGroupManager* group = findGroupManagerOf(element);
    return group != nullptr && group->isKindOf(cGeneratorGroupManager::DTI)
               ? static_cast<cGeneratorGroupManager*>(group)
               : nullptr;
}

void uSoundGenerator::playSequenceAt(nZone::cLayoutElement* element, const nSoundGenerator::cSeqSeContents* contents,
                                     const KzVector3& position) {
    if (contentsOf<nSoundGenerator::cBaseContents>(element, cSoundGeneratorLayoutInfo::KIND_BASE) == nullptr) return;
    cGeneratorGroupManager* group = generatorGroupOf(element);
    GeneratorPlayInfo* entry = group != nullptr ? group->getPlayInfoOf(element) : nullptr;
    if (entry == nullptr) return;
    entry->mpUSequenceSe.check();
    uSoundSequenceSe* unit = entry->getSequenceUnit();
    if (unit == nullptr) {
        sUnit* units = sUnit::getInstance();
        if (units == nullptr) return;
        unit = new uSoundSequenceSe();
        if (!units->addUnit(0, unit, 0)) {
            delete unit;
            return;
        }
        entry->mpUSequenceSe = unit;
    }
    unit->setSequenceSe(contents->mpSequenceSe);
    unit->mRequestMode = uSoundSequenceSe::MODE_CALL_POS;
    unit->mSeqState = uSoundSequenceSe::STATE_PLAY;
    unit->mCallPos = position;
    unit->mFollowPosition = true;
}

void uSoundGenerator::moveSequence(const nZone::cLayoutElement* element, const KzVector3& position) {
    if (contentsOf<nSoundGenerator::cBaseContents>(element, cSoundGeneratorLayoutInfo::KIND_BASE) == nullptr) return;
    cGeneratorGroupManager* group = generatorGroupOf(element);
    GeneratorPlayInfo* entry = group != nullptr ? group->getPlayInfoOf(element) : nullptr;
    uSoundSequenceSe* unit = entry != nullptr ? entry->getSequenceUnit() : nullptr;
    if (unit == nullptr) return;
    unit->mCallPos = position;
    unit->mFollowPosition = true;
}

void uSoundGenerator::stopSequence(const nZone::cLayoutElement* element) {
    if (contentsOf<nSoundGenerator::cBaseContents>(element, cSoundGeneratorLayoutInfo::KIND_BASE) == nullptr) return;
    cGeneratorGroupManager* group = generatorGroupOf(element);
    GeneratorPlayInfo* entry = group != nullptr ? group->getPlayInfoOf(element) : nullptr;
    uSoundSequenceSe* unit = entry != nullptr ? entry->getSequenceUnit() : nullptr;
    if (unit != nullptr) unit->mSeqState = uSoundSequenceSe::STATE_STOP;
}

void uSoundGenerator::stopPlayInfo(cGeneratorGroupManager* group, s32 uniqueId) {
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr || group == nullptr || uniqueId < 0) return;
    const nZone::cLayoutElement* element = layout->getElementByLookup(static_cast<u32>(uniqueId));
    if (element == nullptr || getLayoutInfo(element) == nullptr) return;
    const intptr_t owner = ownerOf(group, element);
    if (sSound* sound = sSound::getInstance()) {
        using L = cSoundGeneratorLayoutInfo;
        if (const auto* se = contentsOf<nSoundGenerator::cSeContents>(element, L::KIND_SE))
            sound->releaseSe(se->mpSeRequest, static_cast<s32>(se->mSeRequestNo), owner, true);
        if (const auto* st = contentsOf<nSoundGenerator::cStreamContents>(element, L::KIND_STREAM))
            sound->stopStream(st->mpStreamRequest, static_cast<s32>(st->mStreamRequestNo), owner, true);
    }
    stopSequence(element);
}

void uSoundGenerator::stopAll() {
    cZoneLayout* layout = getZoneLayout();
    if (layout == nullptr) return;
    for (u32 g = 0; g < layout->getGroupManagerNum(); ++g) {
        cZoneLayout::cInGameGroupManager* group = layout->getGroupManager(g);
        if (group == nullptr || !group->isKindOf(cGeneratorGroupManager::DTI)) continue;
        auto* gen = static_cast<cGeneratorGroupManager*>(group);
        for (u32 i = 0; i < gen->getPlayInfoNum(); ++i) stopPlayInfo(gen, gen->getPlayInfo(i)->mLayoutUniqueId);
    }
}

void uSoundGenerator::occlusionCallback(sSound::cVoiceHandle voice, u32 user) {
    s32 line = -1;
    {
        GeneratorRegistry& r = generatorRegistry();
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.live.find(user);
        if (it != r.live.end()) line = it->second->mOcclusionMoveLine;
    }
    sUnit* units = sUnit::getInstance();
    if (units == nullptr) return;
    const KzVector3 v = voice.getPosition();
    u32 first = 0;
    u32 end = units->getLineNum();
    if (line >= 0 && static_cast<u32>(line) < units->getLineNum()) {
        first = static_cast<u32>(line);
        end = first + 1;
    }
    for (u32 n = first; n < end; ++n) {
        sUnit::MoveLine* moveLine = units->getLine(n);
        if (moveLine == nullptr) continue;
        for (cUnit* unit = moveLine->mpHead; unit != nullptr; unit = unit->mpNext) {
            if (!unit->isKindOf(uSoundOcclusion::DTI)) continue;
            auto* occlusion = static_cast<uSoundOcclusion*>(unit);
            voice.setVolumeScale(occlusion->calcOcclusion(occlusion->getListenerPosition(), v));
        }
    }
}

#include "prog/game/chara/cSwitchMotion.h"

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "prog/game/chara/SwitchSequence.h"
#include "prog/system/utility/check.h"

KZ_DTI_DEFINE(rSwitchMotion, cResource, 0, 0);
KZ_DTI_DEFINE(cSwitchMotion, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);
CSCOPED_RESOURCE_DEFINE(rSwitchMotion);

namespace {
void swmtPutU32(KzStream* stream, u32 v, bool* ok) {
    const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
    if (stream->write(b, 4) != 4) *ok = false;
}
}  // namespace

// ---- the resource ----

void rSwitchMotion::unload() {
    for (Record& r : mRecords) r = Record{};
}

bool rSwitchMotion::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    const u64 size = stream->getSize();
    KzBufferedReader reader(stream);
    const u64 start = reader.tell();
    if (size < start + 8 + u64{RECORD_NUM} * RECORD_SIZE) return false;
    const u32 tag = reader.readU32();
    const u32 version = reader.readU32();
    if (tag != TAG || version != VERSION) return false;
    for (Record& r : mRecords) {
        for (u32& w : r.mAllowMask) w = reader.readU32();
        r.mKey = reader.readU32();
    }
    return true;
}

bool rSwitchMotion::save(KzStream* stream) {
    if (!stream) return false;
    bool ok = true;
    swmtPutU32(stream, TAG, &ok);
    swmtPutU32(stream, VERSION, &ok);
    for (const Record& r : mRecords) {
        for (u32 w : r.mAllowMask) swmtPutU32(stream, w, &ok);
        swmtPutU32(stream, r.mKey, &ok);
    }
    return ok;
}

rSwitchMotion::Record& rSwitchMotion::getRecord(u32 index) {
    UTILITY_CHECK("prog/game/chara/rSwitchMotion", 40, index < RECORD_NUM, "index < 8");
    return mRecords[index < RECORD_NUM ? index : 0];
}

const rSwitchMotion::Record* rSwitchMotion::findRecord(u32 key) const {
    for (const Record& r : mRecords)
        if (r.mKey == key) return &r;
    return nullptr;
}

// ---- the controller ----

void cSwitchMotion::createProperty(KzPropertyList* list) {
    KzObject_Game<KzMemoryAllocator::UNIT>::createProperty(list);
    list->add(KzProperty::accessor<KzProperty::TYPE_CLASS, &cSwitchMotion::getResourceHolder>("mResSwitchMotion", 0, this));
    list->add(KzProperty::field("mIsEnable", 0, this, &mIsEnable));
}

cSwitchMotion::SwitchMotionSlot* cSwitchMotion::findSlot(u32 key) {
    for (SwitchMotionSlot& s : mSlots)
        if (s.mKey == key) return &s;
    return nullptr;
}

void cSwitchMotion::request(u32 key, s32 srcLayer, s32 listNo, s32 dstLayer, f32 interpFrames, f32 blend, s32 offset,
                            u32 noneNo) {
    SwitchMotionSlot* slot = findSlot(key);
    for (u32 i = 0; !slot && i < SLOT_NUM; ++i)
        if (!mSlots[i].mActive) slot = &mSlots[i];
    if (!slot) return;
    *slot = SwitchMotionSlot{true, srcLayer, listNo, dstLayer, interpFrames, blend, offset, noneNo, key};
}

void cSwitchMotion::setActive(u32 key, bool on) {
    if (SwitchMotionSlot* slot = findSlot(key)) slot->mActive = on;
}

void cSwitchMotion::setSourceLayer(u32 key, s32 layer) {
    if (SwitchMotionSlot* slot = findSlot(key)) slot->mSrcLayer = layer;
}

u32 cSwitchMotion::pickMotion(const SwitchMotionSlot& slot, const uModel::Motion& source, const u32 mask[4]) {
    const u32 w = nSwitchSequence::bits(source);
    u32 n = 0xFFFF;
    for (u32 k = nSwitchSequence::LAST_BIT + 1; k-- > nSwitchSequence::FIRST_BIT;) {
        if (!((w >> k) & 1u)) continue;
        const u32 v = nSwitchSequence::value(source, k);
        if (nSwitchSequence::maskHas(mask, v)) {
            n = v;
            break;
        }
    }
    if (n == slot.mNoneNo) return 0xFFFF;
    return (static_cast<u32>(slot.mListNo) << 8) | ((n + static_cast<u32>(slot.mMotionOffset)) & 0xFFu);
}

void cSwitchMotion::update() {
    rSwitchMotion* resource = mResSwitchMotion.get();
    if (!mpModel || !resource || !mIsEnable) return;
    for (u32 i = 0; i < SLOT_NUM; ++i) {
        const SwitchMotionSlot& slot = mSlots[i];
        if (!slotRuns(slot)) continue;
        uModel::Motion* src = mpModel->getMotion(static_cast<u32>(slot.mSrcLayer));
        uModel::Motion* dst = mpModel->getMotion(static_cast<u32>(slot.mDstLayer));
        if (!src || !dst) continue;
        const u32 id = pickMotion(slot, *src, resource->getRecord(i).mAllowMask);
        if (id != dst->mMotionNo)
            mpModel->setMotion(static_cast<u32>(slot.mDstLayer), id, slot.mInterpFrames, 0.0f, 1.0f, 0);
        dst->mBlend = slot.mDstBlend;
    }
}

#pragma once
// rSwitchMotion ("swmt") and cSwitchMotion: up to eight slots, each picking
// a motion for a target layer from the switch bits of a source layer. The
// highest set switch bit whose value is an allowed motion number (bit n of
// the slot's 128-bit allow mask from the resource) wins; the slot turns it
// into (list slot << 8) | (number + offset), or "no motion" when it is the
// slot's none value, starts it on the target layer when it changed and
// keeps the layer's blend at the slot's value.
//
// The file (little-endian): u32 tag "swm\0", u32 version 16, then eight
// records of four mask words and a key; no count. A wrong tag or version or
// a stream shorter than the records fails the load and keeps nothing.
#include "engine/model/uModel.h"
#include "engine/resource/cResource.h"
#include "prog/game/utility/cScopedResource.h"

class rSwitchMotion : public cResource {
    KZ_DTI_DECLARE(rSwitchMotion)
public:
    static constexpr u32 TAG = 0x006D7773;  // "swm" and a zero byte
    static constexpr u32 VERSION = 16;
    static constexpr u32 RECORD_NUM = 8;
    static constexpr u32 RECORD_SIZE = 20;

    struct Record {
        u32 mAllowMask[4] = {};
        u32 mKey = 0;
    };

    const char* getExtension() override { return "swmt"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    Record& getRecord(u32 index);
    const Record* findRecord(u32 key) const;

private:
    Record mRecords[RECORD_NUM];
};

class cSwitchMotion : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cSwitchMotion)
public:
    static constexpr u32 SLOT_NUM = 8;
    struct SwitchMotionSlot {
        bool mActive = false;
        s32 mSrcLayer = -1;
        s32 mListNo = 0;
        s32 mDstLayer = -1;
        f32 mInterpFrames = 10.0f;
        f32 mDstBlend = 1.0f;
        s32 mMotionOffset = 0;
        u32 mNoneNo = 0xFFFF;
        u32 mKey = 0;
    };

    void createProperty(KzPropertyList* list) override;
    void setModel(uModel* model) { mpModel = model; }
    void setResource(rSwitchMotion* resource) { mResSwitchMotion.set(resource); }
    rSwitchMotion* getResource() const { return mResSwitchMotion.get(); }
    void request(u32 key, s32 srcLayer, s32 listNo, s32 dstLayer, f32 interpFrames, f32 blend, s32 offset,
                 u32 noneNo);
    void setActive(u32 key, bool on);
    void setSourceLayer(u32 key, s32 layer);
    void update();
    const SwitchMotionSlot& getSlot(u32 index) const { return mSlots[index < SLOT_NUM ? index : 0]; }
    // The motion id a slot wants from its source layer's switch bits.
    static u32 pickMotion(const SwitchMotionSlot& slot, const uModel::Motion& source, const u32 mask[4]);

    bool mIsEnable = true;

private:
    KzObject* getResourceHolder() const { return const_cast<cScopedResource<rSwitchMotion>*>(&mResSwitchMotion); }
    SwitchMotionSlot* findSlot(u32 key);
    static bool slotRuns(const SwitchMotionSlot& slot) {
        return slot.mActive && slot.mSrcLayer != -1 && slot.mDstLayer != -1;
    }

    cScopedResource<rSwitchMotion> mResSwitchMotion;
    uModel* mpModel = nullptr;
    SwitchMotionSlot mSlots[SLOT_NUM];
};

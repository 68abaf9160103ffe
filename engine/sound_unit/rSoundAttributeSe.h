#pragma once
// rSoundAttributeSe ("aser"): attribute sound effects. Each entry holds a
// request number per surface attribute (0 to 15), the bank kind to play from
// and whether the surface is found with a vertical collision ray. Stored as
// an object file; the entry count a file states never reaches past the
// entries actually allocated.
#include <memory>

#include "engine/resource/cResource.h"

class rSoundAttributeSe : public cResource {
    KZ_DTI_DECLARE(rSoundAttributeSe)
public:
    static constexpr u32 ATTRIBUTE_NUM = 16;
    // Entries a file may ask for.
    static constexpr u32 ENTRY_MAX = 0x10000;

    class cSoundAttributeSeData : public KzObject {
        KZ_DTI_DECLARE(cSoundAttributeSeData)
    public:
        void createProperty(KzPropertyList* list) override;
        virtual void copyFrom(const cSoundAttributeSeData* other);
        u32 mReqType = 0;
        u32 mSeReqID[ATTRIBUTE_NUM] = {};
        bool mUseFindIntersect = false;
    };

    rSoundAttributeSe();
    ~rSoundAttributeSe() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "aser"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;

    // Replaces the entries with `count` zeroed ones (a negative count: none).
    bool resize(s32 count);
    cSoundAttributeSeData* getItem(s32 index) const;
    bool isUseFindIntersect(s32 index) const;
    // The entry's request number for an attribute (attribute 0 for any
    // attribute outside 0..15); 0 without an entry.
    u32 getReqId(s32 index, s32 attribute) const;

    s32 mAttributeSeDataNum = 0;

private:
    KzObject* getItemObject(u32 index) const { return getItem(static_cast<s32>(index)); }
    void setItemObject(KzObject* object, u32 index);
    u32 getItemCount() const;
    void setItemCount(u32 count) { resize(count > ENTRY_MAX ? static_cast<s32>(ENTRY_MAX) : static_cast<s32>(count)); }

    std::unique_ptr<cSoundAttributeSeData[]> mpAttributeSeData;
    u32 mAllocated = 0;
};

#pragma once
// rSoundMotionSe ("mser"): the motion sound-effect table. Motions carry
// 16-bit ids on their sequence tracks; each entry says which bank, request,
// joint, offset and attachment an id plays with, or that it is an attribute
// sound effect. Stored as an object file; an id index below 0x8000 is built
// after each load.
#include <vector>

#include "engine/core/KzArray.h"
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"

class rSoundMotionSe : public cResource {
    KZ_DTI_DECLARE(rSoundMotionSe)
public:
    static constexpr u16 NO_ENTRY = 0xFFFF;

    class cSoundMotionSeData : public KzObject {
        KZ_DTI_DECLARE(cSoundMotionSeData)
    public:
        void createProperty(KzPropertyList* list) override;
        KzVector3 mOffset{0.0f, 0.0f, 0.0f, 0.0f};
        u32 mReqType = 0;
        s32 mSeJointID = -1;
        f32 mUpMarginY = 10.0f;
        f32 mDownMarginY = -10.0f;
        s16 mUniqueID = -1;
        s16 mSeReqNo[3] = {0, -1, -1};
        u8 mFreeArea[2] = {};
        bool mSeJointAttachFlag = true;
        bool mAttributeSeFlag = false;
    };

    rSoundMotionSe();
    ~rSoundMotionSe() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "mser"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;

    const cSoundMotionSeData* findData(u16 id) const;
    u32 getDataNum() const { return mMotionSe.mLength; }
    cSoundMotionSeData* getData(u32 i) const;
    // Adds an entry (the table owns it) and rebuilds the index; for building files.
    void addData(cSoundMotionSeData* data);
    void buildIndex();

private:
    KzArray mMotionSe;  // owns its entries
    std::vector<u16> mIndex;
};

#pragma once
// rAttachModelParam ("amp"): the placement an owner gives a model it hangs
// on one of its joints: position, scale, angles with their rotation order,
// the parent joint and the parent flags (the uCoord placement values).
// uAttachModel: a game model that carries one.
//
//   file: u32 0x00706D61 ("amp\0"), u32 version (0x100, not checked),
//         then the 64-byte record below, little-endian.
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"
#include "prog/game/unit/uGameModel.h"

class rAttachModelParam : public cResource {
    KZ_DTI_DECLARE(rAttachModelParam)
public:
    static constexpr u32 MAGIC = 0x00706D61;
    static constexpr u32 VERSION = 0x100;
    static constexpr u32 FILE_SIZE = 72;

    struct Data {
        KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mScale{1.0f, 1.0f, 1.0f, 0.0f};
        KzVector3 mAngle{0.0f, 0.0f, 0.0f, 0.0f};
        s32 mOrder = 0;
        s32 mParentNo = -1;
        u32 mParentFlags = 3;
        u32 mPad = 0;
    };

    rAttachModelParam() { mAttr = 0x12; }

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "amp"; }
    // A wrong magic or a file shorter than the whole record fails and keeps
    // the defaults.
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override { mData = Data{}; }

    Data mData;
};

class uAttachModel : public uGameModel {
    KZ_DTI_DECLARE(uAttachModel)
public:
    uAttachModel() = default;
    ~uAttachModel() override;

    void createProperty(KzPropertyList* list) override;

    // Holds `param` (a reference is taken; null clears).
    void setAttachParam(rAttachModelParam* param);
    rAttachModelParam* getAttachParam() const { return mAttachParam; }

private:
    KzObject* getAttachParamObject() const { return mAttachParam; }
    void setAttachParamObject(KzObject* object);

    rAttachModelParam* mAttachParam = nullptr;
};

#include "engine/sound_unit/SoundUnitCommon.h"

#include "engine/unit/uCoord.h"

namespace {

// Plain coordinate units: their own matrix, no joints, no motion layers.
class SoundCoordAccess final : public cSoundModelAccess {
public:
    bool hasJoint(uCoord*, s32) override { return false; }
    KzMatrix getJointMatrix(uCoord* model, s32 jointNo) override {
        if (model == nullptr) return KzMatrix::identity();
        const KzMatrix* m = model->getJointMatrix(jointNo);
        return m != nullptr ? *m : model->getWorldMatrix();
    }
    s32 getMirrorJointNo(uCoord*, s32) override { return -1; }
    bool isLayerMirrored(uCoord*, u32) override { return false; }
    u32 getSequenceBits(uCoord*, u32, u32) override { return 0; }
    u16 getSequenceValue(uCoord*, u32, u32, u32) override { return 0; }
};

SoundCoordAccess gSoundCoordAccess;
cSoundModelAccess* gSoundModelAccess = nullptr;

}  // namespace

cSoundModelAccess* cSoundModelAccess::get() {
    return gSoundModelAccess != nullptr ? gSoundModelAccess : &gSoundCoordAccess;
}

void cSoundModelAccess::install(cSoundModelAccess* access) { gSoundModelAccess = access; }

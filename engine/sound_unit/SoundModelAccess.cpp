#include "engine/sound_unit/SoundUnitCommon.h"

#include "engine/model/uModel.h"
#include "engine/unit/uCoord.h"

namespace {

uModel* soundModelOf(uCoord* unit) {
    return unit != nullptr && unit->isKindOf(uModel::DTI) ? static_cast<uModel*>(unit) : nullptr;
}

// Models answer from their joints and motion layers; other coordinate units
// have their own matrix and nothing more.
class SoundEngineModelAccess final : public cSoundModelAccess {
public:
    bool hasJoint(uCoord* unit, s32 jointNo) override {
        uModel* model = soundModelOf(unit);
        return model != nullptr && jointNo >= 0 && jointNo < 256 && model->getJointByNo(static_cast<u32>(jointNo)) != nullptr;
    }
    KzMatrix getJointMatrix(uCoord* unit, s32 jointNo) override {
        if (unit == nullptr) return KzMatrix::identity();
        const KzMatrix* m = unit->getJointMatrix(jointNo);
        return m != nullptr ? *m : unit->getWorldMatrix();
    }
    s32 getMirrorJointNo(uCoord* unit, s32 jointNo) override {
        uModel* model = soundModelOf(unit);
        if (model == nullptr || jointNo < 0 || jointNo >= 256) return -1;
        const uModel::Joint* joint = model->getJointByNo(static_cast<u32>(jointNo));
        if (joint == nullptr || joint->mSymmetry == uModel::NO_JOINT) return -1;
        const uModel::Joint* mirror = model->getJoint(joint->mSymmetry);
        return mirror != nullptr ? mirror->mNo : -1;
    }
    bool isLayerMirrored(uCoord* unit, u32 layer) override {
        uModel* model = soundModelOf(unit);
        const uModel::Motion* motion = model != nullptr ? model->getMotion(layer) : nullptr;
        return motion != nullptr && (motion->mAttr & uModel::Motion::ATTR_MIRROR) != 0;
    }
    u32 getSequenceBits(uCoord* unit, u32 layer, u32 track) override {
        uModel* model = soundModelOf(unit);
        const uModel::Motion* motion = model != nullptr ? model->getMotion(layer) : nullptr;
        return motion != nullptr && track < 4 ? motion->mSequence[track] : 0;
    }
    u16 getSequenceValue(uCoord* unit, u32 layer, u32 track, u32 bit) override {
        uModel* model = soundModelOf(unit);
        const uModel::Motion* motion = model != nullptr ? model->getMotion(layer) : nullptr;
        if (motion == nullptr || track >= 4 || bit >= 32 || motion->mpSequenceTrack[track] == nullptr) return 0;
        // The track's table of 32 16-bit values (little-endian) stands ahead of its segments.
        const u8* raw = motion->mpSequenceTrack[track]->raw + bit * 2;
        return static_cast<u16>(raw[0] | (raw[1] << 8));
    }
};

SoundEngineModelAccess gSoundEngineModelAccess;
cSoundModelAccess* gSoundModelAccess = nullptr;

}  // namespace

cSoundModelAccess* cSoundModelAccess::get() {
    return gSoundModelAccess != nullptr ? gSoundModelAccess : &gSoundEngineModelAccess;
}

void cSoundModelAccess::install(cSoundModelAccess* access) { gSoundModelAccess = access; }

#include <gtest/gtest.h>

#include "engine/model/uModel.h"
#include "engine/sound_unit/SoundUnitCommon.h"
#include "tests/engine/model/SkeletonTestSupport.h"

namespace {

// The engine's own access reads a model's joints by number, their mirror
// joints, and its motion layers' mirror bit and sequence tracks.
TEST(SoundModelAccess, ModelsAnswerFromTheirJointsAndLayers) {
    modtest::LoadedModel resource(skeltest::chainModel(3));  // joints 10, 11, 12
    ASSERT_TRUE(resource.loaded);
    uModel model;
    model.setModel(resource.get());
    model.updateWorldMatrix();
    model.mJoint[0].mSymmetry = 2;  // joint 10 mirrors joint 12
    cSoundModelAccess* access = cSoundModelAccess::get();
    EXPECT_TRUE(access->hasJoint(&model, 11));
    EXPECT_FALSE(access->hasJoint(&model, 3));
    EXPECT_FALSE(access->hasJoint(&model, -1));
    EXPECT_EQ(access->getMirrorJointNo(&model, 10), 12);
    EXPECT_EQ(access->getMirrorJointNo(&model, 11), -1);

    uModel::Motion* layer = model.getMotion(1);
    layer->mAttr |= uModel::Motion::ATTR_MIRROR;
    layer->mSequence[2] = 0x50;
    rMotionList::SequenceTrack track{};
    track.raw[2 * 6] = 0x34;
    track.raw[2 * 6 + 1] = 0x12;
    layer->mpSequenceTrack[2] = &track;
    EXPECT_TRUE(access->isLayerMirrored(&model, 1));
    EXPECT_FALSE(access->isLayerMirrored(&model, 0));
    EXPECT_EQ(access->getSequenceBits(&model, 1, 2), 0x50u);
    EXPECT_EQ(access->getSequenceValue(&model, 1, 2, 6), 0x1234);
    EXPECT_EQ(access->getSequenceValue(&model, 1, 3, 6), 0);
    layer->mpSequenceTrack[2] = nullptr;

    // A plain coordinate unit has its own matrix and nothing more.
    uCoord coord;
    EXPECT_FALSE(access->hasJoint(&coord, 0));
    EXPECT_EQ(access->getSequenceBits(&coord, 0, 2), 0u);
}

}  // namespace

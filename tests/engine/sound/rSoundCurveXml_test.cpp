#include "engine/sound/rSoundCurveXml.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/sound/SoundFileWriter.h"

namespace {

rSoundCurveXml::Element* curvePoint(f32 distance, f32 value) {
    auto* p = new rSoundCurveXml::Element();
    p->mDistance = distance;
    p->mValue = value;
    return p;
}

f32 pointDistance(const rSoundCurveXml& xml, u32 element, u32 index) {
    return static_cast<rSoundCurveXml::Element*>(xml.mCurve.mElements[element].points.mpArray[index])->mDistance;
}

}  // namespace

TEST(rSoundCurveXml, SaveClampsEveryDistanceAndKeepsMemory) {
    rSoundCurveXml source;
    source.mEnable = true;
    source.mCurve.mMaxDistance = 250.0f;
    source.mCurve.mElements[0].points.add(curvePoint(0.5f, -3.0f));
    source.mCurve.mElements[0].points.add(curvePoint(2.0f, -6.0f));
    for (u32 i = 0; i < 40; ++i) source.mCurve.mElements[1].points.add(curvePoint(1.0f + static_cast<f32>(i), -1.0f));

    const std::vector<u8> saved = soundtest::saveBytes(source);
    ASSERT_FALSE(saved.empty());
    EXPECT_NE(std::string(saved.begin(), saved.end()).find("SoundCurve"), std::string::npos);
    EXPECT_EQ(pointDistance(source, 0, 1), 2.0f);
    EXPECT_EQ(pointDistance(source, 1, 39), 40.0f);

    rSoundCurveXml loaded;
    ASSERT_TRUE(soundtest::loadBytes(loaded, saved));
    EXPECT_TRUE(loaded.mEnable);
    EXPECT_EQ(loaded.mCurve.mMaxDistance, 250.0f);
    ASSERT_EQ(loaded.mCurve.mElements[0].points.mLength, 2u);
    EXPECT_EQ(pointDistance(loaded, 0, 0), 0.5f);
    EXPECT_EQ(pointDistance(loaded, 0, 1), 1.0f);
    ASSERT_EQ(loaded.mCurve.mElements[1].points.mLength, 40u);
    for (u32 i = 0; i < 40; ++i) EXPECT_EQ(pointDistance(loaded, 1, i), 1.0f) << i;
    loaded.unload();
    EXPECT_EQ(loaded.mCurve.mElements[0].points.mLength, 0u);
    EXPECT_EQ(loaded.mCurve.mElements[1].points.mLength, 0u);
}

TEST(rSoundDirectionalCurveXml, RoundTripsCurvesAndEmptiesTheSelectedOne) {
    rSoundDirectionalCurveXml source;
    ASSERT_EQ(source.getCurveNum(), 4u);
    source.getCurve(2)->mEnable = true;
    source.getCurve(2)->mPiRadianValue = -12.0f;
    auto* element = new rSoundDirectionalCurveXml::Element();
    element->mAngle = 1.5f;
    element->mValue = -3.0f;
    source.getCurve(2)->mElements.add(element);

    rSoundDirectionalCurveXml loaded;
    ASSERT_TRUE(soundtest::loadBytes(loaded, soundtest::saveBytes(source)));
    ASSERT_EQ(loaded.getCurveNum(), 4u);
    EXPECT_TRUE(loaded.getCurve(2)->mEnable);
    EXPECT_EQ(loaded.getCurve(2)->mPiRadianValue, -12.0f);
    ASSERT_EQ(loaded.getCurve(2)->mElements.mLength, 1u);
    EXPECT_EQ(static_cast<rSoundDirectionalCurveXml::Element*>(loaded.getCurve(2)->mElements.mpArray[0])->mAngle, 1.5f);
    loaded.mCurveIndex = 2;
    loaded.unload();
    EXPECT_EQ(loaded.getCurve(2)->mElements.mLength, 0u);
}

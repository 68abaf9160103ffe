#pragma once
// The game's zone categories and the contents its zones carry. A category
// fixes the category name; a contents class adds the parameters its manager
// applies while the observer stands in the zone. cCharaListener routes a hit
// zone's contents to a manager by their exact class.
#include "engine/core/KzVector3.h"
#include "engine/zone/cZoneContents.h"

class cZoneCategoryCheckPoint : public cZoneContents {
    KZ_DTI_DECLARE(cZoneCategoryCheckPoint)
public:
    cZoneCategoryCheckPoint();
};

class cZoneCategoryArrange : public cZoneContents {
    KZ_DTI_DECLARE(cZoneCategoryArrange)
public:
    cZoneCategoryArrange();
};

class cZoneCategoryEffect : public cZoneContents {
    KZ_DTI_DECLARE(cZoneCategoryEffect)
public:
    cZoneCategoryEffect();
};

class cZoneCategoryFilter : public cZoneContents {
    KZ_DTI_DECLARE(cZoneCategoryFilter)
public:
    cZoneCategoryFilter();
};

class cZoneCategoryLight : public cZoneContents {
    KZ_DTI_DECLARE(cZoneCategoryLight)
public:
    cZoneCategoryLight();
};

// Checkpoint and jump data, handed to the checkpoint system.
class cZoneContentsCheckPoint : public cZoneCategoryCheckPoint {
    KZ_DTI_DECLARE(cZoneContentsCheckPoint)
public:
    cZoneContentsCheckPoint();
    void createProperty(KzPropertyList* list) override;

    s16 mID = -1;
    s32 mScenarioNo = -1;
    s32 mScenarioFlag = -1;
    s16 mStageNo = 0;
    s16 mPointNo = 0;
    u16 mFlag = 0;
};

// The key of an added arrangement.
class cZoneContentsAddArrange : public cZoneCategoryArrange {
    KZ_DTI_DECLARE(cZoneContentsAddArrange)
public:
    cZoneContentsAddArrange();
    void createProperty(KzPropertyList* list) override;

    u32 mZoneBlockNo = 0;
    u32 mZoneUniqueNo = 0;
};

// The colour the colour correction blends toward.
class cZoneContentsEffect : public cZoneCategoryEffect {
    KZ_DTI_DECLARE(cZoneContentsEffect)
public:
    cZoneContentsEffect();
    void createProperty(KzPropertyList* list) override;

    KzVector3 mCorrectColor{1.0f, 1.0f, 1.0f, 1.0f};
};

// The post-process filter set of a zone: bloom, distance fog, colour
// correction with its 16 linear correctors and gamma, the interpolation time.
class cZoneContentsFilter : public cZoneCategoryFilter {
    KZ_DTI_DECLARE(cZoneContentsFilter)
public:
    static constexpr u32 CORRECTOR_NUM = 16;
    static constexpr u32 CURVE_NUM = 16;
    struct Corrector {
        bool mEnable = true;
        u32 mType = 0;
        KzVector3 mFactor{0.5f, 0.5f, 0.5f, 0.0f};
        KzVector3 mFactor2{1.0f, 1.0f, 1.0f, 0.0f};
    };

    cZoneContentsFilter();
    void createProperty(KzPropertyList* list) override;

    // Slot i, null past the fixed count; setting copies the record and
    // ignores a null record or a slot past the count.
    Corrector* getCorrector(u32 i) { return i < CORRECTOR_NUM ? &mColorCorrectCorrector[i] : nullptr; }
    void setCorrector(u32 i, const Corrector* record);

    bool BloomApply = true;
    f32 Threthold = 0.5f;
    u32 BlurCount = 1;
    KzVector3 BloomColor{1.0f, 1.0f, 1.0f, 0.0f};
    bool ColorFogApply = true;
    u32 DistanceType = 0;
    f32 Density = 1.0f;
    f32 Start = 100.0f;
    f32 End = 3000.0f;
    f32 Curve[CURVE_NUM] = {0, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1};
    KzVector3 Color{1.0f, 1.0f, 1.0f, 0.0f};
    bool ColorCorrectApply = true;
    Corrector mColorCorrectCorrector[CORRECTOR_NUM];
    KzVector3 Gamma{1.0f, 1.0f, 1.0f, 0.0f};
    bool ToneMapApply = false;
    bool HazeFilterApply = false;
    bool GodRaysFilterApply = false;
    bool DOFFilterApply = false;
    bool ColorCorrectFilterAddApply = false;
    bool SchedulerLoop = true;
    f32 InterpolateTime = 1.0f;
};

// The light set of a zone (its light records belong to the light units).
class cZoneContentsLight : public cZoneCategoryLight {
    KZ_DTI_DECLARE(cZoneContentsLight)
public:
    cZoneContentsLight();
    void createProperty(KzPropertyList* list) override;

    bool SchedulerLoop = true;
    f32 InterpolateTime = 1.0f;
};

// Shadow parameters; a light category no manager receives.
class cZoneContentsShadow : public cZoneCategoryLight {
    KZ_DTI_DECLARE(cZoneContentsShadow)
public:
    cZoneContentsShadow();
    void createProperty(KzPropertyList* list) override;

    u32 mShadowGroup = 0;
    f32 mDepthBias = 0.0f;
    f32 mDepthScale = 1.0f;
    f32 mViewDistance = 300.0f;
    KzVector3 mViewSize{1000.0f, 10.0f, 0.0f, 0.0f};
    f32 mBackforwardViewDistance = 1000.0f;
    f32 mAlphaThreshold = 0.125f;
    KzVector3 mDir{0.0f, 0.0f, 1.0f, 0.0f};
};

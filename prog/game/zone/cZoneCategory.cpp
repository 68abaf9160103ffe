#include "prog/game/zone/cZoneCategory.h"

#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cZoneCategoryCheckPoint, cZoneContents, 0, 0);
KZ_DTI_DEFINE(cZoneCategoryArrange, cZoneContents, 0, 0);
KZ_DTI_DEFINE(cZoneCategoryEffect, cZoneContents, 0, 0);
KZ_DTI_DEFINE(cZoneCategoryFilter, cZoneContents, 0, 0);
KZ_DTI_DEFINE(cZoneCategoryLight, cZoneContents, 0, 0);
KZ_DTI_DEFINE(cZoneContentsCheckPoint, cZoneCategoryCheckPoint, 0, 0);
KZ_DTI_DEFINE(cZoneContentsAddArrange, cZoneCategoryArrange, 0, 0);
KZ_DTI_DEFINE(cZoneContentsEffect, cZoneCategoryEffect, 0, 0);
KZ_DTI_DEFINE(cZoneContentsFilter, cZoneCategoryFilter, 0, 0);
KZ_DTI_DEFINE(cZoneContentsLight, cZoneCategoryLight, 0, 0);
KZ_DTI_DEFINE(cZoneContentsShadow, cZoneCategoryLight, 0, 0);

namespace {

// Sets the category name unless it already holds the text.
void zoneCategoryName(cZoneContents& c, const char* name) {
    if (std::strcmp(c.mCategoryName.c_str(), name) != 0) c.mCategoryName.set(name);
}
void zoneContentsName(cZoneContents& c, const char* name) {
    if (std::strcmp(c.mName.c_str(), name) != 0) c.mName.set(name);
}

}  // namespace

cZoneCategoryCheckPoint::cZoneCategoryCheckPoint() { zoneCategoryName(*this, "CheckPoint"); }
cZoneCategoryArrange::cZoneCategoryArrange() { zoneCategoryName(*this, "ArrangeZone"); }
cZoneCategoryEffect::cZoneCategoryEffect() { zoneCategoryName(*this, "Effect"); }
cZoneCategoryFilter::cZoneCategoryFilter() { zoneCategoryName(*this, "Filter"); }
cZoneCategoryLight::cZoneCategoryLight() { zoneCategoryName(*this, "Light"); }

cZoneContentsCheckPoint::cZoneContentsCheckPoint() { zoneContentsName(*this, "CheckPoint"); }

void cZoneContentsCheckPoint::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cZoneContents::createProperty(list);
    list->add(P::field("mID", 0, this, &mID));
    list->add(P::field("mScenarioNo", 0, this, &mScenarioNo));
    list->add(P::field("mScenarioFlag", 0, this, &mScenarioFlag));
    list->add(P::group("Jump Info"));
    list->add(P::field("mStageNo", 0, this, &mStageNo));
    list->add(P::field("mPointNo", 0, this, &mPointNo));
    list->add(P::field("mFlag", 0, this, &mFlag));
    list->add(P::groupEnd());
}

cZoneContentsAddArrange::cZoneContentsAddArrange() { zoneContentsName(*this, "AddArrange"); }

void cZoneContentsAddArrange::createProperty(KzPropertyList* list) {
    cZoneContents::createProperty(list);
    list->add(KzProperty::field("mZoneBlockNo", 0, this, &mZoneBlockNo));
    list->add(KzProperty::field("mZoneUniqueNo", 0, this, &mZoneUniqueNo));
}

cZoneContentsEffect::cZoneContentsEffect() { zoneContentsName(*this, "Effect"); }

void cZoneContentsEffect::createProperty(KzPropertyList* list) {
    cZoneContents::createProperty(list);
    list->add(KzProperty::field("mCorrectColor", 0, this, &mCorrectColor));
}

cZoneContentsFilter::cZoneContentsFilter() {
    zoneContentsName(*this, "Filter");
    const u32 firstTypes[] = {2, 4, 7, 10};
    for (u32 i = 0; i < 4; ++i) mColorCorrectCorrector[i].mType = firstTypes[i];
}

void cZoneContentsFilter::setCorrector(u32 i, const Corrector* record) {
    if (!record || i >= CORRECTOR_NUM) return;
    mColorCorrectCorrector[i] = *record;
}

void cZoneContentsFilter::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cZoneContents::createProperty(list);
    list->add(P::pageBegin("BloomFilter"));
    list->add(P::field("BloomApply", 0, this, &BloomApply));
    list->add(P::field("Threthold", 0, this, &Threthold));
    list->add(P::field("BlurCount", 0, this, &BlurCount));
    list->add(P::field("BloomColor", 0, this, &BloomColor));
    list->add(P::pageEnd());
    list->add(P::pageBegin("ColorFog"));
    list->add(P::field("ColorFogApply", 0, this, &ColorFogApply));
    list->add(P::group("DistanceFog"));
    list->add(P::field("DistanceType", 0, this, &DistanceType));
    list->add(P::field("Density", 0, this, &Density));
    list->add(P::field("Start", 0, this, &Start));
    list->add(P::field("End", 0, this, &End));
    list->add(P::groupEnd());
    list->add(P::group("FogColor"));
    list->add(P::field("Color", 0, this, &Color));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
    list->add(P::pageBegin("ColorCorrect"));
    list->add(P::field("ColorCorrectApply", 0, this, &ColorCorrectApply));
    list->add(P::group("GammaCurve"));
    list->add(P::field("Gamma", 0, this, &Gamma));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
    list->add(P::pageBegin("ToneMapControl"));
    list->add(P::field("ToneMapApply", 0, this, &ToneMapApply));
    list->add(P::pageEnd());
    list->add(P::pageBegin("HazeFilter"));
    list->add(P::field("HazeFilterApply", 0, this, &HazeFilterApply));
    list->add(P::pageEnd());
    list->add(P::pageBegin("GodRaysFilter"));
    list->add(P::field("GodRaysFilterApply", 0, this, &GodRaysFilterApply));
    list->add(P::pageEnd());
    list->add(P::pageBegin("DOFFilter"));
    list->add(P::field("DOFFilterApply", 0, this, &DOFFilterApply));
    list->add(P::pageEnd());
    list->add(P::pageBegin("ColorCorrectFilterAdd"));
    list->add(P::field("ColorCorrectFilterAddApply", 0, this, &ColorCorrectFilterAddApply));
    list->add(P::pageEnd());
    list->add(P::pageBegin("Scheduler"));
    list->add(P::field("SchedulerLoop", 0, this, &SchedulerLoop));
    list->add(P::pageEnd());
    list->add(P::pageBegin("InterpolateTime"));
    list->add(P::field("InterpolateTime", 0, this, &InterpolateTime));
    list->add(P::pageEnd());
}

cZoneContentsLight::cZoneContentsLight() { zoneContentsName(*this, "Light"); }

void cZoneContentsLight::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cZoneContents::createProperty(list);
    list->add(P::pageBegin("Scheduler"));
    list->add(P::field("SchedulerLoop", 0, this, &SchedulerLoop));
    list->add(P::pageEnd());
    list->add(P::pageBegin("InterpolateTime"));
    list->add(P::field("InterpolateTime", 0, this, &InterpolateTime));
    list->add(P::pageEnd());
}

cZoneContentsShadow::cZoneContentsShadow() { zoneContentsName(*this, "Shadow"); }

void cZoneContentsShadow::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cZoneContents::createProperty(list);
    list->add(P::field("mShadowGroup", 0, this, &mShadowGroup));
    list->add(P::field("mDepthBias", 0, this, &mDepthBias));
    list->add(P::field("mDepthScale", 0, this, &mDepthScale));
    list->add(P::field("mViewDistance", 0, this, &mViewDistance));
    list->add(P::field("mViewSize", 0, this, &mViewSize));
    list->add(P::field("mBackforwardViewDistance", 0, this, &mBackforwardViewDistance));
    list->add(P::field("mAlphaThreshold", 0, this, &mAlphaThreshold));
    list->add(P::field("mDir", 0, this, &mDir));
}

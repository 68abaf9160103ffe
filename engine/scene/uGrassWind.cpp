#include "engine/scene/uGrassWind.h"

#include <cmath>

#include "engine/core/KzPropertyList.h"
#include "engine/scene/sScene.h"

KZ_DTI_DEFINE_NO_FACTORY(uGrassWind, cUnit, 0, 0);
KZ_DTI_DEFINE(uGrassWindDirection, uGrassWind, 0, 0);
KZ_DTI_DEFINE(uGrassWindPoint, uGrassWind, 0, 0);
KZ_DTI_DEFINE(uGrassWindLine, uGrassWind, 0, 0);
KZ_DTI_DEFINE(uGrassWindGlobal, uGrassWind, 0, 0);
KZ_DTI_DEFINE(uSynchroGrassWindDirection, uGrassWindDirection, 0, 0);

uGrassWind::uGrassWind() {
    if (sScene* scene = sScene::getInstance()) scene->addObject(this);
}

uGrassWind::~uGrassWind() {
    if (sScene* scene = sScene::getInstance()) scene->removeObject(this);
}

// Point and line winds leave the wind tree before the list.
uGrassWindPoint::~uGrassWindPoint() {
    if (sScene* scene = sScene::getInstance()) scene->removeFromTree(&mSceneTreeLink);
}

uGrassWindLine::~uGrassWindLine() {
    if (sScene* scene = sScene::getInstance()) scene->removeFromTree(&mSceneTreeLink);
}

void uGrassWind::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mAmplification", 0, this, &mAmplification));
    list->add(P::field("mFrequency", 0, this, &mFrequency));
    list->add(P::field("mElapsedPhase", P::ATTR_NOSAVE, this, &mElapsedPhase));
    list->add(P::field("mWindGroup", 0x0800, this, &mWindGroup));
    list->add(P::field("Priority", 0, this, &mPriority));
}

void uGrassWind::getSceneKind(u32* kind, u32* order) {
    *kind = sScene::KIND_WIND;
    *order = 255 - (mPriority & 0xFF);
}

void uGrassWind::getAABB(KzAABB* box) { (void)box; }
KzVector3 uGrassWind::getShapeStart() { return KzVector3(0, 0, 0, 0); }
KzVector3 uGrassWind::getShapeAxis() { return KzVector3(0, 0, 0, 0); }
SceneTreeHandle* uGrassWind::getSceneTreeLink() { return nullptr; }
void uGrassWind::sampleWind(KzVector3* out, const KzVector3&) {
    if (out) *out = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
}

uGrassWindDirection::uGrassWindDirection() { mShapeKind = SHAPE_DIRECTION; }

void uGrassWindDirection::getSceneKind(u32* kind, u32* order) {
    *kind = sScene::KIND_DIRECTION_WIND;
    *order = 255 - (mPriority & 0xFF);
}

KzVector3 uGrassWindDirection::getShapeStart() {
    return KzVector3(mDirection.x, mDirection.y, mDirection.z, 0.0f);
}

void uGrassWindDirection::sampleWind(KzVector3* out, const KzVector3&) {
    if (!out) return;
    const f32 k = (std::sin(mElapsedPhase) + 1.0f) * mAmplification;
    *out = KzVector3(mDirection.x * k, mDirection.y * k, mDirection.z * k, 0.0f);
}

uGrassWindPoint::uGrassWindPoint() { mShapeKind = SHAPE_POINT; }
void uGrassWindPoint::getAABB(KzAABB* box) { *box = mBounds; }

uGrassWindLine::uGrassWindLine() { mShapeKind = SHAPE_LINE; }
void uGrassWindLine::getAABB(KzAABB* box) { *box = mBounds; }

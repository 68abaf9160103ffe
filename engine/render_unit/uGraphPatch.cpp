#include "engine/render_unit/uGraphPatch.h"

#include "engine/core/KzPropertyList.h"
#include "engine/render/cDraw.h"
#include "engine/resource/sResource.h"
#include "engine/system/cFrameClock.h"

KZ_DTI_DEFINE(uGraphPatch, cUnit, 0, 0);

uGraphPatch::uGraphPatch() {
    mDrawMode = 1;
    if (sResource* resources = sResource::getInstance()) {
        cResource* patch = resources->create(&rGraphPatch::DTI, PATCH_PATH, sResource::FLAG_LOAD);
        if (patch && patch->isKindOf(rGraphPatch::DTI)) {
            mpPatch = static_cast<rGraphPatch*>(patch);
        } else if (patch) {
            patch->release();
        }
    }
}

uGraphPatch::~uGraphPatch() {
    if (mpPatch) mpPatch->release();
}

void uGraphPatch::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mPass", 0, this, &mPass));
    list->add(P::field("mPriority", 0, this, &mPriority));
}

nGraphComponent::Filter* uGraphPatch::getRoot() const {
    if (!mpPatch || !mpPatch->isLoaded()) return nullptr;
    return mpPatch->getGraph().getRoot();
}

void uGraphPatch::move() {
    nGraphComponent::Filter* root = getRoot();
    if (!root || !root->mEnable) return;
    // The main object's frame time in sixtieths of a second.
    f32 frames = 1.0f, rate = 60.0f;
    if (const cFrameClock* clock = cFrameClock::getInstance()) {
        frames = clock->getDeltaTime();
        rate = clock->getFrameRate();
    }
    mpPatch->getGraph().update(rate > 0.0f ? frames * 60.0f / rate : frames);
}

void uGraphPatch::draw(cDraw* draw) {
    if (!draw || !getRoot()) return;
    draw->selectRenderTarget(mPass);
    draw->setPriority(mPriority);
    mpPatch->getGraph().draw(draw);
}

#include "engine/sound/cSoundPhysicsRequest.h"

#include <algorithm>
#include <vector>

#include "engine/core/KzArray.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/sResource.h"
#include "engine/sound/rSoundRequest.h"

KZ_DTI_DEFINE(cSoundPhysicsRequest, KzObject, 0, 0);

cSoundPhysicsRequest::~cSoundPhysicsRequest() { setSoundRequest(nullptr); }

void cSoundPhysicsRequest::setSoundRequest(rSoundRequest* request) {
    if (request) request->addRef();
    if (mpSoundRequest) {
        if (sResource* manager = sResource::getInstance())
            manager->release(mpSoundRequest);
        else
            mpSoundRequest->release();
    }
    mpSoundRequest = request;
}

KzObject* cSoundPhysicsRequest::getRequestObject() const { return mpSoundRequest; }

void cSoundPhysicsRequest::setRequestObject(KzObject* object) {
    setSoundRequest(object && object->isKindOf(rSoundRequest::DTI) ? static_cast<rSoundRequest*>(object) : nullptr);
}

void cSoundPhysicsRequest::addRequestProperties(KzPropertyList* list) {
    using P = KzProperty;
    KzProperty request{};
    request.initCustomAccessor(this, "SoundRequest", "resource",
                               P::getterOf<P::TYPE_CUSTOM, &cSoundPhysicsRequest::getRequestObject>(),
                               P::setterOf<P::TYPE_CUSTOM, &cSoundPhysicsRequest::setRequestObject>(), 0, nullptr,
                               nullptr);
    list->add(request);
    list->add(P::field("ReqNo", 0, this, &mReqNo));
}

void nSoundData::keepKindOf(KzArray& array, const KzDTI& dti) {
    std::vector<KzObject*> kept;
    for (u32 i = 0; i < array.mLength; ++i) {
        KzObject* element = array.mpArray[i];
        if (!element || !element->isKindOf(dti)) continue;
        if (std::find(kept.begin(), kept.end(), element) != kept.end()) continue;
        kept.push_back(element);
    }
    array.mAutoDelete = false;
    array.clear(false);
    for (KzObject* element : kept) array.add(element);
    array.mAutoDelete = true;
}

// The job object base.
#include "engine/model/CoprocessorObject.h"

#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE_NO_FACTORY(CoprocessorObject, KzObject, 0, 0);

CoprocessorObject::CoprocessorObject() {
    std::memset(mReserved, 0, sizeof(mReserved));
    std::memset(static_cast<void*>(mInput), 0, sizeof(mInput));
    std::memset(static_cast<void*>(mOutput), 0, sizeof(mOutput));
}

CoprocessorObject::~CoprocessorObject() = default;

void CoprocessorObject::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mBehavior", 0, this, &mBehavior));
    list->add(P::field("mSizeLS", P::ATTR_READONLY, this, &mSizeLS));
}

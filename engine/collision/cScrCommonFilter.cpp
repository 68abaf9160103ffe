#include "engine/collision/cScrCommonFilter.h"

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE_NAMED(nCollision::cScrCommonFilter, "nCollision::cScrCommonFilter", KzObject, 0, 0, true);

namespace nCollision {

void cScrCommonFilter::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    addFilterProperties(this, list, "mScrType", "ScrGroup", "ScrGroup(Index)");
}

void cScrCommonFilter::addFilterProperties(cScrCommonFilter* filter, KzPropertyList* list, const char* typeName,
                                           const char* groupName, const char* indexName) {
    using P = KzProperty;
    list->add(P::field(typeName, 0, filter, &filter->mScrType));
    list->add(P::accessor<P::TYPE_U32, &cScrCommonFilter::getGroupMask, &cScrCommonFilter::setGroupMask>(
        groupName, 0, filter));
    list->add(P::accessor<P::TYPE_U32, &cScrCommonFilter::getGroupIndex, &cScrCommonFilter::setGroupIndex>(
        indexName, 0, filter));
}

void cScrCommonFilter::setGroupIndex(u32 index) {
    mGroupIndex = index;
    mGroupMask = (index & 0xFFu) > 32 ? 1u : 1u << (index % 32);
}

void cScrCommonFilter::setGroupMask(u32 mask) {
    u32 index = 0;
    while (index < 32 && !((mask >> index) & 1u)) ++index;
    if (index == 32) index = 0;
    mGroupIndex = index;
    mGroupMask = 1u << index;
}

void cScrCommonFilter::copyTypeAndMask(const cScrCommonFilter& other) {
    mScrType = other.mScrType;
    mGroupMask = other.mGroupMask;
}

}  // namespace nCollision

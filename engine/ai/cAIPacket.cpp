#include "engine/ai/cAIPacket.h"

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cAIPacket, cAIObject, 0, 0);
KZ_DTI_DEFINE(cAIPacketList, cAIObject, 0, 0);
KZ_DTI_DEFINE(cAIPacketQueue, cAIObject, 0, 0);

cAIPacket::cAIPacket() : mName("none"), mProperty{} { mProperty.mName = ""; }

cAIPacket::~cAIPacket() = default;

void cAIPacket::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cAIObject::createProperty(list);
    list->add(P::field("mName", 0, this, &mName));
    // The referenced value shows under its own field name and type.
    if (mProperty.mName && mProperty.mName[0]) list->add(mProperty);
    list->add(P::objectField("mpNextPacket", P::ATTR_REFERENCE, this, &mpNextPacket, &cAIPacket::DTI));
    list->add(P::objectField("mpPrevPacket", P::ATTR_REFERENCE, this, &mpPrevPacket, &cAIPacket::DTI));
}

void cAIPacketList::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cAIObject::createProperty(list);
    list->add(P::field("mNumberOfPacket", 0, this, &mNumberOfPacket));
    KzProperty* entries =
        list->add(P::objectField("mpList", P::ATTR_REFERENCE | P::ATTR_ARRAY, this, &mpList[0], &cAIPacket::DTI));
    if (entries) entries->mCount = LIST_SIZE;
}

cAIPacketQueue::~cAIPacketQueue() { clear(); }

void cAIPacketQueue::clear() {
    cAIPacket* p = mpFirst;
    while (p) {
        cAIPacket* next = p->mpNextPacket;
        if (mOwnsPackets) {
            delete p;
        } else {
            p->mpNextPacket = nullptr;
            p->mpPrevPacket = nullptr;
        }
        p = next;
    }
    mpFirst = nullptr;
    mpSecond = nullptr;
}

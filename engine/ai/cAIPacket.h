#pragma once
// AI packets: named references to one reflected value (a complete property
// record: field name, type, owner, address or accessors), so that AI data can
// point at any reflected field of any object. Packets chain both ways and are
// gathered in fixed lists of 32 or in queues.
//
//   cAIPacket* p = ...; p->mName = "Target"; p->mProperty = *list->findByName("mPos");
//   queue.mpFirst = p; queue.mOwnsPackets = 1; queue.clear();   // destroys the chain
#include "engine/ai/cAIObject.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzString.h"

class cAIPacket : public cAIObject {
    KZ_DTI_DECLARE(cAIPacket)
public:
    cAIPacket();
    ~cAIPacket() override;
    void createProperty(KzPropertyList* list) override;

    cAIPacket* mpNextPacket = nullptr;
    cAIPacket* mpPrevPacket = nullptr;
    KzString mName;
    KzProperty mProperty;
};

class cAIPacketList : public cAIObject {
    KZ_DTI_DECLARE(cAIPacketList)
public:
    static constexpr u32 LIST_SIZE = 32;
    void createProperty(KzPropertyList* list) override;

    u32 mNumberOfPacket = 0;
    cAIPacket* mpList[LIST_SIZE] = {};
};

class cAIPacketQueue : public cAIObject {
    KZ_DTI_DECLARE(cAIPacketQueue)
public:
    ~cAIPacketQueue() override;
    // Walks the chain from the first packet: destroys each packet when the
    // queue owns them, otherwise unlinks each; then empties the queue.
    void clear();

    cAIPacket* mpFirst = nullptr;
    void* mpSecond = nullptr;  // cleared with the first packet
    u8 mOwnsPackets = 0;
};

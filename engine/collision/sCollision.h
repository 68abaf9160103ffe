#pragma once
// sCollision: the collision system. Queries, registrations and deferred
// changes come from many threads at once; instead of locks, every structure
// that a query writes exists once per thread slot and each thread works only
// in its own slot (getThreadSlot). The system's frame, lists and queries are
// declared here as they arrive; the static collision structures below it
// (trees, grids, height fields) are usable on their own.
//
//   const u32 slot = sCollision::getThreadSlot();   // 0..40
//   mesh->traverseRoot(&box, owner, onPart, &param, slot);
#include "engine/core/KzTypes.h"
#include "engine/system/cSystem.h"

class sCollision : public cSystem {
    KZ_DTI_DECLARE(sCollision)
public:
    // Thread slots: 0-15 job threads (the game thread is 0), 16-23 background
    // workers, 24-39 registered threads, 40 every other thread.
    static constexpr u32 THREAD_SLOT_NUM = 41;
    static constexpr u32 WORKER_SLOT_BASE = 16;
    static constexpr u32 REGISTERED_SLOT_BASE = 24;
    static constexpr u32 REGISTERED_SLOT_NUM = 16;
    static constexpr u32 OTHER_SLOT = 40;
    // Entries of the process-wide table of registered thread ids.
    static constexpr u32 REGISTERED_THREAD_MAX = 256;

    class cSbcHeightField;
    class cSbcMoveMatrix;
    // The collider and its nodes (sCollisionCollider.h, nCollisionNode.h).
    class Node;
    class ActiveNodeInfo;
    class ColliderActiveNodeInfo;
    class ColliderPassiveNodeInfo;
    class NodeList;
    class Collider;

    // Sets up the process-wide traversal stacks of the trees.
    sCollision();
    ~sCollision() override;

    // The calling thread's slot, 0 to 40.
    static u32 getThreadSlot();
    // Enters a thread id into the table of registered threads (the physics
    // system does this for each worker it starts). Its position, or -1 when
    // the table is full. An id already entered keeps its position.
    static s32 registerThreadId(u32 threadId);
    // Empties the table (the threads keep running; they fall back to slot 40).
    static void clearRegisteredThreadIds();
};

#pragma once
// KzObject: root of every engine and game class. Its virtual operations, in
// order: deleting destructor, queryExtension, isValid, createProperty,
// getDTI. Derived classes append theirs after these.
#include "engine/core/KzDTI.h"
#include "engine/core/KzTypes.h"

class KzPropertyList;

// Allocator categories: index into the 64-entry allocator table and the
// argument of the allocation bases KzObject_Game<KzMemoryAllocator::X>.
struct KzMemoryAllocator {
    enum Category : u32 {
        DEFAULT = 0,
        GLOBAL = 1,
        STRING = 2,
        ARRAY = 3,
        COLLISION = 4,
        TEMPORARY = 5,
        DEVELOP = 6,
        UI = 7,
        COLLADA = 8,
        UNDEFINED = 9,
        RESOURCE = 10,
        SYSTEM = 11,
        UNIT = 12,
        AREA = 13,
        SOUND = 14,
        PHYSICS = 15,
        NETWORK = 16,
        AI = 17,
        EFFECT = 18,
        GUI = 19,
        INSTANCING = 20,
        TABLE_SIZE = 64,
    };
};

class KzObject {
public:
    static KzDTIClass<KzObject> DTI;

    KzObject() = default;
    virtual ~KzObject();

    virtual void* queryExtension(const void* key);
    virtual bool isValid();
    // Adds the class's reflected fields; every override calls its parent's first.
    virtual void createProperty(KzPropertyList* list);
    virtual KzDTI* getDTI() const;

    // True for the object's own class and each of its ancestors (name identity).
    bool isKindOf(const KzDTI* dti) const { return getDTI()->isKindOf(dti); }
    bool isKindOf(const KzDTI& dti) const { return getDTI()->isKindOf(&dti); }

    // KzObject itself lives in the GLOBAL heap.
    static void* operator new(size_t size) noexcept;
    static void* operator new[](size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void operator delete[](void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
};

// Allocation bases: a class derived from KzObject_Game<KzMemoryAllocator::X>
// lives in the heap of category X unless a nearer listed class name says
// otherwise. They add no fields. Descriptors exist for GLOBAL, STRING, ARRAY,
// COLLISION, TEMPORARY, DEVELOP, UI, RESOURCE, SYSTEM, UNIT, AREA, SOUND,
// NETWORK, AI, EFFECT and GUI.
template <u32 Category>
class KzObject_Game : public KzObject {
    KZ_DTI_DECLARE(KzObject_Game)
};

#define KZ_OBJECT_GAME_DECLARE(Cat) \
    template <>                     \
    KzDTIClass<KzObject_Game<Cat>> KzObject_Game<Cat>::DTI;
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::GLOBAL)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::STRING)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::ARRAY)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::COLLISION)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::TEMPORARY)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::DEVELOP)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::UI)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::RESOURCE)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::SYSTEM)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::UNIT)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::AREA)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::SOUND)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::NETWORK)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::AI)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::EFFECT)
KZ_OBJECT_GAME_DECLARE(KzMemoryAllocator::GUI)
#undef KZ_OBJECT_GAME_DECLARE

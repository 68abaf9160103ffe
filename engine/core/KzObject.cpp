#include "engine/core/KzObject.h"

#include "engine/core/KzAllocator.h"

KzDTIClass<KzObject> KzObject::DTI("KzObject", nullptr, static_cast<u32>(sizeof(KzObject)), 0, KzDTI::FLAG_ABSTRACT, true);

KzObject::~KzObject() = default;

void* KzObject::queryExtension(const void*) { return nullptr; }

bool KzObject::isValid() { return true; }

void KzObject::createProperty(KzPropertyList*) {}

KzDTI* KzObject::getDTI() const { return &DTI; }

namespace {

void* globalAllocate(size_t size) {
    KzAllocator* a = getAllocator(KzMemoryAllocator::GLOBAL);
    return a ? a->allocateTagged(size, 16, KzObject::DTI.getID()) : nullptr;
}

void globalFree(void* block) {
    if (!block) return;
    if (KzAllocator* a = getAllocator(KzMemoryAllocator::GLOBAL)) a->free(block);
}

}  // namespace

void* KzObject::operator new(size_t size) noexcept { return globalAllocate(size); }
void* KzObject::operator new[](size_t size) noexcept { return globalAllocate(size); }
void KzObject::operator delete(void* block) noexcept { globalFree(block); }
void KzObject::operator delete[](void* block) noexcept { globalFree(block); }

#define KZ_OBJECT_GAME_DEFINE(Cat, Name)                                                                     \
    template <>                                                                                               \
    KzDTIClass<KzObject_Game<Cat>> KzObject_Game<Cat>::DTI(Name, &KzObject::DTI,                              \
                                                           static_cast<u32>(sizeof(KzObject_Game<Cat>)), 0,   \
                                                           KzDTI::FLAG_ABSTRACT, false);
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::GLOBAL, "KzObject_Game<KzMemoryAllocator::GLOBAL>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::STRING, "KzObject_Game<KzMemoryAllocator::STRING>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::ARRAY, "KzObject_Game<KzMemoryAllocator::ARRAY>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::COLLISION, "KzObject_Game<KzMemoryAllocator::COLLISION>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::TEMPORARY, "KzObject_Game<KzMemoryAllocator::TEMPORARY>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::DEVELOP, "KzObject_Game<KzMemoryAllocator::DEVELOP>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::UI, "KzObject_Game<KzMemoryAllocator::UI>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::RESOURCE, "KzObject_Game<KzMemoryAllocator::RESOURCE>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::SYSTEM, "KzObject_Game<KzMemoryAllocator::SYSTEM>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::UNIT, "KzObject_Game<KzMemoryAllocator::UNIT>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::AREA, "KzObject_Game<KzMemoryAllocator::AREA>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::SOUND, "KzObject_Game<KzMemoryAllocator::SOUND>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::NETWORK, "KzObject_Game<KzMemoryAllocator::NETWORK>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::AI, "KzObject_Game<KzMemoryAllocator::AI>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::EFFECT, "KzObject_Game<KzMemoryAllocator::EFFECT>")
KZ_OBJECT_GAME_DEFINE(KzMemoryAllocator::GUI, "KzObject_Game<KzMemoryAllocator::GUI>")
#undef KZ_OBJECT_GAME_DEFINE

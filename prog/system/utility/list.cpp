#include "prog/system/utility/list.h"

#include "engine/core/KzAllocator.h"

namespace utility {

void* list_node_base::operator new(size_t size) noexcept {
    KzAllocator* a = getAllocator(KzMemoryAllocator::GLOBAL);
    return a ? a->alloc(size, 16) : nullptr;
}

void list_node_base::operator delete(void* block) noexcept {
    if (!block) return;
    if (KzAllocator* a = getAllocator(KzMemoryAllocator::GLOBAL)) a->free(block);
}

}  // namespace utility

#include "engine/ai/AIPairArray.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzObject.h"

void AIPairArray::reserve(u32 n) {
    if (n == 0) return;
    // A size past 32 bits is refused outright: a 64-bit heap might serve a
    // clamped request, which would then be smaller than the count.
    const u64 bytes = static_cast<u64>(n) * sizeof(Element);
    KzAllocator* a = getAllocator(KzMemoryAllocator::AI);
    mpElements = a && bytes <= 0xFFFFFFFFu ? static_cast<Element*>(a->alloc(static_cast<size_t>(bytes), 16)) : nullptr;
    if (!mpElements) {
        mCount = 0;
        return;
    }
    std::memset(mpElements, 0, static_cast<size_t>(bytes));
    mCount = n;
}

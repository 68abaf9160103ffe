#include <cstdio>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzDTI.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzObject.h"

namespace {

void printFatalError(const char* message, void*) { std::fprintf(stderr, "quenvar: fatal: %s\n", message); }

}  // namespace

int main() {
    setFatalErrorHandler(printFatalError, nullptr);
    setupAllocators();
    KzDTI::sortAll();

    const char* className = "KzArray";
    KzDTI* dti = KzDTI::find(className);
    if (!dti) fatalError("class %s is not registered", className);
    KzAllocator* heap = dti->getAllocator();
    u32 before = heap->getUsedSize();
    KzObject* object = dti->newInstance();
    if (!object) fatalError("could not create %s", className);
    std::printf("quenvar: created %s (id 0x%08X, category %s) in heap \"%s\": %u bytes in use there, was %u\n",
                object->getDTI()->getName(), dti->getID(), getAllocatorCategoryName(dti->getAllocatorIndex()),
                heap->getName(), heap->getUsedSize(), before);
    delete object;
    std::printf("quenvar: deleted it, heap \"%s\" back to %u bytes\n", heap->getName(), heap->getUsedSize());

    destroyAllocators();
    std::printf("quenvar: heaps released, allocator table entry 1 is %s\n", getAllocator(1) ? "set" : "null");
    return 0;
}

// Loads arbitrary bytes as a scroll-visibility file ("svd"); what loads has
// every plane and unit looked up, is saved, loads back and must hold the same
// planes and entries. No crash, no read outside the input; a refused file
// leaves no planes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/scroll/rScrollVisibility.h"

namespace {

bool fuzzSvdLoad(rScrollVisibility& r, std::vector<u8> bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return r.load(&in);
}

std::vector<u8> fuzzSvdSave(rScrollVisibility& r) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!r.save(&out)) std::abort();
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

bool fuzzSvdSameUnit(const cUnitVisibility& a, const cUnitVisibility& b) {
    return a.Name == b.Name && a.mArrangeStage == b.mArrangeStage && a.mArrangeBlock == b.mArrangeBlock &&
           a.mArrangeIndex == b.mArrangeIndex && a.mVisible == b.mVisible;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::vector<u8> bytes(data, data + size);
    rScrollVisibility svd;
    if (!fuzzSvdLoad(svd, bytes)) {
        if (svd.getPlaneNum() != 0) std::abort();
        return 0;
    }
    for (u32 p = 0; p < svd.getPlaneNum(); ++p) {
        cPlaneVisibility* plane = svd.getPlane(p);
        if (!svd.findPlane(plane->PlaneNo)) std::abort();
        for (u32 u = 0; u < plane->getUnitNum(); ++u) {
            const cUnitVisibility* unit = plane->getUnit(u);
            if (unit->Name.size() > rScrollVisibility::NAME_LENGTH_MAX) std::abort();
            const cUnitVisibility* found =
                plane->findUnit(unit->mArrangeStage, unit->mArrangeBlock, unit->mArrangeIndex, unit->Name.c_str());
            // The first entry of the key, which may be an earlier one.
            if (!found || found->mArrangeIndex != unit->mArrangeIndex || found->Name != unit->Name) std::abort();
        }
    }
    rScrollVisibility again;
    if (!fuzzSvdLoad(again, fuzzSvdSave(svd))) std::abort();
    if (again.getPlaneNum() != svd.getPlaneNum()) std::abort();
    for (u32 p = 0; p < svd.getPlaneNum(); ++p) {
        const cPlaneVisibility* a = svd.getPlane(p);
        const cPlaneVisibility* b = again.getPlane(p);
        if (a->PlaneNo != b->PlaneNo || a->getUnitNum() != b->getUnitNum()) std::abort();
        for (u32 u = 0; u < a->getUnitNum(); ++u) {
            if (!fuzzSvdSameUnit(*a->getUnit(u), *b->getUnit(u))) std::abort();
        }
    }
    return 0;
}

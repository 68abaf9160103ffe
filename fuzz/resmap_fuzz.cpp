// Loads arbitrary bytes as a resource map ("resmap"), saves it again and
// applies it to a small object. Nothing may crash or read out of bounds.
// With RESMAP_SEED_DIR set, writes valid files there first as seeds.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "prog/game/resource/rResourceMap.h"
#include "tests/prog/game/resource/ResmapWriter.h"

namespace {

class cResmapFuzzTarget : public KzObject {
    KZ_DTI_DECLARE(cResmapFuzzTarget)
public:
    ~cResmapFuzzTarget() override {
        if (mpResource) mpResource->release();
    }
    void createProperty(KzPropertyList* list) override {
        KzProperty p{};
        p.initCustomField(this, "mpResource", "resource", &mpResource, 0, 1);
        list->add(p);
    }
    cResource* mpResource = nullptr;
};
KZ_DTI_DEFINE(cResmapFuzzTarget, KzObject, 0, 0);

void resmapWriteSeeds(const char* dir) {
    resmaptest::Map m;
    resmaptest::Record r;
    r.property = "mpResource";
    r.ownerClassId = cResmapFuzzTarget::DTI.getID();
    r.elements = {resmaptest::Element{}, resmaptest::Element{"game\\a", 0x1234}};
    m.records = {r, r};
    resmaptest::Map parent = m;
    parent.hasParent = true;
    parent.parent = "game\\parent";
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } seeds[] = {{"empty.resmap", resmaptest::write(resmaptest::Map{})},
                 {"records.resmap", resmaptest::write(m)},
                 {"parent.resmap", resmaptest::write(parent)}};
    for (const auto& seed : seeds) {
        const std::string path = std::string(dir) + "/" + seed.name;
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), out);
            std::fclose(out);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("RESMAP_SEED_DIR")) resmapWriteSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x100000) return 0;
    std::vector<u8> input(data, data + size);
    KzMemoryStream in(input.data(), static_cast<u32>(input.size()), KzMemoryStream::MODE_READ);
    auto* map = new rResourceMap;
    if (map->load(&in)) {
        KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
        map->save(&out);
        cResmapFuzzTarget target;
        map->applyChain(&target, nullptr);
    }
    map->release();
    return 0;
}

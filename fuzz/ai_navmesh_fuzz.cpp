// Loads arbitrary bytes as a navigation mesh ("nav") and as a path base in
// its XML form ("are.xml"); what loads is saved again and must load back.
// No crash, no read outside the input; a refused "nav" keeps the content
// held before. With AINAV_SEED_DIR set, writes seeds there first.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ai/rNavigationMesh.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"

namespace {

std::vector<u8> fuzzNavSave(cResource& r) {
    KzMemoryStream out(256, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!r.save(&out)) return {};
    return std::vector<u8>(out.getBuffer(), out.getBuffer() + out.tell());
}

bool fuzzNavLoad(cResource& r, std::vector<u8> bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return r.load(&in);
}

void fuzzNavWrite(const char* dir, const char* name, const std::vector<u8>& bytes) {
    const std::string path = std::string(dir) + "/" + name;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

// Areas with a name, a sphere and child and link ids.
void fuzzNavAreas(rAIPathBase& base) {
    base.resizeAreas(2);
    auto* area = new rAIPathBase::HierarchyArea;
    area->mName = "hall";
    area->resizeGeometries(1);
    area->setGeometry(new KzGeomSphere(KzSphere{{1, 2, 3, 4}}), 0);
    area->resizeChildren(1);
    area->setChild(1, 0);
    area->resizeLinks(1);
    base.setArea(area, 0);
    base.setArea(new rAIPathBase::HierarchyArea, 1);
}

void writeNavSeeds(const char* dir) {
    rNavigationMesh nav;
    const KzVector3 vertices[] = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}};
    nav.setVertices(vertices, 3);
    nav.mVertexExtra = 1;
    nav.resizeNodes(2);
    for (u32 i = 0; i < 2; ++i) {
        rNavigationMesh::nodeData* node = nav.getNode(i);
        node->mIndex = static_cast<s32>(i);
        node->setLists(1, 1, 1, 1);
    }
    nav.resizeNodeInfos(1);
    fuzzNavAreas(nav);
    auto* tree = new cAIQuadTree;
    tree->setup(KzAABB{{0, 0, 0, 0}, {10, 0, 10, 0}}, 2, 0);
    tree->getNodeAt(2)->setEntryCount(1);
    tree->getNodeAt(2)->mpEntries[0] = {1, nav.getNode(1)};
    nav.setTree(tree);
    fuzzNavWrite(dir, "two_nodes.nav", fuzzNavSave(nav));
    rAIPathBaseXml xml;
    fuzzNavAreas(xml);
    fuzzNavWrite(dir, "two_areas.are.xml", fuzzNavSave(xml));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("AINAV_SEED_DIR")) writeNavSeeds(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const std::vector<u8> bytes(data, data + size);
    {
        rNavigationMesh nav;
        if (fuzzNavLoad(nav, bytes)) {
            rNavigationMesh again;
            if (!fuzzNavLoad(again, fuzzNavSave(nav))) std::abort();
        } else if (nav.getNodeCount() != 0 || nav.getAreaCount() != 0 || nav.getTree() != nullptr) {
            std::abort();
        }
    }
    {
        rAIPathBaseXml xml;
        if (fuzzNavLoad(xml, bytes)) {
            rAIPathBaseXml again;
            if (!fuzzNavLoad(again, fuzzNavSave(xml)) || again.getAreaCount() != xml.getAreaCount()) std::abort();
        }
    }
    return 0;
}

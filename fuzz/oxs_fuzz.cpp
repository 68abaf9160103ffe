// Feeds arbitrary bytes to the binary object reader: into a given root, and
// into a root made by class. With OXS_SEED_DIR set, writes a valid file there
// first as a seed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "fuzz/FuzzClasses.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* dir = std::getenv("OXS_SEED_DIR");
    if (!dir) return 0;
    fuzz::Node* root = fuzz::sampleGraph();
    KzMemoryStream out(4096, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    KzSerializer s;
    if (s.save(&out, 3, root, 0, nullptr)) {
        std::string path = std::string(dir) + "/sample.oxs";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fwrite(out.getBuffer(), 1, out.tell(), f);
            std::fclose(f);
        }
    }
    fuzz::freeAll(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x100000) return 0;
    {
        fuzz::Node root;
        KzMemoryStream in(const_cast<u8*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
        KzDeserializer d;
        d.load(&in, 3, &root, nullptr);
        fuzz::freeAll(&root);
        root.mList.clear();
    }
    {
        KzMemoryStream in(const_cast<u8*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
        KzDeserializer d;
        d.load(&in, 3, nullptr, &fuzz::Node::DTI);
        fuzz::freeAll(nullptr);
    }
    return 0;
}

// Loads arbitrary bytes as a binary meta set ("mst") and creates what it
// describes over the fuzz classes: everything, by id and by group. Neither
// may crash, read out of bounds or walk without end. With MST_SEED_DIR set,
// writes a valid file there first as a seed (exported from the editable
// form, so that the class ids of the fuzz classes appear in it).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/KzArray.h"
#include "engine/core/KzStream.h"
#include "engine/unit/cMetaSetPropertyData.h"
#include "engine/unit/rMetaSet.h"
#include "engine/unit/rMetaSetXml.h"
#include "fuzz/FuzzClasses.h"

namespace {

cMetaSetPropertyData* record(const char* name, u16 type, u32 count, const void* data, u32 bytes) {
    return new cMetaSetPropertyData(name, type, count, data, bytes);
}

void writeSeed(const char* dir) {
    rMetaSetXml set;
    const u32 values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    auto* node = new rMetaSetXml::ObjectData;
    node->mDTI = fuzz::Node::DTI.getID();
    node->mID = 1;
    node->mGroup = 2;
    node->mInitPropertyList.add(record("mValue", KzProperty::TYPE_S32, 1, values, 4));
    node->mInitPropertyList.add(record("mBlock", KzProperty::TYPE_U32, 16, values, sizeof(values)));
    node->mInitPropertyList.add(record("mNext", KzProperty::TYPE_CLASSREF, 1, values, 4));
    node->mInitPropertyList.add(record("mRefs", KzProperty::TYPE_CLASSREF, 4, values, 16));
    node->mInitPropertyList.add(record("mLine", KzProperty::TYPE_LINE, 1, values, 32));
    node->mInitPropertyList.add(record("mText", KzProperty::TYPE_STRING, 1, nullptr, 0));
    set.addDescription(node);
    auto* all = new rMetaSetXml::ObjectData;
    all->mDTI = fuzz::AllTypes::DTI.getID();
    all->mGroup = 2;
    all->mInitPropertyList.add(record("a6", KzProperty::TYPE_U32, 3, values, 12));
    all->mInitPropertyList.add(record("v48", KzProperty::TYPE_OBB, 1, values, 0));
    auto* part = new rMetaSetXml::ObjectData;
    part->mClassName = "v1";
    part->mDTI = fuzz::Part::DTI.getID();
    part->mInitPropertyList.add(record("mValue", KzProperty::TYPE_S32, 1, values, 4));
    all->mInnerClass.add(part);
    set.addDescription(all);
    KzMemoryStream out(4096, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!set.exportTo(&out)) return;
    const std::string path = std::string(dir) + "/sample.mst";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(out.getBuffer(), 1, out.tell(), f);
        std::fclose(f);
    }
}

// Deletes what a creation made: the fuzz classes' objects through their
// own list (they may point at each other), every other object directly.
void dispose(KzArray& created) {
    for (u32 i = 0; i < created.mLength; ++i) {
        KzObject* o = created.mpArray[i];
        if (o && !fuzz::live().count(o)) delete o;
    }
    created.clear(true);
    fuzz::freeAll(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::registerCustomType();
    if (const char* dir = std::getenv("MST_SEED_DIR")) writeSeed(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    if (size > 0x100000) return 0;
    KzMemoryStream in(const_cast<u8*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    rMetaSet set;
    if (!set.load(&in)) return 0;
    KzArray created;
    set.createAll(&created);
    dispose(created);
    if (KzObject* one = set.createById(1, false)) {
        if (!fuzz::live().count(one)) delete one;
        fuzz::freeAll(nullptr);
    }
    set.createByGroup(&created, 2, false);
    dispose(created);
    // What was read is written back unchanged.
    KzMemoryStream out(4096, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    set.save(&out);
    if (out.tell() != size || std::memcmp(out.getBuffer(), data, size) != 0) std::abort();
    return 0;
}

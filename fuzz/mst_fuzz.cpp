// Loads arbitrary bytes as a binary meta set ("mst") and creates what it
// describes over two classes of fields: everything, by id and by group. Neither
// may crash, read out of bounds or walk without end. With MST_SEED_DIR set,
// writes a valid file there first as a seed (exported from the editable
// form, so that the class ids of those classes appear in it).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/KzArray.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/unit/cMetaSetPropertyData.h"
#include "engine/unit/rMetaSet.h"
#include "engine/unit/rMetaSetXml.h"

namespace {

using P = KzProperty;

class cFuzzPart : public KzObject {
    KZ_DTI_DECLARE(cFuzzPart)
public:
    s32 mValue = 0;
    KzString mText;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mValue", 0, this, &mValue));
        list->add(P::field("mText", 0, this, &mText));
    }
};
KZ_DTI_DEFINE(cFuzzPart, KzObject, 0, 0);

// Fields of many kinds, plain and in arrays; a reference field that takes
// only its own class and one that takes any object.
class cFuzzNode : public KzObject {
    KZ_DTI_DECLARE(cFuzzNode)
public:
    s32 mValue = 0;
    u32 mBlock[16] = {};
    KzObject* mNext = nullptr;
    cFuzzNode* mRefs[4] = {};
    f32 mLine[8] = {};
    f32 mBox[20] = {};
    f32 m33[9] = {};
    u8 mFlags[3] = {};
    f64 mReal = 0;
    KzString mText;
    KzString mTexts[2];
    cFuzzPart mPart;
    cFuzzPart mParts[2];
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(P::field("mValue", 0, this, &mValue));
        list->add(P::array("mBlock", 0, this, mBlock, 16));
        list->add(P::field("mNext", 0, this, &mNext));
        list->add(P::array("mRefs", 0, this, mRefs, 4));
        list->add(P::field("mLine", P::TYPE_LINE, 0, this, &mLine));
        list->add(P::field("mBox", P::TYPE_OBB, 0, this, &mBox));
        list->add(P::field("m33", P::TYPE_FLOAT3X3, 0, this, &m33));
        list->add(P::array("mFlags", 0, this, mFlags, 3));
        list->add(P::field("mReal", 0, this, &mReal));
        list->add(P::field("mText", 0, this, &mText));
        list->add(P::array("mTexts", 0, this, mTexts, 2));
        list->add(P::field("mPart", 0, this, &mPart));
        list->add(P::array("mParts", 0, this, mParts, 2));
    }
};
KZ_DTI_DEFINE(cFuzzNode, KzObject, 0, 0);

cMetaSetPropertyData* record(const char* name, u16 type, u32 count, const void* data, u32 bytes) {
    return new cMetaSetPropertyData(name, type, count, data, bytes);
}

void writeSeed(const char* dir) {
    rMetaSetXml set;
    const u32 values[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    auto* node = new rMetaSetXml::ObjectData;
    node->mDTI = cFuzzNode::DTI.getID();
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
    all->mDTI = cFuzzNode::DTI.getID();
    all->mGroup = 2;
    all->mInitPropertyList.add(record("mFlags", KzProperty::TYPE_U8, 3, values, 3));
    all->mInitPropertyList.add(record("mBox", KzProperty::TYPE_OBB, 1, nullptr, 0));
    all->mInitPropertyList.add(record("m33", KzProperty::TYPE_FLOAT3X3, 1, values, 64));
    all->mInitPropertyList.add(record("mTexts", KzProperty::TYPE_STRING, 2, nullptr, 0));
    auto* part = new rMetaSetXml::ObjectData;
    part->mClassName = "mParts";
    part->mDTI = cFuzzPart::DTI.getID();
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

// Deletes what a creation made (objects only point at each other; none
// owns another).
void dispose(KzArray& created) {
    for (u32 i = 0; i < created.mLength; ++i) delete created.mpArray[i];
    created.clear(true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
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
    delete set.createById(1, false);
    set.createByGroup(&created, 2, false);
    dispose(created);
    // What was read is written back unchanged.
    KzMemoryStream out(4096, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    set.save(&out);
    if (out.tell() != size || std::memcmp(out.getBuffer(), data, size) != 0) std::abort();
    return 0;
}

// Loads arbitrary bytes as the editable meta-set form ("mst.xml"), writes
// what it read as the binary form and loads and creates that: no crash, no
// read out of bounds, no foreign object planted in the tree. With
// MST_XML_SEED_DIR set, writes a seed there first, saved by the meta set's
// own writer (a description with values, and one with an inner class).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/core/KzArray.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/unit/cMetaSetPropertyData.h"
#include "engine/unit/rMetaSet.h"
#include "engine/unit/rMetaSetXml.h"

namespace {

class cMstXmlFuzzPart : public KzObject {
    KZ_DTI_DECLARE(cMstXmlFuzzPart)
public:
    s32 mValue = 0;
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(KzProperty::field("mValue", 0, this, &mValue));
    }
};
KZ_DTI_DEFINE(cMstXmlFuzzPart, KzObject, 0, 0);

class cMstXmlFuzzNode : public KzObject {
    KZ_DTI_DECLARE(cMstXmlFuzzNode)
public:
    s32 mValue = 0;
    u32 mBlock[4] = {};
    bool mOn = false;
    KzString mText;
    KzObject* mNext = nullptr;
    cMstXmlFuzzPart mParts[2];
    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(KzProperty::field("mValue", 0, this, &mValue));
        list->add(KzProperty::array("mBlock", 0, this, mBlock, 4));
        list->add(KzProperty::field("mOn", 0, this, &mOn));
        list->add(KzProperty::field("mText", 0, this, &mText));
        list->add(KzProperty::field("mNext", 0, this, &mNext));
        list->add(KzProperty::array("mParts", 0, this, mParts, 2));
    }
};
KZ_DTI_DEFINE(cMstXmlFuzzNode, KzObject, 0, 0);

void writeMstXmlSeed(const char* dir) {
    rMetaSetXml set;
    const u32 values[4] = {1, 2, 3, 4};
    auto* node = new rMetaSetXml::ObjectData;
    node->mDTI = cMstXmlFuzzNode::DTI.getID();
    node->mID = 1;
    node->mGroup = 2;
    node->mInitPropertyList.add(new cMetaSetPropertyData("mValue", KzProperty::TYPE_S32, 1, values, 4));
    node->mInitPropertyList.add(new cMetaSetPropertyData("mBlock", KzProperty::TYPE_U32, 4, values, 16));
    node->mInitPropertyList.add(new cMetaSetPropertyData("mOn", KzProperty::TYPE_BOOL, 1, values, 1));
    node->mInitPropertyList.add(new cMetaSetPropertyData("mNext", KzProperty::TYPE_CLASSREF, 1, values, 4));
    set.addDescription(node);
    auto* outer = new rMetaSetXml::ObjectData;
    outer->mDTI = cMstXmlFuzzNode::DTI.getID();
    outer->mGroup = 2;
    auto* part = new rMetaSetXml::ObjectData;
    part->mClassName = "mParts";
    part->mDTI = cMstXmlFuzzPart::DTI.getID();
    part->mInitPropertyList.add(new cMetaSetPropertyData("mValue", KzProperty::TYPE_S32, 1, values, 4));
    outer->mInnerClass.add(part);
    set.addDescription(outer);
    KzMemoryStream out(4096, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!set.save(&out)) return;
    const std::string path = std::string(dir) + "/sample.mst.xml";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(out.getBuffer(), 1, out.tell(), f);
        std::fclose(f);
    }
}

void disposeMstXml(KzArray& created) {
    for (u32 i = 0; i < created.mLength; ++i) delete created.mpArray[i];
    created.clear(true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (const char* dir = std::getenv("MST_XML_SEED_DIR")) writeMstXmlSeed(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x100000) return 0;
    KzMemoryStream in(const_cast<uint8_t*>(data), static_cast<u32>(size), KzMemoryStream::MODE_READ);
    rMetaSetXml xml;
    if (!xml.load(&in)) return 0;
    for (u32 i = 0; i < xml.getDescriptionNum(); ++i)
        if (!xml.getDescription(i)) std::abort();
    KzMemoryStream binary(4096, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
    if (!xml.exportTo(&binary)) return 0;
    KzMemoryStream back(binary.getBuffer(), binary.tell(), KzMemoryStream::MODE_READ);
    rMetaSet set;
    if (!set.load(&back)) return 0;
    KzArray created;
    set.createAll(&created);
    disposeMstXml(created);
    return 0;
}

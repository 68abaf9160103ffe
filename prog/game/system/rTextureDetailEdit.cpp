#include "prog/game/system/rTextureDetailEdit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"

KZ_DTI_DEFINE(rTextureDetailEdit, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rTextureDetailEdit::DetailParam, "rTextureDetailEdit::DetailParam",
                    KzObject_Game<KzMemoryAllocator::RESOURCE>, 0, 0, true);

namespace {
const char* const kTextureDetailTags[5] = {"BM", "NM", "LM", "MM", "CM"};
}  // namespace

void rTextureDetailEdit::DetailParam::createProperty(KzPropertyList* list) {
    KzObject_Game<KzMemoryAllocator::RESOURCE>::createProperty(list);
    list->add(KzProperty::accessor<KzProperty::TYPE_STRING, &DetailParam::getPath, &DetailParam::setPath>(
        "mPath", KzProperty::ATTR_ACCESSOR, this));
    list->add(KzProperty::accessor<KzProperty::TYPE_U32, &DetailParam::getFormat, &DetailParam::setFormat>(
        "mFormat", KzProperty::ATTR_ACCESSOR, this));
    list->add(KzProperty::accessor<KzProperty::TYPE_U32, &DetailParam::getType, &DetailParam::setType>(
        "mType", KzProperty::ATTR_ACCESSOR, this));
}

void rTextureDetailEdit::DetailParam::setFormat(u32 value) {
    const bool wasAll = (mFormat & FORMAT_ALL_MARK) != 0;
    const bool isAll = (value & FORMAT_ALL_MARK) != 0;
    if (value == FORMAT_ALL) {
        mFormat = FORMAT_ALL;
    } else if (wasAll && !isAll) {
        mFormat = 0;  // the marker was taken away: no tag is left
    } else if (wasAll) {
        mFormat = value & ~FORMAT_ALL_MARK;  // a tag was taken off the full set
    } else if (isAll) {
        mFormat = FORMAT_ALL;  // the marker was put on
    } else {
        mFormat = value == FORMAT_TAGS ? FORMAT_ALL : value;
    }
}

bool rTextureDetailEdit::DetailParam::matches(const char* path, const char* fileName) const {
    if (!std::strstr(path, mPath.c_str())) return false;
    for (u32 bit = 0; bit < 5; ++bit)
        if ((mFormat >> bit) & 1u && std::strstr(fileName, kTextureDetailTags[bit])) return true;
    return false;
}

rTextureDetailEdit::rTextureDetailEdit() { setAttr(0x12); }

rTextureDetailEdit::~rTextureDetailEdit() { unload(); }

void rTextureDetailEdit::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::objectField("mParamList", 0, this, static_cast<KzArray*>(&mParamList), &KzArray::DTI));
}

bool rTextureDetailEdit::load(KzStream* stream) {
    unload();
    KzDeserializer reader;
    const bool ok = reader.load(stream, OBJECT_FORM_VERSION, this, &DTI) != nullptr;
    if (!ok) unload();
    return ok;
}

bool rTextureDetailEdit::save(KzStream* stream) {
    KzSerializer writer;
    return writer.save(stream, OBJECT_FORM_VERSION, this, 0, &DTI);
}

void rTextureDetailEdit::unload() {
    // The list holds rules only and owns none of them: they go here, each
    // once (a file may name one rule twice).
    std::vector<DetailParam*> rules;
    for (u32 i = 0; i < mParamList.mLength; ++i) {
        DetailParam* rule = mParamList.at(i);
        if (rule && std::find(rules.begin(), rules.end(), rule) == rules.end()) rules.push_back(rule);
    }
    mParamList.mAutoDelete = false;
    mParamList.clear(true);
    for (DetailParam* rule : rules) delete rule;
}

s32 rTextureDetailEdit::getDetail(const char* path) const {
    if (!path) return -1;
    // The file name: after the last backslash, looked for from the last
    // character down to the second.
    const char* fileName = path;
    for (size_t i = std::strlen(path); i-- > 1;) {
        if (path[i] == '\\') {
            fileName = path + i + 1;
            break;
        }
    }
    for (u32 i = 0; i < mParamList.mLength; ++i) {
        const DetailParam* rule = getParam(i);
        if (rule && rule->matches(path, fileName)) return static_cast<s32>(rule->getType());
    }
    return -1;
}

#include "engine/ai/nAIEnum.h"

#include <cstdlib>
#include <cstring>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE_NAMED(nAI::EnumObject, "nAI::EnumObject", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nAI::EnumProp, "nAI::EnumProp", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nAI::LocalPropertyList, "nAI::LocalPropertyList", KzObject, 0, 0, true);
KZ_DTI_DEFINE(cAIDEnum, cAIObject, 0, 0);

namespace nAI {

const EnumObject::Entry* EnumObject::getTable(u32& count) {
    count = 0;
    return nullptr;
}

s32 findValue(EnumObject* enumeration, const char* name) {
    if (!enumeration || !name) return 0;
    u32 count = 0;
    const EnumObject::Entry* table = enumeration->getTable(count);
    if (!table) return 0;
    for (u32 i = 0; i < count; ++i) {
        if (table[i].name && std::strcmp(table[i].name, name) == 0) return table[i].value;
    }
    return 0;
}

void EnumProp::resolve() {
    mValue = 0;
    if (mEnumName.length() == 0) return;
    KzDTI* enumClass = EnumObject::DTI.findDescendant(mEnumName.c_str());
    if (!enumClass || !enumClass->isKindOf(&EnumObject::DTI)) return;
    KzObject* instance = enumClass->newInstance();
    if (!instance) return;
    mValue = findValue(static_cast<EnumObject*>(instance), mName.c_str());
    delete instance;
}

void EnumProp::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::field("mValue", P::ATTR_NOSAVE, this, &mValue));
    list->add(P::field("mName", 0, this, &mName));
    list->add(P::field("mEnumName", 0, this, &mEnumName));
}

LocalPropertyList::~LocalPropertyList() {
    std::free(mpArray);
    mpArray = nullptr;
    mCount = 0;
}

}  // namespace nAI

void cAIDEnum::createProperty(KzPropertyList* list) {
    cAIObject::createProperty(list);
    list->add(KzProperty::field("mElementName", 0, this, &mElementName));
    list->add(KzProperty::field("mId", 0, this, &mId));
}

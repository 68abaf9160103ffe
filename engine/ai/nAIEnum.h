#pragma once
// Enumerations by name for AI data: an nAI::EnumProp names an enumeration
// class (derived from nAI::EnumObject) and one of its elements, and resolves
// the pair to the element's value. cAIDEnum is the name-and-id pair under
// which each condition tree is selected.
//
//   nAI::EnumProp e;
//   e.mEnumName = "cMyStates";   // a class derived from nAI::EnumObject
//   e.mName = "Run";
//   e.resolve();                 // e.mValue is Run's value, or 0
#include "engine/ai/cAIObject.h"
#include "engine/ai/sAI.h"
#include "engine/core/KzString.h"

namespace nAI {

class EnumObject : public KzObject {
    KZ_DTI_DECLARE(EnumObject)
public:
    struct Entry {
        const char* name;
        s32 value;
    };
    // The enumeration's table and its length; the base has none.
    virtual const Entry* getTable(u32& count);
};

// The value of the first entry named `name` (byte compare); 0 when none.
s32 findValue(EnumObject* enumeration, const char* name);

class EnumProp : public KzObject {
    KZ_DTI_DECLARE(EnumProp)
public:
    EnumProp() = default;
    EnumProp(const EnumProp& other) : KzObject(), mValue(other.mValue), mName(other.mName), mEnumName(other.mEnumName) {}
    EnumProp& operator=(const EnumProp& other) {
        mValue = other.mValue;
        mName = other.mName;
        mEnumName = other.mEnumName;
        return *this;
    }

    // mValue becomes the element's value, or 0 when the enumeration class or
    // the element is unknown.
    void resolve();
    void createProperty(KzPropertyList* list) override;

    s32 mValue = 0;
    KzString mName;
    KzString mEnumName;
};

// A count and an array it owns; a container for tools.
class LocalPropertyList : public KzObject {
    KZ_DTI_DECLARE(LocalPropertyList)
public:
    LocalPropertyList() = default;
    ~LocalPropertyList() override;
    LocalPropertyList(const LocalPropertyList&) = delete;
    LocalPropertyList& operator=(const LocalPropertyList&) = delete;

    u32 mCount = 0;
    void* mpArray = nullptr;
};

}  // namespace nAI

class cAIDEnum : public cAIObject {
    KZ_DTI_DECLARE(cAIDEnum)
public:
    cAIDEnum() = default;
    cAIDEnum(const cAIDEnum& other) : cAIObject(), mElementName(other.mElementName), mId(other.mId) {}
    cAIDEnum& operator=(const cAIDEnum& other) {
        mElementName = other.mElementName;
        mId = other.mId;
        return *this;
    }
    void createProperty(KzPropertyList* list) override;

    KzString mElementName;
    u32 mId = 0;
};

#pragma once
// nCollision::cScrCommonFilter: a collision body's type word and its group,
// one of 32, kept both as an index and as a one-bit mask.
#include "engine/core/KzObject.h"

class KzPropertyList;

namespace nCollision {

class cScrCommonFilter : public KzObject {
    KZ_DTI_DECLARE(cScrCommonFilter)
public:
    cScrCommonFilter() = default;

    void createProperty(KzPropertyList* list) override;
    // Adds the three filter fields of `filter` under the given names (for
    // classes that embed a filter under names of their own).
    static void addFilterProperties(cScrCommonFilter* filter, KzPropertyList* list, const char* typeName,
                                    const char* groupName, const char* indexName);

    // Stores the index; the mask is 1 << (index mod 32), or 1 when the low
    // byte of the index is above 32 (callers pass 0 to 31).
    void setGroupIndex(u32 index);
    // The lowest set bit becomes the group (0 for an empty mask).
    void setGroupMask(u32 mask);
    // Type word and mask of another filter; the index stays.
    void copyTypeAndMask(const cScrCommonFilter& other);

    u32 getScrType() const { return mScrType; }
    void setScrType(u32 type) { mScrType = type; }
    u32 getGroupMask() const { return mGroupMask; }
    u32 getGroupIndex() const { return mGroupIndex & 0xFFu; }
    u32 getGroupIndexWord() const { return mGroupIndex; }

    u32 mScrType = 0xFFFFFFFFu;

private:
    u32 mGroupMask = 1;
    u32 mGroupIndex = 0;
};

}  // namespace nCollision

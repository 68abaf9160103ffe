#pragma once
// rGeometry3 ("geo3"): a list of joint geometry groups with a table that
// maps stable unique ids to group indices. Units pick one group by index or
// by unique id and copy it onto their own group.
//
// File: "geo3", u32 0x77CFDF9C, then the resource in the binary object form.
#include "engine/core/KzArray.h"
#include "engine/resource/cResource.h"

namespace nCollision {
class cGeometryJointGroup;
}

class rGeometry3 : public cResource {
    KZ_DTI_DECLARE(rGeometry3)
public:
    static constexpr u32 MAGIC = 0x336F6567u;  // "geo3"
    static constexpr u32 VERSION = 0x77CFDF9Cu;
    static constexpr u32 NO_GROUP = 0xFFFFFFFFu;

    rGeometry3();
    ~rGeometry3() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "geo3"; }
    // A wrong tag or version fails and changes nothing; a failed body read
    // fails and leaves no groups.
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    // Null when the index is not below the group count.
    nCollision::cGeometryJointGroup* getGroup(u32 index) const;
    // Null when the id is past the table or its entry names no group.
    nCollision::cGeometryJointGroup* getGroupByUniqueID(u32 id) const;
    u32 getGroupNum() const { return mGroupArray.mLength; }
    // The resource owns the group.
    void addGroup(nCollision::cGeometryJointGroup* group);

    // A new table of n entries when n differs; new entries read "none".
    void setUniqueIdCount(u32 n);
    u32 getUniqueIdCount() const { return mUniqueIdCount; }
    u32 getUniqueId(u32 index) const { return index < mUniqueIdCount ? mpUniqueIdTable[index] : NO_GROUP; }
    void setUniqueId(u32 value, u32 index) {
        if (index < mUniqueIdCount) mpUniqueIdTable[index] = value;
    }

    bool mFlgEnableMotionSequence = false;

private:
    // True when every element is a joint group whose entries are joint shapes.
    bool hasOnlyJointGroups() const;
    void setUniqueIdElement(u32 value, u32 index) { setUniqueId(value, index); }

    KzArray mGroupArray;
    u32* mpUniqueIdTable = nullptr;
    u32 mUniqueIdCount = 0;
};

#include "engine/collision_model/rGeometry3.h"

#include <new>

#include "engine/collision_model/cGeometryJoint.h"
#include "engine/collision_model/cGeometryJointGroup.h"
#include "engine/collision_model/cGeometryOwnership.h"
#include "engine/collision_model/rGeometry2.h"
#include "engine/collision_model/rGeometry2Group.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rGeometry3, cResource, 0, 0);
KZ_DTI_DEFINE(rGeometry2Group, cResource, 0, 0);

namespace {

// The format version of the resources' object bodies.
constexpr u16 kGeometryBodyVersion = 0;

bool readGeometryHeader(KzStream* stream, u32& magic, u32& version) {
    u8 header[8] = {};
    const u32 got = stream->read(header, 8);
    magic = static_cast<u32>(header[0] | header[1] << 8 | header[2] << 16 | static_cast<u32>(header[3]) << 24);
    version = static_cast<u32>(header[4] | header[5] << 8 | header[6] << 16 | static_cast<u32>(header[7]) << 24);
    return got == 8;
}

bool writeGeometryHeader(KzStream* stream, u32 magic, u32 version) {
    u8 header[8];
    for (u32 i = 0; i < 4; ++i) {
        header[i] = static_cast<u8>(magic >> (8 * i));
        header[4 + i] = static_cast<u8>(version >> (8 * i));
    }
    return stream->write(header, 8) == 8;
}

// Whether every entry of a group read from a file is a joint shape.
bool holdsJointEntries(const nCollision::cGeometryJointGroup& group) {
    for (u32 i = 0; i < group.getGeometryNum(); ++i) {
        if (group.getGeometryEntry(i) && !group.getJointEntry(i)) return false;
    }
    return true;
}

}  // namespace

// ---- rGeometry3 ---------------------------------------------------------------------------------

rGeometry3::rGeometry3() {
    mAttr = 22;
    mGroupArray.mAutoDelete = true;
}

rGeometry3::~rGeometry3() {
    unload();
    setUniqueIdCount(0);
}

void rGeometry3::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cResource::createProperty(list);
    list->add(P::group("GroupArray", 0x0006));
    list->add(P::field("mGroupArray", 0, this, &mGroupArray));
    list->add(P::groupEnd());
    list->add(P::group("ID Table", 0x0002));
    list->add(P::accessorArray<P::TYPE_U32, &rGeometry3::getUniqueId, &rGeometry3::setUniqueIdElement,
                               &rGeometry3::getUniqueIdCount, &rGeometry3::setUniqueIdCount>("UniqueIDTable", 0x00A0,
                                                                                             this));
    list->add(P::groupEnd());
    list->add(P::field("mFlgEnableMotionSequence", 0x0001, this, &mFlgEnableMotionSequence));
}

void rGeometry3::unload() { mGroupArray.clear(true); }

void rGeometry3::addGroup(nCollision::cGeometryJointGroup* group) {
    if (group) mGroupArray.add(group);
}

void rGeometry3::setUniqueIdCount(u32 n) {
    if (n == mUniqueIdCount) return;
    delete[] mpUniqueIdTable;
    mpUniqueIdTable = nullptr;
    mUniqueIdCount = 0;
    if (n == 0) return;
    mpUniqueIdTable = new (std::nothrow) u32[n];
    if (!mpUniqueIdTable) return;
    for (u32 i = 0; i < n; ++i) mpUniqueIdTable[i] = NO_GROUP;
    mUniqueIdCount = n;
}

nCollision::cGeometryJointGroup* rGeometry3::getGroup(u32 index) const {
    return index < mGroupArray.mLength ? static_cast<nCollision::cGeometryJointGroup*>(mGroupArray.mpArray[index])
                                       : nullptr;
}

nCollision::cGeometryJointGroup* rGeometry3::getGroupByUniqueID(u32 id) const {
    if (id >= mUniqueIdCount) return nullptr;
    return getGroup(mpUniqueIdTable[id]);
}

bool rGeometry3::hasOnlyJointGroups() const {
    for (u32 i = 0; i < mGroupArray.mLength; ++i) {
        KzObject* element = mGroupArray.mpArray[i];
        if (!element || !element->isKindOf(nCollision::cGeometryJointGroup::DTI)) return false;
        if (!holdsJointEntries(*static_cast<nCollision::cGeometryJointGroup*>(element))) return false;
    }
    return true;
}

bool rGeometry3::load(KzStream* stream) {
    if (!stream) return false;
    u32 magic = 0, version = 0;
    if (!readGeometryHeader(stream, magic, version) || magic != MAGIC || version != VERSION) return false;
    unload();
    setUniqueIdCount(0);
    KzDeserializer reader;
    reader.mObjectCapacity = 0x10000;
    mGroupArray.mAutoDelete = true;
    const bool loaded = reader.load(stream, kGeometryBodyVersion, this, &DTI) != nullptr;
    mGroupArray.mAutoDelete = true;
    nGeometryOwnership::OwnedSet owned(this);
    for (u32 i = 0; i < mGroupArray.mLength; ++i) {
        if (owned.claimKind(mGroupArray.mpArray[i], nCollision::cGeometryJointGroup::DTI)) {
            static_cast<nCollision::cGeometryJointGroup*>(mGroupArray.mpArray[i])->claimOwned(owned);
        }
    }
    if (!loaded || !owned.ok() || !hasOnlyJointGroups()) {
        unload();
        setUniqueIdCount(0);
        return false;
    }
    return true;
}

bool rGeometry3::save(KzStream* stream) {
    if (!stream || !writeGeometryHeader(stream, MAGIC, VERSION)) return false;
    KzSerializer writer;
    writer.mObjectCapacity = 0x10000;
    return writer.save(stream, kGeometryBodyVersion, this, 0, &DTI);
}

// ---- rGeometry2Group ------------------------------------------------------------------------------

rGeometry2Group::rGeometry2Group() {
    mAttr = 22;
    mGeometryResourceArray.mAutoDelete = true;
}

rGeometry2Group::~rGeometry2Group() { unload(); }

void rGeometry2Group::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cResource::createProperty(list);
    list->add(P::field("mMagic", 0x0001, this, &mMagic));
    list->add(P::field("mVersion", 0x0001, this, &mVersion));
    list->add(P::group("mGeometryResourceArrayGroup", 0x0006));
    list->add(P::field("mGeometryResourceArray", 0x0001, this, &mGeometryResourceArray));
    list->add(P::groupEnd());
}

void rGeometry2Group::unload() {
    // The contained resources belong to the group alone: deleted, not
    // released through the manager.
    for (u32 i = 0; i < mGeometryResourceArray.mLength; ++i) {
        KzObject* element = mGeometryResourceArray.mpArray[i];
        mGeometryResourceArray.mpArray[i] = nullptr;
        delete element;
    }
    mGeometryResourceArray.clear(true);
}

rGeometry2* rGeometry2Group::getGeometryResource(u32 index) const {
    return index < mGeometryResourceArray.mLength ? static_cast<rGeometry2*>(mGeometryResourceArray.mpArray[index])
                                                  : nullptr;
}

void rGeometry2Group::addGeometryResource(rGeometry2* resource) {
    if (!resource) return;
    resource->setParentResource(this);
    mGeometryResourceArray.add(resource);
}

bool rGeometry2Group::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    mMagic = 0;
    mVersion = 0;
    if (!readGeometryHeader(stream, mMagic, mVersion) || mMagic != MAGIC || mVersion != VERSION) return false;
    const u32 magic = mMagic, version = mVersion;
    KzDeserializer reader;
    reader.mObjectCapacity = 0x10000;
    const bool loaded = reader.load(stream, kGeometryBodyVersion, this, &DTI) != nullptr;
    mGeometryResourceArray.mAutoDelete = true;
    nGeometryOwnership::OwnedSet owned(this);
    for (u32 i = 0; i < mGeometryResourceArray.mLength; ++i) {
        if (owned.claimKind(mGeometryResourceArray.mpArray[i], rGeometry2::DTI)) {
            static_cast<rGeometry2*>(mGeometryResourceArray.mpArray[i])->claimOwned(owned);
        }
    }
    bool sound = loaded && owned.ok();
    for (u32 i = 0; sound && i < mGeometryResourceArray.mLength; ++i) {
        KzObject* element = mGeometryResourceArray.mpArray[i];
        if (!element || !element->isKindOf(rGeometry2::DTI)) {
            sound = false;
            break;
        }
        rGeometry2::cGeometryArray* root = static_cast<rGeometry2*>(element)->getGeometry();
        if (root && !root->hasOnlyOwnEntries()) sound = false;
    }
    // The header words are the file's, not the body's copies.
    mMagic = magic;
    mVersion = version;
    if (!sound) {
        unload();
        return false;
    }
    for (u32 i = 0; i < mGeometryResourceArray.mLength; ++i) getGeometryResource(i)->setParentResource(this);
    return true;
}

bool rGeometry2Group::save(KzStream* stream) {
    if (!stream || !writeGeometryHeader(stream, mMagic, mVersion)) return false;
    KzSerializer writer;
    writer.mObjectCapacity = 0x10000;
    return writer.save(stream, kGeometryBodyVersion, this, 0, &DTI);
}

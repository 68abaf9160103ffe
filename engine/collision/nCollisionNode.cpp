#include "engine/collision/nCollisionNode.h"

#include <cfloat>
#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeometry.h"

KZ_DTI_DEFINE_NAMED(nCollision::cCollisionNode, "nCollision::cCollisionNode", nCollision::cObjectBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nCollision::cCollisionNodeObject, "nCollision::cCollisionNodeObject", nCollision::cCollisionNode,
                    0, 0, true);
KZ_DTI_DEFINE_NAMED(nCollision::cCollisionNodeGroup, "nCollision::cCollisionNodeGroup", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(sCollision::Node, "sCollision::Node", nCollision::cCollisionNodeObject, 0, 0, true);

namespace nCollision {

namespace {

constexpr u32 kNodeNoIndex = 0xFFFFFFFFu;

KzAABB emptyNodeBox() {
    return {KzVector3(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f), KzVector3(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f)};
}

// Plain compares (a NaN lane of the added box is skipped, as fmin would):
// the node update runs this once per entry every frame.
inline f32 nodeMin(f32 a, f32 b) { return b < a ? b : a; }
inline f32 nodeMax(f32 a, f32 b) { return b > a ? b : a; }

void growNodeBox(KzAABB& box, const KzAABB& add) {
    box.minpos = KzVector3(nodeMin(box.minpos.x, add.minpos.x), nodeMin(box.minpos.y, add.minpos.y),
                           nodeMin(box.minpos.z, add.minpos.z), nodeMin(box.minpos.w, add.minpos.w));
    box.maxpos = KzVector3(nodeMax(box.maxpos.x, add.maxpos.x), nodeMax(box.maxpos.y, add.maxpos.y),
                           nodeMax(box.maxpos.z, add.maxpos.z), nodeMax(box.maxpos.w, add.maxpos.w));
}

KzDTI* checkedEditDti(KzDTI* dti) { return dti && dti->isKindOf(&cGeometry::DTI) ? dti : nullptr; }

}  // namespace

// ---- cCollisionNode -----------------------------------------------------------------------

cCollisionNode::cCollisionNode() : cCollisionNode(&cGeometry::DTI) {}

cCollisionNode::cCollisionNode(KzDTI* editDti) : mpEditDTI(checkedEditDti(editDti)) {
    mGeometryArray.mAutoDelete = true;
}

cCollisionNode::~cCollisionNode() { mGeometryArray.clear(true); }

void cCollisionNode::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("Active", P::TYPE_BOOL, 0, this, &mActive));
    list->add(P::accessor<P::TYPE_STRING, &cCollisionNode::getEditDTIName, &cCollisionNode::setEditDTIName>(
        "EditDTI", 0x0083, this));
    list->add(P::group("GeometryArrayGroup", 0x0006));
    list->add(P::field("GeometryArray", 0, this, &mGeometryArray));
    list->add(P::groupEnd());
    list->add(P::pageBegin("BoundingAABBPage"));
    list->add(P::group("BoundingAABBGroup", 0x0006));
    list->add(P::field("BoundingAABB", 0x2000, this, &mBoundingAABB));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
}

const char* cCollisionNode::getEditDTIName() const { return mpEditDTI ? mpEditDTI->getName() : "NoRegist"; }

cGeometry* cCollisionNode::makeEntry() const {
    if (!mpEditDTI) return nullptr;
    KzObject* made = mpEditDTI->newInstance();
    return made ? static_cast<cGeometry*>(made) : nullptr;
}

cGeometry* cCollisionNode::getGeometryEntry(u32 index) const {
    return index < mGeometryArray.mLength ? static_cast<cGeometry*>(mGeometryArray.mpArray[index]) : nullptr;
}

KzGeometry* cCollisionNode::getGeometry(u32 index) const {
    const cGeometry* entry = getGeometryEntry(index);
    return entry ? entry->getGeometry() : nullptr;
}

u32 cCollisionNode::addGeometry(KzGeometry* geometry, bool clone) {
    cGeometry* entry = makeEntry();
    if (!entry) return kNodeNoIndex;
    entry->setGeometry(geometry, clone);
    for (u32 i = 0; i < mGeometryArray.mLength; ++i) {
        if (!mGeometryArray.mpArray[i]) {
            mGeometryArray.mpArray[i] = entry;
            return i;
        }
    }
    return mGeometryArray.add(entry);
}

u32 cCollisionNode::setGeometry(KzGeometry* geometry, u32 index, bool clone) {
    if (!mpEditDTI) return kNodeNoIndex;
    if (cGeometry* entry = getGeometryEntry(index)) {
        entry->setGeometry(geometry, clone);
        return index;
    }
    return addGeometry(geometry, clone);
}

u32 cCollisionNode::insertGeometry(KzGeometry* geometry, u32 index, bool clone) {
    if (!mpEditDTI) return kNodeNoIndex;
    if (index >= mGeometryArray.mLength) return setGeometry(geometry, index, clone);
    cGeometry* entry = makeEntry();
    if (!entry) return kNodeNoIndex;
    entry->setGeometry(geometry, clone);
    mGeometryArray.insert(entry, index);
    return index;
}

bool cCollisionNode::removeGeometry(u32 index, bool erase) {
    if (!mpEditDTI || index >= mGeometryArray.mLength) return false;
    if (erase) {
        mGeometryArray.eraseAt(index);
        return true;
    }
    KzObject* entry = mGeometryArray.mpArray[index];
    if (!entry) return false;
    mGeometryArray.mpArray[index] = nullptr;
    delete entry;
    return true;
}

void cCollisionNode::clearGeometry() {
    if (!mpEditDTI) return;
    mGeometryArray.clear(true);
}

void cCollisionNode::update() {
    if (!mActive) return;
    mBoundingAABB = emptyNodeBox();
    for (u32 i = 0; i < mGeometryArray.mLength; ++i) {
        cGeometry* entry = getGeometryEntry(i);
        if (!entry) continue;
        entry->update();
        growNodeBox(mBoundingAABB, entry->getGeometryAABB());
    }
}

u32 cCollisionNode::recalcBoundingAABB() {
    KzAABB box = emptyNodeBox();
    for (u32 i = 0; i < mGeometryArray.mLength; ++i) {
        cGeometry* entry = getGeometryEntry(i);
        if (!entry) continue;
        entry->updateAABB();
        growNodeBox(box, entry->getGeometryAABB());
    }
    box.minpos.w = 0.0f;
    box.maxpos.w = 0.0f;
    mBoundingAABB = box;
    return mGeometryArray.mLength;
}

bool cCollisionNode::checkPrepared(bool mark) {
    if (!mark) return mPrepared.load(std::memory_order_relaxed) == 0;
    u8 expected = 0;
    return mPrepared.compare_exchange_strong(expected, 1, std::memory_order_acq_rel);
}

u32 cCollisionNode::copyFrom(const cObjectBase* other, bool keepEditDTI, bool deep) {
    if (!other || other == this || !other->isKindOf(cCollisionNode::DTI)) return 0;
    const auto* src = static_cast<const cCollisionNode*>(other);
    mActive = src->mActive;
    if (!keepEditDTI) mpEditDTI = src->mpEditDTI;
    const u32 srcLength = src->mGeometryArray.mLength;
    for (u32 i = mGeometryArray.mLength; i < srcLength; ++i) {
        if (!src->mGeometryArray.mpArray[i]) continue;
        if (cGeometry* entry = makeEntry()) mGeometryArray.add(entry);
    }
    while (mGeometryArray.mLength > srcLength) mGeometryArray.eraseAt(mGeometryArray.mLength - 1);
    if (deep && mpEditDTI) {
        for (u32 i = 0; i < srcLength && i < mGeometryArray.mLength; ++i) {
            const cGeometry* source = src->getGeometryEntry(i);
            if (!source) continue;
            cGeometry* entry = getGeometryEntry(i);
            if (!entry || !entry->isKindOf(mpEditDTI)) {
                delete entry;
                mGeometryArray.mpArray[i] = nullptr;
                entry = makeEntry();
                if (!entry) continue;
                mGeometryArray.mpArray[i] = entry;
            }
            entry->copyFrom(source);
        }
    }
    mBoundingAABB = {KzVector3(src->mBoundingAABB.minpos.x, src->mBoundingAABB.minpos.y, src->mBoundingAABB.minpos.z),
                     KzVector3(src->mBoundingAABB.maxpos.x, src->mBoundingAABB.maxpos.y, src->mBoundingAABB.maxpos.z)};
    mDebugColour = src->mDebugColour;
    mPrepared.store(src->mPrepared.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return 1;
}

bool cCollisionNode::load(KzBufferedReader& reader, KzStream& stream) {
    cObjectBase::load(reader, stream);
    if (!mpEditDTI) return false;
    mGeometryArray.clear(true);
    const u32 count = reader.readU32();
    for (u32 i = 0; i < count; ++i) {
        const u8 present = reader.readU8();
        cGeometry* entry = makeEntry();
        if (!entry) return false;
        if (present == 1 && !entry->load(reader, stream)) {
            // A refused entry is not kept: nothing reachable is half made.
            delete entry;
            return false;
        }
        mGeometryArray.add(entry);
        // Every entry takes at least its flag byte and the box follows: a
        // count the rest of the data cannot hold ends the load instead of
        // making millions of entries.
        if (stream.getSize() != 0 && reader.tell() >= stream.getSize()) return false;
    }
    readBox(reader, mBoundingAABB);
    return true;
}

bool cCollisionNode::save(KzBufferedWriter& writer, KzStream& stream) {
    cObjectBase::save(writer, stream);
    if (!mpEditDTI) return false;
    writer.writeU32(mGeometryArray.mLength);
    for (u32 i = 0; i < mGeometryArray.mLength; ++i) {
        cGeometry* entry = getGeometryEntry(i);
        writer.writeU8(entry ? 1 : 0);
        if (entry) entry->save(writer, stream);
    }
    recalcBoundingAABB();
    writeBox(writer, mBoundingAABB);
    return true;
}

// ---- cCollisionNodeObject -------------------------------------------------------------------

cCollisionNodeObject::cCollisionNodeObject() : cCollisionNode(&cGeometryExpansion::DTI) {}

cCollisionNodeObject::cCollisionNodeObject(KzDTI* editDti) : cCollisionNode(editDti) {}

cCollisionNodeObject::~cCollisionNodeObject() {
    if (mAutoDelete) delete mpUserData;
    mpUserData = nullptr;
}

void cCollisionNodeObject::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cCollisionNode::createProperty(list);
    list->add(P::objectField("Owner", P::ATTR_REFERENCE, this, &mpOwner, &KzObject::DTI));
    list->add(P::group("CallbackRegist", 0x0006));
    list->add(P::accessor<P::TYPE_BOOL, &cCollisionNodeObject::hasSetup>("setup", 0x0082, this));
    createCallbackProperty(list);
    list->add(P::group("FilterParam[Group]", 0x0006));
    list->add(P::field("Group", 0, this, &mGroup));
    list->add(P::field("Group(Bit)", P::ATTR_NOSAVE, this, &mGroup));
    list->add(P::group("FilterParam[Attribute]", 0x0006));
    list->add(P::field("Attribute", 0, this, &mAttribute));
    list->add(P::field("Attribute(Bit)", P::ATTR_NOSAVE, this, &mAttribute));
    list->add(P::group("UserData", 0x0006));
    list->add(P::accessor<P::TYPE_U32, &cCollisionNodeObject::getUserDataAddr, &cCollisionNodeObject::setUserDataAddr>(
        "KzObject* ", 0x0092, this));
    list->add(P::objectField("mpUserDataPtr", 0, this, &mpUserData, &KzObject::DTI));
    list->add(P::field("u32 ", 0, this, &mUserValue));
    list->add(P::field("AutoDelete", P::TYPE_BOOL, 0, this, &mAutoDelete));
    list->add(P::groupEnd());
}

bool cCollisionNodeObject::prepare() {
    u8 expected = 0;
    if (!mPrepared.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return false;
    if (mpOwner && mSetupCallback) mSetupCallback(mpOwner, this);
    return true;
}

void cCollisionNodeObject::setUserData(KzObject* object) {
    if (object == mpUserData) return;
    if (mAutoDelete) delete mpUserData;
    mpUserData = object;
}

void cCollisionNodeObject::setEntryFields(u32 index, u32 attribute, u32 userId, KzObject* userObject,
                                          bool autoDelete) {
    cGeometry* entry = getGeometryEntry(index);
    if (!entry || !entry->isKindOf(cGeometryExpansion::DTI)) return;
    auto* e = static_cast<cGeometryExpansion*>(entry);
    e->mAttribute = attribute;
    e->mUserID = userId;
    e->setUserPtr(userObject);
    e->mAutoDelete = autoDelete ? 1 : 0;
}

namespace {

const cGeometryExpansion* expansionAt(const cCollisionNode& node, u32 index) {
    const cGeometry* entry = node.getGeometryEntry(index);
    return entry && entry->isKindOf(cGeometryExpansion::DTI) ? static_cast<const cGeometryExpansion*>(entry)
                                                              : nullptr;
}

}  // namespace

u32 cCollisionNodeObject::getGeometryAttribute(u32 index) const {
    const cGeometryExpansion* e = expansionAt(*this, index);
    return e ? e->mAttribute : 0;
}

u32 cCollisionNodeObject::getGeometryUserId(u32 index) const {
    const cGeometryExpansion* e = expansionAt(*this, index);
    return e ? e->mUserID : 0;
}

KzObject* cCollisionNodeObject::getGeometryUserPtr(u32 index) const {
    const cGeometryExpansion* e = expansionAt(*this, index);
    return e ? e->mpUserPtr : nullptr;
}

bool cCollisionNodeObject::getGeometryAutoDelete(u32 index) const {
    const cGeometryExpansion* e = expansionAt(*this, index);
    return e && e->mAutoDelete;
}

void cCollisionNodeObject::copyFrom(const cObjectBase* other) {
    if (!other || other == this || !other->isKindOf(cCollisionNodeObject::DTI)) return;
    const auto* src = static_cast<const cCollisionNodeObject*>(other);
    cCollisionNode::copyFrom(other, false, true);
    for (u32 i = 0; i < src->getGeometryNum(); ++i) {
        const cGeometryExpansion* s = expansionAt(*src, i);
        if (!s || !getGeometryEntry(i)) continue;
        setEntryFields(i, s->mAttribute, s->mUserID, s->mpUserPtr, s->mAutoDelete != 0);
    }
    mpOwner = src->mpOwner;
    mSetupCallback = src->mSetupCallback;
    mGroup = src->mGroup;
    mAttribute = src->mAttribute;
    mMotion = KzVector3(src->mMotion.x, src->mMotion.y, src->mMotion.z, 0.0f);
    mUserValue = src->mUserValue;
    mpUserData = src->mpUserData;
    mAutoDelete = src->mAutoDelete;
}

bool cCollisionNodeObject::load(KzBufferedReader& reader, KzStream& stream) {
    if (!cCollisionNode::load(reader, stream)) return false;
    if (mAutoDelete) delete mpUserData;
    mpUserData = nullptr;
    mAttribute = reader.readU32();
    mUserValue = reader.readU32();
    mAutoDelete = reader.readU8() != 0 ? 1 : 0;
    return readUserObject(reader, stream, KzObject::DTI, mpUserData);
}

bool cCollisionNodeObject::save(KzBufferedWriter& writer, KzStream& stream) {
    if (!cCollisionNode::save(writer, stream)) return false;
    writer.writeU32(mAttribute);
    writer.writeU32(mUserValue);
    writer.writeU8(mAutoDelete);
    writeUserObject(writer, stream, mpUserData);
    return true;
}

CheckNodeResult* cCollisionNodeObject::checkNode(CheckNodeResult* out, cCollisionNodeObject* other, u32 testKind,
                                                 void* collider, HitFn hitCallback, NodeFilterFn nodeFilter,
                                                 PairFilterFn pairFilter, void* user) {
    *out = CheckNodeResult{0, 0, 0, 0, 0};
    if (!mActive || !other || other == this || !collider || !hitCallback || mGroup == other->mGroup) return out;
    out->groupPassed = 1;
    if ((mAttribute & other->mAttribute) == 0) return out;
    out->attributePassed = 1;
    if (nodeFilter && !nodeFilter(collider, this, other, user)) return out;
    if (!boxesTouch(mBoundingAABB, other->mBoundingAABB)) return out;
    out->boxesOverlap = 1;
    const u32 ownNum = getGeometryNum();
    const u32 otherNum = other->getGeometryNum();
    for (u32 i = 0; i < ownNum; ++i) {
        cGeometry* a = getGeometryEntry(i);
        if (!a || !a->isActive()) continue;
        for (u32 j = 0; j < otherNum; ++j) {
            cGeometry* b = other->getGeometryEntry(j);
            if (!b || !b->isActive()) continue;
            if (pairFilter && !pairFilter(collider, this, other, i, j, user)) return out;
            if (!boxesTouch(a->getGeometryAABB(), b->getGeometryAABB())) continue;
            alignas(16) ClosestPointResult result;
            result.point = KzVector3(0.0f, 0.0f, 0.0f);
            result.normal = KzVector3(0.0f, 0.0f, 0.0f);
            result.prepare();
            const bool both = a->aabbOverlaps(*b);
            bool hit = false;
            switch (testKind) {
                case TEST_HIT:
                    hit = a->isHit(*b);
                    break;
                case TEST_CONTACT:
                    hit = both && a->getGeometry()->calcContact(b->getGeometry(), &result);
                    break;
                case TEST_PENETRATION:
                    hit = both && a->getGeometry()->calcPenetration(b->getGeometry(), &result);
                    break;
                case TEST_SWEEP:
                    hit = both && a->getGeometry()->sweep(b->getGeometry(), mMotion, &result);
                    break;
                case TEST_SWEEP_BOTH:
                    hit = a->sweepBoth(*b, mMotion, other->mMotion, &result);
                    break;
                default:
                    break;
            }
            ++out->pairsTested;
            if (!hit) continue;
            ++out->pairsHit;
            hitCallback(collider, this, other, i, j, &result, user);
        }
    }
    return out;
}

// ---- cCollisionNodeGroup --------------------------------------------------------------------

cCollisionNodeGroup::cCollisionNodeGroup() : mAreaAABB(emptyNodeBox()) {}

void cCollisionNodeGroup::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("mAreaAABB", 0, this, &mAreaAABB));
    list->add(KzProperty::field("mGroupNodeArray", 0, this, &mGroupNodeArray));
}

bool cCollisionNodeGroup::addNode(cCollisionNodeObject* node) {
    const KzAABB& box = node->getBoundingAABB();
    if (mGroupNodeArray.mLength == 0) {
        mAreaAABB = {KzVector3(box.minpos.x, box.minpos.y, box.minpos.z), KzVector3(box.maxpos.x, box.maxpos.y, box.maxpos.z)};
    } else {
        if (!boxesTouch(box, mAreaAABB)) return false;
        growNodeBox(mAreaAABB, box);
        mAreaAABB.minpos.w = 0.0f;
        mAreaAABB.maxpos.w = 0.0f;
    }
    mGroupNodeArray.add(node);
    return true;
}

void cCollisionNodeGroup::reset() {
    mAreaAABB = emptyNodeBox();
    mGroupNodeArray.mLength = 0;
}

}  // namespace nCollision

// ---- sCollision::Node -------------------------------------------------------------------------

sCollision::Node::Node(KzGeometry* geometry, u32 attribute, u32 userId, KzObject* userObject)
    : nCollision::cCollisionNodeObject(&nCollision::cGeometryExpansion::DTI) {
    if (geometry) registGeometryAt(geometry, 0, attribute, userId, userObject, false, false);
    mGroup = makeUniqueGroup();
}

u32 sCollision::Node::makeUniqueGroup() {
    // A counter rather than the node's address: 64-bit addresses cut to 32
    // bits could give two live nodes one group.
    static std::atomic<u32> next{1};
    for (;;) {
        const u32 group = next.fetch_add(1, std::memory_order_relaxed);
        if (group != 0xFFFFFFFFu && group != 0) return group;
    }
}

u32 sCollision::Node::registGeometry(KzGeometry* geometry, u32 attribute, u32 userId, KzObject* userObject,
                                     bool clone, bool autoDelete) {
    const u32 index = addGeometry(geometry, clone);
    if (index == 0xFFFFFFFFu) return index;
    setEntryFields(index, attribute, userId, userObject, autoDelete);
    return index;
}

u32 sCollision::Node::registGeometryAt(KzGeometry* geometry, u32 index, u32 attribute, u32 userId,
                                       KzObject* userObject, bool clone, bool autoDelete) {
    const u32 at = setGeometry(geometry, index, clone);
    if (at == 0xFFFFFFFFu) return at;
    setEntryFields(at, attribute, userId, userObject, autoDelete);
    return at;
}

void sCollision::Node::invokeHitCallback(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5,
                                         uintptr_t a6, uintptr_t a7, uintptr_t a8) {
    if (!mpOwner || !mHitCallback) return;
    mHitCallback(mpOwner, a1, this, a2, a4, a3, a5, a6, a7, a8);
}

void sCollision::Node::copyFrom(const nCollision::cObjectBase* other) {
    cCollisionNodeObject::copyFrom(other);
    if (other && other != this && other->isKindOf(sCollision::Node::DTI)) {
        mHitCallback = static_cast<const Node*>(other)->mHitCallback;
    }
}

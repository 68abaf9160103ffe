#include "engine/collision/nCollisionGeometry.h"

#include "engine/collision/cGeomConvexHull.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzMatrix.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeometry.h"
#include "engine/geometry/KzGeomShapes.h"

KZ_DTI_DEFINE_NAMED(nCollision::cObjectBase, "nCollision::cObjectBase", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nCollision::cGeometry, "nCollision::cGeometry", nCollision::cObjectBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nCollision::cGeometryExpansion, "nCollision::cGeometryExpansion", nCollision::cGeometry, 0, 0,
                    true);

namespace nCollision {

namespace {

// The format version the nested user objects are stored with.
constexpr u16 kUserObjectVersion = 1;

KzVector3 geometryLane0(const KzVector3& v) { return KzVector3(v.x, v.y, v.z, 0.0f); }

// A new owned object of the type sized from the sphere (c, r); null for a
// type that has none.
KzGeometry* makeSizedGeometry(u32 type, const KzVector3& c, f32 r) {
    const KzVector3 up(0.0f, r, 0.0f);
    switch (type) {
        case KZ_GEOM_LINESEGMENT: {
            auto* g = new KzGeomLineSegment;
            if (g) g->mLineSegment.assign({c + up, c - up});
            return g;
        }
        case KZ_GEOM_SPHERE: {
            auto* g = new KzGeomSphere;
            if (g) g->mSphere.pos = KzVector3(c.x, c.y, c.z, r);
            return g;
        }
        case KZ_GEOM_CAPSULE: {
            auto* g = new KzGeomCapsule;
            if (g) g->mCapsule.assign({c + up, c - up, r});
            return g;
        }
        case KZ_GEOM_AABB: {
            auto* g = new KzGeomAABB;
            if (g) g->mAABB = {c - KzVector3(r, r, r), c + KzVector3(r, r, r)};
            return g;
        }
        case KZ_GEOM_OBB: {
            auto* g = new KzGeomOBB;
            if (g) {
                g->mOBB.coord = KzMatrix::identity();
                g->mOBB.coord.m[3][0] = c.x;
                g->mOBB.coord.m[3][1] = c.y;
                g->mOBB.coord.m[3][2] = c.z;
                g->mOBB.extent = KzVector3(r, r, r);
            }
            return g;
        }
        case KZ_GEOM_CYLINDER: {
            auto* g = new KzGeomCylinder;
            if (g) g->mCylinder = {c + up, c - up, r};
            return g;
        }
        case KZ_GEOM_CONVEXHULL:
            return new cGeomConvexHull;
        case KZ_GEOM_TRIANGLE: {
            auto* g = new KzGeomTriangle;
            if (g) {
                g->mTriangle = {KzVector3(c.x + r, c.y, c.z), KzVector3(c.x, c.y + r, c.z),
                                KzVector3(c.x, c.y, c.z + r)};
            }
            return g;
        }
        case KZ_GEOM_LINESWEPTSPHERE: {
            auto* g = new KzGeomLineSweptSphere;
            if (g) g->mCapsule.assign({c + up, c - up, r});
            return g;
        }
        default:
            return nullptr;
    }
}

}  // namespace

// ---- shared stream pieces ---------------------------------------------------------------

void readBox(KzBufferedReader& reader, KzAABB& box) {
    f32 v[8];
    for (f32& f : v) f = reader.readF32();
    box.minpos = KzVector3(v[0], v[1], v[2], 0.0f);
    box.maxpos = KzVector3(v[4], v[5], v[6], 0.0f);
}

void writeBox(KzBufferedWriter& writer, const KzAABB& box) {
    writer.writeF32(box.minpos.x);
    writer.writeF32(box.minpos.y);
    writer.writeF32(box.minpos.z);
    writer.writeF32(0.0f);
    writer.writeF32(box.maxpos.x);
    writer.writeF32(box.maxpos.y);
    writer.writeF32(box.maxpos.z);
    writer.writeF32(0.0f);
}

bool readUserObject(KzBufferedReader& reader, KzStream& stream, const KzDTI& expected, KzObject*& out) {
    out = nullptr;
    const u32 id = reader.readU32();
    if (id == 0) return true;
    KzDTI* dti = KzDTI::findById(id);
    if (!dti || !dti->isKindOf(&expected) || !KzDeserializer::mayCreate(dti)) return false;
    KzObject* object = dti->newInstance();
    if (!object) return false;
    // The object form reads the stream itself: hand it over at the logical
    // position, with nothing left read ahead.
    reader.seek(0, KzStream::FROM_CURRENT);
    KzDeserializer deserializer;
    if (!deserializer.load(&stream, kUserObjectVersion, object, dti)) {
        delete object;
        return false;
    }
    out = object;
    return true;
}

void writeUserObject(KzBufferedWriter& writer, KzStream& stream, KzObject* object) {
    if (!object) {
        writer.writeU32(0);
        return;
    }
    writer.writeU32(object->getDTI()->getID());
    writer.flush();
    KzSerializer serializer;
    serializer.save(&stream, kUserObjectVersion, object, 0, object->getDTI());
}

// ---- cObjectBase ---------------------------------------------------------------------------

void cObjectBase::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("Active", KzProperty::TYPE_BOOL, 0, this, &mActive));
}

bool cObjectBase::load(KzBufferedReader& reader, KzStream&) {
    mActive = reader.readU8() != 0 ? 1 : 0;
    return true;
}

bool cObjectBase::save(KzBufferedWriter& writer, KzStream&) {
    writer.writeU8(mActive);
    return true;
}

void cObjectBase::copyFrom(const cObjectBase* other) {
    if (other) mActive = other->mActive;
}

// ---- cGeometry -------------------------------------------------------------------------------

cGeometry::~cGeometry() { releaseGeometry(); }

void cGeometry::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::accessor<P::TYPE_U32, &cGeometry::getType, &cGeometry::setTypeProperty>("Type", 0x0082, this));
    list->add(P::field("Active", P::TYPE_BOOL, 0, this, &mActive));
    list->add(P::field("LocalAllocate", P::TYPE_BOOL, 0x0001, this, &mLocalAllocate));
    list->add(P::field("GeometryAABB", 0x2000, this, &mGeometryAABB));
    P geometry = P::accessor<P::TYPE_CLASSREF, &cGeometry::getGeometryObject, &cGeometry::setGeometryObject>(
        "Geometry", 0x0084, this);
    geometry.mpClass = &KzGeometry::DTI;
    list->add(geometry);
}

KzObject* cGeometry::getGeometryObject() const { return mpGeometry; }

void cGeometry::setGeometryObject(KzObject* object) {
    // Only an owned slot takes an object from the property: a shared one
    // belongs to its caller.
    if (!object || !mLocalAllocate || !object->isKindOf(KzGeometry::DTI)) return;
    if (object == mpGeometry) return;
    delete mpGeometry;
    mpGeometry = static_cast<KzGeometry*>(object);
}

u32 cGeometry::getType() const { return mpGeometry ? mpGeometry->getType() : 0; }

void cGeometry::releaseGeometry() {
    if (mLocalAllocate) delete mpGeometry;
    mpGeometry = nullptr;
    mLocalAllocate = 0;
}

void cGeometry::setGeometry(KzGeometry* geometry, bool clone) {
    if (!geometry) {
        releaseGeometry();
        return;
    }
    if (!clone) {
        if (geometry == mpGeometry) {
            mLocalAllocate = 0;
            return;
        }
        releaseGeometry();
        mpGeometry = geometry;
        mLocalAllocate = 0;
        return;
    }
    if (geometry == mpGeometry && mLocalAllocate) return;
    if (mLocalAllocate && mpGeometry && mpGeometry->getType() == geometry->getType() &&
        mpGeometry->getDTI() == geometry->getDTI()) {
        mpGeometry->copy(geometry);
        return;
    }
    releaseGeometry();
    KzObject* made = geometry->getDTI()->newInstance();
    if (!made) return;
    auto* copy = static_cast<KzGeometry*>(made);
    copy->copy(geometry);
    mpGeometry = copy;
    createAttachGeometry();
    mLocalAllocate = 1;
}

void cGeometry::updateAABB() {
    if (!mpGeometry) return;
    KzAABB box;
    mpGeometry->getAABB(&box);
    mGeometryAABB.minpos = geometryLane0(box.minpos);
    mGeometryAABB.maxpos = geometryLane0(box.maxpos);
}

void cGeometry::update() {
    if (mActive) updateAABB();
}

void cGeometry::setType(u32 type) {
    if (mLocalAllocate && mpGeometry && mpGeometry->getType() == type) return;
    KzVector3 centre(0.0f, 0.0f, 0.0f);
    f32 radius = 50.0f;
    if (mpGeometry) {
        KzVector3 sphere;
        mpGeometry->getBoundingSphere(&sphere);
        centre = geometryLane0(sphere);
        radius = sphere.w;
    }
    releaseGeometry();
    mpGeometry = makeSizedGeometry(type, centre, radius);
    mLocalAllocate = 1;
    createAttachGeometry();
}

bool cGeometry::aabbOverlaps(const cGeometry& other) const {
    if (!mpGeometry || !other.mpGeometry) return false;
    return boxesTouch(mGeometryAABB, other.mGeometryAABB);
}

bool cGeometry::isHit(const cGeometry& other) const {
    return aabbOverlaps(other) && mpGeometry->isHit(other.mpGeometry);
}

bool cGeometry::sweepBoth(const cGeometry& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                          ClosestPointResult* result) const {
    return aabbOverlaps(other) && mpGeometry->sweepBoth(other.mpGeometry, ownMotion, otherMotion, result, nullptr);
}

void cGeometry::copyFrom(const cObjectBase* other) {
    if (!other || other == this || !other->isKindOf(cGeometry::DTI)) return;
    const auto* src = static_cast<const cGeometry*>(other);
    mActive = src->mActive;
    setGeometry(src->mpGeometry, src->mLocalAllocate != 0);
    mGeometryAABB.minpos = geometryLane0(src->mGeometryAABB.minpos);
    mGeometryAABB.maxpos = geometryLane0(src->mGeometryAABB.maxpos);
}

bool cGeometry::load(KzBufferedReader& reader, KzStream& stream) {
    cObjectBase::load(reader, stream);
    releaseGeometry();
    const u32 id = reader.readU32();
    if (id != 0) {
        // Only a geometry class is made from a stored id.
        KzDTI* dti = KzDTI::findById(id);
        if (!dti || !dti->isKindOf(&KzGeometry::DTI)) return false;
        KzObject* made = dti->newInstance();
        if (!made) return false;
        mpGeometry = static_cast<KzGeometry*>(made);
        mpGeometry->load(&reader);
    }
    mLocalAllocate = 1;
    readBox(reader, mGeometryAABB);
    createAttachGeometry();
    return true;
}

bool cGeometry::save(KzBufferedWriter& writer, KzStream& stream) {
    cObjectBase::save(writer, stream);
    updateAABB();
    if (mpGeometry) {
        writer.writeU32(mpGeometry->getDTI()->getID());
        mpGeometry->save(&writer);
    } else {
        writer.writeU32(0);
    }
    writeBox(writer, mGeometryAABB);
    return true;
}

// ---- cGeometryExpansion -------------------------------------------------------------------

cGeometryExpansion::~cGeometryExpansion() {
    if (mAutoDelete) delete mpUserPtr;
    mpUserPtr = nullptr;
}

void cGeometryExpansion::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cGeometry::createProperty(list);
    list->add(P::group("AttributeGroup", 0x0006));
    list->add(P::field("Attribute", 0, this, &mAttribute));
    list->add(P::field("Attribute(Bit)", P::ATTR_NOSAVE, this, &mAttribute));
    list->add(P::groupEnd());
    list->add(P::group("UserData", 0x0006));
    list->add(P::accessor<P::TYPE_U32, &cGeometryExpansion::getUserPtrAddr, &cGeometryExpansion::setUserPtrAddr>(
        "UserPtrAddr", 0x0083, this));
    list->add(P::objectField("mpUserPtr", 0, this, &mpUserPtr, &KzObject::DTI));
    list->add(P::field("UserID", 0, this, &mUserID));
    list->add(P::field("AutoDelete", P::TYPE_BOOL, 0, this, &mAutoDelete));
    list->add(P::groupEnd());
}

void cGeometryExpansion::setUserPtr(KzObject* object) {
    if (object == mpUserPtr) return;
    if (mAutoDelete) delete mpUserPtr;
    mpUserPtr = object;
}

void cGeometryExpansion::copyFrom(const cObjectBase* other) {
    if (!other || other == this || !other->isKindOf(cGeometryExpansion::DTI)) return;
    cGeometry::copyFrom(other);
    const auto* src = static_cast<const cGeometryExpansion*>(other);
    mAttribute = src->mAttribute;
    mUserID = src->mUserID;
    mpUserPtr = src->mpUserPtr;
}

bool cGeometryExpansion::load(KzBufferedReader& reader, KzStream& stream) {
    if (mAutoDelete) delete mpUserPtr;
    mpUserPtr = nullptr;
    // A shape that cannot be read ends the entry: nothing after it lines up.
    if (!cGeometry::load(reader, stream)) return false;
    mAttribute = reader.readU32();
    mUserID = reader.readU32();
    mAutoDelete = reader.readU8() != 0 ? 1 : 0;
    return readUserObject(reader, stream, KzObject::DTI, mpUserPtr);
}

bool cGeometryExpansion::save(KzBufferedWriter& writer, KzStream& stream) {
    cGeometry::save(writer, stream);
    writer.writeU32(mAttribute);
    writer.writeU32(mUserID);
    writer.writeU8(mAutoDelete);
    writeUserObject(writer, stream, mpUserPtr);
    return true;
}

}  // namespace nCollision

#pragma once
// The collision scene graph's small objects: the object base (active flag,
// stream form, copy), one collision shape (cGeometry: a geometry object,
// owned or shared, with its cached box) and the shape with a filter
// attribute and user data (cGeometryExpansion) that node objects hold.
//
//   nCollision::cGeometry shape;
//   shape.setType(KZ_GEOM_SPHERE);          // an owned sphere, radius 50
//   shape.setGeometry(&mySphere, false);    // or share the caller's object
//   shape.updateAABB();                     // before GeometryAABB is read
//
// Stream form (load/save): little-endian through the buffered reader and
// writer. A class id read from a stream names the class made from it; only
// geometry classes are made for a shape, and only classes a document may
// create (KzDeserializer::mayCreate) for user data, so a file cannot make a
// system.
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"
#include "engine/geometry/ClosestPointResult.h"
#include "engine/geometry/KzAABB.h"

class KzBufferedReader;
class KzBufferedWriter;
class KzGeometry;
class KzStream;

namespace nCollision {

class cObjectBase : public KzObject {
    KZ_DTI_DECLARE(cObjectBase)
public:
    cObjectBase() = default;
    ~cObjectBase() override = default;

    void createProperty(KzPropertyList* list) override;

    virtual bool load(KzBufferedReader& reader, KzStream& stream);
    virtual bool save(KzBufferedWriter& writer, KzStream& stream);
    virtual void update() {}
    virtual void copyFrom(const cObjectBase* other);
    virtual bool isActive() const { return mActive != 0; }
    virtual void setActive(bool active) { mActive = active ? 1 : 0; }

    u8 mActive = 1;
};

class cGeometry : public cObjectBase {
    KZ_DTI_DECLARE(cGeometry)
public:
    cGeometry() = default;
    ~cGeometry() override;
    cGeometry(const cGeometry&) = delete;
    cGeometry& operator=(const cGeometry&) = delete;

    void createProperty(KzPropertyList* list) override;

    bool load(KzBufferedReader& reader, KzStream& stream) override;
    bool save(KzBufferedWriter& writer, KzStream& stream) override;
    // When active: updateAABB.
    void update() override;
    // Only from a cGeometry (or derived): the active flag, the geometry (an
    // owned one cloned, a shared one shared) and the box.
    void copyFrom(const cObjectBase* other) override;
    // Refreshes GeometryAABB from the held object (w lanes 0); nothing
    // without one.
    virtual void updateAABB();
    // Hook for derived classes, called after a new object was put in.
    virtual void createAttachGeometry() {}
    // Replaces the held object by a new owned one of the type, sized from the
    // old object's bounding sphere (centre 0, radius 50 without one). The
    // same type held and owned stays. A type with no object leaves none.
    virtual void setType(u32 type);

    // Null: release. clone false: share the caller's object. clone true: a
    // private copy (copied into the held object when it is owned and of the
    // same type).
    void setGeometry(KzGeometry* geometry, bool clone);
    // Deletes the held object when owned; then holds none.
    void releaseGeometry();

    // Both hold an object and the boxes touch or overlap (inclusive).
    bool aabbOverlaps(const cGeometry& other) const;
    bool isHit(const cGeometry& other) const;
    bool sweepBoth(const cGeometry& other, const KzVector3& ownMotion, const KzVector3& otherMotion,
                   ClosestPointResult* result) const;

    // The held object's type word, 0 when none.
    u32 getType() const;
    KzGeometry* getGeometry() const { return mpGeometry; }
    bool isLocalAllocate() const { return mLocalAllocate != 0; }
    const KzAABB& getGeometryAABB() const { return mGeometryAABB; }

protected:
    KzGeometry* mpGeometry = nullptr;
    u8 mLocalAllocate = 0;
    KzAABB mGeometryAABB{KzVector3(0.0f, 0.0f, 0.0f), KzVector3(0.0f, 0.0f, 0.0f)};

private:
    void setTypeProperty(u32 type) { setType(type); }
    KzObject* getGeometryObject() const;
    void setGeometryObject(KzObject* object);
};

class cGeometryExpansion : public cGeometry {
    KZ_DTI_DECLARE(cGeometryExpansion)
public:
    cGeometryExpansion() = default;
    ~cGeometryExpansion() override;

    void createProperty(KzPropertyList* list) override;

    bool load(KzBufferedReader& reader, KzStream& stream) override;
    bool save(KzBufferedWriter& writer, KzStream& stream) override;
    // Only from a cGeometryExpansion (or derived): the shape, Attribute,
    // UserID and the user object pointer (shared; AutoDelete not copied).
    void copyFrom(const cObjectBase* other) override;

    // Nothing when it is the object held; else the old one is deleted when
    // AutoDelete is set, and the new one is stored.
    void setUserPtr(KzObject* object);
    KzObject* getUserPtr() const { return mpUserPtr; }

    u32 mAttribute = 0xFFFFFFFFu;
    u32 mUserID = 0xFFFFFFFFu;
    KzObject* mpUserPtr = nullptr;
    u8 mAutoDelete = 0;

private:
    u32 getUserPtrAddr() const { return static_cast<u32>(reinterpret_cast<uintptr_t>(mpUserPtr)); }
    void setUserPtrAddr(u32) {}
};

// Shared by the stream forms of the scene graph: user data in the object
// form, after its class id. 0 reads as no object (true). An id naming no
// class, one a document may not create, one not derived from `expected`,
// a failed creation or a failed read gives false and no object.
bool readUserObject(KzBufferedReader& reader, KzStream& stream, const KzDTI& expected, KzObject*& out);
void writeUserObject(KzBufferedWriter& writer, KzStream& stream, KzObject* object);

// Reads a box as eight floats (min x y z w, max x y z w), w lanes set to 0.
void readBox(KzBufferedReader& reader, KzAABB& box);
void writeBox(KzBufferedWriter& writer, const KzAABB& box);
// Inclusive overlap on x, y and z.
inline bool boxesTouch(const KzAABB& a, const KzAABB& b) {
    return a.minpos.x <= b.maxpos.x && b.minpos.x <= a.maxpos.x && a.minpos.y <= b.maxpos.y &&
           b.minpos.y <= a.maxpos.y && a.minpos.z <= b.maxpos.z && b.minpos.z <= a.maxpos.z;
}

}  // namespace nCollision

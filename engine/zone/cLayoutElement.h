#pragma once
// nZone::cLayoutElement: one zone element. A zone resource holds its own
// elements (in its load block); a zone layout holds a copy of each, set up
// from the resource's. An element is a shape, a priority, the index of the
// contents list it applies, its group bookkeeping, enable and dynamic flags,
// and an optional extension object that another system hangs on it.
//
// The shape is either the element's own (deleted with it) or shared: one
// that lives in the resource's block or belongs to the resource's element.
// Changing the kind of a shared shape first makes a private one.
#include "engine/core/KzObject.h"
#include "engine/zone/cContentsPool.h"

class KzBufferedReader;
class KzBufferedWriter;
class KzDTI;
class cZoneContents;
class cZoneLayout;
struct cCollisionLoadBlock;

namespace nZone {

class ShapeInfoBase;

class cLayoutElement : public KzObject {
    KZ_DTI_DECLARE(cLayoutElement)
public:
    static constexpr s32 DEFAULT_PRIORITY = 512;

    cLayoutElement() = default;
    ~cLayoutElement() override;
    cLayoutElement(const cLayoutElement&) = delete;
    cLayoutElement& operator=(const cLayoutElement&) = delete;

    void createProperty(KzPropertyList* list) override;
    // Takes the other's priority, enable flag and shape (as a private copy)
    // and copies its contents list into this element's list when both exist.
    virtual void copyFrom(const cLayoutElement* other);

    // The element record of the zone file. The shape (which must exist
    // before) reads its own record. False when an announced extension
    // object does not read.
    bool read(KzBufferedReader* reader);
    // False only when the extension object does not write. An element
    // without a shape writes the stand-in's shape record when one is given.
    bool write(KzBufferedWriter* writer, const ShapeInfoBase* shapeStandIn = nullptr) const;
    // Builds a shape of the type with its defaults in the block, shared.
    // A type above 11 leaves no shape (true); a full block no shape (false).
    bool createShapeInBlock(cCollisionLoadBlock* block, u32 type);
    // Makes this layout element a copy of the resource's element `source`.
    void setup(cZoneLayout* layout, const cLayoutElement* source, cContentsPool* pool, u32 index, bool sharedShape);
    // Gives a moved shape back the resource element's geometry.
    void restoreShapeFromResource();
    // The shape of the resource element with this element's index.
    ShapeInfoBase* getResourceShape() const;
    // Changes the shape's kind, carrying over its place and size.
    void setShapeType(u32 type);
    // The new shape becomes the element's own; an owned old one is deleted.
    void setShape(ShapeInfoBase* shape);
    void setEnable(bool enable);
    void setDynamic(bool dynamic);
    // Enabled, and its group (when the owner has one for it) enabled.
    bool isActive() const;

    s32 getContentsPoolID() const { return mContentsPoolID; }
    // Refused (nothing changes) when the element has a pool and the index
    // names none of its lists.
    void setContentsPoolID(s32 id);
    s32 getGNo() const { return mGNo; }
    // With a pool: takes the first list of that group (and its index); a
    // group no list has changes nothing.
    void setGNo(s32 group);
    // The element's contents list, null when it has none.
    cContentsPool::cContentsList* getContentsList() const;
    cZoneContents* getContents(u32 index) const;
    s32 findContentsIndex(const KzDTI* dti, u32 start) const;
    cZoneContents* getContentsByClass(const KzDTI* dti, u32 start) const;

    ShapeInfoBase* getShape() const { return mpShapeInfo; }
    bool isSharedShape() const { return mIsSharedShape; }
    cZoneLayout* getOwner() const { return mpOwner; }
    void setOwner(cZoneLayout* owner) { mpOwner = owner; }

    cZoneLayout* mpOwner = nullptr;
    s32 mPriority = DEFAULT_PRIORITY;
    ShapeInfoBase* mpShapeInfo = nullptr;
    s32 mContentsPoolID = -1;
    s32 mGNo = -1;
    bool mIsEnable = true;
    bool mIsDynamic = false;
    bool mIsSharedShape = false;
    u32 mIndex = 0;
    u32 mLayoutGroupIndex = 0;
    u32 mIndexOfLayoutGroup = 0;
    KzObject* mpExtendObj = nullptr;
    u32 mUniqueID = 0xFFFFFFFFu;
    s32 mGroupID = -1;
    // The element's leaf in a dynamic tree (cDynamicBVHCollision::Node).
    void* mpLeaf = nullptr;
    cContentsPool* mpContentsPool = nullptr;

private:
    // Drops the shape, deleting it when it is the element's own.
    void dropShape();
    // Shared: the source's shape object itself; otherwise a private copy.
    void takeShape(const cLayoutElement* source, bool shared);
    // The new extension object becomes the element's; one derived from
    // cZoneExtendObject learns its owner.
    void adoptExtension(KzObject* object);
    void notifyEnable();

    KzObject* getShapeObject() const;
    void setShapeObject(KzObject* object);
    u32 getShapeTypeProperty() const;
    void setShapeTypeProperty(u32 type) { setShapeType(type); }
    u32 getContentsPoolIDProperty() const { return static_cast<u32>(mContentsPoolID); }
    void setContentsPoolIDProperty(u32 id) { setContentsPoolID(static_cast<s32>(id)); }
    u32 getGNoProperty() const { return static_cast<u32>(mGNo); }
    void setGNoProperty(u32 group) { setGNo(static_cast<s32>(group)); }
};

}  // namespace nZone

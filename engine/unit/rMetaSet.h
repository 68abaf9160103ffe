#pragma once
// rMetaSet ("mst"): a group of objects to create by class id, with the values
// of their reflected fields and of fields of objects nested in them. The file
// stays in memory as one block; every creation walks its records in place.
//
// File (little-endian, offsets from the start of the file):
//   header      u32 magic "MST " (0x2054534D), u32 0, u32 N top-level objects,
//               then N u32 offsets of the top-level object records
//   object      u32 key (top level: 1 created automatically, 0 on request;
//               nested: name CRC of the parent's class field that holds it),
//               id, group, class id, move line, P, C, then P + C u32 offsets
//               (property records, then nested object records)
//   property    (16-byte aligned) u32 name CRC, type code, count, byte size B,
//               then B bytes laid out as cMetaSetPropertyData's storage
//
// Every offset, count and nesting step is checked against the image when the
// file is loaded; a file that does not hold together is refused. String
// records apply empty strings; resource records (type 128) carry no usable
// encoding in the file and are skipped.
#include "engine/resource/cResource.h"

class KzArray;

class rMetaSet : public cResource {
    KZ_DTI_DECLARE(rMetaSet)
public:
    static constexpr u32 MAGIC = 0x2054534D;
    static constexpr u32 HEADER_SIZE = 12;
    static constexpr u32 OBJECT_WORDS = 7;
    static constexpr u32 PROPERTY_HEAD = 16;
    // Deepest nesting of object records below a top-level record.
    static constexpr u32 MAX_DEPTH = 32;

    rMetaSet();
    ~rMetaSet() override;

    const char* getExtension() override { return "mst"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;

    // Creates the automatic top-level objects into `objects` (one entry per
    // top-level record, null for the others), fills them and hands units to
    // the unit system.
    virtual void createAll(KzArray* objects);
    // The object of the first top-level record with this id, filled; null
    // when none or its class is unknown.
    virtual KzObject* createById(u32 id, bool addToUnits);
    // Every top-level record of the group, filled, appended to `objects`
    // when one is given.
    virtual void createByGroup(KzArray* objects, u32 group, bool addToUnits);

    u32 getObjectCount() const { return mObjectNum; }
    const u8* getImage() const { return mpImage; }
    u32 getImageSize() const { return mImageSize; }

    // Checks a whole image: header, every record and offset inside the image,
    // nesting at most MAX_DEPTH deep, no more records than the image can hold.
    static bool validate(const u8* image, u32 size);

protected:
    void freeImage();
    // Fills the object from the object record at `offset`.
    void applyObjectRecord(KzObject* object, u32 offset, KzArray* table, u32 depth) const;
    u32 word(u32 offset) const;
    KzObject* createFromRecord(u32 offset, bool addToUnits) const;

    u8* mpImage = nullptr;
    u32 mObjectNum = 0;
    u32 mImageSize = 0;
};

// Hands a created unit to the unit system on its line (group mask 0); other
// objects, and every object while there is no unit system, are left alone.
void metaSetAddUnit(KzObject* object, u32 line);

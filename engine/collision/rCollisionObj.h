#pragma once
// rCollisionObj ("obc"): a set of collision parts, each a list of primitive
// shapes (sphere, capsule, box, oriented box, triangle) with its box, plus a
// table of 32-byte records kept as read. Loads and saves itself. Every count
// is checked against the bytes the stream still holds before anything is
// made, and a shape type outside the five fails the load; a refused file
// leaves the resource empty.
//
//   rCollisionObj obj;
//   if (obj.load(&stream)) for (u32 i = 0; i < obj.getPartsNum(); ++i) obj.getPart(i)->getGeometry(0);
#include <vector>

#include "engine/core/KzObject.h"
#include "engine/resource/cResource.h"

class KzBufferedReader;
class KzBufferedWriter;
class KzGeometry;

class rCollisionObj : public cResource {
    KZ_DTI_DECLARE(rCollisionObj)
public:
    static constexpr u32 VERSION = 0x77b15dd8;
    static constexpr u32 RECORD_SIZE = 32;

    class cPartsData : public KzObject {
        KZ_DTI_DECLARE(cPartsData)
    public:
        cPartsData() = default;
        ~cPartsData() override;
        cPartsData(const cPartsData&) = delete;
        cPartsData& operator=(const cPartsData&) = delete;

        // False on a shape type outside 5, 6, 7, 8, 11 or a part the stream
        // cannot hold; the part is then empty.
        bool load(KzBufferedReader& reader);
        void save(KzBufferedWriter& writer) const;
        void clear();

        u32 getGeometryNum() const { return static_cast<u32>(mGeometries.size()); }
        KzGeometry* getGeometry(u32 i) const { return i < mGeometries.size() ? mGeometries[i] : nullptr; }
        // Takes the shape (tests and tools build parts this way).
        void addGeometry(KzGeometry* geometry, u32 word);

        u32 mPartWord = 0;
        f32 mMin[4] = {};
        f32 mMax[4] = {};
        std::vector<KzGeometry*> mGeometries;
        std::vector<u32> mGeometryWords;
    };

    rCollisionObj();
    ~rCollisionObj() override;
    rCollisionObj(const rCollisionObj&) = delete;
    rCollisionObj& operator=(const rCollisionObj&) = delete;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "obc"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override { clear(); }
    bool loadFromReader(KzBufferedReader& reader);
    bool saveToWriter(KzBufferedWriter& writer) const;
    void clear();

    // The shape types a part may hold.
    static bool isAcceptedType(u32 type);

    u32 getPartsNum() const { return mPartsNum; }
    cPartsData* getPart(u32 i) const { return i < mPartsNum ? mpParts[i] : nullptr; }
    u32 getRecordNum() const { return mRecordNum; }
    const u8* getRecords() const { return mpRecords; }
    // Replaces the parts (tools and tests) with `count` empty ones.
    void setPartsNum(u32 count);

    u32 mMagic = 0;
    u32 mVersion = 0;

private:
    void clearParts();

    cPartsData** mpParts = nullptr;
    u32 mPartsNum = 0;
    u8* mpRecords = nullptr;
    u32 mRecordNum = 0;
};

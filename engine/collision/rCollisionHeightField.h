#pragma once
// rCollisionHeightField ("sbch"): terrain collision as a grid of heights over
// the X-Z plane. Each quad record covers a range of grid vertices and is
// split along one diagonal into two triangles; a grid (cGridCollision) lists
// the records covering each cell. The height of vertex (x, z) is
// heights[x + z * (cellsX + 1)]. Every index of the file is checked against
// its array at load; a file that does not hold together leaves the resource
// empty.
//
//   field->query(&segment, owner, onQuad, user, slot);   // each quad once
//   KzVector3 tri[3];
//   field->getTriangle(tri, record, false);
#include "engine/collision/cGridCollision.h"
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"

class KzBufferedReader;
class KzBufferedWriter;
class KzGeometry;

class rCollisionHeightField : public cResource {
    KZ_DTI_DECLARE(rCollisionHeightField)
public:
    static constexpr u32 TAG = 0x48434253;  // "SBCH"
    static constexpr u32 VERSION = 0x77CF9564;
    static constexpr u32 RECORD_FILE_SIZE = 69;
    static constexpr u32 NO_RECORD = 0xFFFFFFFFu;

    struct alignas(16) Record {
        f32 mNormal0[3] = {0, 0, 0};
        u16 mAttribute0 = 0;
        u16 mAttribute1 = 0;
        f32 mNormal1[3] = {0, 0, 0};
        u8 mPresent0 = 1;
        u8 mPresent1 = 1;
        u8 mPlanar = 0;
        u8 mFlat = 0;
        f32 mBoxMin[3] = {0, 0, 0};
        u32 mBoxWord = 0xFFFFFFFFu;
        f32 mBoxMax[3] = {0, 0, 0};
        u32 mStamps[cGridCollision::THREAD_SLOT_NUM * cGridCollision::LEVEL_NUM] = {};
        s16 mX0 = 0, mZ0 = 0, mX1 = 0, mZ1 = 0;
        u8 mDiagonal = 0;
    };
    struct Attribute {
        u8 mBytes[32];
    };
    // (owner, cell x, cell z, record index, user, stamp) -> result word.
    using Callback = u32 (*)(void* owner, s32 x, s32 z, u32 record, void* user,
                             const cGridCollision::QueryStamp* stamp);

    rCollisionHeightField();
    ~rCollisionHeightField() override;

    const char* getExtension() override { return "sbch"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;
    bool loadFromReader(KzBufferedReader& reader);
    bool saveToWriter(KzBufferedWriter& writer) const;

    // The first record of cell (x, z); NO_RECORD for an empty cell or one
    // outside the grid.
    u32 getRecordIndexAt(s32 x, s32 z) const;
    const Record* getRecord(u32 index) const { return mpRecords && index < mRecordCount ? &mpRecords[index] : nullptr; }
    // Triangle 0 (second false) or 1 of a record; false for a bad index.
    bool getTriangle(KzVector3* out, u32 record, bool second) const;
    // Both triangles and the corners c00, c01, c10, c11.
    bool getQuadTriangles(KzVector3* out0, KzVector3* out1, KzVector3* corners, u32 record) const;
    // Of the first record of cell (x, z); null / false when there is none.
    const Attribute* getAttributeAt(s32 x, s32 z, u32 triangle) const;
    bool getNormalAt(s32 x, s32 z, u32 triangle, KzVector3* out) const;
    bool isCellUnvisited(s32 x, s32 z, const cGridCollision::QueryStamp& stamp) const;
    // Walks the grid with the geometry and calls back once per record per
    // query. A slot of -1 takes the calling thread's.
    u32 query(KzGeometry* geometry, void* owner, Callback callback, void* user, s32 threadSlot);

    // The world position of grid vertex (x, z).
    KzVector3 getVertex(s32 x, s32 z) const;
    const cGridCollision* getGrid() const { return mpGrid; }
    u32 getRecordCount() const { return mRecordCount; }
    u32 getAttributeCount() const { return mAttributeCount; }
    u32 getHeightCount() const { return mHeightCount; }
    const f32* getHeights() const { return mpHeights; }
    const Attribute* getAttribute(u32 i) const { return mpAttributes && i < mAttributeCount ? &mpAttributes[i] : nullptr; }

private:
    bool checkIndices() const;

    u32 mTag = 0;
    u32 mVersion = 0;
    cGridCollision* mpGrid = nullptr;
    Record* mpRecords = nullptr;
    u32 mRecordCount = 0;
    Attribute* mpAttributes = nullptr;
    u32 mAttributeCount = 0;
    f32* mpHeights = nullptr;
    u32 mHeightCount = 0;
};

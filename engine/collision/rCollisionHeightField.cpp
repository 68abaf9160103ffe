#include "engine/collision/rCollisionHeightField.h"

#include <cstring>
#include <new>

#include "engine/collision/cCollisionLoadBlock.h"
#include "engine/collision/sCollision.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"

KZ_DTI_DEFINE(rCollisionHeightField, cResource, 0, 0);

rCollisionHeightField::rCollisionHeightField() { mAttr = 0x12; }

rCollisionHeightField::~rCollisionHeightField() { unload(); }

void rCollisionHeightField::unload() {
    delete mpGrid;
    mpGrid = nullptr;
    delete[] mpRecords;
    mpRecords = nullptr;
    delete[] mpAttributes;
    mpAttributes = nullptr;
    delete[] mpHeights;
    mpHeights = nullptr;
    mRecordCount = 0;
    mAttributeCount = 0;
    mHeightCount = 0;
}

bool rCollisionHeightField::load(KzStream* stream) {
    if (!stream) return false;
    KzBufferedReader reader(stream, KzBufferedReader::DEFAULT_BUFFER_SIZE);
    return loadFromReader(reader);
}

bool rCollisionHeightField::loadFromReader(KzBufferedReader& reader) {
    using namespace nCollisionRead;
    unload();
    u32 tag = 0, version = 0, r = 0, a = 0, h = 0;
    if (!u32v(reader, tag) || tag != TAG || !u32v(reader, version) || version != VERSION) return false;
    if (!u32v(reader, r) || !u32v(reader, a) || !u32v(reader, h)) return false;
    // Counts the stream cannot hold are refused before anything is made.
    if (static_cast<u64>(r) * RECORD_FILE_SIZE + 32ull * a + 4ull * h > remaining(reader)) return false;
    mTag = tag;
    mVersion = version;
    mpGrid = new cGridCollision();
    mpRecords = new (std::nothrow) Record[r ? r : 1];
    mpAttributes = new (std::nothrow) Attribute[a ? a : 1];
    mpHeights = new (std::nothrow) f32[h ? h : 1];
    auto fail = [this]() {
        unload();
        return false;
    };
    if (!mpGrid || !mpRecords || !mpAttributes || !mpHeights) return fail();
    mRecordCount = r;
    mAttributeCount = a;
    mHeightCount = h;
    if (!mpGrid->load(reader, nullptr)) return fail();
    for (u32 i = 0; i < r; ++i) {
        u8 b[RECORD_FILE_SIZE];
        if (!bytes(reader, b, RECORD_FILE_SIZE)) return fail();
        Record& rec = mpRecords[i];
        for (u32 k = 0; k < 3; ++k) rec.mNormal0[k] = lef32(b + 4 * k);
        rec.mAttribute0 = le16(b + 12);
        rec.mAttribute1 = le16(b + 14);
        for (u32 k = 0; k < 3; ++k) rec.mNormal1[k] = lef32(b + 16 + 4 * k);
        rec.mPresent0 = b[28];
        rec.mPresent1 = b[29];
        rec.mPlanar = b[30];
        rec.mFlat = b[31];
        for (u32 k = 0; k < 3; ++k) rec.mBoxMin[k] = lef32(b + 32 + 4 * k);
        rec.mBoxWord = le32(b + 44);
        for (u32 k = 0; k < 3; ++k) rec.mBoxMax[k] = lef32(b + 48 + 4 * k);
        rec.mX0 = static_cast<s16>(le16(b + 60));
        rec.mZ0 = static_cast<s16>(le16(b + 62));
        rec.mX1 = static_cast<s16>(le16(b + 64));
        rec.mZ1 = static_cast<s16>(le16(b + 66));
        rec.mDiagonal = b[68];
        std::memset(rec.mStamps, 0, sizeof(rec.mStamps));
    }
    for (u32 i = 0; i < a; ++i) {
        if (!bytes(reader, mpAttributes[i].mBytes, 32)) return fail();
    }
    for (u32 i = 0; i < h; ++i) {
        if (!f32v(reader, mpHeights[i])) return fail();
    }
    if (!checkIndices()) return fail();
    return true;
}

// The heights cover the grid's vertices exactly; attribute indices, cell
// ranges and the grid's record indices stay inside their arrays.
bool rCollisionHeightField::checkIndices() const {
    const s32 cx = mpGrid->getCellsX();
    const s32 cz = mpGrid->getCellsZ();
    if (static_cast<u64>(cx + 1) * static_cast<u64>(cz + 1) != mHeightCount) return false;
    for (u32 i = 0; i < mRecordCount; ++i) {
        const Record& rec = mpRecords[i];
        if (rec.mAttribute0 >= mAttributeCount || rec.mAttribute1 >= mAttributeCount) return false;
        if (rec.mX0 < 0 || rec.mX1 < 0 || rec.mZ0 < 0 || rec.mZ1 < 0 || rec.mX0 > cx || rec.mX1 > cx ||
            rec.mZ0 > cz || rec.mZ1 > cz) {
            return false;
        }
    }
    return mpGrid->indicesBelow(mRecordCount);
}

bool rCollisionHeightField::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter writer(stream);
    const bool ok = saveToWriter(writer);
    writer.flush();
    return ok;
}

bool rCollisionHeightField::saveToWriter(KzBufferedWriter& w) const {
    if (!mpGrid || !mpRecords || !mpAttributes || !mpHeights) return false;
    w.writeU32(TAG);
    w.writeU32(VERSION);
    w.writeU32(mRecordCount);
    w.writeU32(mAttributeCount);
    w.writeU32(mHeightCount);
    if (!mpGrid->save(w)) return false;
    for (u32 i = 0; i < mRecordCount; ++i) {
        const Record& rec = mpRecords[i];
        for (f32 v : rec.mNormal0) w.writeF32(v);
        w.writeU16(rec.mAttribute0);
        w.writeU16(rec.mAttribute1);
        for (f32 v : rec.mNormal1) w.writeF32(v);
        w.writeU8(rec.mPresent0);
        w.writeU8(rec.mPresent1);
        w.writeU8(rec.mPlanar);
        w.writeU8(rec.mFlat);
        for (f32 v : rec.mBoxMin) w.writeF32(v);
        w.writeU32(rec.mBoxWord);
        for (f32 v : rec.mBoxMax) w.writeF32(v);
        w.writeS16(rec.mX0);
        w.writeS16(rec.mZ0);
        w.writeS16(rec.mX1);
        w.writeS16(rec.mZ1);
        w.writeU8(rec.mDiagonal);
    }
    for (u32 i = 0; i < mAttributeCount; ++i) w.write(mpAttributes[i].mBytes, 32);
    for (u32 i = 0; i < mHeightCount; ++i) w.writeF32(mpHeights[i]);
    return true;
}

KzVector3 rCollisionHeightField::getVertex(s32 x, s32 z) const {
    const KzVector3& size = mpGrid->getCellSize();
    const KzVector3& origin = mpGrid->getOrigin();
    const u32 at = static_cast<u32>(x) + static_cast<u32>(z) * (mpGrid->getCellsX() + 1u);
    const f32 height = at < mHeightCount ? mpHeights[at] : 0.0f;
    return KzVector3(static_cast<f32>(x) * size.x + origin.x, height, static_cast<f32>(z) * size.z + origin.z, 0.0f);
}

u32 rCollisionHeightField::getRecordIndexAt(s32 x, s32 z) const {
    if (!mpGrid || mpGrid->getCellCount(x, z) == 0) return NO_RECORD;
    return mpGrid->getCellIndex(x, z, 0);
}

bool rCollisionHeightField::getQuadTriangles(KzVector3* out0, KzVector3* out1, KzVector3* corners,
                                             u32 record) const {
    const Record* rec = getRecord(record);
    if (!rec) return false;
    const KzVector3 c00 = getVertex(rec->mX0, rec->mZ0), c01 = getVertex(rec->mX0, rec->mZ1);
    const KzVector3 c10 = getVertex(rec->mX1, rec->mZ0), c11 = getVertex(rec->mX1, rec->mZ1);
    if (corners) {
        corners[0] = c00, corners[1] = c01, corners[2] = c10, corners[3] = c11;
    }
    if (rec->mDiagonal == 0) {
        if (out0) out0[0] = c00, out0[1] = c11, out0[2] = c10;
        if (out1) out1[0] = c00, out1[1] = c01, out1[2] = c11;
    } else {
        if (out0) out0[0] = c01, out0[1] = c10, out0[2] = c00;
        if (out1) out1[0] = c01, out1[1] = c11, out1[2] = c10;
    }
    return true;
}

bool rCollisionHeightField::getTriangle(KzVector3* out, u32 record, bool second) const {
    return second ? getQuadTriangles(nullptr, out, nullptr, record) : getQuadTriangles(out, nullptr, nullptr, record);
}

const rCollisionHeightField::Attribute* rCollisionHeightField::getAttributeAt(s32 x, s32 z, u32 triangle) const {
    const Record* rec = getRecord(getRecordIndexAt(x, z));
    return rec ? getAttribute(triangle ? rec->mAttribute1 : rec->mAttribute0) : nullptr;
}

bool rCollisionHeightField::getNormalAt(s32 x, s32 z, u32 triangle, KzVector3* out) const {
    const Record* rec = getRecord(getRecordIndexAt(x, z));
    if (!rec) return false;
    const f32* n = triangle ? rec->mNormal1 : rec->mNormal0;
    *out = KzVector3(n[0], n[1], n[2], 0.0f);
    return true;
}

bool rCollisionHeightField::isCellUnvisited(s32 x, s32 z, const cGridCollision::QueryStamp& stamp) const {
    const Record* rec = getRecord(getRecordIndexAt(x, z));
    if (!rec || stamp.mThreadSlot >= cGridCollision::THREAD_SLOT_NUM || stamp.mLevel >= cGridCollision::LEVEL_NUM) {
        return false;
    }
    return rec->mStamps[stamp.mThreadSlot * cGridCollision::LEVEL_NUM + stamp.mLevel] != stamp.mStamp;
}

namespace {

struct HeightFieldQuery {
    rCollisionHeightField* field;
    rCollisionHeightField::Record* records;
    u32 count;
    void* owner;
    rCollisionHeightField::Callback callback;
    void* user;
};

u32 heightFieldVisit(s32 x, s32 z, u32 index, void* param, const cGridCollision::QueryStamp* stamp) {
    auto* q = static_cast<HeightFieldQuery*>(param);
    if (index >= q->count) return 0;
    u32& seen = q->records[index].mStamps[stamp->mThreadSlot * cGridCollision::LEVEL_NUM + stamp->mLevel];
    if (seen == stamp->mStamp) return 0;
    seen = stamp->mStamp;
    return q->callback(q->owner, x, z, index, q->user, stamp);
}

}  // namespace

u32 rCollisionHeightField::query(KzGeometry* geometry, void* owner, Callback callback, void* user, s32 threadSlot) {
    if (!mpGrid || !callback) return 0;
    const u32 slot = threadSlot == -1 ? sCollision::getThreadSlot() : static_cast<u32>(threadSlot);
    HeightFieldQuery q{this, mpRecords, mRecordCount, owner, callback, user};
    return mpGrid->checkRaw(geometry, heightFieldVisit, &q, slot);
}

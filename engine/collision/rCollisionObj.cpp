#include "engine/collision/rCollisionObj.h"

#include <cstring>
#include <new>

#include "engine/collision/cCollisionLoadBlock.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeometry.h"

KZ_DTI_DEFINE(rCollisionObj, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rCollisionObj::cPartsData, "rCollisionObj::cPartsData", KzObject, 0, 0, true);

namespace {

// Bytes of a part's fixed head: count, word, box.
constexpr u64 kObcPartHead = 4 + 4 + 32;

// The stored body size of a shape type: what its own save writes.
struct ObcBodySizes {
    u32 size[12] = {};
    ObcBodySizes() {
        for (u32 type = 0; type < 12; ++type) {
            if (!rCollisionObj::isAcceptedType(type)) continue;
            KzGeometry* g = KzGeometry::create(type);
            if (!g) continue;
            KzMemoryStream out(64, KzMemoryStream::MODE_WRITE | KzMemoryStream::MODE_GROW, nullptr);
            {
                KzBufferedWriter w(&out);
                g->save(&w);
                w.flush();
            }
            size[type] = out.tell();
            delete g;
        }
    }
};

u32 obcBodySize(u32 type) {
    static const ObcBodySizes table;
    return type < 12 ? table.size[type] : 0;
}

}  // namespace

bool rCollisionObj::isAcceptedType(u32 type) { return type == 5 || type == 6 || type == 7 || type == 8 || type == 11; }

rCollisionObj::cPartsData::~cPartsData() { clear(); }

void rCollisionObj::cPartsData::clear() {
    for (KzGeometry* g : mGeometries) delete g;
    mGeometries.clear();
    mGeometries.shrink_to_fit();
    mGeometryWords.clear();
    mGeometryWords.shrink_to_fit();
}

void rCollisionObj::cPartsData::addGeometry(KzGeometry* geometry, u32 word) {
    if (!geometry) return;
    mGeometries.push_back(geometry);
    mGeometryWords.push_back(word);
}

bool rCollisionObj::cPartsData::load(KzBufferedReader& reader) {
    using namespace nCollisionRead;
    clear();
    u32 count = 0;
    if (!u32v(reader, count) || !u32v(reader, mPartWord) || !f32n(reader, mMin, 4) || !f32n(reader, mMax, 4)) {
        return false;
    }
    // Each shape needs at least its word, its type and its body.
    if (static_cast<u64>(count) * 8 > remaining(reader)) return false;
    mGeometryWords.resize(count);
    for (u32 i = 0; i < count; ++i) {
        if (!u32v(reader, mGeometryWords[i])) {
            clear();
            return false;
        }
    }
    mGeometries.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        u32 type = 0;
        if (!u32v(reader, type) || !isAcceptedType(type) || obcBodySize(type) > remaining(reader)) {
            clear();
            return false;
        }
        KzGeometry* g = KzGeometry::create(type);
        if (!g) {
            clear();
            return false;
        }
        g->load(&reader);
        mGeometries.push_back(g);
    }
    return true;
}

void rCollisionObj::cPartsData::save(KzBufferedWriter& w) const {
    w.writeU32(static_cast<u32>(mGeometries.size()));
    w.writeU32(mPartWord);
    for (f32 v : mMin) w.writeF32(v);
    for (f32 v : mMax) w.writeF32(v);
    for (size_t i = 0; i < mGeometries.size(); ++i) w.writeU32(i < mGeometryWords.size() ? mGeometryWords[i] : 0);
    for (KzGeometry* g : mGeometries) {
        w.writeU32(g->getType());
        g->save(&w);
    }
}

rCollisionObj::rCollisionObj() { mAttr = 0x16; }

rCollisionObj::~rCollisionObj() { clear(); }

void rCollisionObj::createProperty(KzPropertyList* list) {
    list->add(KzProperty::field("mMagic", 0, this, &mMagic));
    list->add(KzProperty::field("mVersion", 0, this, &mVersion));
    list->add(KzProperty::field("mPartsNum", 0, this, &mPartsNum));
    cResource::createProperty(list);
}

void rCollisionObj::clearParts() {
    for (u32 i = 0; i < mPartsNum; ++i) delete mpParts[i];
    delete[] mpParts;
    mpParts = nullptr;
    mPartsNum = 0;
}

void rCollisionObj::clear() {
    clearParts();
    delete[] mpRecords;
    mpRecords = nullptr;
    mRecordNum = 0;
}

void rCollisionObj::setPartsNum(u32 count) {
    clearParts();
    if (!count) return;
    mpParts = new cPartsData*[count];
    for (u32 i = 0; i < count; ++i) mpParts[i] = new cPartsData();
    mPartsNum = count;
}

bool rCollisionObj::load(KzStream* stream) {
    if (!stream) return false;
    KzBufferedReader reader(stream, KzBufferedReader::DEFAULT_BUFFER_SIZE);
    return loadFromReader(reader);
}

bool rCollisionObj::loadFromReader(KzBufferedReader& reader) {
    using namespace nCollisionRead;
    clear();
    if (!u32v(reader, mMagic) || !u32v(reader, mVersion) || mVersion != VERSION) return false;
    u32 records = 0, parts = 0;
    if (!u32v(reader, records) || !u32v(reader, parts)) return false;
    // Counts the stream cannot hold are refused before anything is made.
    if (static_cast<u64>(records) * RECORD_SIZE + static_cast<u64>(parts) * kObcPartHead > remaining(reader)) {
        return false;
    }
    if (records) {
        mpRecords = new (std::nothrow) u8[static_cast<size_t>(records) * RECORD_SIZE];
        if (!mpRecords || !bytes(reader, mpRecords, records * RECORD_SIZE)) {
            clear();
            return false;
        }
        mRecordNum = records;
    }
    setPartsNum(parts);
    for (u32 i = 0; i < parts; ++i) {
        if (!mpParts[i]->load(reader)) {
            clear();
            return false;
        }
    }
    return true;
}

bool rCollisionObj::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter writer(stream);
    const bool ok = saveToWriter(writer);
    writer.flush();
    return ok;
}

bool rCollisionObj::saveToWriter(KzBufferedWriter& w) const {
    w.writeU32(mMagic);
    w.writeU32(mVersion);
    if (mVersion != VERSION) return false;
    w.writeU32(mRecordNum);
    w.writeU32(mPartsNum);
    if (mRecordNum) w.write(mpRecords, mRecordNum * RECORD_SIZE);
    for (u32 i = 0; i < mPartsNum; ++i) mpParts[i]->save(w);
    return true;
}

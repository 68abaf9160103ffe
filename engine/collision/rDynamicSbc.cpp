#include "engine/collision/rDynamicSbc.h"

#include <cstring>
#include <new>

#include "engine/collision/cCollisionLoadBlock.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"

KZ_DTI_DEFINE(rDynamicSbc, cResource, 0, 0);

rDynamicSbc::rDynamicSbc() {
    mAttr = 0x12;
    std::memset(mJointMap, NO_JOINT, sizeof(mJointMap));
}

rDynamicSbc::~rDynamicSbc() { clear(); }

void rDynamicSbc::clear() {
    delete[] mpTriangle;
    delete[] mpVertexJoint;
    delete[] mpVertexPos;
    delete[] mpVertexWeight;
    delete[] mpJoint;
    delete[] mpRecords;
    for (u32 i = 0; i < mPartsNum; ++i) delete[] mpParts[i].mpIndex;
    delete[] mpParts;
    mpTriangle = nullptr;
    mpVertexJoint = nullptr;
    mpVertexPos = nullptr;
    mpVertexWeight = nullptr;
    mpJoint = nullptr;
    mpRecords = nullptr;
    mpParts = nullptr;
    mVertexNum = mTriangleNum = mJointNum = mRecordNum = mPartsNum = 0;
}

void rDynamicSbc::allocate(u32 vertices, u32 triangles, u32 joints, u32 parts) {
    clear();
    std::memset(mJointMap, NO_JOINT, sizeof(mJointMap));
    mpVertexJoint = new u32[vertices ? vertices : 1]();
    mpVertexPos = new KzVector3[vertices ? vertices : 1];
    mpVertexWeight = new KzVector3[vertices ? vertices : 1];
    mpTriangle = new DscTriangle[triangles ? triangles : 1];
    mpJoint = new DscJoint[joints ? joints : 1];
    mpParts = new DscParts[parts ? parts : 1];
    mVertexNum = vertices;
    mTriangleNum = triangles;
    mJointNum = joints;
    mPartsNum = parts;
}

void rDynamicSbc::allocatePart(u32 index, u32 id, u32 count) {
    if (index >= mPartsNum) return;
    DscParts& p = mpParts[index];
    delete[] p.mpIndex;
    p.mId = id;
    p.mpIndex = new u32[count ? count : 1]();
    p.mIndexNum = count;
}

bool rDynamicSbc::load(KzStream* stream) {
    clear();
    if (!stream) return false;
    KzBufferedReader reader(stream, KzBufferedReader::DEFAULT_BUFFER_SIZE);
    if (!loadBody(reader) || !checkIndices()) {
        clear();
        return false;
    }
    return true;
}

bool rDynamicSbc::loadBody(KzBufferedReader& r) {
    using namespace nCollisionRead;
    u32 magic = 0, version = 0, v = 0, t = 0, j = 0, rc = 0, p = 0;
    if (!u32v(r, magic) || magic != MAGIC || !u32v(r, version) || version != VERSION) return false;
    if (!u32v(r, v) || !u32v(r, t) || !u32v(r, j) || !u32v(r, rc) || !u32v(r, p)) return false;
    // Every array, the joint map and each part's head must fit in what is left.
    const u64 need = 36ull * v + 8ull * t + 80ull * j + 32ull * rc + JOINT_MAP_SIZE + 8ull * p;
    if (need > remaining(r)) return false;
    allocate(v, t, j, p);
    if (rc) {
        mpRecords = new (std::nothrow) u8[static_cast<size_t>(rc) * 32];
        if (!mpRecords) return false;
        mRecordNum = rc;
    }
    for (u32 i = 0; i < v; ++i)
        if (!u32v(r, mpVertexJoint[i])) return false;
    for (u32 i = 0; i < v; ++i) {
        f32 f[4];
        if (!f32n(r, f, 4)) return false;
        mpVertexPos[i] = KzVector3(f[0], f[1], f[2], f[3]);
    }
    for (u32 i = 0; i < v; ++i) {
        f32 f[4];
        if (!f32n(r, f, 4)) return false;
        mpVertexWeight[i] = KzVector3(f[0], f[1], f[2], f[3]);
    }
    for (u32 i = 0; i < t; ++i) {
        DscTriangle& tri = mpTriangle[i];
        if (!u16v(r, tri.mVertex[0]) || !u16v(r, tri.mVertex[1]) || !u16v(r, tri.mVertex[2]) ||
            !u16v(r, tri.mUnused)) {
            return false;
        }
    }
    for (u32 i = 0; i < j; ++i) {
        f32 m[16];
        if (!f32n(r, m, 16) || !bytes(r, mpJoint[i].mExtra, 16)) return false;
        std::memcpy(mpJoint[i].mInvBind.m, m, sizeof(m));
    }
    if (rc && !bytes(r, mpRecords, rc * 32)) return false;
    if (!bytes(r, mJointMap, JOINT_MAP_SIZE)) return false;
    for (u32 i = 0; i < p; ++i) {
        u32 id = 0, n = 0;
        if (!u32v(r, id) || !u32v(r, n)) return false;
        if (4ull * n > remaining(r)) return false;
        allocatePart(i, id, n);
        for (u32 k = 0; k < n; ++k)
            if (!u32v(r, mpParts[i].mpIndex[k])) return false;
    }
    return true;
}

bool rDynamicSbc::checkIndices() const {
    for (u32 i = 0; i < mVertexNum; ++i) {
        // The joints skinning reads: the first always, each further one
        // while the weights before it are non-zero.
        const u32 word = mpVertexJoint[i];
        const f32 w[4] = {mpVertexWeight[i].x, mpVertexWeight[i].y, mpVertexWeight[i].z, mpVertexWeight[i].w};
        for (u32 k = 0; k < 4; ++k) {
            if (k > 0 && w[k] == 0.0f) break;
            if (((word >> (8 * k)) & 0xFF) >= mJointNum) return false;
        }
    }
    for (u32 i = 0; i < mTriangleNum; ++i)
        for (u16 vi : mpTriangle[i].mVertex)
            if (vi >= mVertexNum) return false;
    for (u32 i = 0; i < mPartsNum; ++i)
        for (u32 k = 0; k < mpParts[i].mIndexNum; ++k)
            if (mpParts[i].mpIndex[k] >= mTriangleNum) return false;
    for (u8 c : mJointMap)
        if (c != NO_JOINT && c >= mJointNum) return false;
    return true;
}

bool rDynamicSbc::save(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter w(stream);
    w.writeU32(MAGIC);
    w.writeU32(VERSION);
    w.writeU32(mVertexNum);
    w.writeU32(mTriangleNum);
    w.writeU32(mJointNum);
    w.writeU32(mRecordNum);
    w.writeU32(mPartsNum);
    for (u32 i = 0; i < mVertexNum; ++i) w.writeU32(mpVertexJoint[i]);
    for (u32 i = 0; i < mVertexNum; ++i)
        for (f32 f : {mpVertexPos[i].x, mpVertexPos[i].y, mpVertexPos[i].z, mpVertexPos[i].w}) w.writeF32(f);
    for (u32 i = 0; i < mVertexNum; ++i)
        for (f32 f : {mpVertexWeight[i].x, mpVertexWeight[i].y, mpVertexWeight[i].z, mpVertexWeight[i].w})
            w.writeF32(f);
    for (u32 i = 0; i < mTriangleNum; ++i) {
        for (u16 vi : mpTriangle[i].mVertex) w.writeU16(vi);
        w.writeU16(mpTriangle[i].mUnused);
    }
    for (u32 i = 0; i < mJointNum; ++i) {
        for (u32 k = 0; k < 4; ++k)
            for (u32 c = 0; c < 4; ++c) w.writeF32(mpJoint[i].mInvBind.m[k][c]);
        w.write(mpJoint[i].mExtra, 16);
    }
    if (mRecordNum) w.write(mpRecords, mRecordNum * 32);
    w.write(mJointMap, JOINT_MAP_SIZE);
    for (u32 i = 0; i < mPartsNum; ++i) {
        w.writeU32(mpParts[i].mId);
        w.writeU32(mpParts[i].mIndexNum);
        for (u32 k = 0; k < mpParts[i].mIndexNum; ++k) w.writeU32(mpParts[i].mpIndex[k]);
    }
    w.flush();
    return true;
}

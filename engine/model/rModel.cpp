#include "engine/model/rModel.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/core/KzStreamBuffer.h"
#include "engine/render/nDrawBuffers.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/rMaterial.h"
#include "engine/render/sShader2.h"
#include "engine/resource/sResource.h"

KZ_DTI_DEFINE(rModel, cResource, 0, 0);

namespace {

constexpr u32 kModelReadBuffer = 65536;

u64 modelRoundUp16(u64 n) { return (n + 15) & ~u64{15}; }

KzMatrix modelReadMatrix(KzBufferedReader& reader) {
    KzMatrix m;
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) m.m[r][c] = reader.readF32();
    return m;
}

u32 modelLe32(const u8* p) { return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24; }

f32 modelLeF32(const u8* p) {
    const u32 bits = modelLe32(p);
    f32 value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// `count` floats (3 or 4) from the bytes; w 0 when only three.
KzVector3 modelVector(const u8* p, u32 count) {
    return KzVector3(modelLeF32(p), modelLeF32(p + 4), modelLeF32(p + 8), count > 3 ? modelLeF32(p + 12) : 0.0f);
}

KzVector3 modelReadVector4(KzBufferedReader& reader) {
    KzVector3 v;
    reader.readVector4(v);
    return v;
}

}  // namespace

// The header as read, before anything is trusted.
struct rModel::Header {
    u32 tag;
    u16 version;
    u16 jointNum;
    u16 primitiveNum;
    u16 materialNum;
    u32 vertexNum;
    u32 indexNum;
    u32 polygonNum;
    u32 vertexDataSize;
    u32 word28;
    u32 groupNum;
    u32 jointOffset;
    u32 groupOffset;
    u32 nameOffset;
    u32 primitiveOffset;
    u32 vertexOffset;
    u32 indexOffset;
    u32 deformOffset;
    KzVector3 sphere;
    KzVector3 boxMin;
    KzVector3 boxMax;
    s32 lodMid;
    s32 lodLow;
    u8 reserve[8];
    u32 boundsNum;
};

rModel::rModel() {
    mAttr = 16;
    std::memset(mJointMap, NO_JOINT, sizeof(mJointMap));
}

rModel::~rModel() { unload(); }

void rModel::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mJointNum", 1, this, &mJointNum));
    list->add(P::field("mPrimitiveNum", 1, this, &mPrimitiveNum));
    list->add(P::field("mPolygonNum", 1, this, &mPolygonNum));
    list->add(P::field("mVertexNum", 1, this, &mVertexNum));
    list->add(P::field("mIndexNum", 1, this, &mIndexNum));
    list->add(P::field("mMaterialNum", 1, this, &mMaterialNum));
}

bool rModel::load(KzStream* stream) {
    if (!stream) return false;
    unload();
    KzBufferedReader reader(stream, kModelReadBuffer);
    const u32 start = reader.tell();
    const u32 total = stream->getSize();
    const u32 size = total > start ? total - start : 0;
    if (size < HEADER_SIZE + 4) return false;

    Header h{};
    h.tag = reader.readU32();
    h.version = reader.readU16();
    if (h.tag != TAG || h.version != VERSION) return false;
    h.jointNum = reader.readU16();
    h.primitiveNum = reader.readU16();
    h.materialNum = reader.readU16();
    h.vertexNum = reader.readU32();
    h.indexNum = reader.readU32();
    h.polygonNum = reader.readU32();
    h.vertexDataSize = reader.readU32();
    h.word28 = reader.readU32();
    h.groupNum = reader.readU32();
    h.jointOffset = reader.readU32();
    h.groupOffset = reader.readU32();
    h.nameOffset = reader.readU32();
    h.primitiveOffset = reader.readU32();
    h.vertexOffset = reader.readU32();
    h.indexOffset = reader.readU32();
    h.deformOffset = reader.readU32();
    h.sphere = modelReadVector4(reader);
    h.boxMin = modelReadVector4(reader);
    h.boxMax = modelReadVector4(reader);
    h.lodMid = reader.readS32();
    h.lodLow = reader.readS32();
    reader.read(h.reserve, sizeof(h.reserve));
    h.boundsNum = reader.readU32();

    // Skeletal models keep the joint count in 8 bits.
    if (h.jointNum > JOINT_MAX) return false;

    // Every section must start at or behind the end of the one before it
    // and end inside the file; the reader only moves forward.
    u64 at = HEADER_SIZE + 4;
    auto section = [&](u32 offset, u64 bytes) {
        if (offset < at || offset + bytes > size) return false;
        at = offset + bytes;
        return true;
    };
    if (h.jointNum && !section(h.jointOffset, u64{h.jointNum} * (JOINT_RECORD_SIZE + 2 * MATRIX_SIZE) + JOINT_MAP_SIZE))
        return false;
    if (h.groupNum && !section(h.groupOffset, u64{h.groupNum} * GROUP_RECORD_SIZE)) return false;
    if (!section(h.nameOffset, u64{h.materialNum} * NAME_SIZE)) return false;
    if (!section(h.primitiveOffset, u64{h.primitiveNum} * PRIMITIVE_RECORD_SIZE + u64{h.boundsNum} * BOUNDS_RECORD_SIZE))
        return false;
    if (h.vertexDataSize && !section(h.vertexOffset, h.vertexDataSize)) return false;
    if (!section(h.indexOffset, u64{h.indexNum} * 2)) return false;
    if (!section(h.deformOffset, 4)) return false;

    // One block: local matrices, inverse bind matrices, bounding records,
    // groups, primitives, joints, names. The counts were checked against the
    // file size, so the block stays in proportion to the file.
    const u64 matrices = modelRoundUp16(u64{h.jointNum} * sizeof(KzMatrix));
    const u64 bounds = modelRoundUp16(u64{h.boundsNum} * sizeof(Bounds));
    const u64 groups = modelRoundUp16(u64{h.groupNum} * sizeof(Group));
    const u64 primitives = modelRoundUp16(u64{h.primitiveNum} * sizeof(Primitive));
    const u64 joints = modelRoundUp16(u64{h.jointNum} * sizeof(Joint));
    const u64 names = modelRoundUp16(u64{h.materialNum} * NAME_SIZE);
    const u64 bytes = 2 * matrices + bounds + groups + primitives + joints + names;
    u8* block = static_cast<u8*>(DTI.getAllocator()->alloc(std::max<u64>(bytes, 16), 16));
    if (!block) return false;
    // Every field of every record is written by the reading below; only the
    // tails of the 16-byte rounding stay as the allocator gave them.
    mpBlock = block;
    mpLocalMatrix = reinterpret_cast<KzMatrix*>(block);
    mpInverseBindMatrix = reinterpret_cast<KzMatrix*>(block + matrices);
    mpBounds = reinterpret_cast<Bounds*>(block + 2 * matrices);
    mpGroup = reinterpret_cast<Group*>(block + 2 * matrices + bounds);
    mpPrimitive = reinterpret_cast<Primitive*>(block + 2 * matrices + bounds + groups);
    mpJoint = reinterpret_cast<Joint*>(block + 2 * matrices + bounds + groups + primitives);
    mpMaterialNames = reinterpret_cast<char*>(block + 2 * matrices + bounds + groups + primitives + joints);

    mJointNum = h.jointNum;
    mPrimitiveNum = h.primitiveNum;
    mMaterialNum = h.materialNum;
    mPolygonNum = h.polygonNum;
    mVertexNum = h.vertexNum;
    mIndexNum = h.indexNum;
    mGroupNum = h.groupNum;
    mBoundsNum = h.boundsNum;
    mVertexDataSize = h.vertexDataSize;
    mHeaderWord28 = h.word28;
    mBoundingSphere.pos = h.sphere;
    mBoxMin = KzVector3(h.boxMin.x, h.boxMin.y, h.boxMin.z, 0.0f);
    mBoxMax = KzVector3(h.boxMax.x, h.boxMax.y, h.boxMax.z, 0.0f);
    mLODMidDist = h.lodMid;
    mLODLowDist = h.lodLow;
    std::memcpy(mHeaderReserve, h.reserve, sizeof(mHeaderReserve));
    if (mJointNum) {
        // Vertices of jointed models are stored normalised to the box.
        mVertexScale = std::max({mBoxMax.x, mBoxMax.y, mBoxMax.z}) - std::min({mBoxMin.x, mBoxMin.y, mBoxMin.z});
        mVertexOffset = KzVector3(mBoxMin.x, mBoxMin.y, mBoxMin.z, 0.0f);
    } else {
        mVertexScale = 1.0f;
        mVertexOffset = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    }

    if (!readBody(reader, h, start, size) || !checkRecords()) {
        releaseData();
        return false;
    }
    return true;
}

bool rModel::readBody(KzBufferedReader& reader, const Header& h, u32 start, u32 size) {
    auto skipTo = [&](u32 offset) {
        const u32 position = reader.tell() - start;
        if (offset < position) return false;
        reader.skip(offset - position);
        return reader.tell() - start == offset;
    };
    auto readBytes = [&](void* to, u32 n) { return reader.read(to, n) == n; };

    if (mJointNum) {
        if (!skipTo(h.jointOffset)) return false;
        for (u32 i = 0; i < mJointNum; ++i) {
            Joint& j = mpJoint[i];
            j.mNo = reader.readU8();
            j.mParent = reader.readU8();
            j.mSymmetry = reader.readU8();
            j.mReserved = reader.readU8();
            j.mRadius = reader.readF32();
            j.mLength = reader.readF32();
            reader.readVector3(j.mOffset);
            j.mOffset.w = 0.0f;
        }
        for (u32 i = 0; i < mJointNum; ++i) mpLocalMatrix[i] = modelReadMatrix(reader);
        for (u32 i = 0; i < mJointNum; ++i) mpInverseBindMatrix[i] = modelReadMatrix(reader);
        if (!readBytes(mJointMap, JOINT_MAP_SIZE)) return false;
    }
    if (mGroupNum) {
        if (!skipTo(h.groupOffset)) return false;
        for (u32 i = 0; i < mGroupNum; ++i) {
            mpGroup[i].mPart = reader.readU32();
            if (!readBytes(mpGroup[i].mRest, sizeof(mpGroup[i].mRest))) return false;
        }
    }
    if (!skipTo(h.nameOffset)) return false;
    for (u32 i = 0; i < mMaterialNum; ++i) {
        char* name = mpMaterialNames + i * NAME_SIZE;
        if (!readBytes(name, NAME_SIZE)) return false;
        name[NAME_SIZE - 1] = '\0';
    }
    if (!skipTo(h.primitiveOffset)) return false;
    // Records are taken whole from the reader and decoded field by field.
    u8 raw[BOUNDS_RECORD_SIZE];
    for (u32 i = 0; i < mPrimitiveNum; ++i) {
        if (!readBytes(raw, PRIMITIVE_RECORD_SIZE)) return false;
        Primitive& p = mpPrimitive[i];
        p.mPassMask = modelLe32(raw);
        p.mPartWord = modelLe32(raw + 4);
        p.mFlags = raw[8];
        p.mSortBias = raw[9];
        p.mStride = raw[10];
        p.mKind = raw[11];
        p.mReserved0 = modelLe32(raw + 12);
        p.mVertexOffset = modelLe32(raw + 16);
        p.mFormatKey = modelLe32(raw + 20);
        p.mFirstIndex = modelLe32(raw + 24);
        p.mIndexCount = modelLe32(raw + 28);
        p.mBaseVertex = modelLe32(raw + 32);
        p.mReserved1 = raw[36];
        p.mBoundsNum = raw[37];
        p.mBatch = static_cast<u16>(raw[38] | raw[39] << 8);
        p.mReserved2 = modelLe32(raw + 40);
        p.mpBounds = nullptr;  // the file's word at 44 is replaced below
    }
    for (u32 i = 0; i < mBoundsNum; ++i) {
        if (!readBytes(raw, BOUNDS_RECORD_SIZE)) return false;
        Bounds& b = mpBounds[i];
        b.mJoint = modelLe32(raw);
        std::memcpy(b.mReserved, raw + 4, sizeof(b.mReserved));
        b.mSphere.pos = modelVector(raw + 16, 4);
        b.mMin = modelVector(raw + 32, 3);
        b.mMax = modelVector(raw + 48, 3);
        for (u32 r = 0; r < 4; ++r)
            for (u32 c = 0; c < 4; ++c) b.mOBB.coord.m[r][c] = modelLeF32(raw + 64 + 16 * r + 4 * c);
        b.mOBB.extent = modelVector(raw + 128, 4);
    }
    numberBatches();
    const sShader2* shaders = sShader2::getInstance();
    u32 nextBounds = 0;
    for (u32 i = 0; i < mPrimitiveNum; ++i) {
        Primitive& p = mpPrimitive[i];
        p.mFormatKey = shaders ? shaders->findVertexFormat(p.mFormatKey) : 0;
        if (u64{nextBounds} + p.mBoundsNum > mBoundsNum) return false;
        p.mpBounds = p.mBoundsNum ? &mpBounds[nextBounds] : nullptr;
        nextBounds += p.mBoundsNum;
    }

    if (mVertexDataSize) {
        if (!skipTo(h.vertexOffset)) return false;
        mpVertexBuffer = new nDraw::VertexBuffer(mVertexDataSize, nDraw::Buffer::USAGE_STATIC);
        void* to = mpVertexBuffer ? mpVertexBuffer->lock(3) : nullptr;
        if (to) {
            const bool whole = readBytes(to, mVertexDataSize);
            mpVertexBuffer->unlock();
            if (!whole) return false;
        } else {
            reader.skip(mVertexDataSize);
        }
    }
    if (!skipTo(h.indexOffset)) return false;
    mpIndexBuffer = new nDraw::IndexBuffer(mIndexNum * 2, nDraw::Buffer::USAGE_STATIC);
    void* indices = mpIndexBuffer && mIndexNum ? mpIndexBuffer->lock(3) : nullptr;
    if (indices) {
        const bool whole = readBytes(indices, mIndexNum * 2);
        mpIndexBuffer->unlock();
        if (!whole) return false;
    } else {
        reader.skip(mIndexNum * 2);
    }
    if (!skipTo(h.deformOffset)) return false;
    return readDeform(reader, start, size);
}

bool rModel::readDeform(KzBufferedReader& reader, u32 start, u32 size) {
    auto left = [&]() -> u64 {
        const u32 used = reader.tell() - start;
        return used < size ? size - used : 0;
    };
    const u32 flag = reader.readU32();
    if (!flag) return true;
    if (left() < 4 + u64{mPrimitiveNum} * 4) return false;
    mDeformWidth = reader.readU16();
    mDeformHeight = reader.readU16();
    if (mPrimitiveNum) {
        mpDeformOffsets = static_cast<u32*>(DTI.getAllocator()->alloc(sizeof(u32) * mPrimitiveNum, 16));
        if (!mpDeformOffsets) return false;
        for (u32 i = 0; i < mPrimitiveNum; ++i) mpDeformOffsets[i] = reader.readU32();
    }
    nDraw::VertexBuffer** buffers[2] = {&mpDeformBufferA, &mpDeformBufferB};
    u32 sizeB = 0;
    for (nDraw::VertexBuffer** buffer : buffers) {
        if (left() < 4) return false;
        const u32 n = reader.readU32();
        if (n > left()) return false;
        void* temp = kzstream::temporaryAllocator()->alloc(std::max<u32>(n, 16), 16);
        if (!temp) return false;
        const bool whole = reader.read(temp, n) == n;
        if (whole) *buffer = new nDraw::VertexBuffer(n, nDraw::Buffer::USAGE_STATIC, temp);
        kzstream::temporaryAllocator()->free(temp);
        if (!whole) return false;
        sizeB = n;
    }
    // Each primitive's offset into buffer B.
    for (u32 i = 0; i < mPrimitiveNum; ++i)
        if (mpDeformOffsets[i] > sizeB) return false;
    mDeformFlag = flag;
    return true;
}

bool rModel::checkRecords() const {
    for (u32 i = 0; i < mJointNum; ++i) {
        const Joint& j = mpJoint[i];
        if ((j.mParent != NO_JOINT && j.mParent >= mJointNum) || (j.mSymmetry != NO_JOINT && j.mSymmetry >= mJointNum))
            return false;
    }
    for (u8 entry : mJointMap)
        if (entry != NO_JOINT && entry >= mJointNum) return false;
    for (u32 i = 0; i < mPrimitiveNum; ++i) {
        const Primitive& p = mpPrimitive[i];
        if (p.part() >= PART_MAX || p.material() >= mMaterialNum) return false;
        if (u64{p.mFirstIndex} + p.mIndexCount > mIndexNum) return false;
        if (p.mVertexOffset > mVertexDataSize) return false;
    }
    return true;
}

void rModel::numberBatches() {
    for (u32 i = 0; i < mPrimitiveNum; ++i) {
        Primitive& p = mpPrimitive[i];
        if (i == 0) {
            p.mBatch = 1;
            continue;
        }
        const Primitive& q = mpPrimitive[i - 1];
        const bool same = p.mFormatKey == q.mFormatKey && p.mVertexOffset == q.mVertexOffset &&
                          p.material() == q.material() && p.primitiveKind() == q.primitiveKind() &&
                          p.mStride == q.mStride;
        p.mBatch = static_cast<u16>(same ? q.mBatch : q.mBatch + 1);
    }
}

bool rModel::postLoad() {
    createMaterials();
    return true;
}

void rModel::createMaterials() {
    sResource* resources = sResource::getInstance();
    mpMaterialResource =
        resources ? static_cast<rMaterial*>(resources->create(&rMaterial::DTI, mPath, sResource::FLAG_LOAD)) : nullptr;
    if (mMaterialNum <= INLINE_MATERIALS) {
        mppMaterials = mInlineMaterials;
    } else {
        mppMaterials = static_cast<nDraw::Material**>(
            DTI.getAllocator()->alloc(sizeof(nDraw::Material*) * mMaterialNum, 16));
        if (!mppMaterials) {
            mMaterialNum = 0;
            return;
        }
    }
    const sShader2* shaders = sShader2::getInstance();
    for (u32 i = 0; i < mMaterialNum; ++i) {
        nDraw::Material* material = nullptr;
        if (mpMaterialResource) {
            material = mpMaterialResource->findMaterial(getMaterialName(i));
        } else if (shaders) {
            material = shaders->getDefaultMaterial();
        }
        if (material) material->addRef();
        mppMaterials[i] = material;
    }
}

nDraw::Material* rModel::getMaterial(u32 index) const {
    return mppMaterials && index < mMaterialNum ? mppMaterials[index] : nullptr;
}

u32 rModel::findPrimitiveByPart(u32 part) const {
    for (u32 i = 0; i < mPrimitiveNum; ++i)
        if (mpPrimitive[i].part() == part) return i;
    return 0;
}

void rModel::releaseData() {
    if (mppMaterials) {
        for (u32 i = 0; i < mMaterialNum; ++i)
            if (mppMaterials[i]) mppMaterials[i]->release();
        if (mppMaterials != mInlineMaterials) DTI.getAllocator()->free(mppMaterials);
        std::memset(mInlineMaterials, 0, sizeof(mInlineMaterials));
        mppMaterials = nullptr;
    }
    if (mpVertexBuffer) mpVertexBuffer->release();
    if (mpIndexBuffer) mpIndexBuffer->release();
    if (mpDeformBufferA) mpDeformBufferA->release();
    if (mpDeformBufferB) mpDeformBufferB->release();
    mpVertexBuffer = nullptr;
    mpIndexBuffer = nullptr;
    mpDeformBufferA = nullptr;
    mpDeformBufferB = nullptr;
    if (mpMaterialResource) static_cast<cResource*>(mpMaterialResource)->release();
    mpMaterialResource = nullptr;
    if (mpBlock) DTI.getAllocator()->free(mpBlock);
    if (mpDeformOffsets) DTI.getAllocator()->free(mpDeformOffsets);
    mpBlock = nullptr;
    mpDeformOffsets = nullptr;
    mpJoint = nullptr;
    mpLocalMatrix = nullptr;
    mpInverseBindMatrix = nullptr;
    mpPrimitive = nullptr;
    mpBounds = nullptr;
    mpGroup = nullptr;
    mpMaterialNames = nullptr;
    mJointNum = mPrimitiveNum = mMaterialNum = mGroupNum = mBoundsNum = 0;
    mDeformFlag = 0;
    mDeformWidth = mDeformHeight = 0;
    std::memset(mJointMap, NO_JOINT, sizeof(mJointMap));
}

void rModel::unload() { releaseData(); }

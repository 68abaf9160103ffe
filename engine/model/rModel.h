#pragma once
// rModel ("mod"): the static part of a drawable model. Joints in their bind
// pose, primitives (draw batches) with their bounding volumes, material
// names, one static vertex buffer, one 16-bit index buffer and an optional
// deform section for models skinned on the device. After loading it finds
// its draw materials in the material resource of the same path. Model units
// hold a reference and draw it; the data is read-only between load and
// unload.
//
// MOD file (little-endian): a 128-byte header (tag "MOD\0", u16 version
// 0xD2, counts, section offsets, bounding sphere, box, two level-of-detail
// distances, 8 reserved bytes), the u32 bounding record count, then the
// sections in this order, each at its header offset: joints (24-byte
// records, local matrices, inverse bind matrices, the 256-byte joint number
// map), groups (32 bytes each), material names (128 bytes each), primitives
// (48 bytes each) followed by the bounding records (144 bytes each), vertex
// data, 16-bit indices, the deform section. Records are read field by field
// into the structures below.
//
// Everything a record indexes is checked before it is trusted: a section
// that starts before the read position or runs past the file, a count the
// file cannot hold, a joint parent, symmetry or map entry that is neither
// 255 nor below the joint count (at most 255 joints: skeletal models keep
// the count in 8 bits), a part number of 512 or more, a material index not
// below the material count, bounding runs past the record count, index
// ranges past the index data, vertex offsets past the vertex data, deform
// offsets past deform buffer B. Such a file fails the load and nothing of
// it stays allocated.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzSphere.h"
#include "engine/resource/cResource.h"

namespace nDraw {
class Material;
class VertexBuffer;
class IndexBuffer;
}  // namespace nDraw
class rMaterial;
class KzBufferedReader;

class rModel : public cResource {
    KZ_DTI_DECLARE(rModel)
public:
    static constexpr u32 TAG = 0x00444F4D;  // "MOD\0"
    static constexpr u16 VERSION = 0xD2;
    static constexpr u32 HEADER_SIZE = 128;
    static constexpr u32 JOINT_RECORD_SIZE = 24;
    static constexpr u32 MATRIX_SIZE = 64;
    static constexpr u32 JOINT_MAP_SIZE = 256;
    static constexpr u32 GROUP_RECORD_SIZE = 32;
    static constexpr u32 NAME_SIZE = 128;
    static constexpr u32 PRIMITIVE_RECORD_SIZE = 48;
    static constexpr u32 BOUNDS_RECORD_SIZE = 144;
    static constexpr u32 JOINT_MAX = 255;
    static constexpr u32 PART_MAX = 512;
    static constexpr u8 NO_JOINT = 255;
    static constexpr u32 INLINE_MATERIALS = 4;

    struct Joint {
        u8 mNo;
        u8 mParent;    // index into the joint array; 255 root
        u8 mSymmetry;  // index of the mirroring joint; 255 none
        u8 mReserved;
        f32 mRadius;
        f32 mLength;
        KzVector3 mOffset;  // w 0
    };
    struct alignas(16) Bounds {
        u32 mJoint;
        u8 mReserved[12];
        KzSphere mSphere;
        KzVector3 mMin;  // w 0
        KzVector3 mMax;  // w 0
        KzOBB mOBB;      // extent w as read
    };
    struct Group {
        u32 mPart;
        u8 mRest[28];
    };
    struct Primitive {
        // Flag byte.
        enum : u8 { FLAG_DRAWN = 0x01, FLAG_SORT_OWN_SPHERE = 0x04 };
        u32 mPassMask;
        u32 mPartWord;  // bits 0-11 part, 12-23 material, 24-31 level-of-detail mask
        u8 mFlags;      // bit 0 drawn, bit 2 own sort sphere, bits 3-7 skinning kind
        u8 mSortBias;
        u8 mStride;
        u8 mKind;       // low 6 bits the primitive kind
        u32 mReserved0;
        u32 mVertexOffset;
        u32 mFormatKey;  // after loading: the input layout's id, 0 for an unknown layout
        u32 mFirstIndex;
        u32 mIndexCount;
        u32 mBaseVertex;
        u8 mReserved1;
        u8 mBoundsNum;
        u16 mBatch;
        u32 mReserved2;
        const Bounds* mpBounds;  // the first of mBoundsNum records

        u32 part() const { return mPartWord & 0xFFF; }
        u32 material() const { return (mPartWord >> 12) & 0xFFF; }
        u32 lodMask() const { return mPartWord >> 24; }
        u32 skinningKind() const { return mFlags >> 3; }
        u32 primitiveKind() const { return mKind & 0x3F; }
        bool isDrawn() const { return (mFlags & FLAG_DRAWN) != 0; }
    };

    rModel();
    ~rModel() override;

    void createProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "mod"; }
    bool load(KzStream* stream) override;
    bool postLoad() override;
    void unload() override;

    // The draw material of an index; null at or past the material count.
    virtual nDraw::Material* getMaterial(u32 index) const;
    virtual rMaterial* getMaterialResource() const { return mpMaterialResource; }
    // The first primitive with that part number; 0 also when none has it.
    u32 findPrimitiveByPart(u32 part) const;
    u16 getDeformWidth() const { return mDeformWidth; }
    u16 getDeformHeight() const { return mDeformHeight; }

    // Finds the draw materials in the material resource of the model's own
    // path (the shader system's default material for a missing one).
    void createMaterials();

    // ---- the data the model units read ----
    Joint* mpJoint = nullptr;
    u32 mJointNum = 0;
    KzMatrix* mpLocalMatrix = nullptr;
    KzMatrix* mpInverseBindMatrix = nullptr;
    Primitive* mpPrimitive = nullptr;
    u32 mPrimitiveNum = 0;
    Bounds* mpBounds = nullptr;
    u32 mBoundsNum = 0;
    u32 mMaterialNum = 0;
    u32 mPolygonNum = 0;
    u32 mVertexNum = 0;
    u32 mIndexNum = 0;
    u32 mGroupNum = 0;
    Group* mpGroup = nullptr;
    u32 mVertexDataSize = 0;
    nDraw::IndexBuffer* mpIndexBuffer = nullptr;
    nDraw::VertexBuffer* mpVertexBuffer = nullptr;
    f32 mVertexScale = 1.0f;
    KzSphere mBoundingSphere{};
    KzVector3 mBoxMin{};
    KzVector3 mBoxMax{};
    s32 mLODMidDist = 0;
    s32 mLODLowDist = 0;
    u8 mHeaderReserve[8] = {};
    u32 mHeaderWord28 = 0;
    nDraw::Material* mInlineMaterials[INLINE_MATERIALS] = {};
    KzVector3 mVertexOffset{};
    u8 mJointMap[JOINT_MAP_SIZE];
    rMaterial* mpMaterialResource = nullptr;
    nDraw::Material** mppMaterials = nullptr;
    char* mpMaterialNames = nullptr;  // mMaterialNum names of NAME_SIZE bytes
    u16 mDeformWidth = 0;
    u16 mDeformHeight = 0;
    u32* mpDeformOffsets = nullptr;
    u32 mDeformFlag = 0;
    nDraw::VertexBuffer* mpDeformBufferA = nullptr;
    nDraw::VertexBuffer* mpDeformBufferB = nullptr;

    const char* getMaterialName(u32 index) const {
        return mpMaterialNames && index < mMaterialNum ? mpMaterialNames + index * NAME_SIZE : nullptr;
    }

private:
    struct Header;
    bool readBody(KzBufferedReader& reader, const Header& header, u32 start, u32 size);
    bool readDeform(KzBufferedReader& reader, u32 start, u32 size);
    bool checkRecords() const;
    void numberBatches();
    void releaseData();

    void* mpBlock = nullptr;
};

#pragma once
// rDynamicSbc ("dsc"): the skinnable collision mesh of a model, requested at
// the model resource's path. Vertices with up to four joint influences,
// triangles, the inverse bind matrices of the joints it uses, a map from the
// model's joint numbers to its own joints (255: not used) and collision parts,
// each a list of triangle indices. Loads and saves itself.
//
// A file whose counts the stream cannot hold, or whose indices leave their
// arrays (a joint byte that skinning reads, a triangle's vertex, a part's
// triangle, a joint-map entry other than 255), is refused and leaves the
// resource empty.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/resource/cResource.h"

class KzBufferedReader;

class rDynamicSbc : public cResource {
    KZ_DTI_DECLARE(rDynamicSbc)
public:
    static constexpr u32 MAGIC = 0x63627364;  // "dsbc"
    static constexpr u32 VERSION = 0x77cf9370;
    static constexpr u32 HEADER_SIZE = 28;
    static constexpr u32 JOINT_MAP_SIZE = 256;
    static constexpr u8 NO_JOINT = 255;

    struct DscTriangle {
        u16 mVertex[3] = {0, 0, 0};
        u16 mUnused = 0;
    };
    struct DscJoint {
        KzMatrix mInvBind;
        u8 mExtra[16] = {};
    };
    struct DscParts {
        u32 mId = 0;
        u32* mpIndex = nullptr;
        u32 mIndexNum = 0;
    };

    rDynamicSbc();
    ~rDynamicSbc() override;
    rDynamicSbc(const rDynamicSbc&) = delete;
    rDynamicSbc& operator=(const rDynamicSbc&) = delete;

    const char* getExtension() override { return "dsc"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override { clear(); }
    void clear();

    // Replaces the mesh with empty arrays of these sizes (tools and tests
    // fill them); the joint map becomes all 255.
    void allocate(u32 vertices, u32 triangles, u32 joints, u32 parts);
    // Gives part `index` an index list of `count` entries.
    void allocatePart(u32 index, u32 id, u32 count);

    DscTriangle* mpTriangle = nullptr;
    u32* mpVertexJoint = nullptr;
    KzVector3* mpVertexPos = nullptr;
    KzVector3* mpVertexWeight = nullptr;
    u32 mVertexNum = 0;
    u32 mTriangleNum = 0;
    DscJoint* mpJoint = nullptr;
    u32 mJointNum = 0;
    u8* mpRecords = nullptr;
    u32 mRecordNum = 0;
    DscParts* mpParts = nullptr;
    u32 mPartsNum = 0;
    u8 mJointMap[JOINT_MAP_SIZE];

private:
    bool loadBody(KzBufferedReader& reader);
    bool checkIndices() const;
};

#pragma once
// uDynamicSbc: a skinned model as moving static collision. It follows an
// owner model, loads the "dsc" mesh that belongs to the owner's model (or
// takes one handed in), skins the mesh's vertices with the owner's joint
// matrices every frame, keeps one or four online trees per collision part
// refitted to the skinned triangles, and a world box around the shown parts.
// The collision system's skin-mesh registry drives update() in three phases
// (skin, refit, bounds) so that every unit's work runs as shared job batches.
//
//   auto* unit = new uDynamicSbc();
//   unit->setOwner(model, nullptr);     // loads "<model path>.dsc", builds, registers
//   sUnit::getInstance()->addUnit(unit, line, 0);
#include <vector>

#include "engine/collision/cBVHCollision.h"
#include "engine/collision/cSbcSkinMesh.h"
#include "engine/collision/cScrCommonFilter.h"
#include "engine/collision/rDynamicSbc.h"
#include "engine/geometry/KzAABB.h"
#include "engine/unit/cUnit.h"

class uModel;

class uDynamicSbc : public cUnit, public sCollision::cSbcSkinMesh::Client {
    KZ_DTI_DECLARE(uDynamicSbc)
public:
    // A part above this many triangles is split over four trees.
    static constexpr u32 SPLIT_TRIANGLES = 1000;
    static constexpr u32 PARTS_ACTIVE_NUM = 256;
    static constexpr u32 RANGE_NUM = 5;

    struct alignas(16) SkinMatrix {
        f32 m[3][4];
    };
    struct cBVHRecord {
        cBVHCollision* mpBVH = nullptr;
        KzAABB* mpLeafBoxes = nullptr;
        u32 mPartIndex = 0;
        u32 mFirst = 0;
        u32 mCount = 0;
    };
    struct cPartsWork {
        u32 mPartNo = 0;
        cBVHRecord mRecord[4];
        u32 mRecordNum = 0;
    };

    uDynamicSbc();
    ~uDynamicSbc() override;
    uDynamicSbc(const uDynamicSbc&) = delete;
    uDynamicSbc& operator=(const uDynamicSbc&) = delete;

    void createProperty(KzPropertyList* list) override;
    void init() override {}
    u64 getDefaultUnitGroup() override { return 0; }
    u64 getFixedUnitGroup() override { return 0; }
    void move() override;
    void finalMove() override {}
    void lateMove() override {}
    void draw(cDraw*) override {}
    bool getBoundingSphere(KzVector3*) override { return false; }
    void shiftPosition(const KzVector3*, u32) override { update(true, true, true, true); }
    void kill() override;

    // Stores the owner; without a resource loads the owner model's own.
    // Builds when a mesh is had, else forgets the owner.
    virtual void setOwner(uModel* owner, rDynamicSbc* resource);
    virtual uModel* getOwner() const { return mpOwner; }
    void setStaticData(rDynamicSbc* resource);
    rDynamicSbc* getStaticData() const { return mpStaticData; }
    // Skinned vertices, trees per part, registration. False (nothing built,
    // nothing registered) for a part that needs a tree above the online
    // limit.
    bool build();
    void update(bool skin, bool refit, bool bounds, bool kick);
    bool isActive() const;
    void releaseAll();

    // Whether part number `no` collides; numbers past the display set are
    // always shown.
    bool isPartActive(u32 no) const { return no >= PARTS_ACTIVE_NUM || mFlgPartsActive[no] != 0; }

    // The skin-mesh registry's view.
    cUnit* getSkinUnit() override { return this; }
    void updateSkin(bool skin, bool refit, bool bounds, bool kick) override { update(skin, refit, bounds, kick); }
    void setSkinMultiThread(bool on) override { mFlgMultiThread = on; }
    const KzAABB& getSkinWorldBox() const override { return mWorldAABB; }
    bool isSkinActive() const override { return isActive(); }
    u32 getSkinScrType() const override { return mFilter.getScrType(); }
    u32 getSkinGroupMask() const override { return mFilter.getGroupMask(); }
    const void* getSkinOwner() const override { return getOwner(); }
    u32 getSkinTreeNum() const override { return mPartsWorkNum * 4; }
    cBVHCollision* getSkinTree(u32 i, const u32** triangles, const void** part) const override;
    const KzVector3* getSkinVertices() const override { return mpSkinVertex; }
    const rCollision::Triangle* getSkinTriangle(u32 triangle) const override;

    u32 getSbcType() const { return mFilter.getScrType(); }
    void setSbcType(u32 type) { mFilter.setScrType(type); }
    u32 getSbcGroup() const { return mFilter.getGroupMask(); }
    void setSbcGroup(u32 index) { mFilter.setGroupIndex(index); }

    // The skinning and refit of one range or record (the jobs call these).
    void skinRange(u32 range);
    void refitRecord(u32 part, u32 record);
    void computeSkinMatrices();

    uModel* mpOwner = nullptr;
    rDynamicSbc* mpStaticData = nullptr;
    SkinMatrix* mpSkinMatrix = nullptr;
    KzAABB mWorldAABB;
    KzVector3* mpSkinVertex = nullptr;
    u32 mSkinRange[RANGE_NUM][2] = {};
    cPartsWork* mpPartsWork = nullptr;
    u32 mPartsWorkNum = 0;
    nCollision::cScrCommonFilter mFilter;
    sCollision::cSbcSkinMesh::cRegisterInfo* mpRegistHandle = nullptr;
    u8 mFlgPartsActive[PARTS_ACTIVE_NUM];
    bool mFlgUpdated = false;
    bool mFlgMultiThread = true;
    // The mesh's triangles as static mesh triangles: corners from the file,
    // face normals from the refits (each written by the first record that
    // lists the triangle).
    std::vector<rCollision::Triangle> mTriangleRecords;
    std::vector<u32> mNormalWriter;

private:
    void releaseParts();
    void queueJob(void (*job)(void*, uintptr_t), uintptr_t second);
    KzObject* getOwnerObject() const;
    void setOwnerObject(KzObject* owner);
    KzObject* getStaticDataObject() const;
    void setStaticDataObject(KzObject* resource);
};

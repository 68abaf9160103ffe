#pragma once
// uBaseModel: the scene unit that places a model resource (rModel) in the
// world and draws it without a skeleton. It keeps its own copies of the
// model's materials, a visibility set of 512 parts, light, shadow-receive,
// level-of-detail and culling settings, sort priority and bias,
// transparency and dissolve, and five command caches that let a static
// model replay what it recorded instead of recording it again.
//
// Flag word A: bits 0-3 mLightAttr, 4 mMultiShadowReceive, 5-6 and 7-8 the
// shadow counts of groups 0 and 1, 9 material noise, 10 inverse-world
// constants (9 and 10 are set by materials that ask for them and never
// cleared). Flag word B: bits 0-5 mVFCullLevel (signed), 6-7 world rotated
// or scaled, 8 world moved, 9-12 mLODType (signed), 13-20 mDebugFlags
// (signed), 21-24 mShaderQuality (signed), 25-28 mMaxLightNum, 29
// mShaderAttributes, 30 mDissolveEnable, 31 mFixPosition.
//
// Drawing (uBaseModelDraw.cpp) records into a draw context: the model is
// culled against the frustum and the occluders, sets its per-draw shader
// state, and records one indexed draw per visible primitive under a sort
// key built from its depth. The context's draw modes (its 16-bit pass word)
// pick the primitives by their pass masks and choose the command cache; the
// low 5 bits of its pass word are the layer (14 and 16 sort by depth). A
// cache belongs, for one frame, to the first context that draws the model
// in its pass kind; the others record directly.
#include "engine/core/KzMatrix.h"
#include "engine/geometry/KzOBB.h"
#include "engine/geometry/KzSphere.h"
#include "engine/model/rModel.h"
#include "engine/render/cDraw.h"
#include "engine/unit/uCoord.h"

namespace nDraw {
class CommandCache;
class Material;
}  // namespace nDraw
class cDraw;
class rMaterial;

class uBaseModel : public uCoord {
    KZ_DTI_DECLARE(uBaseModel)
public:
    static constexpr u32 PARTS_MAX = 512;
    static constexpr u32 PARTS_DISP_NUM = 128;
    static constexpr u32 CACHE_NUM = 5;
    static constexpr u32 NO_CACHE = CACHE_NUM;
    // The material switch whose options ask for material noise or the
    // inverse world matrix, and those options' ids.
    static constexpr u32 MATERIAL_SWITCH = 0x5E6C5606;
    static constexpr u32 NOISE_OPTION_A = 0x3F765610;
    static constexpr u32 NOISE_OPTION_B = 0xE1EE1611;
    static constexpr u32 INVERSE_WORLD_OPTION = 0xB8722613;
    static constexpr u32 NOISE_PHASE_PARAMETER = 0xCEB0F23D;
    static constexpr u32 NOISE_OUTPUT_PARAMETER = 0x65BA723F;
    static constexpr s32 PRIORITY_BIAS_LIMIT = 0x7FFF0000;

    enum : u32 {
        A_LIGHT_ATTR = 0xF,
        A_MULTI_SHADOW = 1u << 4,
        A_MATERIAL_NOISE = 1u << 9,
        A_INVERSE_WORLD = 1u << 10,
        B_ROTATED = 3u << 6,
        B_MOVED = 1u << 8,
        B_DISSOLVE = 1u << 30,
        B_FIX_POSITION = 1u << 31,
    };

    uBaseModel();
    ~uBaseModel() override;

    bool isValid() override { return cUnit::isValid(); }
    void createProperty(KzPropertyList* list) override;
    void init() override {}
    void move() override;
    void finalMove() override;
    void lateMove() override {}
    void draw(cDraw* draw) override;
    bool getBoundingSphere(KzVector3* sphere) override;
    const char* getName() override;
    void updateWorldMatrix() override;
    virtual void setModel(rModel* model);
    virtual void prepareDraw(cDraw* draw);
    virtual void drawParts(cDraw* draw, rModel* model, nDraw::Material** materials, const KzVector3& position,
                           s32 planeMask);
    virtual void cullCachedParts(cDraw* draw, nDraw::CommandCache* cache, rModel* model, s32 planeMask, u32 lodMask);

    // ---- materials ----
    rModel* getModel() const { return mpModel; }
    // The unit's material of an index; null at or past the material count.
    nDraw::Material* getMaterial(u32 index) const;
    // Nothing at or past the material count, nor when unchanged.
    void setMaterial(u32 index, nDraw::Material* material);
    u32 getMaterialNum() const { return mMaterialNum; }
    rMaterial* getMaterialData() const { return mpMaterialData; }
    void setMaterialData(rMaterial* materials);
    void resetAllMaterial();
    void releaseMaterials();
    void updateMaterials();

    // ---- caches ----
    void clearCaches();
    u32 getCacheMode() const { return mCacheMode; }
    void setCacheMode(u32 mode);
    nDraw::CommandCache* getCache(u32 index) const { return index < CACHE_NUM ? mpCache[index] : nullptr; }
    // The cache of the context's pass kind (NO_CACHE for none).
    static u32 cacheIndexOf(u32 passWord);

    // ---- parts ----
    bool isPartVisible(u32 part) const { return part < PARTS_MAX && ((mParts[part >> 5] >> (part & 31)) & 1); }
    void setPartVisible(u32 part, bool on);
    // "AllOn" (1) and "AllOff" (0).
    void setAllParts(u32 on);
    u32 getPartsBytesInUse() const { return mPartsBytes; }
    // One word of the part bits (0 past the last), and bits of one word shown or hidden.
    u32 getPartsWord(u32 word) const { return word < PARTS_MAX / 32 ? mParts[word] : 0u; }
    void showParts(u32 word, u32 bits) {
        if (word < PARTS_MAX / 32) mParts[word] |= bits;
    }
    void hideParts(u32 word, u32 bits) {
        if (word < PARTS_MAX / 32) mParts[word] &= ~bits;
    }

    // ---- flag word fields ----
    u32 getFlagA() const { return mFlagA; }
    u32 getFlagB() const { return mFlagB; }
    u32 getLightAttr() const { return field(mFlagA, 0, 4); }
    void setLightAttr(u32 v) { setField(&mFlagA, 0, 4, v); }
    bool getMultiShadowReceive() const { return field(mFlagA, 4, 1) != 0; }
    void setMultiShadowReceive(bool v) { setField(&mFlagA, 4, 1, v); }
    u32 getMaxNumGroup0MultiShadowReceive() const { return field(mFlagA, 5, 2); }
    void setMaxNumGroup0MultiShadowReceive(u32 v) { setField(&mFlagA, 5, 2, v); }
    u32 getMaxNumGroup1MultiShadowReceive() const { return field(mFlagA, 7, 2); }
    void setMaxNumGroup1MultiShadowReceive(u32 v) { setField(&mFlagA, 7, 2, v); }
    s32 getVFCullLevel() const { return signedField(mFlagB, 0, 6); }
    void setVFCullLevel(s32 v) { setField(&mFlagB, 0, 6, static_cast<u32>(v)); }
    s32 getLODType() const { return signedField(mFlagB, 9, 4); }
    void setLODType(s32 v) { setField(&mFlagB, 9, 4, static_cast<u32>(v)); }
    s32 getDebugFlags() const { return signedField(mFlagB, 13, 8); }
    void setDebugFlags(s32 v) { setField(&mFlagB, 13, 8, static_cast<u32>(v)); }
    s32 getShaderQuality() const { return signedField(mFlagB, 21, 4); }
    void setShaderQuality(s32 v) { setField(&mFlagB, 21, 4, static_cast<u32>(v)); }
    u32 getMaxLightNum() const { return field(mFlagB, 25, 4); }
    void setMaxLightNum(u32 v) { setField(&mFlagB, 25, 4, v); }
    bool getShaderAttributes() const { return field(mFlagB, 29, 1) != 0; }
    void setShaderAttributes(bool v) { setField(&mFlagB, 29, 1, v); }
    bool getDissolveEnable() const { return field(mFlagB, 30, 1) != 0; }
    void setDissolveEnable(bool v) { setField(&mFlagB, 30, 1, v); }
    bool getFixPosition() const { return field(mFlagB, 31, 1) != 0; }
    void setFixPosition(bool v) { setField(&mFlagB, 31, 1, v); }
    s32 getPriorityBias() const { return mPriorityBias; }
    void setPriorityBias(s32 bias);

    // ---- drawing helpers (uBaseModelDraw.cpp) ----
    // -1 when the model is culled, else the mask of the frustum planes it
    // lies wholly inside (63 all).
    s32 cullTest(cDraw* draw);
    KzVector3 getDrawPosition();
    // Shadow-receive switches, the single shadow and the ambient mask; the
    // culling result against the shadow's view (-1 none).
    s32 setupReceiveState(cDraw* draw);
    void setupPrimitiveState(cDraw* draw, const rModel::Primitive& primitive);
    s32 cullPrimitive(cDraw* draw, const rModel::Primitive& primitive, s32 planeMask);
    // Level-of-detail mask (1 high, 2 middle, 4 low) for a draw position.
    u32 getLODMask(cDraw* draw, const KzVector3& position) const;
    // A value in [0, 1), in single precision.
    static f32 hashNoise(f32 x, f32 y, f32 z);
    // Views in which the model was drawn.
    void updateViewDraw();
    void updateBounds();

    const KzSphere& getWorldSphere() const { return mWorldSphere; }
    const KzOBB& getWorldOBB() const { return mWorldOBB; }
    const KzSphere& getLightSphere() const { return mLightSphere; }
    u16 getViewDraw() const { return mViewDraw; }
    u16 getDrawnViews() const { return mDrawnViews; }

    u32 mLightGroup = 1;
    u32 mDrawPriority = 3;
    s32 mZPrepassDist = 2000;
    f32 mTransparency = 1.0f;
    f32 mLODLowDist = 1000.0f;
    f32 mLODMidDist = 3000.0f;
    KzVector3 mAmbientMask{1.0f, 0.0f, 0.0f, 0.0f};

protected:
    static u32 field(u32 word, u32 shift, u32 bits) { return (word >> shift) & ((1u << bits) - 1); }
    static s32 signedField(u32 word, u32 shift, u32 bits) {
        return static_cast<s32>(word << (32 - shift - bits)) >> (32 - bits);
    }
    static void setField(u32* word, u32 shift, u32 bits, u32 value) {
        const u32 mask = ((1u << bits) - 1) << shift;
        *word = (*word & ~mask) | ((value << shift) & mask);
    }
    // Per-primitive lights while recording: the base binds them only
    // without caches.
    virtual bool primitiveLightsOn(cDraw* draw) const;
    // The sort key of a primitive in a layer that is not depth-sorted: key
    // B (priority and depth) with the primitive's sort bias.
    virtual u32 unsortedLayerKey(cDraw* draw, const KzVector3& position, const rModel::Primitive& primitive,
                                 u32 keyB) const {
        return keyB + primitive.mSortBias;
    }
    // Further vertex streams of a primitive's draw (stream 0 and the index
    // buffer are set); the base adds none.
    virtual void addStreams(rModel* model, const rModel::Primitive& primitive, cDraw::StreamRecord* streams) {}
    // Called for each drawn primitive after its switches and states are set.
    virtual void onPrimitiveState(cDraw* draw, const rModel::Primitive& primitive) {}
    // The primitive loop of drawParts, in any pass.
    void recordParts(cDraw* draw, rModel* model, nDraw::Material** materials, const KzVector3& position,
                     s32 planeMask);
    // Records one primitive's draw (stream, sort key, lights, the draw).
    void recordPrimitive(cDraw* draw, rModel* model, const rModel::Primitive& primitive, u32 sortKey,
                         bool lights);
    // The sort keys of the depth-sorted layers (A) and of the others (B).
    u32 depthKeyA(cDraw* draw, const KzVector3& position) const;
    u32 depthKeyB(cDraw* draw, const KzVector3& position) const;
    f32 viewDepth(cDraw* draw, const KzVector3& point) const;
    // A depth truncated toward zero into 0..high (NaN 0).
    static s32 clampDepth(f32 value, s32 high);
    // The first bounding record's sphere in world space.
    KzSphere worldPrimitiveSphere(const rModel::Primitive& primitive) const;
    bool passesStaticTests(const rModel::Primitive& primitive, u32 passWord, u32 lodMask) const;

    rModel* mpModel = nullptr;
    rMaterial* mpMaterialData = nullptr;
    nDraw::Material** mpMaterials = nullptr;
    u32 mMaterialNum = 0;
    u32 mFlagA = 1u << 5 | 1u << 7;
    u32 mFlagB = 3u | 0xFu << 9 | 0xFu << 21 | 8u << 25;
    u32 mParts[PARTS_MAX / 32];
    s32 mPriorityBias = 0;
    u16 mViewDraw = 0;
    u16 mDrawnViews = 0;
    u32 mViewMark = 0;
    nDraw::Material* mInlineMaterials[rModel::INLINE_MATERIALS] = {};
    KzSphere mWorldSphere{KzVector3(0.0f, 0.0f, 0.0f, 100.0f)};
    KzOBB mWorldOBB{KzMatrix::identity(), KzVector3(1.0f, 1.0f, 1.0f, 0.0f)};
    KzSphere mLightSphere{KzVector3(0.0f, 0.0f, 0.0f, 100.0f)};
    nDraw::CommandCache* mpCache[CACHE_NUM] = {};
    s32 mCacheLODMask[CACHE_NUM] = {};
    // The context that owns each cache this frame (null none).
    const cDraw* mpCacheOwner[CACHE_NUM] = {};
    u32 mCacheMode = 0;
    u8 mPartsSnapshot[64] = {};
    u32 mPartsBytes = 0;

private:
    // Reflected accessors.
    KzObject* getModelObject() const;
    void setModelObject(KzObject* object);
    KzObject* getMaterialDataObject() const;
    void setMaterialDataObject(KzObject* object);
    u32 getViewDrawProperty() const { return mViewDraw; }
    void partsEvent(u32 on) { setAllParts(on); }
    bool getPartDisp(u32 index) const { return isPartVisible(index); }
    void setPartDisp(bool on, u32 index) { setPartVisible(index, on); }
    u32 getPartDispNum() const { return PARTS_DISP_NUM; }
    f32 getLightReceiver() const { return mLightSphere.pos.w; }
    void setLightReceiver(f32 r) { mLightSphere.pos.w = r; }
    u32 getDrawPriorityProperty() const { return mDrawPriority; }
    void setDrawPriorityProperty(u32 v) { mDrawPriority = v; }
    s32 getZPrepassProperty() const { return mZPrepassDist; }
    void setZPrepassProperty(s32 v) { mZPrepassDist = v; }
    u32 getCacheModeProperty() const { return mCacheMode; }
    void setCacheModeProperty(u32 v) { setCacheMode(v); }
    void clearCacheEvent() { clearCaches(); }
    void resetAllMaterialEvent() { resetAllMaterial(); }
    KzObject* getMaterialEntry(u32 index) const;
    void setMaterialEntry(KzObject* object, u32 index);
    u32 getMaterialCount() const { return mMaterialNum; }
    u32 getLightAttrProperty() const { return getLightAttr(); }
    void setLightAttrProperty(u32 v) { setLightAttr(v); }
    u32 getMaxLightNumProperty() const { return getMaxLightNum(); }
    void setMaxLightNumProperty(u32 v) { setMaxLightNum(v); }
    bool getMultiShadowProperty() const { return getMultiShadowReceive(); }
    void setMultiShadowProperty(bool v) { setMultiShadowReceive(v); }
    u32 getGroup0Property() const { return getMaxNumGroup0MultiShadowReceive(); }
    void setGroup0Property(u32 v) { setMaxNumGroup0MultiShadowReceive(v); }
    u32 getGroup1Property() const { return getMaxNumGroup1MultiShadowReceive(); }
    void setGroup1Property(u32 v) { setMaxNumGroup1MultiShadowReceive(v); }
    s32 getVFCullLevelProperty() const { return getVFCullLevel(); }
    void setVFCullLevelProperty(s32 v) { setVFCullLevel(v); }
    s32 getLODTypeProperty() const { return getLODType(); }
    void setLODTypeProperty(s32 v) { setLODType(v); }
    s32 getPriorityBiasProperty() const { return mPriorityBias; }
    void setPriorityBiasProperty(s32 v) { setPriorityBias(v); }
    s32 getShaderQualityProperty() const { return getShaderQuality(); }
    void setShaderQualityProperty(s32 v) { setShaderQuality(v); }
    bool getDissolveProperty() const { return getDissolveEnable(); }
    void setDissolveProperty(bool v) { setDissolveEnable(v); }
    bool getFixPositionProperty() const { return getFixPosition(); }
    void setFixPositionProperty(bool v) { setFixPosition(v); }
    bool getShaderAttributesProperty() const { return getShaderAttributes(); }
    void setShaderAttributesProperty(bool v) { setShaderAttributes(v); }
    u32 getDebugFlagsProperty() const { return static_cast<u32>(getDebugFlags()); }
    void setDebugFlagsProperty(u32 v) { setDebugFlags(static_cast<s32>(v)); }
};

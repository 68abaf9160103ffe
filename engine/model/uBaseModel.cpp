#include "engine/model/uBaseModel.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/render/nDrawCommandCache.h"
#include "engine/render/nDrawMaterial.h"
#include "engine/render/rMaterial.h"
#include "engine/scene/sCamera.h"

KZ_DTI_DEFINE(uBaseModel, uCoord, 0, 0);

namespace {

void baseModelRelease(cResource* resource) {
    if (resource) resource->release();
}

}  // namespace

uBaseModel::uBaseModel() {
    mDrawMode = 7;
    mPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    mQuat = KzVector3(0.0f, 0.0f, 0.0f, 1.0f);
    mScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    mLocalMatrix = KzMatrix::identity();
    mWorldMatrix = KzMatrix::identity();
    std::memset(mParts, 0xFF, sizeof(mParts));
    for (const cDraw*& owner : mpCacheOwner) owner = nullptr;
}

uBaseModel::~uBaseModel() {
    releaseMaterials();
    baseModelRelease(mpMaterialData);
    mpMaterialData = nullptr;
    baseModelRelease(mpModel);
    mpModel = nullptr;
    clearCaches();
}

void uBaseModel::createProperty(KzPropertyList* list) {
    uCoord::createProperty(list);
    using P = KzProperty;
    const u16 group = P::ATTR_NOSAVE | P::ATTR_0004;
    list->add(P::group("ModelData", group));
    KzProperty model{};
    model.initCustomAccessor(this, "mpModel", "resource", P::getterOf<P::TYPE_CLASSREF, &uBaseModel::getModelObject>(),
                             P::setterOf<P::TYPE_CLASSREF, &uBaseModel::setModelObject>(), 0, nullptr, nullptr);
    list->add(model);
    KzProperty materials{};
    materials.initCustomAccessor(this, "mpMaterialData", "resource",
                                 P::getterOf<P::TYPE_CLASSREF, &uBaseModel::getMaterialDataObject>(),
                                 P::setterOf<P::TYPE_CLASSREF, &uBaseModel::setMaterialDataObject>(), 0, nullptr,
                                 nullptr);
    list->add(materials);
    list->add(P::accessor<P::TYPE_U32, &uBaseModel::getViewDrawProperty>("mViewDraw", 0x83, this));
    list->add(P::group("Parts", P::ATTR_NOSAVE));
    list->add(P::event32<&uBaseModel::partsEvent>("AllOn", this, 1));
    list->add(P::event32<&uBaseModel::partsEvent>("AllOff", this, 0));
    list->add(P::accessorArray<P::TYPE_BOOL, &uBaseModel::getPartDisp, &uBaseModel::setPartDisp,
                               &uBaseModel::getPartDispNum, nullptr>("PartsDisp", 0xA0, this));
    list->add(P::group("Lighting", group));
    list->add(P::field("mLightGroup", 0x800, this, &mLightGroup));
    list->add(P::accessor<P::TYPE_U32, &uBaseModel::getLightAttrProperty, &uBaseModel::setLightAttrProperty>(
        "mLightAttr", 0x80, this));
    list->add(P::accessor<P::TYPE_U32, &uBaseModel::getMaxLightNumProperty, &uBaseModel::setMaxLightNumProperty>(
        "mMaxLightNum", 0x80, this));
    list->add(P::accessor<P::TYPE_F32, &uBaseModel::getLightReceiver, &uBaseModel::setLightReceiver>("LightReciver",
                                                                                                      0, this));
    list->add(P::group("Shadow", group));
    list->add(P::accessor<P::TYPE_BOOL, &uBaseModel::getMultiShadowProperty, &uBaseModel::setMultiShadowProperty>(
        "mMultiShadowReceive", 0x80, this));
    list->add(P::accessor<P::TYPE_U32, &uBaseModel::getGroup0Property, &uBaseModel::setGroup0Property>(
        "mMaxNumGroup0MultiShadowReceive", 0x80, this));
    list->add(P::accessor<P::TYPE_U32, &uBaseModel::getGroup1Property, &uBaseModel::setGroup1Property>(
        "mMaxNumGroup1MultiShadowReceive", 0x80, this));
    list->add(P::group("AmbientMask", group));
    list->add(P::field("mAmbientMask", P::TYPE_VECTOR4, 0, this, &mAmbientMask));
    list->add(P::group("Render", group));
    list->add(P::accessor<P::TYPE_S32, &uBaseModel::getVFCullLevelProperty, &uBaseModel::setVFCullLevelProperty>(
        "mVFCullLevel", 0x80, this));
    list->add(P::accessor<P::TYPE_S32, &uBaseModel::getLODTypeProperty, &uBaseModel::setLODTypeProperty>(
        "mLODType", 0x80, this));
    list->add(P::accessor<P::TYPE_S32, &uBaseModel::getZPrepassProperty, &uBaseModel::setZPrepassProperty>(
        "mZPrepassDist", 0x80, this));
    list->add(P::field("mLODLowDist", 0, this, &mLODLowDist));
    list->add(P::field("mLODMidDist", 0, this, &mLODMidDist));
    list->add(P::accessor<P::TYPE_U32, &uBaseModel::getDrawPriorityProperty, &uBaseModel::setDrawPriorityProperty>(
        "mDrawPriority", 0x80, this));
    list->add(P::accessor<P::TYPE_S32, &uBaseModel::getPriorityBiasProperty, &uBaseModel::setPriorityBiasProperty>(
        "mPriorityBias", 0x80, this));
    list->add(P::accessor<P::TYPE_S32, &uBaseModel::getShaderQualityProperty,
                          &uBaseModel::setShaderQualityProperty>("mShaderQuality", 0x80, this));
    list->add(P::field("mTransparency", 0, this, &mTransparency));
    list->add(P::accessor<P::TYPE_BOOL, &uBaseModel::getDissolveProperty, &uBaseModel::setDissolveProperty>(
        "mDissolveEnable", 0x80, this));
    list->add(P::accessor<P::TYPE_BOOL, &uBaseModel::getFixPositionProperty, &uBaseModel::setFixPositionProperty>(
        "mFixPosition", 0x80, this));
    list->add(P::accessor<P::TYPE_BOOL, &uBaseModel::getShaderAttributesProperty,
                          &uBaseModel::setShaderAttributesProperty>("mShaderAttributes", 0x80, this));
    list->add(P::accessor<P::TYPE_U32, &uBaseModel::getCacheModeProperty, &uBaseModel::setCacheModeProperty>(
        "mCacheMode", 0x80, this));
    list->add(P::event<&uBaseModel::clearCacheEvent>("Clear Cache", this));
    list->add(P::group("Debug", group));
    list->add(P::accessor<P::TYPE_U32, &uBaseModel::getDebugFlagsProperty, &uBaseModel::setDebugFlagsProperty>(
        "mDebugFlags", 0x80, this));
    list->add(P::group("Material", group));
    list->add(P::accessorArray<P::TYPE_CLASSREF, &uBaseModel::getMaterialEntry, &uBaseModel::setMaterialEntry,
                               &uBaseModel::getMaterialCount, nullptr>("mpMaterials", 0xA3, this));
    list->add(P::groupEnd());
    list->add(P::event<&uBaseModel::resetAllMaterialEvent>("Reset All Material", this));
}

// ---- the model and its materials ----

KzObject* uBaseModel::getModelObject() const { return mpModel; }

void uBaseModel::setModelObject(KzObject* object) {
    setModel(object && object->isKindOf(rModel::DTI) ? static_cast<rModel*>(object) : nullptr);
}

KzObject* uBaseModel::getMaterialDataObject() const { return mpMaterialData; }

void uBaseModel::setMaterialDataObject(KzObject* object) {
    setMaterialData(object && object->isKindOf(rMaterial::DTI) ? static_cast<rMaterial*>(object) : nullptr);
}

KzObject* uBaseModel::getMaterialEntry(u32 index) const { return getMaterial(index); }

void uBaseModel::setMaterialEntry(KzObject* object, u32 index) {
    setMaterial(index, object && object->isKindOf(nDraw::Material::DTI) ? static_cast<nDraw::Material*>(object)
                                                                         : nullptr);
}

void uBaseModel::setModel(rModel* model) {
    if (model == mpModel) return;
    baseModelRelease(mpModel);
    mpModel = nullptr;
    clearCaches();
    if (model) model->addRef();
    releaseMaterials();
    nDraw::Material** array = nullptr;
    u32 count = 0;
    if (model) {
        count = model->mMaterialNum;
        if (count <= rModel::INLINE_MATERIALS) {
            array = mInlineMaterials;
        } else {
            array = static_cast<nDraw::Material**>(DTI.getAllocator()->alloc(sizeof(nDraw::Material*) * count, 16));
            if (!array) count = 0;
        }
        if (array) std::memset(array, 0, sizeof(nDraw::Material*) * std::max<u32>(count, 1));
        u32 largest = 0;
        for (u32 i = 0; i < model->mGroupNum; ++i) largest = std::max(largest, model->mpGroup[i].mPart);
        mPartsBytes = std::min<u32>(largest / 32 * 4 + 4, sizeof(mPartsSnapshot));
        mLODLowDist = static_cast<f32>(model->mLODLowDist);
        mLODMidDist = static_cast<f32>(model->mLODMidDist);
    } else {
        mPartsBytes = 0;
        mLODLowDist = 1000.0f;
        mLODMidDist = 3000.0f;
    }
    mpMaterials = array;
    mMaterialNum = count;
    mpModel = model;
    resetAllMaterial();
}

nDraw::Material* uBaseModel::getMaterial(u32 index) const {
    return mpMaterials && index < mMaterialNum ? mpMaterials[index] : nullptr;
}

void uBaseModel::setMaterial(u32 index, nDraw::Material* material) {
    if (!mpMaterials || index >= mMaterialNum || mpMaterials[index] == material) return;
    if (mpMaterials[index]) mpMaterials[index]->release();
    if (material) material->addRef();
    mpMaterials[index] = material;
    clearCaches();
}

void uBaseModel::setMaterialData(rMaterial* materials) {
    if (materials == mpMaterialData) return;
    baseModelRelease(mpMaterialData);
    if (materials) static_cast<cResource*>(materials)->addRef();
    mpMaterialData = materials;
    resetAllMaterial();
}

void uBaseModel::resetAllMaterial() {
    if (!mpModel) return;
    for (u32 i = 0; i < mMaterialNum; ++i) {
        if (mpMaterials[i]) mpMaterials[i]->release();
        mpMaterials[i] = nullptr;
        nDraw::Material* copy = nullptr;
        if (mpMaterialData) {
            const char* name = mpModel->getMaterialName(i);
            nDraw::Material* source = mpMaterialData->findMaterial(name ? name : "Invalid");
            copy = source ? source->clone() : new nDraw::MaterialNull;
        } else if (nDraw::Material* source = mpModel->getMaterial(i)) {
            copy = source->clone();
        }
        mpMaterials[i] = copy;
        clearCaches();
        if (!copy) continue;
        const u32 option = copy->getChoice(MATERIAL_SWITCH);
        if (option == NOISE_OPTION_A || option == NOISE_OPTION_B) mFlagA |= A_MATERIAL_NOISE;
        if (option == INVERSE_WORLD_OPTION) mFlagA |= A_INVERSE_WORLD;
    }
}

void uBaseModel::releaseMaterials() {
    if (mpMaterials) {
        for (u32 i = 0; i < mMaterialNum; ++i)
            if (mpMaterials[i]) mpMaterials[i]->release();
        if (mpMaterials != mInlineMaterials) DTI.getAllocator()->free(mpMaterials);
    }
    std::memset(mInlineMaterials, 0, sizeof(mInlineMaterials));
    mMaterialNum = 0;
    mpMaterials = nullptr;
}

void uBaseModel::updateMaterials() {
    if (!mpModel) return;
    for (u32 i = 0; i < mMaterialNum; ++i)
        if (mpMaterials[i]) mpMaterials[i]->update(mDeltaTime);
}

// ---- caches ----

void uBaseModel::clearCaches() {
    for (nDraw::CommandCache*& cache : mpCache) {
        if (cache) cache->release();
        cache = nullptr;
    }
}

void uBaseModel::setCacheMode(u32 mode) {
    if (mode == mCacheMode) return;
    mCacheMode = mode;
    clearCaches();
}

u32 uBaseModel::cacheIndexOf(u32 passWord) {
    if (passWord & 0x0001) return 0;
    if (passWord & 0x0008) return 2;
    if (passWord & 0x0200) return 4;
    if (passWord & 0x0004) return 1;
    if (passWord & 0x0100) return 3;
    return NO_CACHE;
}

// ---- parts and fields ----

void uBaseModel::setPartVisible(u32 part, bool on) {
    if (part >= PARTS_MAX) return;
    const u32 bit = 1u << (part & 31);
    mParts[part >> 5] = on ? (mParts[part >> 5] | bit) : (mParts[part >> 5] & ~bit);
}

void uBaseModel::setAllParts(u32 on) { std::memset(mParts, on ? 0xFF : 0, sizeof(mParts)); }

void uBaseModel::setPriorityBias(s32 bias) {
    mPriorityBias = std::clamp(bias, -PRIORITY_BIAS_LIMIT, PRIORITY_BIAS_LIMIT);
}

bool uBaseModel::getBoundingSphere(KzVector3* sphere) {
    if (!mpModel) return false;
    if (sphere) *sphere = mWorldSphere.pos;
    return true;
}

const char* uBaseModel::getName() {
    if (!mpModel) return getDTI()->getName();
    const char* path = mpModel->getPath();
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

// ---- frame steps ----

void uBaseModel::move() {
    updateViewDraw();
    updateLocalMatrix();
    updateWorldMatrix();
}

void uBaseModel::updateViewDraw() {
    const u32 views = getDrawView();
    if (isActiveShown()) {
        if (mViewMark & 1) {
            mViewDraw = mDrawnViews;
            mDrawnViews = static_cast<u16>(views);
            mViewMark &= ~1u;
        }
        mViewDraw &= static_cast<u16>(views);
        if (sCamera* camera = sCamera::getInstance()) {
            for (u32 i = 0; i < sCamera::VIEWPORT_NUM; ++i) {
                const sCamera::Viewport* viewport = camera->getViewport(i);
                if (viewport && !viewport->mVisible) mViewDraw &= static_cast<u16>(~(1u << i));
            }
        }
    } else {
        mViewMark &= ~1u;
        mViewDraw = 0;
        mDrawnViews = static_cast<u16>(views);
    }
}

void uBaseModel::updateWorldMatrix() {
    uCoord::updateWorldMatrix();
    const auto& m = mWorldMatrix.m;
    bool identity = true;
    for (u32 r = 0; r < 3 && identity; ++r)
        for (u32 c = 0; c < 3 && identity; ++c) identity = m[r][c] == (r == c ? 1.0f : 0.0f);
    mFlagB = identity ? (mFlagB & ~B_ROTATED) : (mFlagB | B_ROTATED);
    const bool moved = !(m[3][0] == 0.0f && m[3][1] == 0.0f && m[3][2] == 0.0f && m[3][3] == 1.0f);
    mFlagB = moved ? (mFlagB | B_MOVED) : (mFlagB & ~B_MOVED);
    updateBounds();
}

void uBaseModel::updateBounds() {
    if (!mpModel) return;
    const KzSphere& sphere = mpModel->mBoundingSphere;
    KzVector3 centre = mWorldMatrix.transformPoint(KzVector3(sphere.pos.x, sphere.pos.y, sphere.pos.z, 1.0f));
    const f32 scale = std::max({mScale.x, mScale.y, mScale.z});
    mWorldSphere.pos = KzVector3(centre.x, centre.y, centre.z, sphere.pos.w * scale);
    const KzVector3& lo = mpModel->mBoxMin;
    const KzVector3& hi = mpModel->mBoxMax;
    const KzVector3 mid((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f);
    KzMatrix box = mWorldMatrix;
    const KzVector3 boxCentre = mWorldMatrix.transformPoint(mid);
    box.m[3][0] = boxCentre.x;
    box.m[3][1] = boxCentre.y;
    box.m[3][2] = boxCentre.z;
    box.m[3][3] = 1.0f;
    mWorldOBB.coord = box;
    mWorldOBB.extent = KzVector3(hi.x - mid.x, hi.y - mid.y, hi.z - mid.z, 0.0f);
    mLightSphere.pos = KzVector3(centre.x, centre.y, centre.z, mLightSphere.pos.w);
}

void uBaseModel::finalMove() {
    updateMaterials();
    if (mCacheMode == 0) return;
    for (const cDraw*& owner : mpCacheOwner) owner = nullptr;
    if (std::memcmp(mParts, mPartsSnapshot, mPartsBytes) != 0) {
        std::memcpy(mPartsSnapshot, mParts, mPartsBytes);
        clearCaches();
    }
}

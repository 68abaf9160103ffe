#include "prog/game/unit/rAttachModelParam.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rAttachModelParam, cResource, 0, 0);
KZ_DTI_DEFINE(uAttachModel, uGameModel, 0, 0);

namespace {

u32 ampWord(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

f32 ampFloat(const u8* p) {
    const u32 bits = ampWord(p);
    f32 f;
    std::memcpy(&f, &bits, 4);
    return f;
}

void ampPut(u8* p, u32 v) {
    for (u32 i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

void ampPutFloat(u8* p, f32 f) {
    u32 bits;
    std::memcpy(&bits, &f, 4);
    ampPut(p, bits);
}

KzVector3 ampVector(const u8* p) { return KzVector3(ampFloat(p), ampFloat(p + 4), ampFloat(p + 8), ampFloat(p + 12)); }

void ampPutVector(u8* p, const KzVector3& v) {
    ampPutFloat(p, v.x);
    ampPutFloat(p + 4, v.y);
    ampPutFloat(p + 8, v.z);
    ampPutFloat(p + 12, v.w);
}

}  // namespace

void rAttachModelParam::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mPos", 0, this, &mData.mPos));
    list->add(P::field("mScale", 0, this, &mData.mScale));
    list->add(P::field("mAngle", 0, this, &mData.mAngle));
    list->add(P::field("mOrder", 0, this, &mData.mOrder));
    list->add(P::field("mParentNo", 0, this, &mData.mParentNo));
    list->add(P::field("mParentFlags", 0, this, &mData.mParentFlags));
}

bool rAttachModelParam::load(KzStream* stream) {
    mData = Data{};
    u8 bytes[FILE_SIZE];
    if (!stream || stream->read(bytes, FILE_SIZE) != FILE_SIZE) return false;
    if (ampWord(bytes) != MAGIC) return false;
    const u8* d = bytes + 8;
    mData.mPos = ampVector(d);
    mData.mScale = ampVector(d + 16);
    mData.mAngle = ampVector(d + 32);
    mData.mOrder = static_cast<s32>(ampWord(d + 48));
    mData.mParentNo = static_cast<s32>(ampWord(d + 52));
    mData.mParentFlags = ampWord(d + 56);
    mData.mPad = ampWord(d + 60);
    return true;
}

bool rAttachModelParam::save(KzStream* stream) {
    if (!stream) return false;
    u8 bytes[FILE_SIZE] = {};
    ampPut(bytes, MAGIC);
    ampPut(bytes + 4, VERSION);
    u8* d = bytes + 8;
    ampPutVector(d, mData.mPos);
    ampPutVector(d + 16, mData.mScale);
    ampPutVector(d + 32, mData.mAngle);
    ampPut(d + 48, static_cast<u32>(mData.mOrder));
    ampPut(d + 52, static_cast<u32>(mData.mParentNo));
    ampPut(d + 56, mData.mParentFlags);
    ampPut(d + 60, mData.mPad);
    return stream->write(bytes, FILE_SIZE) == FILE_SIZE;
}

uAttachModel::~uAttachModel() { setAttachParam(nullptr); }

void uAttachModel::createProperty(KzPropertyList* list) {
    uGameModel::createProperty(list);
    using P = KzProperty;
    KzProperty param{};
    param.initCustomAccessor(this, "mAttachParam", "resource",
                             P::getterOf<P::TYPE_CLASSREF, &uAttachModel::getAttachParamObject>(),
                             P::setterOf<P::TYPE_CLASSREF, &uAttachModel::setAttachParamObject>(), 0, nullptr,
                             nullptr);
    list->add(param);
}

void uAttachModel::setAttachParam(rAttachModelParam* param) {
    if (param == mAttachParam) return;
    if (param) param->addRef();
    rAttachModelParam* old = mAttachParam;
    mAttachParam = param;
    if (old) old->release();
}

void uAttachModel::setAttachParamObject(KzObject* object) {
    setAttachParam(object && object->isKindOf(rAttachModelParam::DTI) ? static_cast<rAttachModelParam*>(object)
                                                                      : nullptr);
}

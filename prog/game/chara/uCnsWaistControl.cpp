#include "prog/game/chara/uCnsWaistControl.h"

#include <cstring>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "prog/game/chara/CharaJointMath.h"

KZ_DTI_DEFINE_NO_FACTORY(uCnsBase, uConstraint, 0, 0);
KZ_DTI_DEFINE_NO_FACTORY(uCnsRotateBase, uCnsBase, 0, 0);
KZ_DTI_DEFINE(uCnsRotate, uCnsRotateBase, 0, 0);
KZ_DTI_DEFINE(uCnsRotateY, uCnsRotateBase, 0, 0);
KZ_DTI_DEFINE(uCnsRotateZ, uCnsRotateBase, 0, 0);
KZ_DTI_DEFINE(uCnsOffset, uCnsBase, 0, 0);
KZ_DTI_DEFINE(rCnsWaistControl, rConstraint, 0, 0);
KZ_DTI_DEFINE(uCnsWaistControl, uConstraint, 0, 0);
CSCOPED_RESOURCE_DEFINE(rCnsWaistControl);

namespace {
void cwcPutU32(KzStream* stream, u32 v, bool* ok) {
    const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)};
    if (stream->write(b, 4) != 4) *ok = false;
}
void cwcPutF32(KzStream* stream, f32 f, bool* ok) {
    u32 v;
    std::memcpy(&v, &f, 4);
    cwcPutU32(stream, v, ok);
}
}  // namespace

// ---- children ----

uCnsBase::~uCnsBase() { uModel::Constraint::detach(this); }

void uCnsBase::createProperty(KzPropertyList* list) {
    uConstraint::createProperty(list);
    list->add(KzProperty::group("uCnsBase"));
    list->add(KzProperty::field("mJointNo", 0, this, &mJointNo));
    list->add(KzProperty::field("mParentRotateX", 0, this, &mParentRotateX));
    list->add(KzProperty::groupEnd());
}

void uCnsBase::kill() {
    uConstraint::kill();
    onModelDetached();
}

void uCnsBase::onModelAttached() {
    if (mJointNo >= 0) uModel::Constraint::attach(this, mpModel, static_cast<u32>(mJointNo));
}

void uCnsBase::onModelDetached() { uModel::Constraint::detach(this); }

void uCnsBase::setParam(const WaistControlParam& param) {
    mJointNo = param.mJointNo;
    mRotatePlus = param.mRotatePlus;
    mRotateMinus = param.mRotateMinus;
}

void uCnsRotateBase::createProperty(KzPropertyList* list) {
    uCnsBase::createProperty(list);
    list->add(KzProperty::group("uCnsRotateBase"));
    list->add(KzProperty::field("+Rotate", 0, this, &mRotatePlus));
    list->add(KzProperty::field("-Rotate", 0, this, &mRotateMinus));
    list->add(KzProperty::groupEnd());
}

void uCnsRotateBase::solve(uModel::Joint* joint, uModel* model) {
    if (!mEnable || mBlendWeight <= 0.0f || !joint || !model) return;
    const f32* a = model->getWorldMatrix().m[axisRow()];
    nCharaJoint::turnAxes(joint->mWmat, nCharaJoint::axisRotation(a[0], a[1], a[2], inputAngle()));
}

void uCnsOffset::createProperty(KzPropertyList* list) {
    uCnsBase::createProperty(list);
    list->add(KzProperty::group("uCnsOffset"));
    list->add(KzProperty::field("+Rotate", 0, this, &mRotatePlus));
    list->add(KzProperty::field("-Rotate", 0, this, &mRotateMinus));
    list->add(KzProperty::field("+Offset", 0, this, &mOffsetPlus));
    list->add(KzProperty::field("-Offset", 0, this, &mOffsetMinus));
    list->add(KzProperty::groupEnd());
}

void uCnsOffset::setParam(const WaistControlParam& param) {
    uCnsBase::setParam(param);
    mOffsetPlus = KzVector3(param.mOffsetPlus[0], param.mOffsetPlus[1], param.mOffsetPlus[2], 0.0f);
    mOffsetMinus = KzVector3(param.mOffsetMinus[0], param.mOffsetMinus[1], param.mOffsetMinus[2], 0.0f);
}

void uCnsOffset::solve(uModel::Joint* joint, uModel* model) {
    if (!mEnable || mBlendWeight <= 0.0f || !joint || !model) return;
    const f32 x = mParentRotateX;
    const KzVector3 v = x >= 0.0f ? mOffsetPlus * (mRotatePlus * x) : mOffsetMinus * (mRotateMinus * x);
    const KzMatrix& m = model->getWorldMatrix();
    f32 d[3];
    for (u32 c = 0; c < 3; ++c) d[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c];
    const f32 w = mBlendWeight < 1.0f ? mBlendWeight : 1.0f;
    nCharaJoint::shiftPosition(joint->mWmat, d[0], d[1], d[2], w);
}

// ---- the resource ----

bool rCnsWaistControl::load(KzStream* stream) {
    unload();
    if (!stream) return false;
    const u64 size = stream->getSize();
    KzBufferedReader reader(stream);
    const u64 start = reader.tell();
    if (size < start + 12) return false;
    const u32 tag = reader.readU32();
    const u32 version = reader.readU32();
    const u32 count = reader.readU32();
    if (tag != TAG || version != VERSION) return false;
    if (u64{count} * ENTRY_SIZE > size - start - 12) return false;
    std::vector<WaistControlParam> params(count);
    for (WaistControlParam& p : params) {
        p.mClassId = reader.readU32();
        p.mJointNo = reader.readS32();
        p.mRotatePlus = reader.readF32();
        p.mRotateMinus = reader.readF32();
        for (f32& f : p.mOffsetPlus) f = reader.readF32();
        for (f32& f : p.mOffsetMinus) f = reader.readF32();
    }
    mParams = std::move(params);
    return true;
}

bool rCnsWaistControl::save(KzStream* stream) {
    if (!stream) return false;
    bool ok = true;
    cwcPutU32(stream, TAG, &ok);
    cwcPutU32(stream, VERSION, &ok);
    cwcPutU32(stream, getCount(), &ok);
    for (const WaistControlParam& p : mParams) {
        cwcPutU32(stream, p.mClassId, &ok);
        cwcPutU32(stream, static_cast<u32>(p.mJointNo), &ok);
        cwcPutF32(stream, p.mRotatePlus, &ok);
        cwcPutF32(stream, p.mRotateMinus, &ok);
        for (f32 f : p.mOffsetPlus) cwcPutF32(stream, f, &ok);
        for (f32 f : p.mOffsetMinus) cwcPutF32(stream, f, &ok);
    }
    return ok;
}

// ---- the group ----

uCnsWaistControl::~uCnsWaistControl() { clearChildren(); }

void uCnsWaistControl::clearChildren() {
    for (uCnsBase* child : mConstraints) {
        child->onModelDetached();
        delete child;
    }
    mConstraints.clear();
}

void uCnsWaistControl::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uConstraint::createProperty(list);
    // The blend entries of the base, with setters that reach the children.
    list->add(P::accessor<P::TYPE_F32, &uCnsWaistControl::getBlendProperty, &uCnsWaistControl::setBlendValue>(
        "mBlend", P::ATTR_ACCESSOR, this));
    list->add(P::accessor<P::TYPE_F32, &uCnsWaistControl::getBlendSpeedProperty, &uCnsWaistControl::setBlendSpeed>(
        "mBlendSpeed", P::ATTR_ACCESSOR, this));
    list->add(P::group("uCnsWaistControl"));
    list->add(P::group("param"));
    list->add(P::field("mRotateX", 0, this, &mRotateX));
    KzProperty resource{};
    resource.initCustomAccessor(this, "mResource", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uCnsWaistControl::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uCnsWaistControl::setResourceObject>(), 0, nullptr,
                                nullptr);
    list->add(resource);
    list->add(P::groupEnd());
    list->add(P::groupEnd());
    list->add(P::accessorArray<P::TYPE_CLASSREF, &uCnsWaistControl::getChildObject, nullptr,
                               &uCnsWaistControl::getChildCountProperty, nullptr>("mConstraints", P::ATTR_NOSAVE,
                                                                                   this));
}

void uCnsWaistControl::setResourceObject(KzObject* object) {
    setResource(object && object->isKindOf(cResource::DTI) ? static_cast<cResource*>(object) : nullptr);
}

void uCnsWaistControl::init() {
    uConstraint::init();
    for (uCnsBase* child : mConstraints) child->init();
}

void uCnsWaistControl::kill() {
    uConstraint::kill();
    for (uCnsBase* child : mConstraints) child->kill();
    mIsAttached = false;
}

void uCnsWaistControl::draw(cDraw* draw) {
    for (uCnsBase* child : mConstraints) child->draw(draw);
}

void uCnsWaistControl::bindModel(uModel* model) {
    uConstraint::bindModel(model);
    for (uCnsBase* child : mConstraints) child->bindModel(model);
}

void uCnsWaistControl::onModelAttached() {
    for (uCnsBase* child : mConstraints) child->onModelAttached();
    mIsAttached = true;
}

void uCnsWaistControl::onModelDetached() {
    for (uCnsBase* child : mConstraints) child->onModelDetached();
    mIsAttached = false;
}

void uCnsWaistControl::setResource(cResource* resource) {
    onModelDetached();
    rCnsWaistControl* settings =
        resource && resource->isKindOf(rCnsWaistControl::DTI) ? static_cast<rCnsWaistControl*>(resource) : nullptr;
    mResource.set(settings);
    clearChildren();
    for (u32 i = 0; settings && i < settings->getCount(); ++i) {
        const WaistControlParam& param = *settings->getParam(i);
        // Only the child units are made: a file naming any other class makes nothing.
        KzDTI* dti = KzDTI::findById(param.mClassId);
        if (!dti || !dti->isKindOf(&uCnsBase::DTI)) continue;
        KzObject* object = dti->newInstance();
        if (!object) continue;
        uCnsBase* child = static_cast<uCnsBase*>(object);
        child->setParam(param);
        mConstraints.push_back(child);
    }
    bindModel(mpModel);
    for (uCnsBase* child : mConstraints) {
        child->mBlend = mBlend;
        child->mBlendSpeed = mBlendSpeed;
    }
    onModelAttached();
}

void uCnsWaistControl::move() {
    if (!mIsAttached) return;
    uConstraint::move();
    for (uCnsBase* child : mConstraints) child->setParentRotateX(mRotateX);
    for (uCnsBase* child : mConstraints) child->move();
    if (mBlendWeight <= 0.0f && mBlend <= 0.0f) onModelDetached();
}

void uCnsWaistControl::setBlend(f32 blend, f32 speed) {
    mBlend = blend;
    mBlendSpeed = speed;
    for (uCnsBase* child : mConstraints) {
        child->mBlend = blend;
        child->mBlendSpeed = speed;
    }
}

void uCnsWaistControl::setBlendValue(f32 blend) {
    mBlend = blend;
    for (uCnsBase* child : mConstraints) child->mBlend = blend;
}

void uCnsWaistControl::setBlendSpeed(f32 speed) {
    mBlendSpeed = speed;
    for (uCnsBase* child : mConstraints) child->mBlendSpeed = speed;
}

void uCnsWaistControl::setBlendWeight(f32 weight) {
    mBlendWeight = weight;
    for (uCnsBase* child : mConstraints) child->mBlendWeight = weight;
}

f32 uCnsWaistControl::getRotateAngle(u32 jointNo) const {
    for (const uCnsBase* child : mConstraints)
        if (child->mJointNo == static_cast<s32>(jointNo) && child->getDTI() == &uCnsRotate::DTI)
            return static_cast<const uCnsRotate*>(child)->getAppliedAngle();
    return 0.0f;
}

uCnsBase* uCnsWaistControl::findChild(u32 jointNo, u32* index) const {
    for (u32 i = 0; i < mConstraints.size(); ++i) {
        if (mConstraints[i]->mJointNo != static_cast<s32>(jointNo)) continue;
        if (index) *index = i;
        return mConstraints[i];
    }
    return nullptr;
}

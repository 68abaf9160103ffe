// The rotate-limit constraint and its resource.
#include "engine/constraint/uCnsRotateLimit.h"

#include <algorithm>

#include "engine/constraint/CnsBind.h"
#include "engine/constraint/CnsMath.h"
#include "engine/constraint/rCnsSimple.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(rCnsRotateLimit, rConstraint, 0, 0);
KZ_DTI_DEFINE(uCnsRotateLimit, uConstraint, 0, 0);

// ---- the resource ----

rCnsRotateLimit::rCnsRotateLimit() { setAttr(16); }

bool rCnsRotateLimit::load(KzStream* stream) {
    if (!stream) return false;
    KzBufferedReader reader(stream, 4096);
    u8 b[FILE_SIZE];
    if (reader.read(b, FILE_SIZE) != FILE_SIZE) return false;
    if (nCnsFile::getU32(b) != TAG || nCnsFile::getU32(b + 4) != 0) return false;
    mID = nCnsFile::getU32(b + 8);
    mPri = nCnsFile::getU32(b + 12);
    mData.jointNo = b[16];
    mData.order = b[17];
    mData.axis = b[18];
    for (u32 i = 0; i < 3; ++i) {
        mData.rotMax[i] = nCnsFile::getF32(b + 20 + 4 * i);
        mData.rotMin[i] = nCnsFile::getF32(b + 32 + 4 * i);
    }
    return true;
}

void rCnsRotateLimit::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    rConstraint::createProperty(list);
    list->add(P::field("mData.jointNo", 0, this, &mData.jointNo));
    list->add(P::field("mData.order", 0, this, &mData.order));
    list->add(P::field("mData.axis", 0, this, &mData.axis));
    list->add(P::field("mData.rotMax", P::TYPE_FLOAT3, 0, this, &mData.rotMax));
    list->add(P::field("mData.rotMin", P::TYPE_FLOAT3, 0, this, &mData.rotMin));
}

// ---- the unit ----

uCnsRotateLimit::uCnsRotateLimit() = default;

uCnsRotateLimit::~uCnsRotateLimit() {
    onModelDetached();
    cnsReleaseResource(mpResouce);
}

void uCnsRotateLimit::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using U = uCnsRotateLimit;
    uConstraint::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "mpResouce", "resource", P::getterOf<P::TYPE_CLASSREF, &U::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &U::setResourceObject>(), 0, nullptr, nullptr);
    list->add(resource);
    list->add(P::accessor<P::TYPE_U32, &U::getJointProperty, &U::setJointProperty>("Joint", 0, this));
    list->add(P::accessor<P::TYPE_U32, &U::getOrderProperty, &U::setOrderProperty>("Order", 0, this));
    list->add(P::accessor<P::TYPE_U32, &U::getAxisProperty, &U::setAxisProperty>("Axis", 0, this));
    list->add(P::accessor<P::TYPE_VECTOR3, &U::getRotMaxProperty, &U::setRotMaxProperty>("RotMax", 0, this));
    list->add(P::accessor<P::TYPE_VECTOR3, &U::getRotMinProperty, &U::setRotMinProperty>("RotMin", 0, this));
}

void uCnsRotateLimit::setRotMax(const KzVector3& d) {
    const f32 k = nCnsMath::kDegToRad, pi = nCnsMath::kPi;
    mRotMax = KzVector3(std::clamp(d.x * k, 0.0f, pi), std::clamp(d.y * k, 0.0f, pi), std::clamp(d.z * k, 0.0f, pi),
                        0.0f);
}

void uCnsRotateLimit::setRotMin(const KzVector3& d) {
    const f32 k = nCnsMath::kDegToRad, pi = nCnsMath::kPi;
    mRotMin = KzVector3(std::clamp(d.x * k, -pi, 0.0f), std::clamp(d.y * k, -pi, 0.0f),
                        std::clamp(d.z * k, -pi, 0.0f), 0.0f);
}

KzVector3 uCnsRotateLimit::getRotMax() const { return mRotMax * nCnsMath::kRadToDeg; }
KzVector3 uCnsRotateLimit::getRotMin() const { return mRotMin * nCnsMath::kRadToDeg; }

void uCnsRotateLimit::applyResource(cResource* resource) {
    if (!cnsBindResource(mpResouce, resource)) return;
    uConstraint::applyResource(resource);
    const rCnsRotateLimit::Data& d = mpResouce->mData;
    // Stored as authored: the resource path does not clamp the limits.
    mWord = d.jointNo | (d.order & 0xFu) << 8 | (d.axis & 0xFu) << 12;
    mRotMax = KzVector3(d.rotMax[0], d.rotMax[1], d.rotMax[2], 0.0f);
    mRotMin = KzVector3(d.rotMin[0], d.rotMin[1], d.rotMin[2], 0.0f);
}

void uCnsRotateLimit::onModelAttached() {
    onModelDetached();
    if (mpModel && uModel::isValidJointNo(mpModel, getJoint()))
        uModel::Constraint::attach(this, mpModel, getJoint());
}

void uCnsRotateLimit::onModelDetached() { uModel::Constraint::detach(this); }

bool uCnsRotateLimit::setJoint(u32 jointNo) {
    if (!uModel::isValidJointNo(mpModel, jointNo)) return false;
    onModelDetached();
    const bool linked = mpModel && uModel::Constraint::attach(this, mpModel, jointNo);
    mWord = (mWord & ~0xFFu) | jointNo;
    return linked;
}

void uCnsRotateLimit::bindJoints(uModel::Joint* joints, u32 count) {
    if (!joints || !count) return;
    const u32 no = joints[0].mNo;
    if (mpModel && uModel::Constraint::attach(this, mpModel, no)) mWord = (mWord & ~0xFFu) | no;
}

void uCnsRotateLimit::clampAngles(KzVector3& a) const {
    f32* v[3] = {&a.x, &a.y, &a.z};
    const f32 lo[3] = {mRotMin.x, mRotMin.y, mRotMin.z};
    const f32 hi[3] = {mRotMax.x, mRotMax.y, mRotMax.z};
    const u32 axis = getAxis();
    for (u32 i = 0; i < 3; ++i) {
        if (!(axis & (1u << i))) continue;
        if (*v[i] < lo[i]) {
            *v[i] = lo[i];
        } else if (*v[i] > hi[i]) {
            *v[i] = hi[i];
        }
    }
}

void uCnsRotateLimit::limit(KzMatrix& j, const KzMatrix& p) const {
    const u32 order = getOrder();
    if (order >= KzMatrix::ORDER_COUNT) return;
    const KzMatrix l = nCnsMath::mul(j, nCnsMath::inverse(p));
    KzVector3 angles;
    l.getEulerAngles(order, angles);
    clampAngles(angles);
    KzMatrix local = nCnsMath::rotation(order, angles);
    for (u32 c = 0; c < 4; ++c) local.m[3][c] = l.m[3][c];
    const KzMatrix n = nCnsMath::mul(local, p);
    if (mBlendWeight == 1.0f) {
        j = n;
    } else {
        j = nCnsMath::blend(n, j, mBlendWeight);
    }
}

void uCnsRotateLimit::solve(uModel::Joint* joint, uModel*) {
    if (!mEnable || !joint) return;
    const uModel::Joint* parent = joint->getParent();
    if (!parent) return;
    limit(joint->mWmat, parent->mWmat);
}

// Parent constraints: one joint or a list of joints following another model.
#include "engine/constraint/uCnsParent.h"

#include "engine/constraint/CnsBind.h"
#include "engine/constraint/CnsMath.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(uCnsParent, uConstraint, 0, 0);
KZ_DTI_DEFINE(uCnsParentN, uCnsSkeleton, 0, 0);
KZ_DTI_DEFINE_NAMED(uCnsParentN::cParentNode, "uCnsParentN::cParentNode", uCnsSkeleton::cNode, 0, 0, true);

namespace {
// Drops a referenced model that left the new and moving states.
void parentDropDeadModel(cUnitRef& ref) {
    if (!ref) return;
    const u32 state = ref->getState();
    if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) ref = nullptr;
}

void parentApply(KzMatrix& joint, const KzMatrix& target, f32 weight) {
    if (weight == 1.0f) {
        joint = target;
    } else {
        joint = nCnsMath::blend(target, joint, weight);
    }
}
}  // namespace

bool nCnsParent::buildTarget(KzMatrix& out, const KzMatrix& parent, const KzMatrix& joint, bool position,
                             bool rotation, bool scale) {
    if (!position && !rotation && !scale) return false;
    out = joint;
    for (u32 r = 0; r < 3; ++r) {
        if (rotation && scale) {
            for (u32 c = 0; c < 4; ++c) out.m[r][c] = parent.m[r][c];
        } else if (rotation) {
            for (u32 c = 0; c < 4; ++c) out.m[r][c] = parent.m[r][c];
            nCnsMath::setRowLength(out, r, nCnsMath::rowLength(joint, r));
        } else if (scale) {
            nCnsMath::setRowLength(out, r, nCnsMath::rowLength(parent, r));
        }
    }
    if (position)
        for (u32 c = 0; c < 4; ++c) out.m[3][c] = parent.m[3][c];
    return true;
}

// ---- one joint ----

uCnsParent::uCnsParent() = default;

uCnsParent::~uCnsParent() {
    onModelDetached();
    cnsReleaseResource(mpCnsParentRes);
}

void uCnsParent::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uConstraint::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "mpCnsParentRes", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uCnsParent::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uCnsParent::setResourceObject>(), 0, nullptr, nullptr);
    list->add(resource);
    list->add(P::accessor<P::TYPE_S32, &uCnsParent::getJointProperty, &uCnsParent::setJointProperty>("Joint", 0, this));
    KzProperty* model = list->add(
        P::accessor<P::TYPE_CLASSREF, &uCnsParent::getParentModelObject, &uCnsParent::setParentModelObject>(
            "mpParentModel", 0x0090, this));
    if (model) model->mpClass = &uModel::DTI;
    list->add(P::accessor<P::TYPE_S32, &uCnsParent::getParentJointProperty, &uCnsParent::setParentJointProperty>(
        "mpParentJoint", 0x0090, this));
    list->add(P::accessor<P::TYPE_U32, &uCnsParent::getAttrProperty, &uCnsParent::setAttrProperty>("mAttr", 0, this));
}

void uCnsParent::move() {
    parentDropDeadModel(mParentModel);
    uConstraint::move();
}

void uCnsParent::applyResource(cResource* resource) {
    if (!cnsBindResource(mpCnsParentRes, resource)) return;
    uConstraint::applyResource(resource);
    mAttr = mpCnsParentRes->mData.attr;
    mJointNo = mpCnsParentRes->mData.jointNo;
    mParentJointNo = mpCnsParentRes->mData.parentNo;
}

void uCnsParent::bindJoints(uModel::Joint* joints, u32 count) {
    if (joints && count) setJoint(joints[0].mNo);
}

void uCnsParent::setJoint(u32 jointNo) {
    mJointNo = static_cast<u8>(jointNo);
    uModel::Constraint::attach(this, mpModel, jointNo);
}

void uCnsParent::onModelDetached() { uModel::Constraint::detach(this); }

u32 uCnsParent::getDependJointNum() { return getDependJoint(0) ? 1 : 0; }

uModel::Joint* uCnsParent::getDependJoint(u32) { return nCnsMath::jointByNo(getParentModel(), mParentJointNo); }

void uCnsParent::solve(uModel::Joint* joint, uModel*) {
    if (!mEnable || !joint) return;
    const uModel::Joint* parent = nCnsMath::jointByNo(getParentModel(), mParentJointNo);
    if (!parent || mBlendWeight == 0.0f) return;
    KzMatrix target;
    const u32 a = mAttr;
    if (a > 7 || !nCnsParent::buildTarget(target, parent->mWmat, joint->mWmat, a & 1, a & 2, a & 4)) return;
    parentApply(joint->mWmat, target, mBlendWeight);
}

// ---- a list of joints ----

void uCnsParentN::cParentNode::createProperty(KzPropertyList* list) {
    uCnsSkeleton::cNode::createProperty(list);
    list->add(KzProperty::field("mParentJointNo", 0, this, &mParentJointNo));
}

uCnsParentN::uCnsParentN() = default;

uCnsParentN::~uCnsParentN() {
    onModelDetached();
    cnsReleaseResource(mpResource);
}

void uCnsParentN::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uConstraint::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "mpResource", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uCnsParentN::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uCnsParentN::setResourceObject>(), 0, nullptr,
                                nullptr);
    list->add(resource);
    KzProperty* model = list->add(
        P::accessor<P::TYPE_CLASSREF, &uCnsParentN::getParentModelObject, &uCnsParentN::setParentModelObject>(
            "mpParentModel", 0x0090, this));
    if (model) model->mpClass = &uModel::DTI;
    list->add(P::group("Node List"));
    list->add(P::field("mNodeNum", 0x0803, this, &mNodeNum));
    KzProperty* nodes = list->add(
        P::accessorArray<P::TYPE_CLASSREF, &uCnsParentN::getNodeObject, &uCnsParentN::setNodeObject,
                         &uCnsParentN::getNodeCountProperty, &uCnsParentN::setNodeCountProperty>("mppNodes", 0,
                                                                                               this));
    if (nodes) nodes->mpClass = &cParentNode::DTI;
    list->add(P::groupEnd());
    list->add(P::field("mAttr", 0, this, &mAttr));
}

void uCnsParentN::move() {
    parentDropDeadModel(mParentModel);
    uConstraint::move();
}

uCnsSkeleton::cNode* uCnsParentN::createNode() { return new cParentNode; }

void uCnsParentN::onNodesChanged() { mppParentNodes = reinterpret_cast<cParentNode**>(mppNodes); }

void uCnsParentN::applyResource(cResource* resource) {
    if (!cnsBindResource(mpResource, resource)) return;
    uConstraint::applyResource(resource);
    mAttr = mpResource->mData.attr;
    const u32 n = mpResource->mData.jointNum;
    if (!setNodeCount(n)) return;
    for (u32 i = 0; i < n && mpResource->mpJointNo; ++i) {
        mppParentNodes[i]->mJointNo = mpResource->mpJointNo[i];
        mppParentNodes[i]->mParentJointNo = mpResource->mpJointNo[n + i];
    }
    // New joint numbers: the old links no longer hold.
    onModelDetached();
}

void uCnsParentN::bindJoints(uModel::Joint* joints, u32 count) {
    if (!setNodeCount(joints ? count : 0)) return;
    for (u32 i = 0; joints && i < count; ++i) {
        mppParentNodes[i]->mJointNo = joints[i].mNo;
        mppParentNodes[i]->mParentJointNo = joints[i].mNo;
    }
    onModelDetached();
}

void uCnsParentN::setParentModel(uModel* model) {
    mParentModel = model;
    onModelAttached();
}

u32 uCnsParentN::getNodeDependencyNum(u32) { return getParentModel() ? 1 : 0; }

uModel::Joint* uCnsParentN::getNodeDependencyJoint(u32 index, u32) {
    const cParentNode* node = getParentNode(index);
    return node ? nCnsMath::jointByNo(getParentModel(), node->mParentJointNo) : nullptr;
}

void uCnsParentN::solveNode(u32 index, uModel::Joint* joint, uModel*) {
    // Neither mEnable nor a zero weight stops a node: the list always follows.
    const cParentNode* node = getParentNode(index);
    const uModel::Joint* parent = node ? nCnsMath::jointByNo(getParentModel(), node->mParentJointNo) : nullptr;
    if (!parent || !joint) return;
    KzMatrix target;
    const u32 a = mAttr;
    if (a > 7 || !nCnsParent::buildTarget(target, parent->mWmat, joint->mWmat, a & 2, a & 1, a & 4)) return;
    parentApply(joint->mWmat, target, mBlendWeight);
}

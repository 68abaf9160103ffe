// The multi-joint constraint base: nodes, link objects, all-or-nothing linking.
#include "engine/constraint/uCnsSkeleton.h"

#include <algorithm>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(uCnsSkeleton, uConstraint, 0, 0);
KZ_DTI_DEFINE_NAMED(uCnsSkeleton::cNode, "uCnsSkeleton::cNode", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(uCnsSkeleton::cCnsChild, "uCnsSkeleton::cCnsChild", uConstraint, 0, 0, true);

void uCnsSkeleton::cNode::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mJointNo", 0, this, &mJointNo));
}

void uCnsSkeleton::cCnsChild::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uConstraint::createProperty(list);
    list->add(P::objectField("mpCnsSkeleton", P::TYPE_CLASSREF, P::ATTR_NOSAVE, this, &mpCnsSkeleton,
                             &uCnsSkeleton::DTI));
    list->add(P::field("mIndex", P::ATTR_NOSAVE, this, &mIndex));
}

u32 uCnsSkeleton::cCnsChild::getDependJointNum() {
    return mpCnsSkeleton ? mpCnsSkeleton->getNodeDependencyNum(mIndex) : 0;
}

uModel::Joint* uCnsSkeleton::cCnsChild::getDependJoint(u32 index) {
    return mpCnsSkeleton ? mpCnsSkeleton->getNodeDependencyJoint(mIndex, index) : nullptr;
}

void uCnsSkeleton::cCnsChild::solve(uModel::Joint* joint, uModel* model) {
    if (mpCnsSkeleton) mpCnsSkeleton->solveNode(mIndex, joint, model);
}

uCnsSkeleton::uCnsSkeleton() = default;

uCnsSkeleton::~uCnsSkeleton() {
    onModelDetached();
    delete[] mpChildren;
    mpChildren = nullptr;
    clearNodes();
}

void uCnsSkeleton::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uConstraint::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "mpResource", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uCnsSkeleton::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uCnsSkeleton::setResourceObject>(), 0, nullptr,
                                nullptr);
    list->add(resource);
    list->add(P::group("Node List"));
    list->add(P::field("mNodeNum", 0x0803, this, &mNodeNum));
    KzProperty* nodes = list->add(
        P::accessorArray<P::TYPE_CLASSREF, &uCnsSkeleton::getNodeObject, &uCnsSkeleton::setNodeObject,
                         &uCnsSkeleton::getNodeCountProperty, &uCnsSkeleton::setNodeCountProperty>("mppNodes", 0,
                                                                                                 this));
    if (nodes) nodes->mpClass = &cNode::DTI;
    list->add(P::groupEnd());
}

uCnsSkeleton::cNode* uCnsSkeleton::createNode() { return new cNode; }

bool uCnsSkeleton::setNodeCount(u32 count) {
    if (count == mNodeNum) return true;
    onModelDetached();
    if (count == 0) {
        clearNodes();
    } else {
        KzAllocator* heap = uCnsSkeleton::DTI.getAllocator();
        cNode** block = static_cast<cNode**>(heap->alloc(sizeof(cNode*) * count, 16));
        if (!block) return false;
        const u32 kept = std::min(count, mNodeNum);
        for (u32 i = 0; i < kept; ++i) block[i] = mppNodes[i];
        for (u32 i = kept; i < count; ++i) {
            block[i] = createNode();
            if (!block[i]) {
                // Refuse the new count and keep the old nodes.
                for (u32 k = kept; k < i; ++k) delete block[k];
                heap->free(block);
                return false;
            }
        }
        for (u32 i = count; i < mNodeNum; ++i) delete mppNodes[i];
        if (mppNodes) heap->free(mppNodes);
        mppNodes = block;
    }
    mNodeNum = count;
    rebuildChildren();
    onNodesChanged();
    return true;
}

void uCnsSkeleton::clearNodes() {
    for (u32 i = 0; mppNodes && i < mNodeNum; ++i) delete mppNodes[i];
    if (mppNodes) uCnsSkeleton::DTI.getAllocator()->free(mppNodes);
    mppNodes = nullptr;
    onNodesChanged();
}

void uCnsSkeleton::rebuildChildren() {
    delete[] mpChildren;
    mpChildren = nullptr;
    if (mNodeNum) {
        mpChildren = new cCnsChild[mNodeNum];
        for (u32 i = 0; mpChildren && i < mNodeNum; ++i) {
            mpChildren[i].mIndex = i;
            mpChildren[i].mpCnsSkeleton = this;
        }
    }
    setPriority(mPri);
}

void uCnsSkeleton::setPriority(u32 priority) {
    uConstraint::setPriority(priority);
    for (u32 i = 0; mpChildren && i < mNodeNum; ++i) mpChildren[i].setPriority(priority);
}

void uCnsSkeleton::onModelAttached() {
    mIsLinked = false;
    if (mpModel && mNodeNum && mpChildren) {
        if (!uModel::Constraint::attach(this, mpModel, mppNodes[0]->mJointNo)) {
            onModelDetached();
            return;
        }
        for (u32 i = 0; i < mNodeNum; ++i) {
            cCnsChild& child = mpChildren[i];
            if (!uModel::Constraint::attach(&child, mpModel, mppNodes[child.mIndex]->mJointNo)) {
                onModelDetached();
                return;
            }
        }
        mIsLinked = true;
    }
    onBound();
}

void uCnsSkeleton::onModelDetached() {
    for (u32 i = 0; mpChildren && i < getNodeCount(); ++i) uModel::Constraint::detach(&mpChildren[i]);
    uModel::Constraint::detach(this);
    mIsLinked = false;
}

// Constraint groups: groups of nodes with one child constraint per node.
#include "engine/constraint/uCnsGroup.h"

#include <algorithm>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(uCnsGroup, uConstraint, 0, 0);
KZ_DTI_DEFINE_NAMED(uCnsGroup::cGroup, "uCnsGroup::cGroup", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(uCnsGroup::cNode, "uCnsGroup::cNode", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(uCnsGroup::cCnsChild, "uCnsGroup::cCnsChild", uConstraint, 0, 0, true);

// ---- node and child ----

void uCnsGroup::cNode::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mJointNo", 0, this, &mJointNo));
}

u32 uCnsGroup::cCnsChild::getDependJointNum() { return mpGroup ? mpGroup->getDependJointNum(mIndex) : 0; }

uModel::Joint* uCnsGroup::cCnsChild::getDependJoint(u32 k) {
    return mpGroup ? mpGroup->getDependJoint(mIndex, k) : nullptr;
}

void uCnsGroup::cCnsChild::solve(uModel::Joint* joint, uModel* model) {
    if (mpGroup) mpGroup->solveChild(mIndex, joint, model);
}

// ---- group ----

uCnsGroup::cGroup::~cGroup() {
    detach(false);
    for (u32 i = 0; mpNodeArray && i < mNodeNum; ++i) delete mpNodeArray[i];
    if (mpNodeArray) cGroup::DTI.getAllocator()->free(mpNodeArray);
    delete[] mpChildArray;
}

void uCnsGroup::cGroup::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::group("Constraint", 0x0006));
    list->add(P::event32<&cGroup::updateEvent>("Update", this, 1));
    list->add(P::event32<&cGroup::removeEvent>("Remove", this, 1));
    list->add(P::event<&cGroup::dependResetEvent>("Depend Reset", this));
    list->add(P::groupEnd());
    list->add(P::group("Node List", 0x0006));
    list->add(P::field("NodeNum", 0x0803, this, &mNodeNum));
    KzProperty* nodes = list->add(
        P::accessorArray<P::TYPE_CLASSREF, &cGroup::getNodeObject, &cGroup::setNodeObject, &cGroup::getNodeNumProperty,
                         &cGroup::setNodeNumProperty>("Nodes", 0x00A0, this));
    if (nodes) nodes->mpClass = &cNode::DTI;
    list->add(P::groupEnd());
}

void uCnsGroup::cGroup::setPriority(u32 priority) {
    for (u32 i = 0; mpChildArray && i < mNodeNum; ++i) mpChildArray[i].setPriority(priority);
}

bool uCnsGroup::cGroup::attach(bool notify) {
    mAttached = false;
    uModel* model = mpOwner ? mpOwner->mpModel : nullptr;
    if (model && mNodeNum && mpChildArray) {
        for (u32 i = 0; i < mNodeNum; ++i) {
            cNode* node = getNode(i);
            if (!node || !uModel::Constraint::attach(&mpChildArray[i], model, node->mJointNo)) {
                detach(false);
                return false;
            }
        }
        mAttached = true;
        onAttached();
    }
    if (notify && mpOwner) mpOwner->onAttachChanged();
    return mAttached;
}

void uCnsGroup::cGroup::detach(bool notify) {
    for (u32 i = 0; mpChildArray && i < mNodeNum; ++i) uModel::Constraint::detach(&mpChildArray[i]);
    mAttached = false;
    if (notify && mpOwner) mpOwner->onAttachChanged();
}

u32 uCnsGroup::cGroup::getDependJointNum(u32) { return mpOwner ? mpOwner->getDependJointNum() : 0; }

uModel::Joint* uCnsGroup::cGroup::getDependJoint(u32, u32 k) {
    return mpOwner ? mpOwner->getDependJoint(k) : nullptr;
}

uCnsGroup::cNode* uCnsGroup::cGroup::createNode(u32) { return new cNode; }

bool uCnsGroup::cGroup::setNodeNum(u32 count) {
    if (count == mNodeNum) return true;
    KzAllocator* heap = cGroup::DTI.getAllocator();
    cNode** block = nullptr;
    cCnsChild* children = nullptr;
    if (count) {
        // Everything new is made first, so that a failure keeps the old nodes.
        block = static_cast<cNode**>(heap->alloc(sizeof(cNode*) * count, 16));
        children = block ? new cCnsChild[count] : nullptr;
        const u32 kept = std::min(count, mNodeNum);
        bool ok = block && children;
        u32 made = kept;
        for (; ok && made < count; ++made) {
            block[made] = createNode(made);
            ok = block[made] != nullptr;
        }
        if (!ok) {
            for (u32 k = kept; block && k < made; ++k) delete block[k];
            delete[] children;
            if (block) heap->free(block);
            return false;
        }
        for (u32 i = 0; i < kept; ++i) block[i] = mpNodeArray[i];
    }
    detach(false);
    for (u32 i = count; i < mNodeNum; ++i) delete mpNodeArray[i];
    if (mpNodeArray) heap->free(mpNodeArray);
    mpNodeArray = block;
    mNodeNum = count;
    delete[] mpChildArray;
    mpChildArray = children;
    for (u32 i = 0; mpChildArray && i < count; ++i) {
        mpChildArray[i].mpGroup = this;
        mpChildArray[i].mIndex = i;
    }
    onNodesChanged();
    return true;
}

bool uCnsGroup::cGroup::createChildren() {
    detach(false);
    delete[] mpChildArray;
    mpChildArray = nullptr;
    if (!mNodeNum) return true;
    mpChildArray = new cCnsChild[mNodeNum];
    if (!mpChildArray) return false;
    for (u32 i = 0; i < mNodeNum; ++i) {
        mpChildArray[i].mpGroup = this;
        mpChildArray[i].mIndex = i;
    }
    return true;
}

// ---- unit ----

uCnsGroup::uCnsGroup() = default;

uCnsGroup::~uCnsGroup() {
    onModelDetached();
    for (u32 i = 0; mpGroupArray && i < mGroupNum; ++i) delete mpGroupArray[i];
    if (mpGroupArray) uCnsGroup::DTI.getAllocator()->free(mpGroupArray);
    if (mpResource) mpResource->release();
}

void uCnsGroup::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uConstraint::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "mpResource", "resource",
                                P::getterOf<P::TYPE_CLASSREF, &uCnsGroup::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &uCnsGroup::setResourceObject>(), 0, nullptr, nullptr);
    list->add(resource);
}

void uCnsGroup::setResource(cResource* resource) {
    // Held before the old one is let go, so that storing the same one again keeps it alive.
    if (resource) resource->addRef();
    if (mpResource) mpResource->release();
    mpResource = resource;
    if (!resource) applyResource(nullptr);
}

void uCnsGroup::move() {
    uConstraint::move();
    mStepped = false;
    if (mpResource) {
        applyResource(mpResource);
        mpResource->release();
        mpResource = nullptr;
        if (mGroupNum && mpModel) onModelAttached();
    }
}

void uCnsGroup::setPriority(u32 priority) {
    uConstraint::setPriority(priority);
    for (u32 i = 0; mpGroupArray && i < mGroupNum; ++i) mpGroupArray[i]->setPriority(priority + 1);
}

void uCnsGroup::setModel(uModel* model) {
    bindModel(model);
    if (mpModel && mGroupNum) {
        onModelAttached();
    } else {
        onModelDetached();
    }
}

void uCnsGroup::onModelAttached() {
    onModelDetached();
    if (!mpModel || !mGroupNum || !canAttach()) return;
    for (u32 i = 0; i < mGroupNum; ++i) mpGroupArray[i]->attach(false);
    for (u32 i = 0; i < mGroupNum; ++i) {
        cGroup* g = mpGroupArray[i];
        cNode* first = g->mAttached ? g->getNode(0) : nullptr;
        if (first) uModel::Constraint::attach(this, mpModel, first->mJointNo);
    }
    onAttachChanged();
}

void uCnsGroup::onModelDetached() {
    for (u32 i = 0; mpGroupArray && i < mGroupNum; ++i) mpGroupArray[i]->detach(false);
    uModel::Constraint::detach(this);
}

uCnsGroup::cGroup* uCnsGroup::createGroup(u32) {
    cGroup* g = new cGroup;
    if (g) g->mpOwner = this;
    return g;
}

bool uCnsGroup::setGroupNum(u32 count) {
    if (count == mGroupNum) return true;
    KzAllocator* heap = uCnsGroup::DTI.getAllocator();
    cGroup** block = nullptr;
    if (count) {
        block = static_cast<cGroup**>(heap->alloc(sizeof(cGroup*) * count, 16));
        if (!block) return false;
        const u32 kept = std::min(count, mGroupNum);
        for (u32 i = kept; i < count; ++i) {
            block[i] = createGroup(i);
            if (!block[i]) {
                for (u32 k = kept; k < i; ++k) delete block[k];
                heap->free(block);
                return false;
            }
        }
        for (u32 i = 0; i < kept; ++i) block[i] = mpGroupArray[i];
    }
    onModelDetached();
    for (u32 i = count; i < mGroupNum; ++i) delete mpGroupArray[i];
    if (mpGroupArray) heap->free(mpGroupArray);
    mpGroupArray = block;
    mGroupNum = count;
    onGroupsChanged();
    return true;
}

bool uCnsGroup::insertGroup(u32 index) {
    if (index > mGroupNum || mGroupNum >= MAX_GROUPS) return false;
    KzAllocator* heap = uCnsGroup::DTI.getAllocator();
    cGroup** block = static_cast<cGroup**>(heap->alloc(sizeof(cGroup*) * (mGroupNum + 1), 16));
    if (!block) return false;
    cGroup* added = createGroup(index);
    if (!added) {
        heap->free(block);
        return false;
    }
    for (u32 i = 0; i < index; ++i) block[i] = mpGroupArray[i];
    block[index] = added;
    for (u32 i = index; i < mGroupNum; ++i) block[i + 1] = mpGroupArray[i];
    if (mpGroupArray) heap->free(mpGroupArray);
    mpGroupArray = block;
    ++mGroupNum;
    onGroupsChanged();
    return true;
}

bool uCnsGroup::removeGroup(u32 index) {
    if (index >= mGroupNum) return false;
    KzAllocator* heap = uCnsGroup::DTI.getAllocator();
    cGroup** block = nullptr;
    if (mGroupNum > 1) {
        block = static_cast<cGroup**>(heap->alloc(sizeof(cGroup*) * (mGroupNum - 1), 16));
        if (!block) return false;
    }
    cGroup* removed = mpGroupArray[index];
    for (u32 i = 0, o = 0; i < mGroupNum; ++i)
        if (i != index) block[o++] = mpGroupArray[i];
    --mGroupNum;
    removed->detach(false);
    delete removed;
    heap->free(mpGroupArray);
    mpGroupArray = block;
    onGroupsChanged();
    return true;
}

#pragma once
// uCnsSkeleton: base of the constraints that drive a list of joints of one
// model. Each node names a joint; one embedded link object per node sits in
// that joint's constraint chain and hands the solve back to the skeleton
// with its node index (solveNode). The skeleton itself links at node 0's
// joint only to keep a place there; it solves nothing. Linking is all or
// nothing: one joint the model lacks leaves every link detached.
//
//   skeleton->setNodeCount(3);            // unlinked until the next attach
//   skeleton->getNode(0)->mJointNo = 12;
//   skeleton->setModel(model);            // links the unit and every node
#include "engine/model/uConstraint.h"

class uCnsSkeleton : public uConstraint {
    KZ_DTI_DECLARE(uCnsSkeleton)
public:
    class cNode : public KzObject {
        KZ_DTI_DECLARE(cNode)
    public:
        void createProperty(KzPropertyList* list) override;
        u32 mJointNo = 255;
    };

    class cCnsChild : public uConstraint {
        KZ_DTI_DECLARE(cCnsChild)
    public:
        void createProperty(KzPropertyList* list) override;
        u32 getDependJointNum() override;
        uModel::Joint* getDependJoint(u32 index) override;
        void solve(uModel::Joint* joint, uModel* model) override;
        void applyResource(cResource*) override {}
        cResource* getResource() override { return nullptr; }

        uCnsSkeleton* mpCnsSkeleton = nullptr;
        u32 mIndex = 0;
    };

    uCnsSkeleton();
    ~uCnsSkeleton() override;

    void createProperty(KzPropertyList* list) override;
    void setPriority(u32 priority) override;
    void solve(uModel::Joint*, uModel*) override {}
    void onModelAttached() override;
    void onModelDetached() override;
    void applyResource(cResource*) override {}
    cResource* getResource() override { return nullptr; }
    // Joint records to drive; the plain skeleton ignores them.
    virtual void bindJoints(uModel::Joint*, u32) {}

    virtual void solveNode(u32, uModel::Joint*, uModel*) {}
    virtual u32 getNodeDependencyNum(u32) { return 0; }
    virtual uModel::Joint* getNodeDependencyJoint(u32, u32) { return nullptr; }
    virtual void onBound() {}
    virtual cNode* createNode();
    virtual void onNodesChanged() {}
    virtual void rebuildChildren();
    virtual u32 getNodeCount() const { return mNodeNum; }

    // Sets the node count: kept nodes stay the same objects, new ones come
    // from createNode. Unlinks everything; false (nothing changed) when an
    // allocation fails.
    bool setNodeCount(u32 count);
    cNode* getNode(u32 index) const { return index < mNodeNum && mppNodes ? mppNodes[index] : nullptr; }
    cCnsChild* getChild(u32 index) const { return index < mNodeNum && mpChildren ? &mpChildren[index] : nullptr; }
    bool isLinked() const { return mIsLinked; }

protected:
    void clearNodes();

    u32 mNodeNum = 0;
    cCnsChild* mpChildren = nullptr;
    cNode** mppNodes = nullptr;
    bool mIsLinked = false;

private:
    KzObject* getResourceObject() { return getResource(); }
    void setResourceObject(KzObject* object) { applyResource(static_cast<cResource*>(object)); }
    KzObject* getNodeObject(u32 index) { return getNode(index); }
    void setNodeObject(KzObject*, u32) {}
    u32 getNodeCountProperty() { return mNodeNum; }
    void setNodeCountProperty(u32 count) { setNodeCount(count); }
};

#pragma once
// Parent constraints: joints of one model follow joints of another model
// (a worn or carried model following the body it hangs on). Three attribute
// bits pick what is taken from the parent joint's world matrix P: position,
// rotation, scale, blended into the driven joint J with mBlendWeight. The two
// classes number the bits differently:
//   uCnsParent   1 position, 2 rotation, 4 scale
//   uCnsParentN  1 rotation, 2 position, 4 scale
// "Rotation without scale" takes P's row directions at J's row lengths,
// "scale without rotation" J's directions at P's lengths. A row shorter than
// 2^-23 is taken as it is (no direction to keep).
//
// The parent model is held through a unit reference and dropped in the move
// pass once it leaves the new and moving states, so a deleted model is never
// read.
#include "engine/constraint/rCnsSimple.h"
#include "engine/constraint/uCnsSkeleton.h"
#include "engine/unit/cUnitRef.h"

namespace nCnsParent {
// The target rows of one attribute choice; false for a value outside 1..7.
bool buildTarget(KzMatrix& out, const KzMatrix& parent, const KzMatrix& joint, bool position, bool rotation,
                 bool scale);
}  // namespace nCnsParent

class uCnsParent : public uConstraint {
    KZ_DTI_DECLARE(uCnsParent)
public:
    uCnsParent();
    ~uCnsParent() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    u32 getDependJointNum() override;
    uModel::Joint* getDependJoint(u32 index) override;
    void solve(uModel::Joint* joint, uModel* model) override;
    void onModelDetached() override;
    void applyResource(cResource* resource) override;
    cResource* getResource() override { return mpCnsParentRes; }
    void bindJoints(uModel::Joint* joints, u32 count);

    void setJoint(u32 jointNo);
    u32 getJoint() const { return mJointNo; }
    uModel* getParentModel() const { return static_cast<uModel*>(mParentModel.get()); }
    void setParentModel(uModel* model) { mParentModel = model; }

    rCnsParent* mpCnsParentRes = nullptr;
    cUnitRef mParentModel;
    u16 mAttr = 7;
    u8 mJointNo = 0;
    u8 mParentJointNo = 0;

private:
    KzObject* getResourceObject() { return mpCnsParentRes; }
    void setResourceObject(KzObject* o) { applyResource(static_cast<cResource*>(o)); }
    s32 getJointProperty() { return mJointNo; }
    void setJointProperty(s32 v) { setJoint(static_cast<u32>(v)); }
    KzObject* getParentModelObject() { return getParentModel(); }
    void setParentModelObject(KzObject* o) { setParentModel(o && o->isKindOf(uModel::DTI) ? static_cast<uModel*>(o) : nullptr); }
    s32 getParentJointProperty() { return mParentJointNo; }
    void setParentJointProperty(s32 v) { mParentJointNo = static_cast<u8>(v); }
    u32 getAttrProperty() { return mAttr; }
    void setAttrProperty(u32 v) { mAttr = static_cast<u16>(v); }
};

class uCnsParentN : public uCnsSkeleton {
    KZ_DTI_DECLARE(uCnsParentN)
public:
    class cParentNode : public uCnsSkeleton::cNode {
        KZ_DTI_DECLARE(cParentNode)
    public:
        void createProperty(KzPropertyList* list) override;
        u8 mParentJointNo = 255;
    };

    uCnsParentN();
    ~uCnsParentN() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void applyResource(cResource* resource) override;
    cResource* getResource() override { return mpResource; }
    void bindJoints(uModel::Joint* joints, u32 count) override;
    void solveNode(u32 index, uModel::Joint* joint, uModel* model) override;
    u32 getNodeDependencyNum(u32 index) override;
    uModel::Joint* getNodeDependencyJoint(u32 index, u32 i) override;
    cNode* createNode() override;
    void onNodesChanged() override;

    uModel* getParentModel() const { return static_cast<uModel*>(mParentModel.get()); }
    // Stores the model and links the unit and its nodes again.
    void setParentModel(uModel* model);
    cParentNode* getParentNode(u32 index) const {
        return index < mNodeNum && mppParentNodes ? mppParentNodes[index] : nullptr;
    }

    rCnsParentN* mpResource = nullptr;
    cUnitRef mParentModel;
    cParentNode** mppParentNodes = nullptr;  // the node block seen as parent nodes
    u32 mAttr = 7;

private:
    KzObject* getResourceObject() { return mpResource; }
    void setResourceObject(KzObject* o) { applyResource(static_cast<cResource*>(o)); }
    KzObject* getParentModelObject() { return getParentModel(); }
    void setParentModelObject(KzObject* o) { setParentModel(o && o->isKindOf(uModel::DTI) ? static_cast<uModel*>(o) : nullptr); }
    KzObject* getNodeObject(u32 index) { return getNode(index); }
    void setNodeObject(KzObject*, u32) {}
    u32 getNodeCountProperty() { return mNodeNum; }
    void setNodeCountProperty(u32 count) { setNodeCount(count); }
};

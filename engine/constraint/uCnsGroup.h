#pragma once
// uCnsGroup: one constraint unit working on many joints at once. It holds
// groups, each group holds nodes naming joints, and each group owns one
// child constraint per node that sits in that joint's chain; a child's solve
// hands the joint back to its group (solveChild) with its node index, so a
// subclass treats a whole strand of joints as one object while every joint
// keeps its place in the priority order. The base does no joint work.
//
// A group attaches all its children or none; the unit itself ends in the
// chain of the first-node joint of the last group that attached. Children
// work at the unit's priority + 1. A count setter whose allocation fails
// refuses the new count and keeps the old groups or nodes.
#include "engine/model/uConstraint.h"

class uCnsGroup : public uConstraint {
    KZ_DTI_DECLARE(uCnsGroup)
public:
    static constexpr u32 MAX_GROUPS = 255;
    class cGroup;

    class cNode : public KzObject {
        KZ_DTI_DECLARE(cNode)
    public:
        void createProperty(KzPropertyList* list) override;
        u32 mJointNo = 255;
    };

    class cCnsChild : public uConstraint {
        KZ_DTI_DECLARE(cCnsChild)
    public:
        void init() override {}
        void createProperty(KzPropertyList*) override {}
        u32 getDependJointNum() override;
        uModel::Joint* getDependJoint(u32 k) override;
        void solve(uModel::Joint* joint, uModel* model) override;
        cResource* getResource() override { return nullptr; }
        void applyResource(cResource*) override {}

        cGroup* mpGroup = nullptr;
        u32 mIndex = 0;
    };

    class cGroup : public KzObject {
        KZ_DTI_DECLARE(cGroup)
    public:
        cGroup() = default;
        ~cGroup() override;
        void createProperty(KzPropertyList* list) override;
        virtual void setPriority(u32 priority);
        // Attaches every child to its node's joint, all or nothing.
        virtual bool attach(bool notify);
        virtual void detach(bool notify);
        virtual void solveChild(u32, uModel::Joint*, uModel*) {}
        virtual u32 getDependJointNum(u32 index);
        virtual uModel::Joint* getDependJoint(u32 index, u32 k);
        virtual void onAttached() {}
        virtual void dependReset() {}
        virtual cNode* createNode(u32 index);
        virtual void onNodesChanged() {}
        virtual void setNode(u32, cNode*) {}
        virtual cNode* getNode(u32 index) { return index < mNodeNum && mpNodeArray ? mpNodeArray[index] : nullptr; }

        // False (nothing changed) when an allocation fails.
        bool setNodeNum(u32 count);
        bool createChildren();
        cCnsChild* getChild(u32 index) const { return index < mNodeNum && mpChildArray ? &mpChildArray[index] : nullptr; }

        uCnsGroup* mpOwner = nullptr;
        u32 mNodeNum = 0;
        cNode** mpNodeArray = nullptr;
        cCnsChild* mpChildArray = nullptr;
        bool mAttached = false;

    private:
        void updateEvent(u32 notify) { attach(notify != 0); }
        void removeEvent(u32 notify) { detach(notify != 0); }
        void dependResetEvent() { dependReset(); }
        KzObject* getNodeObject(u32 index) { return getNode(index); }
        void setNodeObject(KzObject* o, u32 index) { setNode(index, static_cast<cNode*>(o)); }
        u32 getNodeNumProperty() { return mNodeNum; }
        void setNodeNumProperty(u32 n) { setNodeNum(n); }
    };

    uCnsGroup();
    ~uCnsGroup() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void setPriority(u32 priority) override;
    void solve(uModel::Joint*, uModel*) override {}
    void onModelAttached() override;
    void onModelDetached() override;
    void applyResource(cResource*) override {}
    cResource* getResource() override { return nullptr; }
    void setModel(uModel* model) override;
    virtual void onAttachChanged() {}
    virtual bool canAttach() { return true; }
    virtual cGroup* createGroup(u32 index);
    virtual void onGroupsChanged() {}
    virtual bool insertGroup(u32 index);
    virtual bool removeGroup(u32 index);

    // False (nothing changed) when an allocation fails.
    bool setGroupNum(u32 count);
    // Holds the resource until the next move applies it; null applies null now.
    void setResource(cResource* resource);
    cGroup* getGroup(u32 index) const { return index < mGroupNum && mpGroupArray ? mpGroupArray[index] : nullptr; }

    u32 mGroupNum = 0;
    cGroup** mpGroupArray = nullptr;
    cResource* mpResource = nullptr;
    bool mStepped = false;

private:
    KzObject* getResourceObject() { return getResource(); }
    void setResourceObject(KzObject* o) { setResource(static_cast<cResource*>(o)); }
};

#pragma once
// uConstraint: base of the units that change one joint of a model after the
// model has computed that joint's pose (look-at, IK, chains, limits...).
// Every constraint embeds a record (cConstraint) that the joint's
// mpConstraint points at; the constraints of one joint form a chain kept in
// ascending priority (Pri), which the model runs right after computing the
// joint. A joint holds at most 32 constraints. The weight mBlendWeight moves
// toward mBlend by mBlendSpeed per unit of delta time; concrete solves do
// nothing while mEnable is off or the weight is not above zero, and blend
// their result by the weight below 1.
//
//   unit->setModel(model);   // concrete classes attach in onModelAttached:
//   uModel::Constraint::attach(unit, model, jointNo);
//
// rConstraint is the settings resource a concrete constraint reads its id
// and priority from.
#include "engine/model/uModel.h"
#include "engine/resource/cResource.h"
#include "engine/unit/cUnit.h"

class uConstraint : public cUnit {
    KZ_DTI_DECLARE(uConstraint)
public:
    static constexpr u32 CHAIN_MAX = 32;

    // The record a joint reaches its constraint chain through.
    class cConstraint : public uModel::Constraint {
        KZ_DTI_DECLARE(cConstraint)
    public:
        void createProperty(KzPropertyList* list) override;
        // Runs the owner's solve, then every following unit's.
        void solve(uModel::Joint* joint, uModel* model) override;
        u32 getDependJointNum() override;
        uModel::Joint* getDependJoint(u32 index) override;
        uConstraint* getParent() override { return mpParent; }
        Constraint* getNext() override;
        Constraint* getPrev() override;

        uConstraint* mpParent = nullptr;
    };

    uConstraint();
    ~uConstraint() override;
    // The defaults every constraint constructor sets.
    void setDefaults();

    void createProperty(KzPropertyList* list) override;
    void init() override { mDrawMode = 1; }
    void move() override;
    void finalMove() override {}
    void lateMove() override {}
    void draw(cDraw*) override {}
    void kill() override;

    virtual void setEnable(bool on) { mEnable = on; }
    virtual u32 getDependJointNum() { return 0; }
    virtual uModel::Joint* getDependJoint(u32) { return nullptr; }
    virtual void setPriority(u32 priority);
    virtual void solve(uModel::Joint* joint, uModel* model) = 0;
    virtual void onModelAttached() {}
    virtual void onModelDetached() {}
    virtual void applyResource(cResource* resource);
    virtual cResource* getResource() = 0;
    virtual uModel* getModel() { return mpModel; }
    virtual void bindModel(uModel* model);
    virtual void setModel(uModel* model);
    virtual void rebindJoint(uModel*, bool) {}

    // The 64-byte local base matrix of a joint from the model resource;
    // identity without a model, a resource or a joint of that number.
    static KzMatrix getJointLocalBaseMatrix(const uModel* model, u32 jointNo);
    // The rest pose of a joint placed under its parent's current pose.
    KzMatrix getJointBaseWorldMatrix(uModel* model, u32 jointNo) const;

    cConstraint mRecord;
    uConstraint* mpPrevCns = nullptr;
    uConstraint* mpNextCns = nullptr;
    uModel::Joint* mpParentJnt = nullptr;
    f32 mBlendWeight = 1.0f;
    u32 mID = 0;
    s32 mChainNo = -1;
    u32 mPri = 1000;
    uModel* mpModel = nullptr;
    f32 mBlendSpeed = 0.02f;
    f32 mBlend = 1.0f;
    bool mBlendSnap = false;
    bool mEnable = true;

private:
    u32 getPriProperty() const { return mPri; }
    void setPriProperty(u32 v) { setPriority(v); }
    void updateEvent() { onModelAttached(); }
    void removeEvent() { onModelDetached(); }
    KzObject* getModelObject() const;
    void setModelObject(KzObject* object);
};

class rConstraint : public cResource {
    KZ_DTI_DECLARE(rConstraint)
public:
    rConstraint();
    ~rConstraint() override;
    void createProperty(KzPropertyList* list) override;
    virtual void copyFromUnit(const uConstraint* unit);

    u32 mID = 0;
    u32 mPri = 1000;
};

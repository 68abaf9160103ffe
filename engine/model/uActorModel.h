#pragma once
// uActorModel: a skinned model for actors. Its move builds the matrices with
// the unit shifted by mOffsetPos and turned by mOffsetAngle (the unit's own
// placement reads unchanged afterwards), hands the model to a montage
// resource, and pins up to 64 of its joints to joints of its parent unit
// through embedded Constraint records.
//
//   actor->mConstraint[0].mParentJntNo = 12;   // the parent's joint 12
//   actor->mConstraint[0].setJntNo(3);         // drives this model's joint 3
//
// uActor<Dorran>, uActor<Vessa>, uActor<VessaHead>, uActor<Tolvey>: actors
// that load their own fixed model when they are initialised.
#include "engine/model/uModel.h"
#include "engine/resource/cResource.h"

// A resource that arranges a model every move; which data it holds is its
// own. The actor calls it with itself and its montage number.
class rModelMontage : public cResource {
    KZ_DTI_DECLARE(rModelMontage)
public:
    virtual void montage(uModel* model, u32 no) = 0;
};

class uActorModel : public uModel {
    KZ_DTI_DECLARE(uActorModel)
public:
    static constexpr u32 CONSTRAINT_NUM = 64;

    class Constraint : public uModel::Constraint {
        KZ_DTI_DECLARE(Constraint)
    public:
        Constraint() = default;
        void createProperty(KzPropertyList* list) override;
        // The parent unit's joint mParentJntNo, copied whole; without a
        // parent the joint keeps what the pass computed.
        void solve(Joint* joint, uModel* model) override;
        u32 getDependJointNum() override { return 0; }
        Joint* getDependJoint(u32) override { return nullptr; }
        uConstraint* getParent() override { return nullptr; }
        uModel::Constraint* getNext() override { return nullptr; }
        uModel::Constraint* getPrev() override { return nullptr; }

        // Unpins the old joint number's joint and pins joint n (each only
        // when the owner has it).
        void setJntNo(u32 n);
        u32 getJntNo() const { return mJntNo; }

        uActorModel* mpOwner = nullptr;
        u32 mParentJntNo = 255;

    private:
        u32 getJntNoProperty() const { return mJntNo; }
        void setJntNoProperty(u32 n) { setJntNo(n); }
        uModel::Joint* ownerJoint(u32 no) const;

        u32 mJntNo = 255;
    };

    uActorModel();
    ~uActorModel() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;

    // Holds `montage` (a reference is taken; null clears).
    void setMontage(cResource* montage);
    cResource* getMontage() const { return mpMontage; }

    Constraint mConstraint[CONSTRAINT_NUM];
    u32 mMontageNo = 0;
    KzVector3 mOffsetPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mOffsetAngle{0.0f, 0.0f, 0.0f, 0.0f};

private:
    KzObject* getMontageObject() const { return mpMontage; }
    void setMontageObject(KzObject* object);

    cResource* mpMontage = nullptr;
};

// Tags of the four actors.
namespace nActor {
struct Dorran {};
struct Vessa {};
struct VessaHead {};
struct Tolvey {};
}  // namespace nActor

template <class T>
class uActor : public uActorModel {
    KZ_DTI_DECLARE(uActor)
public:
    // Loads the actor's model at once; without it the unit stays empty.
    void init() override;
    static const char* modelPath();
};

// The four descriptors are specialised (declared here, defined beside the
// class) before anything instantiates the classes.
template <>
KzDTIClass<uActor<nActor::Dorran>> uActor<nActor::Dorran>::DTI;
template <>
KzDTIClass<uActor<nActor::Vessa>> uActor<nActor::Vessa>::DTI;
template <>
KzDTIClass<uActor<nActor::VessaHead>> uActor<nActor::VessaHead>::DTI;
template <>
KzDTIClass<uActor<nActor::Tolvey>> uActor<nActor::Tolvey>::DTI;
template <>
const char* uActor<nActor::Dorran>::modelPath();
template <>
const char* uActor<nActor::Vessa>::modelPath();
template <>
const char* uActor<nActor::VessaHead>::modelPath();
template <>
const char* uActor<nActor::Tolvey>::modelPath();

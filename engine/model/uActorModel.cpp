#include "engine/model/uActorModel.h"

#include "engine/core/KzPropertyList.h"
#include "engine/resource/sResource.h"

KZ_DTI_DEFINE_NO_FACTORY(rModelMontage, cResource, 0, 0);
KZ_DTI_DEFINE(uActorModel, uModel, 0, 0);
KZ_DTI_DEFINE_NAMED(uActorModel::Constraint, "uActorModel::Constraint", KzObject, 0, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uActor<nActor::Dorran>, "uActor<Dorran>", uActorModel, 0, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uActor<nActor::Vessa>, "uActor<Vessa>", uActorModel, 0, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uActor<nActor::VessaHead>, "uActor<VessaHead>", uActorModel, 0, 0, true);
template <>
KZ_DTI_DEFINE_NAMED(uActor<nActor::Tolvey>, "uActor<Tolvey>", uActorModel, 0, 0, true);

template <>
const char* uActor<nActor::Dorran>::modelPath() {
    return "model\\chara\\pl\\pl1000\\pl1000";
}
template <>
const char* uActor<nActor::Vessa>::modelPath() {
    return "model\\chara\\pl\\pl1010\\pl1010";
}
template <>
const char* uActor<nActor::VessaHead>::modelPath() {
    return "model\\chara\\pl\\pl101c\\pl101c";
}
template <>
const char* uActor<nActor::Tolvey>::modelPath() {
    return "model\\chara\\pl\\pl1020\\pl1020";
}

template <class T>
void uActor<T>::init() {
    uActorModel::init();
    sResource* manager = sResource::getInstance();
    cResource* model = manager ? manager->create(&rModel::DTI, modelPath(), sResource::FLAG_LOAD) : nullptr;
    if (!model) return;
    if (model->isKindOf(rModel::DTI)) setModel(static_cast<rModel*>(model));
    model->release();
}

template class uActor<nActor::Dorran>;
template class uActor<nActor::Vessa>;
template class uActor<nActor::VessaHead>;
template class uActor<nActor::Tolvey>;

// ---- the joint pins ------------------------------------------------------------

void uActorModel::Constraint::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mParentJntNo", 0, this, &mParentJntNo));
    list->add(P::accessor<P::TYPE_U32, &Constraint::getJntNoProperty, &Constraint::setJntNoProperty>("mJntNo", 0,
                                                                                                     this));
}

uModel::Joint* uActorModel::Constraint::ownerJoint(u32 no) const {
    if (!mpOwner || !mpOwner->getJointNoMap()) return nullptr;
    const u8 index = mpOwner->getJointNoMap()[no & 0xFF];
    return index == uModel::NO_JOINT ? nullptr : mpOwner->getJoint(index);
}

void uActorModel::Constraint::setJntNo(u32 n) {
    if (Joint* old = ownerJoint(mJntNo)) old->setConstraint(nullptr);
    mJntNo = n;
    if (Joint* joint = ownerJoint(n)) joint->setConstraint(this);
}

void uActorModel::Constraint::solve(Joint* joint, uModel* model) {
    if (!joint || !model || !model->mpParent) return;
    if (const KzMatrix* m = model->mpParent->getJointMatrix(static_cast<s32>(mParentJntNo))) joint->mWmat = *m;
}

// ---- the actor ----------------------------------------------------------------

uActorModel::uActorModel() {
    for (Constraint& c : mConstraint) c.mpOwner = this;
    for (Motion& m : mMotion) m.mAttr = 0x2090;
}

uActorModel::~uActorModel() {
    // The joints must not keep links to records that end before them.
    for (u32 i = 0; i < mJointNum; ++i) {
        for (Constraint& c : mConstraint) {
            if (mJoint[i].mpConstraint == &c) mJoint[i].mpConstraint = nullptr;
        }
    }
    setMontage(nullptr);
}

void uActorModel::createProperty(KzPropertyList* list) {
    uModel::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Offset", 0x6));
    list->add(P::field("mOffsetPos", 0, this, &mOffsetPos));
    list->add(P::field("mOffsetAngle", 0, this, &mOffsetAngle));
    list->add(P::groupEnd());
    list->add(P::group("Montage", 0x6));
    KzProperty montage{};
    montage.initCustomAccessor(this, "mpMontage", "resource",
                               P::getterOf<P::TYPE_CLASSREF, &uActorModel::getMontageObject>(),
                               P::setterOf<P::TYPE_CLASSREF, &uActorModel::setMontageObject>(), 0, nullptr, nullptr);
    list->add(montage);
    list->add(P::field("mMontageNo", 0, this, &mMontageNo));
    list->add(P::groupEnd());
    list->add(P::group("Constraint", 0x6));
    KzProperty pins = P::objectField("mConstraint", P::TYPE_CLASS, P::ATTR_ARRAY, this, &mConstraint[0], &Constraint::DTI);
    pins.mCount = CONSTRAINT_NUM;
    list->add(pins);
    list->add(P::groupEnd());
}

void uActorModel::setMontage(cResource* montage) {
    if (montage == mpMontage) return;
    if (montage) montage->addRef();
    cResource* old = mpMontage;
    mpMontage = montage;
    if (old) old->release();
}

void uActorModel::setMontageObject(KzObject* object) {
    setMontage(object && object->isKindOf(cResource::DTI) ? static_cast<cResource*>(object) : nullptr);
}

void uActorModel::move() {
    updateMotion();
    mPos.x += mOffsetPos.x, mPos.y += mOffsetPos.y, mPos.z += mOffsetPos.z;
    const KzVector3 angles = getAngle();
    setAngle(KzVector3(angles.x + mOffsetAngle.x, angles.y + mOffsetAngle.y, angles.z + mOffsetAngle.z, 0.0f));
    updateLocalMatrix();
    updateWorldMatrix();
    mPos.x -= mOffsetPos.x, mPos.y -= mOffsetPos.y, mPos.z -= mOffsetPos.z;
    setAngle(angles);
    // Only a montage class has the operation; any other resource is held
    // but not called.
    if (mpMontage && mpMontage->isKindOf(rModelMontage::DTI)) {
        static_cast<rModelMontage*>(mpMontage)->montage(this, mMontageNo);
    }
}

// The constraint unit base: the record, the per-joint chain in priority
// order, the weight fade and the joint helpers constraints share.
#include "engine/model/uConstraint.h"

#include <utility>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/system/cFrameClock.h"

KZ_DTI_DEFINE_NO_FACTORY(uConstraint, cUnit, 0, 0);
KZ_DTI_DEFINE_NAMED(uConstraint::cConstraint, "uConstraint::cConstraint", uModel::Constraint, 0, 0, true);
KZ_DTI_DEFINE_NO_FACTORY(rConstraint, cResource, 0, 0);

// ---- the record ----

void uConstraint::cConstraint::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::objectField("mpParent", KzProperty::TYPE_CLASSREF, KzProperty::ATTR_NOSAVE, this, &mpParent,
                                      &uConstraint::DTI));
}

void uConstraint::cConstraint::solve(uModel::Joint* joint, uModel* model) {
    for (uConstraint* unit = mpParent; unit; unit = unit->mpNextCns) unit->solve(joint, model);
}

u32 uConstraint::cConstraint::getDependJointNum() { return mpParent ? mpParent->getDependJointNum() : 0; }

uModel::Joint* uConstraint::cConstraint::getDependJoint(u32 index) {
    return mpParent ? mpParent->getDependJoint(index) : nullptr;
}

uModel::Constraint* uConstraint::cConstraint::getNext() {
    return mpParent && mpParent->mpNextCns ? &mpParent->mpNextCns->mRecord : nullptr;
}

uModel::Constraint* uConstraint::cConstraint::getPrev() {
    return mpParent && mpParent->mpPrevCns ? &mpParent->mpPrevCns->mRecord : nullptr;
}

// ---- the unit ----

uConstraint::uConstraint() { setDefaults(); }

uConstraint::~uConstraint() = default;

void uConstraint::setDefaults() {
    mRecord.mpParent = this;
    mpPrevCns = mpNextCns = nullptr;
    mpParentJnt = nullptr;
    mBlendWeight = 1.0f;
    mID = 0;
    mChainNo = -1;
    mPri = 1000;
    mpModel = nullptr;
    mBlendSpeed = 0.02f;
    mBlend = 1.0f;
    mBlendSnap = false;
    mEnable = true;
}

KzObject* uConstraint::getModelObject() const { return mpModel; }

void uConstraint::setModelObject(KzObject* object) {
    setModel(object && object->isKindOf(uModel::DTI) ? static_cast<uModel*>(object) : nullptr);
}

void uConstraint::createProperty(KzPropertyList* list) {
    cUnit::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Constraint Info", P::ATTR_NOSAVE | P::ATTR_0004));
    list->add(P::accessor<P::TYPE_U32, &uConstraint::getPriProperty, &uConstraint::setPriProperty>("Pri", 0x80, this));
    list->add(P::field("mID", 0, this, &mID));
    list->add(P::objectField("mpPrevCns", P::TYPE_CLASSREF, 0x13, this, &mpPrevCns, &uConstraint::DTI));
    list->add(P::objectField("mpNextCns", P::TYPE_CLASSREF, 0x13, this, &mpNextCns, &uConstraint::DTI));
    list->add(P::objectField("mpParentJnt", P::TYPE_CLASSREF, 0x13, this, &mpParentJnt, &uModel::Joint::DTI));
    list->add(P::event<&uConstraint::updateEvent>("update", this));
    list->add(P::event<&uConstraint::removeEvent>("remove", this));
    list->add(P::groupEnd());
    list->add(P::field("mEnable", 0, this, &mEnable));
    list->add(P::group("Blend", P::ATTR_NOSAVE));
    list->add(P::field("mBlend", 0, this, &mBlend));
    list->add(P::field("mBlendSpeed", 0, this, &mBlendSpeed));
    list->add(P::field("mBlendWeight", P::ATTR_READONLY, this, &mBlendWeight));
    list->add(P::groupEnd());
    list->add(P::accessor<P::TYPE_CLASSREF, &uConstraint::getModelObject, &uConstraint::setModelObject>("mpModel", 0x90,
                                                                                                     this));
}

void uConstraint::move() {
    if (mpModel) {
        const u32 state = mpModel->getState();
        if (state != STATE_NEW && state != STATE_ACTIVE) {
            onModelDetached();
            mpModel = nullptr;
        }
    }
    if (mBlendSnap) {
        mBlendWeight = mBlend;
        return;
    }
    f32 dt = 1.0f;
    if (mpModel) {
        dt = mpModel->mDeltaTime;
    } else if (const cFrameClock* clock = cFrameClock::getInstance()) {
        dt = clock->getDeltaTime();
    }
    if (mBlend > mBlendWeight) {
        mBlendWeight += mBlendSpeed * dt;
        if (mBlendWeight >= mBlend) mBlendWeight = mBlend;
    } else if (mBlendWeight > mBlend) {
        mBlendWeight -= mBlendSpeed * dt;
        if (mBlendWeight <= mBlend) mBlendWeight = mBlend;
    }
}

void uConstraint::kill() {
    if (isFix()) return;
    const u32 state = getState();
    if (state == STATE_NEW || state == STATE_ACTIVE) setState(STATE_KILL);
    onModelDetached();
}

void uConstraint::setPriority(u32 priority) {
    mPri = priority;
    uModel::Constraint::sortChain(this);
}

void uConstraint::applyResource(cResource* resource) {
    if (!resource || !resource->isKindOf(rConstraint::DTI)) return;
    const rConstraint* settings = static_cast<const rConstraint*>(resource);
    mPri = settings->mPri;
    mID = settings->mID;
}

void uConstraint::bindModel(uModel* model) {
    if (mpModel) onModelDetached();
    mpModel = model;
}

void uConstraint::setModel(uModel* model) {
    bindModel(model);
    onModelAttached();
}

KzMatrix uConstraint::getJointLocalBaseMatrix(const uModel* model, u32 jointNo) {
    const rModel* resource = model ? model->getModel() : nullptr;
    if (!resource || !resource->mpLocalMatrix) return KzMatrix::identity();
    const u8 index = model->getJointNoMap()[jointNo & 0xFF];
    // A number without a joint has no base matrix.
    if (index >= resource->mJointNum) return KzMatrix::identity();
    return resource->mpLocalMatrix[index];
}

KzMatrix uConstraint::getJointBaseWorldMatrix(uModel* model, u32 jointNo) const {
    if (!model) return KzMatrix::identity();
    const KzMatrix base = getJointLocalBaseMatrix(model, jointNo);
    if (!mpModel || !mpModel->mJoint) return KzMatrix::identity();
    const u8 index = mpModel->getJointNoMap()[jointNo & 0xFF];
    if (index == uModel::NO_JOINT || index >= mpModel->mJointNum) return KzMatrix::identity();
    const u8 parent = mpModel->mJoint[index].mParent;
    const uModel::Joint* p = parent == uModel::NO_JOINT ? nullptr : model->getJoint(parent);
    return base * (p ? p->mWmat : model->getWorldMatrix());
}

// ---- the chain ----

bool uModel::Constraint::attach(uConstraint* unit, uModel* model, u32 jointNo) {
    if (!unit) return false;
    detach(unit);
    if (!model || jointNo > 255 || !model->mJoint) return false;
    const u8 index = model->getJointNoMap()[jointNo];
    if (index >= model->mJointNum) return false;
    return attachJoint(unit, &model->mJoint[index]);
}

bool uModel::Constraint::attachJoint(uConstraint* unit, Joint* joint) {
    if (!unit) return false;
    detach(unit);
    if (!joint) return false;
    Constraint* first = joint->mpConstraint;
    if (first && first->isKindOf(uConstraint::cConstraint::DTI) && first->getParent()) {
        uConstraint* last = first->getParent();
        s32 number = 0;
        u32 count = 0;
        for (uConstraint* u = last; u; u = u->mpNextCns) {
            if (u == unit) return false;
            u->mChainNo = number++;
            ++count;
            last = u;
        }
        // The sort works on a fixed array of 32: a 33rd is refused.
        if (count >= uConstraint::CHAIN_MAX) return false;
        last->mpNextCns = unit;
        unit->mChainNo = number;
        unit->mpPrevCns = last;
        unit->mpParentJnt = joint;
        unit->setPriority(unit->mPri);
        return true;
    }
    joint->setConstraint(&unit->mRecord);
    unit->mpParentJnt = joint;
    unit->mChainNo = 0;
    return true;
}

bool uModel::Constraint::detach(uConstraint* unit) {
    if (!unit || !unit->mpParentJnt) return false;
    uConstraint* prev = unit->mpPrevCns;
    uConstraint* next = unit->mpNextCns;
    if (prev) {
        prev->mpNextCns = next;
        if (next) next->mpPrevCns = prev;
    } else if (next) {
        next->mpPrevCns = nullptr;
        unit->mpParentJnt->setConstraint(&next->mRecord);
    } else {
        unit->mpParentJnt->setConstraint(nullptr);
    }
    unit->mpParentJnt = nullptr;
    unit->mpNextCns = unit->mpPrevCns = nullptr;
    unit->mChainNo = -1;
    return true;
}

void uModel::Constraint::sortChain(uConstraint* unit) {
    if (!unit || !unit->mpParentJnt) return;
    Joint* joint = unit->mpParentJnt;
    uConstraint* first = unit;
    while (first->mpPrevCns) first = first->mpPrevCns;
    uConstraint* list[uConstraint::CHAIN_MAX];
    u32 n = 0;
    for (uConstraint* u = first; u && n < uConstraint::CHAIN_MAX; u = u->mpNextCns) list[n++] = u;
    if (n < 2) return;
    for (u32 i = 0; i < n; ++i) {
        list[i]->mpPrevCns = list[i]->mpNextCns = nullptr;
        list[i]->mChainNo = -1;
    }
    for (u32 i = 0; i + 1 < n; ++i)
        for (u32 j = i + 1; j < n; ++j)
            if (list[i]->mPri > list[j]->mPri) std::swap(list[i], list[j]);
    for (u32 i = 0; i < n; ++i) {
        list[i]->mpPrevCns = i > 0 ? list[i - 1] : nullptr;
        list[i]->mpNextCns = i + 1 < n ? list[i + 1] : nullptr;
        list[i]->mChainNo = static_cast<s32>(i);
    }
    joint->setConstraint(&list[0]->mRecord);
}

// ---- the resource ----

rConstraint::rConstraint() = default;
rConstraint::~rConstraint() = default;

void rConstraint::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::field("mPri", 0, this, &mPri));
    list->add(KzProperty::field("mID", 0, this, &mID));
}

void rConstraint::copyFromUnit(const uConstraint* unit) {
    if (!unit) return;
    mPri = unit->mPri;
    mID = unit->mID;
}

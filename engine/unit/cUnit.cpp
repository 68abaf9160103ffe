#include "engine/unit/cUnit.h"

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(cUnit, KzObject, 0, 0);

// State new, no line, Move, Draw and Show on, views 0 to 3.
cUnit::cUnit() : mFlags(0xF4FF9) {}

cUnit::~cUnit() = default;

bool cUnit::isValid() {
    const u32 state = getState();
    return state == STATE_NEW || state == STATE_ACTIVE;
}

void cUnit::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    using P = KzProperty;
    list->add(P::group("Unit"));
    list->add(P::accessor<P::TYPE_BOOL, &cUnit::getMoveProperty, &cUnit::setMoveProperty>("Move", 0, this));
    list->add(P::accessor<P::TYPE_BOOL, &cUnit::getDrawProperty, &cUnit::setDrawProperty>("Draw", 0, this));
    list->add(P::accessor<P::TYPE_BOOL, &cUnit::getFixProperty, &cUnit::setFixProperty>("Fix", 0, this));
    list->add(P::accessor<P::TYPE_U32, &cUnit::getDrawModeProperty, &cUnit::setDrawModeProperty>("mDrawMode", 0, this));
    list->add(P::accessor<P::TYPE_U32, &cUnit::getDrawViewProperty, &cUnit::setDrawViewProperty>("mDrawView", 0, this));
    list->add(P::accessor<P::TYPE_STRING, &cUnit::getNameProperty, &cUnit::setNameProperty>("Name", P::ATTR_NOSAVE, this));
    list->add(P::accessor<P::TYPE_U32, &cUnit::getMoveLineProperty, &cUnit::setMoveLineProperty>("mMoveLine", 0, this));
    list->add(P::accessor<P::TYPE_U32, &cUnit::getStateProperty, &cUnit::setStateProperty>("mBeFlag", P::ATTR_NOSAVE, this));
    list->add(P::field("mRno", 0, this, &mRno));
    list->add(P::field("mUnitParam", 0, this, &mUnitParam));
    list->add(P::field("mDeltaTime", 0, this, &mDeltaTime));
    list->add(P::groupEnd());
    list->add(P::group("UnitGroup"));
    list->add(P::field("mUnitGroup", 0, this, &mUnitGroup));
    list->add(P::groupEnd());
    list->add(P::accessor<P::TYPE_BOOL, &cUnit::getDrawProperty, &cUnit::setDrawProperty>("Trans", P::ATTR_NOSAVE, this));
    list->add(P::accessor<P::TYPE_U32, &cUnit::getDrawModeProperty, &cUnit::setDrawModeProperty>("mTransMode",
                                                                                                 P::ATTR_NOSAVE, this));
    list->add(P::accessor<P::TYPE_U32, &cUnit::getDrawViewProperty, &cUnit::setDrawViewProperty>("mTransView",
                                                                                                 P::ATTR_NOSAVE, this));
}

void cUnit::init() {}
u64 cUnit::getDefaultUnitGroup() { return 0; }
u64 cUnit::getFixedUnitGroup() { return 0; }
void cUnit::move() {}
void cUnit::finalMove() {}
void cUnit::lateMove() {}
void cUnit::draw(cDraw*) {}
bool cUnit::getBoundingSphere(KzVector3*) { return false; }
const char* cUnit::getName() { return getDTI()->getName(); }
void cUnit::shiftPosition(const KzVector3*, u32) {}

void cUnit::kill() {
    if (isFix()) return;
    const u32 state = getState();
    if (state == STATE_NEW || state == STATE_ACTIVE) setState(STATE_KILL);
}

void cUnit::getSceneKind(u32* kind, u32* order) {
    if (kind) *kind = 9;
    if (order) *order = 0;
}

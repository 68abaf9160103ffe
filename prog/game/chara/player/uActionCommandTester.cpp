#include "prog/game/chara/player/uActionCommandTester.h"

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/player/sActionCommand.h"

KZ_DTI_DEFINE(uActionCommandTester, cUnit, 0, 0);

uActionCommandTester::uActionCommandTester() : mName("No Name") {
    mObject.setCallback(cActionCommand::CB_GET_PAD_NO, this, &uActionCommandTester::answerPadNo);
    mObject.setCallback(cActionCommand::CB_ON_SUCCESS, this, &uActionCommandTester::answerNothing);
    mObject.setCallback(cActionCommand::CB_ON_FAILURE, this, &uActionCommandTester::answerNothing);
    mObject.setCallback(cActionCommand::CB_IS_ACTIVE, this, &uActionCommandTester::answerActive);
    mObject.setCallback(cActionCommand::CB_GET_ICON_STATE, this, &uActionCommandTester::answerActive);
}

uActionCommandTester::~uActionCommandTester() {
    for (u32 i = 0; i < cActionCommand::CB_NUM; ++i) mObject.setCallback(i, cActionCommand::cCallback());
}

void uActionCommandTester::add() {
    if (sActionCommand* system = sActionCommand::peekInstance()) system->addCommand(&mObject);
}

void uActionCommandTester::remove() {
    if (sActionCommand* system = sActionCommand::peekInstance()) system->removeCommand(&mObject);
}

void uActionCommandTester::reset() { mObject.restart(); }

void uActionCommandTester::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::field("mName", 0, this, &mName));
    list->add(P::field("mPadNo", 0, this, &mPadNo));
    list->add(P::group("Operator"));
    list->add(P::event<&uActionCommandTester::add>("Add", this));
    list->add(P::event<&uActionCommandTester::remove>("Remove", this));
    list->add(P::event<&uActionCommandTester::reset>("Reset", this));
    list->add(P::groupEnd());
    list->add(P::field("mFlag", 0, this, &mFlag));
    list->add(P::objectField("mObject", 0, this, &mObject, &cActionCommand::DTI));
}

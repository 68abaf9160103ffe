#pragma once
// A player-side character with a model and motion lists in the slots the
// lower-body states play from, so that their motions start and can be ended
// by the tests.
#include <gtest/gtest.h>

#include "prog/game/chara/cCharaStateManager.h"
#include "tests/engine/model/SkeletonTestSupport.h"
#include "tests/prog/game/chara/player/PlayerFixture.h"

namespace player_test {

// 0x60 motions of 40 frames (the runs 0x29..0x2B of 20).
inline lmttest::File lowerStateTestList() {
    lmttest::File f;
    f.motions.resize(0x60);
    for (u32 n = 0; n < 0x60; ++n) {
        lmttest::Motion m;
        m.frames = n >= 0x29 && n <= 0x2B ? 20 : 40;
        f.motions[n] = m;
    }
    return f;
}

class LowerStateFixture : public ::testing::Test {
protected:
    static constexpr u32 SLOTS[4] = {0, 1, 4, 5};
    void SetUp() override { makePlayer(0x80011000u, uCharaBase::THINK_AI); }
    void TearDown() override { dropPlayer(); }
    void makePlayer(u32 id, s32 thinkMode) {
        dropPlayer();
        p = static_cast<uNpc*>(createCharaById(id));
        p->setThinkMode(thinkMode);
        p->setModel(model.get());
        p->setup();
        for (u32 slot : SLOTS) p->setMotionList(list.get(), slot);
        lower = p->getStateManager();
    }
    void dropPlayer() {
        if (!p) return;
        for (u32 slot : SLOTS) p->setMotionList(nullptr, slot);
        p->setModel(nullptr);
        delete p;
        p = nullptr;
    }
    u32 layerMotion(u32 layer) { return p->getMotion(layer)->mMotionNo; }
    void endMotion(u32 layer = 0) { p->getMotion(layer)->mState |= uModel::Motion::STATE_END; }
    cCharaStateBase* now() { return lower->getNowState(); }

    PlayerWorld world;
    modtest::LoadedModel model{skeltest::chainModel(2)};
    skeltest::LoadedList list{lowerStateTestList()};
    uNpc* p = nullptr;
    cCharaStateManager* lower = nullptr;
};

}  // namespace player_test

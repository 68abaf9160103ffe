#include "engine/unit/cUnitRef.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<cUnitRef*> listed() {
    std::vector<cUnitRef*> out;
    for (cUnitRef* r = getUnitRefList().getHead(); r; r = r->mpNext) out.push_back(r);
    return out;
}

TEST(UnitRefTest, ReferencesJoinAndLeaveTheList) {
    ASSERT_EQ(getUnitRefList().getHead(), nullptr);
    getUnitRefList().checkAll();  // empty: nothing to do
    {
        cUnitRef only;
        EXPECT_EQ(listed(), std::vector<cUnitRef*>{&only});
    }
    EXPECT_EQ(getUnitRefList().getHead(), nullptr);

    cUnitRef a;
    auto* b = new cUnitRef;
    cUnitRef c;
    EXPECT_EQ(listed(), (std::vector<cUnitRef*>{&a, b, &c}));
    delete b;  // the middle one: its neighbours join, the head stays
    EXPECT_EQ(listed(), (std::vector<cUnitRef*>{&a, &c}));
    EXPECT_EQ(c.mpPrev, &a);
    {
        cUnitRef copy(a);
        EXPECT_EQ(listed(), (std::vector<cUnitRef*>{&a, &c, &copy}));
    }
    auto* head = new cUnitRef;
    EXPECT_EQ(listed().back(), head);
    delete head;
    EXPECT_EQ(listed(), (std::vector<cUnitRef*>{&a, &c}));
}

TEST(UnitRefTest, CheckAllDropsUnitsLeavingTheAliveStates) {
    cUnit units[5];
    cUnitRef refs[5];
    const u32 states[5] = {cUnit::STATE_NEW, cUnit::STATE_ACTIVE, cUnit::STATE_KILL, cUnit::STATE_DYING,
                           cUnit::STATE_OUT};
    for (int i = 0; i < 5; ++i) {
        units[i].setState(states[i]);
        refs[i] = &units[i];
    }
    cUnitRef empty;
    getUnitRefList().checkAll();
    EXPECT_EQ(refs[0].get(), &units[0]);
    EXPECT_EQ(refs[1].get(), &units[1]);
    for (int i = 2; i < 5; ++i) EXPECT_EQ(refs[i].get(), nullptr) << i;
    EXPECT_EQ(empty.check(), 0u);
    units[1].kill();
    EXPECT_EQ(refs[1].check(), cUnit::STATE_KILL);
    EXPECT_FALSE(refs[1]);
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/KzPropertyList.h"
#include "engine/render/sShader2.h"
#include "engine/resource/rArchive.h"
#include "engine/scene/sArea.h"
#include "tests/engine/render/ShaderTestSupport.h"
#include "tests/support/Wait.h"

namespace {

// What the test areas did, in order: "+Name" created, "-Name" deleted,
// "begin Name", "unload Name".
std::vector<std::string>& journal() {
    static std::vector<std::string> events;
    return events;
}
bool gSlowReady = false;

}  // namespace

// Test areas: aTop at the top level, aChild, aSibling, aSlow and
// aChildDerived (a kind of aChild) inside it; aDeep1..aDeep9 nest nine deep.
#define TEST_AREA(Class, Base, Parent)                                                       \
    class Class : public Base {                                                              \
        KZ_DTI_DECLARE(Class)                                                                \
    public:                                                                                  \
        Class() { journal().push_back(std::string("+") + #Class); }                          \
        ~Class() override { journal().push_back(std::string("-") + #Class); }                \
        void begin() override { journal().push_back(std::string("begin ") + #Class); }       \
        void unload() override {                                                             \
            journal().push_back(std::string("unload ") + #Class);                            \
            Base::unload();                                                                  \
        }                                                                                    \
        KzDTI* getParentArea() override { return Parent; }                                   \
    };                                                                                       \
    KZ_DTI_DEFINE(Class, Base, 0, 0);

TEST_AREA(aTop, cArea, &cArea::DTI)
TEST_AREA(aChild, cArea, &aTop::DTI)
TEST_AREA(aSibling, cArea, &aTop::DTI)
TEST_AREA(aChildDerived, aChild, &aTop::DTI)
TEST_AREA(aDeep1, cArea, &cArea::DTI)
TEST_AREA(aDeep2, cArea, &aDeep1::DTI)
TEST_AREA(aDeep3, cArea, &aDeep2::DTI)
TEST_AREA(aDeep4, cArea, &aDeep3::DTI)
TEST_AREA(aDeep5, cArea, &aDeep4::DTI)
TEST_AREA(aDeep6, cArea, &aDeep5::DTI)
TEST_AREA(aDeep7, cArea, &aDeep6::DTI)
TEST_AREA(aDeep8, cArea, &aDeep7::DTI)
TEST_AREA(aDeep9, cArea, &aDeep8::DTI)

class aSlow : public cArea {
    KZ_DTI_DECLARE(aSlow)
public:
    bool load() override { return gSlowReady; }
    KzDTI* getParentArea() override { return &aTop::DTI; }
};
KZ_DTI_DEFINE(aSlow, cArea, 0, 0);

// A template instance's descriptor carries its angle brackets.
class aPlainTemplate : public cArea {
    KZ_DTI_DECLARE(aPlainTemplate)
};
KZ_DTI_DEFINE_NAMED(aPlainTemplate, "aStage<Night>", cArea, 0, 0, true);
class areaLower : public cArea {
    KZ_DTI_DECLARE(areaLower)
};
KZ_DTI_DEFINE(areaLower, cArea, 0, 0);

namespace {

class AreaTest : public ::testing::Test {
protected:
    AreaTest() {
        journal().clear();
        gSlowReady = false;
    }
    std::vector<std::string> take() {
        std::vector<std::string> events = journal();
        journal().clear();
        return events;
    }
    sArea area;
};

TEST_F(AreaTest, TheClassTreeFollowsEachAreasParent) {
    const sArea::AreaInfo* root = area.getNode(0);
    EXPECT_STREQ(root->mName, "AreaRoot");
    const sArea::AreaInfo* top = area.findNode(&aTop::DTI);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->mpParent, root);
    std::vector<std::string> children;
    for (const sArea::AreaInfo* c = top->mpChild; c; c = c->mpNext) children.push_back(c->mName);
    EXPECT_EQ(children, (std::vector<std::string>{"aChild", "aChildDerived", "aSibling", "aSlow"}));
    EXPECT_EQ(area.findNode(&aDeep9::DTI)->mpParent, area.findNode(&aDeep8::DTI));
    EXPECT_EQ(area.getAreaNum(), 0u);
}

TEST_F(AreaTest, JumpsKeepTheSharedPathAndRebuildTheRest) {
    take();
    ASSERT_TRUE(area.jump(&aChild::DTI));
    EXPECT_EQ(take(), (std::vector<std::string>{"+aTop", "+aChild"}));
    EXPECT_EQ(area.getAreaNum(), 2u);
    EXPECT_EQ(area.getArea(1)->mAreaPt, 1);

    // A sibling: B goes, C comes, A stays untouched.
    cArea* top = area.getArea(0);
    ASSERT_TRUE(area.jump(&aSibling::DTI));
    EXPECT_EQ(take(), (std::vector<std::string>{"unload aChild", "-aChild", "+aSibling"}));
    EXPECT_EQ(area.getArea(0), top);

    // The deepest live area again: it restarts.
    ASSERT_TRUE(area.jump(&aSibling::DTI));
    EXPECT_EQ(take(), (std::vector<std::string>{"unload aSibling", "-aSibling", "+aSibling"}));

    // A live area of a derived class stays where its base is asked for.
    ASSERT_TRUE(area.jump(&aChildDerived::DTI));
    take();
    ASSERT_TRUE(area.jump(&aTop::DTI));
    EXPECT_EQ(take(), (std::vector<std::string>{"unload aChildDerived", "unload aChild", "-aChildDerived", "-aChild"}));
    EXPECT_EQ(area.getAreaNum(), 1u);

    // Nine deep does not fit the stack: refused, nothing changed.
    EXPECT_FALSE(area.jump(&aDeep9::DTI));
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(area.getCurrentArea(), top);
    ASSERT_TRUE(area.jump(&aDeep8::DTI));
    EXPECT_EQ(area.getAreaNum(), 8u);
    EXPECT_EQ(take().front(), "unload aTop");

    area.cleanup();
    EXPECT_EQ(area.getAreaNum(), 0u);
    EXPECT_EQ(area.getCurrentArea(), nullptr);
}

TEST_F(AreaTest, MoveStartsAreasBottomUpAndAPendingJumpWaitsForTheTop) {
    area.requestJump(&aSlow::DTI);
    EXPECT_EQ(area.getAreaNum(), 0u);
    take();
    area.move();  // an empty stack takes the jump at once
    EXPECT_EQ(area.getAreaNum(), 2u);
    area.move();
    EXPECT_EQ(take(), (std::vector<std::string>{"+aTop", "begin aTop"}));
    EXPECT_TRUE(area.getArea(0)->mInit);
    EXPECT_FALSE(area.getArea(1)->mInit);

    // The top still loads: the jump waits.
    area.requestJump(&aChild::DTI);
    area.move();
    EXPECT_EQ(area.getArea(1)->getDTI(), &aSlow::DTI);
    gSlowReady = true;
    area.move();  // starts aSlow, then jumps
    EXPECT_EQ(area.getArea(1)->getDTI(), &aChild::DTI);
    EXPECT_EQ(area.getJumpTarget(), nullptr);

    // Reload: every live area made again, started again by move.
    area.move();
    take();
    area.reload();
    EXPECT_EQ(take(), (std::vector<std::string>{"unload aChild", "-aChild", "unload aTop", "-aTop", "+aTop",
                                                "+aChild"}));
    EXPECT_FALSE(area.getArea(0)->mInit);
    area.move();
    EXPECT_EQ(take(), (std::vector<std::string>{"begin aTop", "begin aChild"}));
}

TEST_F(AreaTest, AreaNamesDropTheLeadingAOnlyBeforeACapital) {
    struct Case {
        KzDTI* dti;
        const char* name;
    } cases[] = {{&aTop::DTI, "Top"}, {&aPlainTemplate::DTI, "Stage_Night_"}, {&areaLower::DTI, "areaLower"}};
    for (const Case& c : cases) {
        KzObject* object = c.dti->newInstance();
        EXPECT_STREQ(static_cast<cArea*>(object)->getAreaName(), c.name);
        delete object;
    }
}

TEST_F(AreaTest, TheDebugMenuListsTheTreeAndJumps) {
    KzPropertyList menu;
    area.createMenu(&menu);
    std::vector<std::string> names;
    KzProperty* top = nullptr;
    for (KzProperty* p = menu.getOldest(); p; p = p->mpNext) {
        names.push_back(p->mName);
        if (std::string(p->mName) == "aSibling") top = p;
    }
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "AreaJump");
    EXPECT_EQ(names[1], "Reload");
    // aTop has children: a page, not an entry.
    EXPECT_NE(std::find(names.begin(), names.end(), "aTop"), names.end());
    ASSERT_NE(top, nullptr);
    top->fireEvent();
    EXPECT_EQ(area.getJumpTarget(), &aSibling::DTI);
}

// The area's shader archive, and the shader system following the area.
TEST(AreaShaderArchive, AMissingOrFailedArchiveLetsTheAreaStart) {
    shadertest::ShaderRoot root;
    root.write(mfx::Builder(1, 0).finish());
    sShader2 shaders(nullptr, false);
    sArea area;

    // No archive: the area starts in its first frame.
    area.jump(&aTop::DTI);
    area.move();
    EXPECT_TRUE(area.getArea(0)->mInit);
    EXPECT_EQ(area.getArea(0)->getShaderArchive(), nullptr);
    shaders.move();
    EXPECT_STREQ(shaders.getAreaName(), "Top");

    // A broken archive file: requested, failed, started all the same.
    std::filesystem::create_directories(root.root + "/nativePC/sa/DX9");
    std::ofstream(root.root + "/nativePC/sa/DX9/Sibling.arc", std::ios::binary) << "not an archive";
    area.jump(&aSibling::DTI);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        area.move();
        return area.getArea(1)->mInit;
    }));
    ASSERT_NE(area.getArea(1)->getShaderArchive(), nullptr);
    EXPECT_TRUE(area.getArea(1)->getShaderArchive()->isFailed());
    shaders.move();
    EXPECT_STREQ(shaders.getAreaName(), "Sibling");
    area.cleanup();
}

}  // namespace

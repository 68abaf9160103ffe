#include "engine/core/KzDTI.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzObject.h"

namespace {

class aTitle : public KzObject {
    KZ_DTI_DECLARE(aTitle)
public:
    int mValue = 7;
};
KZ_DTI_DEFINE(aTitle, KzObject, 0, 0);

class aTitleChild : public aTitle {
    KZ_DTI_DECLARE(aTitleChild)
};
KZ_DTI_DEFINE(aTitleChild, aTitle, 0, 0);

class aTitleSibling : public aTitle {
    KZ_DTI_DECLARE(aTitleSibling)
};
KZ_DTI_DEFINE(aTitleSibling, aTitle, 0, 0);

class GivenId : public KzObject {
    KZ_DTI_DECLARE(GivenId)
};
KZ_DTI_DEFINE(GivenId, KzObject, 0x80031920u, 0);

}  // namespace

TEST(KzDTI, IdsComeFromTheNameOrAreKeptWhole) {
    EXPECT_EQ(aTitle::DTI.getID(), 0x214022D1u);
    EXPECT_EQ(KzDTI::nameId("sAccountManager"), 0x484C7807u);
    EXPECT_EQ(GivenId::DTI.getID(), 0x80031920u);
    EXPECT_EQ(KzDTI::findById(0x80031920u), &GivenId::DTI);
    EXPECT_EQ(KzDTI::findById(0x214022D1u), &aTitle::DTI);
}

TEST(KzDTI, NewInstanceAndKindOf) {
    KzObject* o = KzDTI::find("aTitleChild")->newInstance();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->getDTI(), &aTitleChild::DTI);
    EXPECT_TRUE(o->isKindOf(aTitle::DTI));
    EXPECT_TRUE(o->isKindOf(KzObject::DTI));
    EXPECT_FALSE(o->isKindOf(aTitleSibling::DTI));
    delete o;
}

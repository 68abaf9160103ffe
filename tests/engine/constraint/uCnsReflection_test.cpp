// The constraint kinds exist only through their class descriptors and are
// configured through their reflected fields: made by name, edited through
// the property list (degrees shown, radians stored; setters that link).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/constraint/uCnsLookAt.h"
#include "engine/constraint/uCnsRotateLimit.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "tests/engine/constraint/CnsTestSupport.h"

namespace {

TEST(CnsReflection, KindsAreMadeByNameAndEditedThroughTheirFields) {
    for (const char* name : {"uCnsGroup", "uCnsSkeleton", "uCnsParent", "uCnsParentN", "uCnsLookAt", "uCnsMatrix",
                             "uCnsScaleNormalize", "uCnsJointOffset", "uCnsRotateLimit"}) {
        KzDTI* dti = KzDTI::find(name);
        ASSERT_NE(dti, nullptr) << name;
        KzObject* object = dti->newInstance();
        ASSERT_NE(object, nullptr) << name;
        EXPECT_TRUE(object->isKindOf(uConstraint::DTI)) << name;
        KzPropertyList list;
        object->createProperty(&list);
        EXPECT_NE(list.findByName("Pri"), nullptr) << name;
        delete object;
    }
    for (const char* name : {"rCnsParentN", "rCnsParent", "rCnsLookAt", "rCnsScaleNormalize", "rCnsMatrix",
                             "rCnsJointOffset", "rCnsRotateLimit"}) {
        KzDTI* dti = KzDTI::find(name);
        ASSERT_NE(dti, nullptr) << name;
        EXPECT_TRUE(dti->isKindOf(&rConstraint::DTI)) << name;
    }

    cnstest::SmallModel m;
    uCnsRotateLimit limit;
    limit.setModel(&m.unit);
    KzPropertyList list;
    limit.createProperty(&list);
    const KzVector3 degrees(200, -10, 90);
    list.findByName("RotMax")->setVector3(&degrees);
    EXPECT_FLOAT_EQ(limit.mRotMax.x, 3.1415927f);
    EXPECT_FLOAT_EQ(limit.mRotMax.y, 0.0f);
    KzVector3 shown;
    list.findByName("RotMax")->getVector3(&shown);
    EXPECT_NEAR(shown.z, 90.0f, 1e-4f);
    list.findByName("Joint")->setU32(13);
    EXPECT_EQ(limit.mpParentJnt, &m.joint(13));
    list.findByName("Order")->setU32(0x25);  // the low four bits
    EXPECT_EQ(limit.getOrder(), 5u);

    uCnsLookAt look;
    look.setModel(&m.unit);
    KzPropertyList lookList;
    look.createProperty(&lookList);
    lookList.findByName("Joint")->setU32(12);
    EXPECT_EQ(look.mpParentJnt, &m.joint(12));
    lookList.findByName("mDir")->setU8(0);
    EXPECT_EQ(look.mAxisCode, 0x112u);
}

}  // namespace

#include "engine/resource/cResource.h"

#include <gtest/gtest.h>

namespace {

int gDeleted = 0;

class rTestResource : public cResource {
public:
    ~rTestResource() override { ++gDeleted; }
};

}  // namespace

TEST(cResourceTest, StartsUnloadedWithQualityTwoAndPacksTheStateWord) {
    rTestResource r;
    EXPECT_EQ(r.getStateWord(), 0x200u);
    EXPECT_EQ(r.getRefCount(), 1);
    EXPECT_FALSE(r.load(nullptr));
    r.setState(cResource::STATE_LOADED);
    r.setTag(5);
    EXPECT_EQ(r.getStateWord(), 0x2A01u);
    r.setQuality(4);
    EXPECT_EQ(r.getStateWord(), 0x2C01u);
    EXPECT_TRUE(r.isLoaded());
    EXPECT_FALSE(r.isFailed());
}

TEST(cResourceTest, LastReleaseDeletes) {
    gDeleted = 0;
    auto* r = new rTestResource;
    r->addRef();
    r->release();
    EXPECT_EQ(gDeleted, 0);
    r->release();
    EXPECT_EQ(gDeleted, 1);
}

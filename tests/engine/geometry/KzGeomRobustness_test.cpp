// Geometry objects read from files may hold degenerate or non-finite
// values. Every pair entry between every two kinds must come back, and for
// degenerate but finite shapes (zero sizes, zero directions, collapsed
// points) whatever it writes must be finite: nothing divides by zero.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzStream.h"
#include "engine/geometry/KzGeomShapes.h"
#include "tests/engine/geometry/GeomTestUtil.h"

using namespace geomtest;

namespace {

constexpr u32 KINDS[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 17, 18, 19, 20, 21};

KzGeometry* make(u32 type) {
    if (type == 20) return new KzGeomPlaneXZ;
    if (type == 21) return new KzGeomRayY;
    return KzGeometry::create(type);
}

// Loads the object from a stored form whose every float is `value`.
void fill(KzGeometry* g, f32 value) {
    std::vector<f32> floats(32, value);
    KzMemoryStream stream(floats.data(), static_cast<u32>(floats.size() * 4), KzMemoryStream::MODE_READ);
    KzBufferedReader reader(stream);
    g->load(&reader);
}

bool finite(const KzVector3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A record a call wrote holds only finite numbers and a 0/1 hit.
::testing::AssertionResult writtenFinite(const ClosestPointResult& r) {
    if (isUntouched(r)) return ::testing::AssertionSuccess();
    const bool pointWritten = r.point.x != 77.0f || r.point.y != 77.0f || r.point.z != 77.0f;
    const bool normalWritten = r.normal.x != 77.0f || r.normal.y != 77.0f || r.normal.z != 77.0f;
    if ((pointWritten && !finite(r.point)) || (normalWritten && !finite(r.normal)) || !std::isfinite(r.distance) ||
        !std::isfinite(r.param)) {
        return ::testing::AssertionFailure() << "non-finite record: point (" << r.point.x << ", " << r.point.y << ", "
                                             << r.point.z << "), normal (" << r.normal.x << ", " << r.normal.y << ", "
                                             << r.normal.z << "), distance " << r.distance << ", param " << r.param;
    }
    if (r.hit > 1 && r.hit != 7) return ::testing::AssertionFailure() << "hit " << int(r.hit);
    return ::testing::AssertionSuccess();
}

// Runs every entry of `own` against `other`; records must stay finite when
// `checkFinite`.
void exercise(const KzGeometry* own, const KzGeometry* other, bool checkFinite, const char* what) {
    const KzVector3 motions[] = {v(0, 0, 0), v(1, -2, 0.5f)};
    own->isHit(other);
    for (const KzVector3& m : motions) {
        ClosestPointResult a = untouched();
        ClosestPointResult b = untouched();
        ClosestPointResult c = untouched();
        ClosestPointResult d = untouched();
        ClosestPointResult e = untouched();
        own->calcContact(other, &a);
        own->sweep(other, m, &b);
        own->sweepBoth(other, m, v(0, 1, 0), &c, &d);
        own->calcPenetration(other, &e);
        if (!checkFinite) continue;
        for (const ClosestPointResult* r : {&a, &b, &c, &d, &e}) {
            EXPECT_TRUE(writtenFinite(*r)) << what << ": type " << own->getType() << " against " << other->getType();
        }
    }
    KzAABB box;
    KzVector3 s;
    own->getAABB(&box);
    own->getBoundingSphere(&s);
    own->isEmpty();
    if (own->isKindOf(KzGeomConvex::DTI) && own->getType() != KZ_GEOM_LINESEGMENT4) {
        const auto* convex = static_cast<const KzGeomConvex*>(own);
        KzVector3 o;
        for (const KzVector3& dir : {v(0, 0, 0), v(1, 2, 3)}) {
            convex->getMarginSupport(&o, dir);
            if (checkFinite) {
                EXPECT_TRUE(finite(o)) << what << ": support of type " << own->getType();
            }
        }
        convex->getCenter(&o);
        if (checkFinite) {
            EXPECT_TRUE(finite(o)) << what << ": centre of type " << own->getType();
        }
    }
    if (checkFinite) {
        EXPECT_TRUE(finite(box.minpos) && finite(box.maxpos)) << what << ": box of type " << own->getType();
        EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.w)) << what << ": sphere of type " << own->getType();
    }
}

}  // namespace

TEST(KzGeomRobustness, DegenerateShapesFromFilesStayFinite) {
    struct Pattern {
        const char* what;
        f32 value;
        bool finiteOut;
    };
    const Pattern patterns[] = {
        {"all zero", 0.0f, true},
        {"all one (collapsed points, non-unit directions)", 1.0f, true},
        {"denormal", 1e-40f, true},
        {"huge", 3e38f, false},
        {"infinite", INFINITY, false},
        {"not a number", NAN, false},
    };
    for (const Pattern& p : patterns) {
        std::vector<std::unique_ptr<KzGeometry>> objects;
        for (u32 type : KINDS) {
            objects.emplace_back(make(type));
            fill(objects.back().get(), p.value);
        }
        for (const auto& own : objects) {
            for (const auto& other : objects) exercise(own.get(), other.get(), p.finiteOut, p.what);
        }
    }
}

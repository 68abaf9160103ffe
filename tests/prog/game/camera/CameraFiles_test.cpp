#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/camera/rAdjustProc.h"
#include "prog/game/camera/rFPSCamera.h"
#include "prog/game/camera/rMotionCamera.h"
#include "prog/game/camera/rScopeCamera.h"
#include "prog/game/camera/rTPSCamera.h"
#include "prog/game/camera/rTurretCamera.h"

namespace {

// Little-endian bytes for tiny camera files.
struct CameraBytes {
    std::vector<u8> b;
    CameraBytes& u8v(u8 v) {
        b.push_back(v);
        return *this;
    }
    CameraBytes& u32v(u32 v) {
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<u8>(v >> (8 * i)));
        return *this;
    }
    CameraBytes& f32v(f32 v) {
        u32 bits;
        std::memcpy(&bits, &v, 4);
        return u32v(bits);
    }
    CameraBytes& floats(u32 n, f32 v) {
        for (u32 i = 0; i < n; ++i) f32v(v);
        return *this;
    }
    // The interpolation body with a given duration.
    CameraBytes& interp(f32 seconds) { return f32v(0.5f).f32v(0.6f).f32v(0).f32v(0).f32v(seconds).floats(16, 1.0f); }
};

bool loadBytes(cResource& resource, const std::vector<u8>& bytes) {
    std::vector<u8> copy = bytes;
    KzMemoryStream stream(copy.empty() ? nullptr : copy.data(), static_cast<u32>(copy.size()), KzMemoryStream::MODE_READ);
    return resource.load(&stream);
}

CameraBytes tcmElement(CameraBytes c, f32 seconds) {
    return c.interp(seconds).floats(12, 0.0f).floats(13, 2.0f);
}

TEST(CameraSettingsFiles, SparseSlotsAndTheirEdges) {
    // Count 3, presence 1, 0, 1.
    CameraBytes file;
    file.u32v(rTPSCamera::TAG).u32v(0).u32v(3).u8v(1);
    file = tcmElement(file, 0.25f);
    file.u8v(0).u8v(1);
    file = tcmElement(file, 0.5f);
    rTPSCamera tcm;
    ASSERT_TRUE(loadBytes(tcm, file.b));
    EXPECT_EQ(tcm.getElementCount(), 3u);
    ASSERT_NE(tcm.getElement(0), nullptr);
    EXPECT_EQ(tcm.getElement(1), nullptr);
    ASSERT_NE(tcm.getElement(2), nullptr);
    EXPECT_FLOAT_EQ(tcm.getElement(2)->mInterpSec, 0.5f);
    EXPECT_EQ(tcm.getElement(-1), nullptr);
    EXPECT_EQ(tcm.getElement(3), nullptr);
    EXPECT_NE(tcm.getElementOrDefault(1), nullptr);  // the default element
    EXPECT_EQ(tcm.getElementOrDefault(3), nullptr);

    // Saving writes every slot as present.
    std::vector<u8> out(4096);
    KzMemoryStream sink(out.data(), static_cast<u32>(out.size()), KzMemoryStream::MODE_WRITE);
    ASSERT_TRUE(tcm.save(&sink));
    out.resize(sink.tell());
    rTPSCamera again;
    ASSERT_TRUE(loadBytes(again, out));
    EXPECT_NE(again.getElement(1), nullptr);

    // A file that ends after the second presence byte of three.
    CameraBytes shortFile;
    shortFile.u32v(rTPSCamera::TAG).u32v(0).u32v(3).u8v(1);
    shortFile = tcmElement(shortFile, 0.0f);
    shortFile.u8v(0);
    rTPSCamera partial;
    ASSERT_TRUE(loadBytes(partial, shortFile.b));
    EXPECT_EQ(partial.getElementCount(), 3u);
    EXPECT_EQ(partial.getElement(2), nullptr);
}

// Every reader, fed a good file and spoiled copies of it.
struct FileCase {
    const char* name;
    std::function<cResource*()> make;
    std::vector<u8> good;
};

std::vector<FileCase> cameraFileCases() {
    std::vector<FileCase> cases;
    CameraBytes fcm;
    fcm.u32v(rFPSCamera::TAG).u32v(0).u32v(1).u8v(1).interp(0.1f).f32v(30.0f).floats(8, 1.0f).u32v(0xABCD);
    cases.push_back({"fcm", [] { return new rFPSCamera(); }, fcm.b});
    CameraBytes tca;
    tca.u32v(rTPSCameraAttention::TAG).u32v(2).interp(0).floats(8, 0.0f).interp(1).floats(8, 0.0f);
    cases.push_back({"tca", [] { return new rTPSCameraAttention(); }, tca.b});
    CameraBytes mcm;
    mcm.u32v(rMotionCamera::TAG).u32v(2).interp(0.2f).interp(0.3f);
    cases.push_back({"mcm", [] { return new rMotionCamera(); }, mcm.b});
    CameraBytes scm;
    scm.u32v(rScopeCamera::TAG).f32v(1.0f).u32v(1).interp(0).floats(10, 3.0f);
    cases.push_back({"scm", [] { return new rScopeCamera(); }, scm.b});
    CameraBytes tcp;
    tcp.u32v(rTPSCameraParam::TAG).u32v(0).u32v(1).u32v(7).floats(8, 0.0f).floats(21, 1.0f).u32v(1).u32v(1).u8v(1).u8v(0).u8v(0).u8v(0);
    cases.push_back({"tcp", [] { return new rTPSCameraParam(); }, tcp.b});
    CameraBytes trc;
    trc.u32v(rTurretCamera::TAG).u32v(257).floats(6, 0.5f).f32v(50.0f);
    cases.push_back({"trc", [] { return new rTurretCamera(); }, trc.b});
    CameraBytes acp;
    acp.u32v(rAdjustProc::TAG).f32v(1.0f).floats(24, 2.0f).floats(8, 3.0f);
    cases.push_back({"acp", [] { return new rAdjustProc(); }, acp.b});
    return cases;
}

TEST(CameraSettingsFiles, EachReaderTakesItsFileAndRefusesSpoiledOnes) {
    for (const FileCase& c : cameraFileCases()) {
        cResource* good = c.make();
        EXPECT_TRUE(loadBytes(*good, c.good)) << c.name;
        delete good;

        std::vector<u8> tag = c.good;
        tag[1] ^= 0xFF;
        std::vector<u8> cut = c.good;
        cut.pop_back();
        std::vector<u8> empty;
        for (const std::vector<u8>* bad : {&tag, &cut, &empty}) {
            cResource* r = c.make();
            EXPECT_FALSE(loadBytes(*r, *bad)) << c.name;
            delete r;
        }
    }
}

TEST(CameraSettingsFiles, VersionsAndCountsTheFileCannotHold) {
    // A sparse file of version 1, a dense count of 2^31, a sparse count past the data.
    CameraBytes version;
    version.u32v(rFPSCamera::TAG).u32v(1).u32v(0);
    rFPSCamera fcm;
    EXPECT_FALSE(loadBytes(fcm, version.b));
    CameraBytes huge;
    huge.u32v(rMotionCamera::TAG).u32v(0x80000000u).interp(0);
    rMotionCamera mcm;
    EXPECT_FALSE(loadBytes(mcm, huge.b));
    EXPECT_EQ(mcm.getElementCount(), 0u);
    CameraBytes slots;
    slots.u32v(rTPSCamera::TAG).u32v(0).u32v(0xFFFFFFF0u).u8v(0);
    rTPSCamera tcm;
    EXPECT_FALSE(loadBytes(tcm, slots.b));
    CameraBytes turret;
    turret.u32v(rTurretCamera::TAG).u32v(256).floats(7, 0.0f);
    rTurretCamera trc;
    EXPECT_FALSE(loadBytes(trc, turret.b));
}

TEST(CameraSettingsFiles, StageOffsetsByModeNumberAndSex) {
    CameraBytes tcp;
    tcp.u32v(rTPSCameraParam::TAG).u32v(0).u32v(4);
    for (u32 i = 0; i < 4; ++i) tcp.u32v(100 + i).floats(8, 0.0f).floats(21, 0.0f);
    // One group: entry 0 empty, entry 1 common 2, male 3, male flag on.
    tcp.u32v(1).u32v(2).u8v(0).u8v(1).u8v(2).u8v(3).u8v(1);
    rTPSCameraParam param;
    ASSERT_TRUE(loadBytes(param, tcp.b));
    ASSERT_NE(param.getParam(0, 1, 0), nullptr);
    EXPECT_EQ(param.getParam(0, 1, 0)->mID, 103u);
    EXPECT_EQ(param.getParam(0, 1, 1)->mID, 102u);
    EXPECT_EQ(param.getParam(0, 1, 2)->mID, 100u);
    EXPECT_EQ(param.getParam(0, 0, 0)->mID, 100u);  // an empty entry is the default record
    EXPECT_EQ(param.getParam(1, 0, 0), nullptr);
    EXPECT_EQ(param.getParam(-1, 0, 0), nullptr);
    EXPECT_EQ(param.getParam(0, 2, 0), nullptr);
}

TEST(EaseValue, EndsAndClamps) {
    struct Case {
        f32 time, duration, expected;
    };
    const Case cases[] = {{0.0f, 0.0f, 10.0f}, {5.0f, 2.0f, 10.0f}, {-1.0f, 2.0f, 2.0f}, {1.0f, 2.0f, 6.0f}};
    for (const Case& c : cases) {
        cEaseValue v{2.0f, 10.0f, c.time, c.duration, &cameraEaseInOutCosine};
        EXPECT_NEAR(v.getValue(), c.expected, 1e-4) << c.time << " " << c.duration;
    }
    EXPECT_NEAR(cameraEaseInOutCosine(0.0f), 0.0f, 1e-6);
    EXPECT_NEAR(cameraEaseInOutCosine(1.0f), 1.0f, 1e-6);
}

}  // namespace

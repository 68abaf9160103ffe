#pragma once
// A fixture for the input systems: a main object whose millisecond timer the
// test moves frame by frame, the input stand-ins reset, and config.ini in a
// fresh folder of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "MainTestSupport.h"
#include "engine/core/KzFile.h"
#include "engine/core/KzRegistry.h"
#include "platform/input/AsyncKeys.h"
#include "platform/input/DirectInput.h"
#include "platform/input/Wmi.h"
#include "platform/input/XInput.h"

namespace inputtest {

inline void resetStandIns() {
    dinput::headless::reset();
    xinput::headless::reset();
    wmi::headless::reset();
    input::headless::clearAsyncKeys();
}

// config.ini in a fresh folder of its own while the object lives; the
// registry's location is put back and the folder removed afterwards.
class ConfigFolder {
public:
    ConfigFolder() {
        char pattern[] = "/tmp/quenvarinputXXXXXX";
        if (mkdtemp(pattern)) mFolder = pattern;
        KzRegistry& registry = KzRegistry::instance();
        mSavedPath = registry.getPath();
        registry.setLocation(KzRegistry::LOCATION_PATH, (mFolder + "\\config.ini").c_str(), 0);
    }
    ~ConfigFolder() {
        KzRegistry::instance().setLocation(KzRegistry::LOCATION_PATH, mSavedPath.c_str(), 0);
        if (!mFolder.empty()) deleteFolderTree(mFolder.c_str());
    }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;
    bool ok() const { return !mFolder.empty(); }

private:
    std::string mFolder;
    std::string mSavedPath;
};

class InputFixture : public maintest::MainFixture {
protected:
    void SetUp() override {
        MainFixture::SetUp();
        resetStandIns();
        ASSERT_TRUE(mConfig.ok());
        main = makeMain();
        main->mFps = 30.0f;
        main->mTimer = 1000;
    }
    void TearDown() override {
        resetStandIns();
        MainFixture::TearDown();
    }
    // Moves the main object's timer to `ms`.
    void at(u64 ms) { main->mTimer = ms; }

    sMain* main = nullptr;
    ConfigFolder mConfig;
};

}  // namespace inputtest

#pragma once
// Shared fixture pieces of the application tests: a private folder for the
// settings file and the single-instance lock files, and config.ini helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/KzRegistry.h"

namespace apptest {

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quenvar-app-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        if (made) mPath = made;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!mPath.empty()) std::filesystem::remove_all(mPath, ec);
    }
    const std::string& path() const { return mPath; }
    std::string file(const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Points the program's registry at config.ini in a private folder and the
// named-mutex lock files at that folder too; puts both back afterwards.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(mFolder.path().empty());
        KzRegistry& registry = KzRegistry::instance();
        mOldPath = registry.getPath();
        mConfig = mFolder.file("config.ini");
        registry.setLocation(KzRegistry::LOCATION_PATH, mConfig.c_str(), 0);
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        mHadRuntime = runtime != nullptr;
        if (runtime) mOldRuntime = runtime;
        setenv("XDG_RUNTIME_DIR", mFolder.path().c_str(), 1);
    }
    void TearDown() override {
        KzRegistry::instance().setLocation(KzRegistry::LOCATION_PATH, mOldPath.c_str(), 0);
        if (mHadRuntime) {
            setenv("XDG_RUNTIME_DIR", mOldRuntime.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
    }

    void writeConfig(const std::string& text) { writeText(mConfig, text); }
    // The file's text with its line ends as "\n" (a new file gets "\r\n").
    std::string readConfig() const {
        std::string text = readText(mConfig);
        std::erase(text, '\r');
        return text;
    }

    TempFolder mFolder;
    std::string mConfig;

private:
    std::string mOldPath;
    std::string mOldRuntime;
    bool mHadRuntime = false;
};

}  // namespace apptest

// The program as a user starts it: its own process, with a private current
// folder and private application-data and runtime folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/Kernel.h"
#include "tests/engine/app/AppTestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(mRoot.path().empty());
        for (const char* sub : {"work", "data", "run", "home"}) fs::create_directories(mRoot.file(sub));
    }

    std::string configPath() const { return mRoot.file("data") + "/VANTOR/MORVASK QUENVAR/config.ini"; }

    // Runs the program in the private folders and waits for it to end.
    Outcome run(const std::string& frames) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_", 0) == 0 || entry.rfind("HOME=", 0) == 0 ||
                entry.rfind("QUENVAR_HEADLESS_FRAMES=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.push_back("HOME=" + mRoot.file("home"));
        env.push_back("XDG_DATA_HOME=" + mRoot.file("data"));
        env.push_back("XDG_RUNTIME_DIR=" + mRoot.file("run"));
        if (!frames.empty()) env.push_back("QUENVAR_HEADLESS_FRAMES=" + frames);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        const std::string outFile = mRoot.file("out.txt");
        const std::string errFile = mRoot.file("err.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, mRoot.file("work").c_str());
        posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string program = QUENVAR_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        pid_t pid = 0;
        Outcome outcome;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0) return outcome;
        int status = 0;
        waitpid(pid, &status, 0);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = apptest::readText(outFile);
        outcome.err = apptest::readText(errFile);
        return outcome;
    }

    apptest::TempFolder mRoot;
};

TEST_F(ProgramTest, RunsItsFramesThenSavesAndEndsWithZero) {
    Outcome o = run("3");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // The window asks to close after its third frame; a frame that began
    // before the request was taken may still be counted.
    unsigned frames = 0;
    const size_t ran = o.out.find("quenvar: ran ");
    ASSERT_NE(ran, std::string::npos) << o.out;
    ASSERT_EQ(std::sscanf(o.out.c_str() + ran, "quenvar: ran %u frames", &frames), 1) << o.out;
    EXPECT_GE(frames, 3u);
    EXPECT_LE(frames, 6u);
    EXPECT_NE(o.out.find("average frame time"), std::string::npos) << o.out;
    // The systems the program has are listed when the game starts.
    EXPECT_NE(o.out.find("systems: "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("sGamePad"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(configPath()), std::string::npos) << o.out;
    std::string config = apptest::readText(configPath());
    std::erase(config, '\r');
    EXPECT_NE(config.find("[Window]\nMainX=32\nMainY=32\n"), std::string::npos) << config;
    // The settings file lives in the application-data folder only.
    EXPECT_FALSE(fs::exists(mRoot.file("work") + "/config.ini"));
}

TEST_F(ProgramTest, StoredWindowPlaceIsKept) {
    fs::create_directories(fs::path(configPath()).parent_path());
    apptest::writeText(configPath(), "[Window]\nMainX=140\nMainY=90\n");
    Outcome o = run("2");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // The place is read back and saved unchanged (the game's systems add
    // sections of their own after it).
    EXPECT_EQ(apptest::readText(configPath()).rfind("[Window]\nMainX=140\nMainY=90\n", 0), 0u);
}

TEST_F(ProgramTest, SecondCopyEndsWithOneWithoutAWindow) {
    // This process plays the first copy: it holds the single-instance lock
    // in the same runtime folder.
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old ? old : "";
    setenv("XDG_RUNTIME_DIR", mRoot.file("run").c_str(), 1);
    HANDLE first = CreateMutexA(nullptr, TRUE, "sSkeletonMain");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(GetLastError(), ERROR_ALREADY_EXISTS);

    Outcome o = run("2");
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.err.find("another copy"), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(configPath()));  // no window, so nothing was loaded or saved

    ReleaseMutex(first);
    CloseHandle(first);
    if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace

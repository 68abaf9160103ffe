// The program as a user starts it: its own process, with a private current
// folder and private application-data and runtime folders.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/Desktop.h"
#include "platform/win32/Kernel.h"
#include "tests/engine/app/AppTestSupport.h"
#include "tests/engine/app/VibFileBuilder.h"
#include "tools/arctool/ArcTool.h"
#include "tests/support/Wait.h"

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
        // The program starts only with the shader description under its folder.
        const std::string shaders = mRoot.file("work") + "/nativePC/system/shader";
        fs::create_directories(shaders);
        fs::copy_file(QUENVAR_SHADER_PACKAGE, shaders + "/ShaderPackage.mfx");
    }

    std::string configPath() const { return mRoot.file("data") + "/VANTOR/MORVASK QUENVAR/config.ini"; }

    // Runs the program in the private folders and waits for it to end.
    Outcome run(const std::string& frames, std::vector<std::string> args = {},
                std::string program = QUENVAR_PROGRAM) {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_", 0) == 0 || entry.rfind("HOME=", 0) == 0 ||
                entry.rfind("QUENVAR_HEADLESS_FRAMES=", 0) == 0 || entry.rfind("QUENVAR_SHADER_MISSES=", 0) == 0)
                continue;
            env.push_back(entry);
        }
        env.insert(env.end(), mExtraEnv.begin(), mExtraEnv.end());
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
        std::vector<char*> argv{program.data()};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        Outcome outcome;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0);
        if (spawned != 0) return outcome;
        int status = 0;
        if (mSignal != 0) {
            // Once the game has started (its systems are listed), the signal.
            bool ended = false;
            const bool started = testsupport::waitUntil([&] {
                ended = ended || waitpid(pid, &status, WNOHANG) == pid;
                return ended || apptest::readText(outFile).find("systems: ") != std::string::npos;
            });
            EXPECT_TRUE(started && !ended) << "the program did not start, or ended before the signal";
            if (!ended) kill(pid, mSignal);
            if (ended) return outcome;
        }
        waitpid(pid, &status, 0);
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = apptest::readText(outFile);
        outcome.err = apptest::readText(errFile);
        return outcome;
    }

    static unsigned framesRan(const Outcome& o) {
        unsigned frames = 0;
        const size_t ran = o.out.find("quenvar: ran ");
        if (ran == std::string::npos || std::sscanf(o.out.c_str() + ran, "quenvar: ran %u frames", &frames) != 1) {
            ADD_FAILURE() << "no frame report in: " << o.out;
        }
        return frames;
    }

    apptest::TempFolder mRoot;
    std::vector<std::string> mExtraEnv;  // entries added to the program's environment
    int mSignal = 0;  // sent once the game has started, when not 0
};

TEST_F(ProgramTest, RunsItsFramesThenSavesAndEndsWithZero) {
    Outcome o = run("3");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    // The window asks to close after its third frame; a frame that runs
    // while the request is on its way is not counted.
    EXPECT_EQ(framesRan(o), 3u);
    EXPECT_NE(o.out.find("average frame time"), std::string::npos) << o.out;
    // The systems the program has are listed when the game starts.
    EXPECT_NE(o.out.find("systems: "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("sGamePad"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(configPath()), std::string::npos) << o.out;
    std::string config = apptest::readText(configPath());
    std::erase(config, '\r');
    // A fresh file runs in full screen: the window covers the screen from its
    // corner when it closes.
    EXPECT_NE(config.find("[Window]\nMainX=0\nMainY=0\n"), std::string::npos) << config;
    // Each frame presents once; the resets present besides (the first device
    // check resets, and a fresh file switches to full screen).
    unsigned framePresents = 0, presents = 0, resets = 0;
    const size_t line = o.out.find("render: ");
    ASSERT_NE(line, std::string::npos) << o.out;
    ASSERT_EQ(std::sscanf(o.out.c_str() + line, "render: %u frames presented, %u device presents, %u device resets",
                          &framePresents, &presents, &resets),
              3)
        << o.out;
    EXPECT_EQ(framePresents, 3u);
    EXPECT_GE(resets, 1u);
    EXPECT_GT(presents, framePresents);
    EXPECT_NE(config.find("FullScreen=ON"), std::string::npos) << config;
    // The settings file lives in the application-data folder only.
    EXPECT_FALSE(fs::exists(mRoot.file("work") + "/config.ini"));
}

// A run starts with the achievements' area above the in-game area, which
// waits for the resident system archive and the vibration data. Given both,
// the in-game area loads, the achievements go on to the logo, and the logo
// waits for its start archive.
TEST_F(ProgramTest, AreasStartWithTheAchievementsAndGoOnToTheLogo) {
    Outcome bare = run("5");
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_NE(bare.out.find("areas: aGame (loading), aAchievement (loading)\n"), std::string::npos) << bare.out;

    const std::string work = mRoot.file("work");
    std::string archiveFile, error;
    ASSERT_TRUE(arctool::nativeArchiveFile(work, "archive\\game_system\\game\\game", &archiveFile, &error)) << error;
    arctool::Bytes archive;
    ASSERT_TRUE(arctool::buildArchive({}, &archive, &error)) << error;
    fs::create_directories(fs::path(archiveFile).parent_path());
    ASSERT_TRUE(arctool::writeFile(archiveFile, archive));
    fs::create_directories(work + "/nativePC/game/vib");
    static const vibtest::PadRamp ramp{false, 0, 0, 0.5f, 0.5f, 100, 0, 0, 0};
    const std::vector<u8> vib = vibtest::VibFile(30).add({1, &ramp, 0, nullptr}).bytes();
    ASSERT_TRUE(arctool::writeFile(work + "/nativePC/game/vib/grequen.vib", vib));

    // The vibration data loads on the loader thread: frames to spare.
    Outcome o = run("90");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.out.find("areas: aGame, aQuenvarLogo (loading)\n"), std::string::npos) << o.out;
}

TEST_F(ProgramTest, StoredWindowPlaceIsKept) {
    fs::create_directories(fs::path(configPath()).parent_path());
    apptest::writeText(configPath(), "[Window]\nMainX=140\nMainY=90\n[DISPLAY]\nFullScreen=OFF\n");
    Outcome o = run("2");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.out.find("render: 2 frames presented"), std::string::npos) << o.out;
    // In a window the place is read back and saved unchanged (the game's systems add
    // sections of their own after it).
    EXPECT_EQ(apptest::readText(configPath()).rfind("[Window]\nMainX=140\nMainY=90\n", 0), 0u);
}

TEST_F(ProgramTest, FrameCountThatIsNoPlainNumberGivesTheDefault) {
    for (const char* bad : {"1e3", "4294967296"}) {
        Outcome o = run(bad);
        EXPECT_EQ(o.exitCode, 0) << bad << o.err;
        EXPECT_NE(o.err.find("is not a frame count"), std::string::npos) << bad << o.err;
        EXPECT_EQ(framesRan(o), 60u) << bad;
    }
}

TEST_F(ProgramTest, FailedSaveIsReportedAndEndsWithItsOwnCode) {
    fs::create_directories(fs::path(configPath()).parent_path());
    apptest::writeText(configPath(), "[Window]\nMainX=140\n");
    fs::permissions(configPath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Outcome o = run("2");
    EXPECT_EQ(o.exitCode, 3) << o.err;
    EXPECT_EQ(o.out.find("saved to"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("could not be saved"), std::string::npos) << o.err;
    EXPECT_EQ(apptest::readText(configPath()), "[Window]\nMainX=140\n");
}

TEST_F(ProgramTest, WindowPlaceFarOutOfRangeIsHeldInRange) {
    fs::create_directories(fs::path(configPath()).parent_path());
    apptest::writeText(configPath(), "[Window]\nMainX=2147483647\nMainY=-2147483648\n[DISPLAY]\nFullScreen=OFF\n");
    Outcome o = run("2");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    std::string config = apptest::readText(configPath());
    // Held on the desktop: against its right edge, and its top.
    int x = -1;
    const size_t at = config.find("MainX=");
    ASSERT_NE(at, std::string::npos) << config;
    ASSERT_EQ(std::sscanf(config.c_str() + at, "MainX=%d", &x), 1) << config;
    EXPECT_GT(x, 0) << config;
    EXPECT_LT(x, GetSystemMetrics(SM_CXSCREEN)) << config;
    EXPECT_NE(config.find("\nMainY=0\n"), std::string::npos) << config;
}

TEST_F(ProgramTest, AClosingSignalEndsTheRunAsClosingTheWindowDoes) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        mSignal = signal;
        Outcome o = run("0");  // no frame limit: only the signal ends it
        EXPECT_EQ(o.exitCode, 0) << signal << ": " << o.err;
        EXPECT_NE(o.out.find("quenvar: ran "), std::string::npos) << signal << ": " << o.out;
        EXPECT_NE(o.out.find("saved to " + configPath()), std::string::npos) << signal << ": " << o.out;
    }
}

TEST_F(ProgramTest, OptionsAreWholeArgumentsAfterTheProgramPath) {
    // A folder whose name holds a switch is no switch.
    const std::string folder = mRoot.file("x-openautomate-y -multidisplay");
    fs::create_directories(folder);
    const std::string program = folder + "/quenvar";
    fs::create_symlink(QUENVAR_PROGRAM, program);
    Outcome o = run("2", {}, program);
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(framesRan(o), 2u);

    // "@file" after the program's path is read; a missing one has a code of
    // its own and says what is missing.
    const std::string response = mRoot.file("args.txt");
    apptest::writeText(response, "-nothing\n");
    o = run("2", {"@" + response});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    o = run("2", {"@" + mRoot.file("missing.txt")});
    EXPECT_EQ(o.exitCode, 2) << o.err;
    EXPECT_NE(o.err.find("missing.txt"), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find("another copy"), std::string::npos) << o.err;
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

TEST_F(ProgramTest, TheRootShaderPackageAnswersEveryShaderTheFrameAsksFor) {
    mExtraEnv = {"QUENVAR_SHADER_MISSES=1"};
    // With only the description every program the frame asks for is missed
    // (and reported).
    Outcome o = run("3");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.err.find("shader miss: technique "), std::string::npos) << o.err;

    // With the root package the build writes, where the program looks for it,
    // nothing is missed and the draws run on the device without an error.
    const std::string packages = mRoot.file("work") + "/nativePC/sa/DX9";
    fs::create_directories(packages);
    fs::copy_file(QUENVAR_ROOT_PACKAGE, packages + "/root.arc");
    o = run("3");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err.find("shader miss"), std::string::npos) << o.err;
    EXPECT_EQ(framesRan(o), 3u);
}

TEST_F(ProgramTest, FindsTheNativeFolderBesideItsBuildWhenTheStartFolderHasNone) {
    // A copy of the program in a build-like tree: <tree>/prog/quenvar with
    // <tree>/nativePC. The shader description is what the program cannot
    // start without, so which one it read shows in how it ends.
    const std::string tree = mRoot.file("tree");
    fs::create_directories(tree + "/prog");
    fs::create_directories(tree + "/nativePC/system/shader");
    const std::string program = tree + "/prog/quenvar";
    fs::copy_file(QUENVAR_PROGRAM, program);
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
    const std::string treeDescription = tree + "/nativePC/system/shader/ShaderPackage.mfx";
    const std::string workNative = mRoot.file("work") + "/nativePC";

    struct Case {
        const char* name;
        bool startFolderHasOne;  // the folder it starts in keeps its (valid) description
        bool treeOneIsValid;     // else the tree's description is garbage
        bool ends;               // runs its frames and ends with 0
    };
    const Case cases[] = {
        {"beside the build", false, true, true},
        {"start folder first", true, false, true},
        {"neither valid", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(treeDescription);
        if (c.treeOneIsValid) {
            fs::copy_file(QUENVAR_SHADER_PACKAGE, treeDescription);
        } else {
            apptest::writeText(treeDescription, "not a shader description");
        }
        fs::remove_all(workNative);
        if (c.startFolderHasOne) {
            fs::create_directories(workNative + "/system/shader");
            fs::copy_file(QUENVAR_SHADER_PACKAGE, workNative + "/system/shader/ShaderPackage.mfx");
        }
        Outcome o = run("2", {}, program);
        if (c.ends) {
            EXPECT_EQ(o.exitCode, 0) << o.err;
            EXPECT_EQ(framesRan(o), 2u);
        } else {
            EXPECT_NE(o.exitCode, 0);
            EXPECT_NE(o.err.find("Shader compile failed"), std::string::npos) << o.err;
        }
    }
}

}  // namespace

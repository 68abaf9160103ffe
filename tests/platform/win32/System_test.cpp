#include "platform/win32/System.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(System, LanguageIdentifiersFromLocaleNames) {
    struct Case {
        const char* locale;
        LANGID expected;
    };
    const Case cases[] = {
        {"pt_BR.UTF-8", 0x0416}, {"pt_PT.UTF-8", 0x0816}, {"pt", 0x0816},          {"zh_TW.UTF-8", 0x0404},
        {"zh_CN.UTF-8", 0x0804}, {"zh_HK", 0x0C04},       {"ja_JP.eucJP", 0x0411}, {"en_GB.UTF-8@euro", 0x0809},
        {"de_AT", 0x0C07},       {"es_ES", 0x0C0A},       {"nb_NO", 0x0414},       {"el_GR.UTF-8", 0x0408},
        {"C", 0x0409},           {"POSIX", 0x0409},       {"", 0x0409},            {"xx_YY", 0x0400},
    };
    for (const Case& c : cases) EXPECT_EQ(win32::langIdFromLocale(c.locale), c.expected) << c.locale;
    EXPECT_EQ(PRIMARYLANGID(0x0416), 0x16);
    EXPECT_EQ(SUBLANGID(0x0816), 2);
}

TEST(System, UserLanguageAndTerritoryFollowTheEnvironmentInPosixOrder) {
    const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
        unsetenv(names[i]);
    }
    setenv("LANG", "fr_FR.UTF-8", 1);
    EXPECT_EQ(GetUserDefaultLangID(), 0x040C);
    EXPECT_STREQ(win32::localeTerritory(), "FR");
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(GetUserDefaultLangID(), 0x0411);
    EXPECT_STREQ(win32::localeTerritory(), "JP");
    setenv("LC_ALL", "C.UTF-8", 1);
    EXPECT_STREQ(win32::localeTerritory(), "");
    for (int i = 0; i < 3; ++i) {
        if (had[i]) {
            setenv(names[i], saved[i].c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
}

TEST(System, ProcessorNameIsReadThroughTheRegistry) {
    win32::headless::setProcessorCount(2);
    win32::headless::setProcessorName("  Test  CPU @ 3.0GHz");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key),
              static_cast<LSTATUS>(ERROR_SUCCESS));
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(key, "ProcessorNameString", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 21u);
    BYTE small[8];
    DWORD smallSize = sizeof(small);
    EXPECT_EQ(RegQueryValueExA(key, "ProcessorNameString", nullptr, nullptr, small, &smallSize),
              static_cast<LSTATUS>(ERROR_MORE_DATA));
    EXPECT_EQ(smallSize, 21u);
    char name[255];
    DWORD nameSize = sizeof(name);
    ASSERT_EQ(RegQueryValueExA(key, "ProcessorNameString", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &nameSize), 0);
    EXPECT_STREQ(name, "  Test  CPU @ 3.0GHz");
    // The time-stamp counter's counts per microsecond: the one clock's rate.
    DWORD mhz = 0;
    DWORD mhzSize = sizeof(mhz);
    ASSERT_EQ(RegQueryValueExA(key, "~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&mhz), &mhzSize), 0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(mhzSize, 4u);
    EXPECT_EQ(mhz, static_cast<DWORD>(win32::kCountsPerSecond / 1'000'000));
    win32::headless::setProcessorMhz(0, false);
    EXPECT_EQ(RegQueryValueExA(key, "~MHz", nullptr, nullptr, nullptr, &size), static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    win32::headless::setProcessorMhz(10);
    EXPECT_EQ(RegCloseKey(key), 0);
    EXPECT_EQ(RegCloseKey(key), static_cast<LSTATUS>(ERROR_INVALID_HANDLE));

    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\2", 0, KEY_READ, &key),
              static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key),
              static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND));
    win32::headless::setProcessorName(nullptr);
    win32::headless::setProcessorCount(0);
}

TEST(System, ProcessorCountComesFromTheSystemUnlessModelled) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    win32::headless::setProcessorCount(12);
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, 12u);
    EXPECT_EQ(info.dwActiveProcessorMask, 0xFFFu);
    win32::headless::setProcessorCount(0);
}

TEST(System, CpuidReportsTheRealProcessorUnlessModelled) {
    ASSERT_TRUE(win32::cpuidAvailable());
    win32::CpuidResult leaf0 = win32::cpuid(0);
    EXPECT_GE(leaf0.eax, 1u);
    win32::CpuidResult leaf1 = win32::cpuid(1);
    EXPECT_TRUE(leaf1.edx & (1u << 26));  // every x86-64 processor has SSE2

    win32::headless::setCpuid(
        [](std::uint32_t leaf, std::uint32_t sub) { return win32::CpuidResult{leaf, sub, 0, 0}; }, false);
    EXPECT_FALSE(win32::cpuidAvailable());
    EXPECT_EQ(win32::cpuid(4, 1).ebx, 1u);
    win32::headless::setCpuid(nullptr);
    EXPECT_TRUE(win32::cpuidAvailable());
}

TEST(System, ComStartUpIsCountedPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    CoUninitialize();
}

TEST(System, CommandLineCanBeModelled) {
    std::string real = GetCommandLineA();
    EXPECT_FALSE(real.empty());
    win32::headless::setCommandLine("quenvar.exe \"a b\" c");
    EXPECT_STREQ(GetCommandLineA(), "quenvar.exe \"a b\" c");
    win32::headless::setCommandLine(nullptr);
    EXPECT_EQ(std::string(GetCommandLineA()), real);
}

}  // namespace

TEST(System, SearchPathFindsSystemLibrariesAndFilesInTheGivenFolder) {
    char found[260];
    char* filePart = nullptr;
    const std::string system = "C:\\Windows\\system32\\wmvcore.dll";
    EXPECT_EQ(SearchPathA(nullptr, "WMVCore", ".dll", sizeof(found), found, &filePart), system.size());
    EXPECT_EQ(std::string(found), system);
    EXPECT_EQ(std::string(filePart), "wmvcore.dll");
    // Too small a buffer: the size needed, nothing written.
    found[0] = 'x';
    EXPECT_EQ(SearchPathA(nullptr, "wmvcore.dll", nullptr, 10, found, nullptr), system.size() + 1);
    EXPECT_EQ(found[0], 'x');

    win32::headless::setSystemLibraryMissing("WMVCORE.DLL", true);
    EXPECT_EQ(SearchPathA(nullptr, "wmvcore.dll", nullptr, sizeof(found), found, nullptr), 0u);
    win32::headless::setSystemLibraryMissing("wmvcore.dll", false);
    EXPECT_NE(SearchPathA(nullptr, "wmvcore.dll", nullptr, sizeof(found), found, nullptr), 0u);

    EXPECT_EQ(SearchPathA(nullptr, "no-such-library.dll", nullptr, sizeof(found), found, nullptr), 0u);
    EXPECT_EQ(SearchPathA(nullptr, "..\\wmvcore.dll", nullptr, sizeof(found), found, nullptr), 0u);
    // A real file in a given folder.
    char folder[] = "/tmp/quenvarsearchXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/data.bin";
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(SearchPathA(folder, "data", ".bin", sizeof(found), found, nullptr), file.size());
    EXPECT_EQ(std::string(found), file);
    EXPECT_EQ(SearchPathA(folder, "wmvcore.dll", nullptr, sizeof(found), found, nullptr), 0u);
    std::remove(file.c_str());
    rmdir(folder);
}

#include "engine/core/KzFatalError.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

struct Stopped {
    std::string message;
    void* user;
};

void throwingHandler(const char* message, void* user) { throw Stopped{message, user}; }

void reportingHandler(const char* message, void* user) {
    std::fprintf(stderr, "handler saw %zu characters, user %p\n", std::strlen(message), user);
}

class KzFatalErrorTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override { setFatalErrorHandler(nullptr, nullptr); }
};

}  // namespace

TEST_F(KzFatalErrorTest, MessageReachesTheHandlerFormattedAndCut) {
    int user = 0;
    setFatalErrorHandler(throwingHandler, &user);
    try {
        fatalError("Failed open file. %s %d\n", "a\\b.txt", 3);
        FAIL() << "fatalError returned";
    } catch (const Stopped& s) {
        EXPECT_EQ(s.message, "Failed open file. a\\b.txt 3\n");
        EXPECT_EQ(s.user, &user);
    }

    std::string longText(2000, 'x');
    try {
        fatalError("%s", longText.c_str());
    } catch (const Stopped& s) {
        EXPECT_EQ(s.message, std::string(1023, 'x'));
    }
}

TEST_F(KzFatalErrorTest, NullHandlerInstallsTheSilentOne) {
    int user = 0;
    setFatalErrorHandler(throwingHandler, &user);
    setFatalErrorHandler(nullptr, &user);
    EXPECT_NE(getFatalErrorHandler(), nullptr);
    EXPECT_NE(getFatalErrorHandler(), &throwingHandler);
    EXPECT_EQ(getFatalErrorUser(), nullptr);
}

TEST_F(KzFatalErrorTest, ProcessEndsWithExitCodeOne) {
    EXPECT_EXIT(
        {
            setFatalErrorHandler(reportingHandler, reinterpret_cast<void*>(0x1234));
            fatalError("%s", std::string(2000, 'y').c_str());
        },
        ::testing::ExitedWithCode(1), "handler saw 1023 characters, user 0x1234");
    // Without a handler the process still ends with 1.
    EXPECT_EXIT(fatalError("ERR01 : Failed to create DirectInput device."), ::testing::ExitedWithCode(1), "ERR01");
}

TEST_F(KzFatalErrorTest, AssertionStopNamesFileLineAndCondition) {
    setFatalErrorHandler(throwingHandler, nullptr);
    try {
        assertStop("prog/system/utility/scoped_ptr", 42, "%s", "p == nullptr || p != ptr_");
        FAIL();
    } catch (const Stopped& s) {
        EXPECT_NE(s.message.find("prog/system/utility/scoped_ptr"), std::string::npos) << s.message;
        EXPECT_NE(s.message.find("42"), std::string::npos) << s.message;
        EXPECT_NE(s.message.find("p == nullptr || p != ptr_"), std::string::npos) << s.message;
    }
    try {
        assertStop("f", 1, "pManager is invalid pointer(%p)", reinterpret_cast<void*>(0x10));
    } catch (const Stopped& s) {
        EXPECT_NE(s.message.find("pManager is invalid pointer(0x10)"), std::string::npos) << s.message;
    }
    // The condition text is cut at 895 characters.
    try {
        assertStop("f", 1, "%s", std::string(2000, 'c').c_str());
    } catch (const Stopped& s) {
        EXPECT_NE(s.message.find(std::string(895, 'c')), std::string::npos);
        EXPECT_EQ(s.message.find(std::string(896, 'c')), std::string::npos);
    }
    // The check macros stop only on a false condition; a '%' in the condition is text.
    int x = 3;
    KZ_ASSERT(x % 3 == 0);
    try {
        KZ_ASSERT(x % 2 == 0);
        FAIL();
    } catch (const Stopped& s) {
        EXPECT_NE(s.message.find("x % 2 == 0"), std::string::npos) << s.message;
    }
    setFatalErrorHandler(nullptr, nullptr);
    EXPECT_EXIT(KZ_ASSERT_AT("prog/system/utility/list", 690, x == 0, "value != 0"), ::testing::ExitedWithCode(1),
                "prog/system/utility/list.*690.*value != 0");
}

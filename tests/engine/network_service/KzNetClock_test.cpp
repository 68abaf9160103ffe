#include <gtest/gtest.h>

#include <ctime>

#include "engine/network_service/KzNetCalendar.h"
#include "engine/network_service/KzNetClock.h"
#include "engine/network_service/KzNetHostLookup.h"
#include "platform/win32/Clock.h"
#include "platform/winsock/WinSock.h"

namespace {

TEST(KzNetClock, AddsTheTimersDifferenceAcrossItsWrap) {
    win32::ManualClock manual(static_cast<std::int64_t>(0xFFFFFFF0u) * win32::kCountsPerMs);
    KzNetClock clock;
    EXPECT_EQ(clock.now(), 0u);
    clock.advance();
    EXPECT_EQ(clock.now(), 0u);  // the same millisecond
    manual.advanceMs(0x20);      // the 32-bit timer goes from 0xFFFFFFF0 to 0x10
    EXPECT_EQ(timeGetTime(), 0x10u);
    clock.advance();
    EXPECT_EQ(clock.now(), 32u);
    manual.advanceMs(5);
    EXPECT_EQ(clock.now(), 32u);  // it stands still between advances
    clock.advance();
    clock.advance();
    EXPECT_EQ(clock.now(), 37u);
}

TEST(KzNetCalendar, MakesLocalCalendarTimes) {
    u64 made = 0;
    makeCalendarTime(&made, 2013, 6, 3, 12, 0, 0);
    std::tm t{};
    t.tm_year = 113;
    t.tm_mon = 5;
    t.tm_mday = 3;
    t.tm_hour = 12;
    t.tm_isdst = 0;
    EXPECT_EQ(made, static_cast<u64>(std::mktime(&t)));
    u64 thirteenth = 0, january = 0;
    makeCalendarTime(&thirteenth, 2013, 13, 1, 0, 0, 0);
    makeCalendarTime(&january, 2014, 1, 1, 0, 0, 0);
    EXPECT_EQ(thirteenth, january);  // month 13 rolls into the next year
    u64 now = 0;
    getTime64(&now);
    EXPECT_NEAR(static_cast<double>(now), static_cast<double>(std::time(nullptr)), 2.0);
    ASSERT_TRUE(cacheLocalTime(made));
    EXPECT_EQ(getLocalTimeCache().time, made);
    EXPECT_EQ(getLocalTimeCache().hour, 12);
    EXPECT_EQ(getLocalTimeCache().month, 5);
}

class KzNetHostLookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override {
        winsock::headless::clearHosts();
        WSACleanup();
    }
};

TEST_F(KzNetHostLookupTest, KeepsTheFirstFourIPv4Addresses) {
    winsock::headless::setHost("service.example", {{10, 0, 0, 1}, {10, 0, 0, 2}, {10, 0, 0, 3},
                                                   {10, 0, 0, 4}, {10, 0, 0, 5}, {10, 0, 0, 6}});
    KzNetHostLookup lookup("service.example");
    EXPECT_EQ(lookup.resolve(), 4);
    EXPECT_FALSE(lookup.isFatal());
    u32 address = 0;
    lookup.getAddress(3, &address);
    EXPECT_EQ(reinterpret_cast<u8*>(&address)[3], 4);
    address = 77;
    lookup.getAddress(4, &address);
    lookup.getAddress(-1, &address);
    EXPECT_EQ(address, 77u);
}

TEST_F(KzNetHostLookupTest, FailuresBecomeTheFatalError) {
    struct Case {
        const char* name;
        s32 answer;
    };
    winsock::headless::setHost("six.example", {std::vector<BYTE>(16, 1)}, 23);  // an IPv6 answer
    winsock::headless::setHost("none.example", {});
    const Case cases[] = {
        {"", KzNetHostLookup::ERROR_NO_NAME},
        {"six.example", KzNetHostLookup::ERROR_NOT_RESOLVED},
        {"none.example", KzNetHostLookup::ERROR_NOT_RESOLVED},
        {"no-such-host.invalid", KzNetHostLookup::ERROR_NOT_RESOLVED},
    };
    for (const Case& c : cases) {
        KzNetHostLookup lookup(c.name);
        EXPECT_EQ(lookup.resolve(), c.answer) << c.name;
        KzNetErrorRecord fatal;
        lookup.getFatal(&fatal);
        EXPECT_EQ(fatal.mNo, c.answer) << c.name;
        EXPECT_EQ(fatal.mNative, KZ_NET_NO_NATIVE);
        EXPECT_EQ(lookup.getAddressCount(), 0);
    }
}

}  // namespace

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/store/Store.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StoreHub.h"
#include "platform/win32/Clock.h"

namespace {

struct LobbyNotices {
    std::vector<StoreLobbyCreatedNotice> created;
    std::vector<StoreLobbyEnterNotice> entered;
    std::vector<StoreLobbyMatchListNotice> lists;
    std::vector<StoreLobbyChatUpdateNotice> chat;
    std::vector<StoreValidateAuthTicketNotice> tickets;
    StoreCallback<LobbyNotices, StoreLobbyCreatedNotice> r1{this, &LobbyNotices::on1};
    StoreCallback<LobbyNotices, StoreLobbyEnterNotice> r2{this, &LobbyNotices::on2};
    StoreCallback<LobbyNotices, StoreLobbyMatchListNotice> r3{this, &LobbyNotices::on3};
    StoreCallback<LobbyNotices, StoreLobbyChatUpdateNotice> r4{this, &LobbyNotices::on4};
    StoreCallback<LobbyNotices, StoreValidateAuthTicketNotice> r5{this, &LobbyNotices::on5};
    void on1(StoreLobbyCreatedNotice* n) { created.push_back(*n); }
    void on2(StoreLobbyEnterNotice* n) { entered.push_back(*n); }
    void on3(StoreLobbyMatchListNotice* n) { lists.push_back(*n); }
    void on4(StoreLobbyChatUpdateNotice* n) { chat.push_back(*n); }
    void on5(StoreValidateAuthTicketNotice* n) { tickets.push_back(*n); }
    void listen() {
        SteamAPI_RegisterCallback(&r1, StoreLobbyCreatedNotice::k_iCallback);
        SteamAPI_RegisterCallback(&r2, StoreLobbyEnterNotice::k_iCallback);
        SteamAPI_RegisterCallback(&r3, StoreLobbyMatchListNotice::k_iCallback);
        SteamAPI_RegisterCallback(&r4, StoreLobbyChatUpdateNotice::k_iCallback);
        SteamAPI_RegisterCallback(&r5, StoreValidateAuthTicketNotice::k_iCallback);
    }
};

class StoreLobbyTest : public ::testing::Test {
protected:
    win32::ManualClock clock;
    store::Hub hub;
    std::uint64_t alice = hub.addUser("Alice");
    std::uint64_t bob = hub.addUser("Bob");
    store::Client a{hub, alice};
    store::Client b{hub, bob};
    LobbyNotices an, bn;

    void SetUp() override {
        a.makeCurrent();
        ASSERT_TRUE(SteamAPI_Init());
        an.listen();
        b.makeCurrent();
        ASSERT_TRUE(SteamAPI_Init());
        bn.listen();
    }
    void frames(int n = 2) {
        for (int i = 0; i < n; ++i) {
            a.makeCurrent();
            SteamAPI_RunCallbacks();
            b.makeCurrent();
            SteamAPI_RunCallbacks();
        }
    }
    std::vector<std::uint64_t> search(store::Client& c, std::vector<std::tuple<const char*, int, int>> filters) {
        c.makeCurrent();
        for (auto& [key, value, cmp] : filters) SteamMatchmaking()->AddRequestLobbyListNumericalFilter(key, value, cmp);
        EXPECT_NE(SteamMatchmaking()->RequestLobbyList(), 0u);
        frames();
        c.makeCurrent();
        std::vector<std::uint64_t> out;
        for (int i = 0; std::uint64_t id = SteamMatchmaking()->GetLobbyByIndex(i); ++i) out.push_back(id);
        return out;
    }
    std::uint64_t createLobby() {
        a.makeCurrent();
        EXPECT_NE(SteamMatchmaking()->CreateLobby(2, 2), 0u);
        frames();
        EXPECT_EQ(an.created.size(), 1u);
        const std::uint64_t lobby = an.created.back().m_ulSteamIDLobby;
        a.makeCurrent();
        EXPECT_TRUE(SteamMatchmaking()->SetLobbyData(lobby, "SearchKey0", "7"));
        frames();
        return lobby;
    }
};

TEST_F(StoreLobbyTest, ListsFilterByDataAndHideFullPrivateOrClosedLobbies) {
    const std::uint64_t lobby = createLobby();
    EXPECT_EQ(search(b, {{"SearchKey0", 7, 0}}), std::vector<std::uint64_t>{lobby});
    EXPECT_TRUE(search(b, {{"SearchKey0", 7, 3}}).empty());
    EXPECT_EQ(search(b, {{"SearchKey0", 5, 2}}), std::vector<std::uint64_t>{lobby});
    EXPECT_TRUE(search(b, {{"Missing", 0, 0}}).empty());
    b.makeCurrent();
    EXPECT_STREQ(SteamMatchmaking()->GetLobbyData(lobby, "SearchKey0"), "7");
    EXPECT_EQ(SteamMatchmaking()->GetLobbyOwner(lobby), alice);
    EXPECT_FALSE(SteamMatchmaking()->SetLobbyData(lobby, "SearchKey0", "8"));  // not the owner
    a.makeCurrent();
    ASSERT_TRUE(SteamMatchmaking()->SetLobbyType(lobby, 0));
    frames();
    EXPECT_TRUE(search(b, {}).empty());
    a.makeCurrent();
    SteamMatchmaking()->SetLobbyType(lobby, 2);
    SteamMatchmaking()->SetLobbyJoinable(lobby, false);
    frames();
    EXPECT_TRUE(search(b, {}).empty());
}

TEST_F(StoreLobbyTest, JoiningAndLeavingTellTheMembersAndHandOverOwnership) {
    const std::uint64_t lobby = createLobby();
    b.makeCurrent();
    SteamMatchmaking()->JoinLobby(lobby);
    frames();
    ASSERT_EQ(bn.entered.size(), 1u);
    EXPECT_EQ(bn.entered[0].m_EChatRoomEnterResponse, 1u);
    ASSERT_EQ(an.chat.size(), 1u);
    EXPECT_EQ(an.chat[0].m_ulSteamIDUserChanged, bob);
    EXPECT_EQ(an.chat[0].m_rgfChatMemberStateChange, StoreLobbyChatUpdateNotice::kEntered);
    EXPECT_EQ(SteamMatchmaking()->GetNumLobbyMembers(lobby), 2);
    EXPECT_TRUE(search(a, {}).empty());  // full
    a.makeCurrent();
    SteamMatchmaking()->LeaveLobby(lobby);
    frames();
    b.makeCurrent();
    EXPECT_EQ(SteamMatchmaking()->GetLobbyOwner(lobby), bob);
    ASSERT_EQ(bn.chat.size(), 1u);
    EXPECT_EQ(bn.chat[0].m_rgfChatMemberStateChange, StoreLobbyChatUpdateNotice::kLeft);
    // A lobby that is gone cannot be entered.
    b.makeCurrent();
    SteamMatchmaking()->LeaveLobby(lobby);
    SteamMatchmaking()->JoinLobby(lobby);
    frames();
    EXPECT_EQ(bn.entered.back().m_EChatRoomEnterResponse, 2u);
}

TEST_F(StoreLobbyTest, TicketsValidateOnlyForTheirIssuerUntilCancelled) {
    a.makeCurrent();
    std::uint8_t ticket[64];
    std::uint32_t length = 0;
    const std::uint32_t handle = SteamUser()->GetAuthSessionTicket(ticket, sizeof(ticket), &length);
    ASSERT_NE(handle, 0u);
    frames();
    b.makeCurrent();
    EXPECT_EQ(SteamUser()->BeginAuthSession(ticket, static_cast<int>(length), bob), 1);  // names Alice
    EXPECT_EQ(SteamUser()->BeginAuthSession(ticket, static_cast<int>(length), alice), 0);
    EXPECT_EQ(SteamUser()->BeginAuthSession(ticket, static_cast<int>(length), alice), 2);
    frames();
    ASSERT_EQ(bn.tickets.size(), 1u);
    EXPECT_EQ(bn.tickets[0].m_eAuthSessionResponse, k_EAuthSessionResponseOK);
    a.makeCurrent();
    SteamUser()->CancelAuthTicket(handle);
    frames();
    b.makeCurrent();
    SteamUser()->EndAuthSession(alice);
    EXPECT_EQ(SteamUser()->BeginAuthSession(ticket, static_cast<int>(length), alice), 0);
    frames();
    ASSERT_EQ(bn.tickets.size(), 2u);
    EXPECT_NE(bn.tickets[1].m_eAuthSessionResponse, k_EAuthSessionResponseOK);
    b.makeCurrent();
    SteamFriends()->ActivateGameOverlayInviteDialog(42);
    EXPECT_EQ(store::headless::inviteDialogCount(), 1);
    EXPECT_EQ(store::headless::inviteDialogLobby(), 42u);
}

// A peer may hear a ticket before the hub hears it issued (the issue waits in
// the issuer's slow link): the validation waits for it. A ticket that is never
// issued is refused once the wait ends.
TEST(StoreTicketOrder, AValidationWaitsForItsTicketsIssue) {
    win32::ManualClock clock;
    store::Hub hub;
    const std::uint64_t alice = hub.addUser("Alice"), bob = hub.addUser("Bob");
    store::Client a{hub, alice}, b{hub, bob};
    a.setQuality({1, 50, 50, 0.0f}, {});
    LobbyNotices bn;
    a.makeCurrent();
    ASSERT_TRUE(SteamAPI_Init());
    b.makeCurrent();
    ASSERT_TRUE(SteamAPI_Init());
    bn.listen();
    const auto pump = [&] {
        for (int i = 0; i < 3; ++i) {
            a.makeCurrent();
            SteamAPI_RunCallbacks();
            b.makeCurrent();
            SteamAPI_RunCallbacks();
        }
    };
    a.makeCurrent();
    std::uint8_t ticket[64];
    std::uint32_t length = 0;
    ASSERT_NE(SteamUser()->GetAuthSessionTicket(ticket, sizeof(ticket), &length), 0u);
    b.makeCurrent();
    ASSERT_EQ(SteamUser()->BeginAuthSession(ticket, static_cast<int>(length), alice), 0);
    pump();
    EXPECT_TRUE(bn.tickets.empty());  // the issue is still on its way
    clock.advanceMs(60);
    pump();
    ASSERT_EQ(bn.tickets.size(), 1u);
    EXPECT_EQ(bn.tickets[0].m_eAuthSessionResponse, k_EAuthSessionResponseOK);

    std::uint8_t forged[64];
    std::memcpy(forged, ticket, sizeof(forged));
    forged[20] ^= 0x5A;  // Alice's name on bytes she never issued
    b.makeCurrent();
    SteamUser()->EndAuthSession(alice);
    ASSERT_EQ(SteamUser()->BeginAuthSession(forged, static_cast<int>(length), alice), 0);
    pump();
    clock.advanceMs(29000);
    pump();
    EXPECT_EQ(bn.tickets.size(), 1u);
    clock.advanceMs(2000);
    pump();
    ASSERT_EQ(bn.tickets.size(), 2u);
    EXPECT_NE(bn.tickets[1].m_eAuthSessionResponse, k_EAuthSessionResponseOK);
    b.makeCurrent();
    SteamAPI_Shutdown();
    a.makeCurrent();
    SteamAPI_Shutdown();
}

}  // namespace

#include "engine/network_service/KzNetContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "NetTestPeer.h"
#include "SessionTestSupport.h"
#include "engine/network_service/KzNetP2p.h"
#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/KzNetRanking.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/KzNetServiceError.h"
#include "engine/network_service/KzNetSteamContext.h"
#include "engine/network_service/KzNetStorage.h"
#include "engine/network_service/KzNetWinsockContext.h"

namespace {

// Writes every report as a line.
struct RecordingListener : KzNetContext::Listener {
    std::vector<std::string> calls;
    std::vector<KzNetErrorRecord> errors;
    KzNetUniqueIdList* friends = nullptr;
    u8 inviteFirstByte = 0;
    void onDetach() override { calls.push_back("detach"); }
    void onSignInChange(s32 level, const KzNetErrorRecord* error) override {
        calls.push_back("change " + std::to_string(level));
        errors.push_back(error ? *error : KzNetErrorRecord{-1, -1, -1});
    }
    void onFriendListChange(KzNetUniqueIdList* list) override {
        calls.push_back("friends");
        friends = list;
    }
    void onInviteAccept() override { calls.push_back("invite"); }
    void onInviteData(const void* data, u32 size) override {
        calls.push_back("invite data " + std::to_string(size));
        inviteFirstByte = *static_cast<const u8*>(data);
    }
    void onInviteError(const KzNetErrorRecord* error) override {
        calls.push_back("invite error");
        errors.push_back(*error);
    }
    void onSignInDone(u32, s32 level) override { calls.push_back("done " + std::to_string(level)); }
    void onSignInError(u32, const KzNetErrorRecord* error) override {
        calls.push_back("error");
        errors.push_back(*error);
    }
    void onSignOff(u32) override { calls.push_back("off"); }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

class KzNetContextTest : public NetTest {
protected:
    NetTestPeer peer{hub, alice};
    KzNetRoot root;
    RecordingListener listener;

    // The store's callbacks, the root's tick and the context's frame.
    void frame(KzNetContext& context) {
        peer.use();
        SteamAPI_RunCallbacks();
        root.tick(&context);
        context.update();
    }
};

TEST_F(KzNetContextTest, SocketSignInReportsLevelChangesAndFriendsOnlyOnline) {
    KzNetWinsockContext context(0);
    context.setListener(&listener);
    EXPECT_EQ(context.getLevel(), 1);
    context.signIn(nullptr, 1);
    frame(context);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"done 1"}));  // already at 1: no change
    EXPECT_TRUE(context.isStartSucceed());
    EXPECT_TRUE(context.isSignedIn());
    context.signIn(nullptr, 2);
    frame(context);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"change 2", "done 2", "friends"}));
    EXPECT_EQ(listener.errors.back().mNo, 0);  // the link is up
    EXPECT_EQ(listener.friends->getCount(), 0);

    KzNetUniqueId own;
    context.getLocalId(&own);
    EXPECT_EQ(own.getKind(), KzNetUniqueId::KIND_HOST);
    EXPECT_EQ(own.getData()[4], 127);
    u64 time = 0;
    EXPECT_FALSE(context.getNetworkTime(&time));  // no server time base
    EXPECT_GT(time, 1'500'000'000u);
}

TEST_F(KzNetContextTest, SignInAtLevelZeroFailsWithItsError) {
    KzNetWinsockContext context(0);
    context.setListener(&listener);
    context.signIn(nullptr, 0);
    frame(context);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"error"}));
    EXPECT_EQ(listener.errors.back().mNo, static_cast<s32>(0x80000112u));
    EXPECT_EQ(listener.errors.back().mNative, KZ_NET_NO_NATIVE);
    EXPECT_EQ(KzNetServiceError::getInstance()->getEntry(0).mPriority, 1);
    EXPECT_FALSE(context.isStartSucceed());
}

TEST_F(KzNetContextTest, ALostLinkAfterSignInIsFatalEveryFrame) {
    KzNetWinsockContext context(0);
    context.signIn(nullptr, 1);
    frame(context);
    std::uint32_t loopback;
    std::memcpy(&loopback, "\x7F\0\0\x01", 4);
    winsock::headless::setMachine({{1, loopback, {}, false}});
    clock.advanceMs(10001);
    frame(context);
    KzNetErrorRecord fatal;
    context.getFatal(&fatal);
    EXPECT_EQ(fatal.mNo, static_cast<s32>(0x80000082u));
    EXPECT_EQ(KzNetServiceError::getInstance()->getEntry(0).mPriority, 3);
    EXPECT_EQ(KzNetServiceError::getInstance()->getEntry(0).mError.mNo, fatal.mNo);
}

TEST_F(KzNetContextTest, ASignInWaitsForARunningSignOut) {
    KzNetWinsockContext context(0);
    context.setListener(&listener);
    context.signIn(nullptr, 1);
    frame(context);
    listener.take();
    // A sign-out that is held on its first phase, then a sign-in behind it.
    u32 out = 0;
    context.signOut(&out);
    context.getRequestQueue().getSlot(0)->mPhase = 1;
    context.signIn(nullptr, 1);
    frame(context);
    EXPECT_TRUE(listener.take().empty());
    EXPECT_EQ(context.getRequestQueue().getSlot(1)->mStatus, KzNetRequest::STATUS_QUEUED);
    context.getRequestQueue().getSlot(0)->mPhase = 0;
    frame(context);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"off", "done 1"}));
    EXPECT_TRUE(context.isSignedIn());
}

TEST_F(KzNetContextTest, AFatalContextRefusesSignInWithItsOwnRecord) {
    KzNetWinsockContext context(0);
    context.setListener(&listener);
    context.setFatal(static_cast<s32>(0x80000082u), 0, KZ_NET_NO_NATIVE);
    EXPECT_EQ(context.signIn(nullptr, 1), -1);
    frame(context);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"error"}));
    EXPECT_EQ(listener.errors.back().mNo, static_cast<s32>(0x80000082u));
}

TEST_F(KzNetContextTest, ClosingSignsOutOnlyWhenSignedIn) {
    {
        auto* context = new KzNetWinsockContext(0);
        context->setListener(&listener);
        delete context;
    }
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"detach"}));  // never signed in: no sign-out
    {
        auto* context = new KzNetWinsockContext(0);
        context->setListener(&listener);
        context->signIn(nullptr, 1);
        frame(*context);
        listener.take();
        delete context;  // signs out (without asking for an answer) before it goes
        EXPECT_EQ(listener.take(), (std::vector<std::string>{"detach"}));
    }
    {
        // Requests still queued at the close run out under the closing error.
        auto* context = new KzNetWinsockContext(0);
        context->setListener(&listener);
        context->signIn(nullptr, 1);
        delete context;
        EXPECT_EQ(listener.take(), (std::vector<std::string>{"error", "detach"}));
        EXPECT_EQ(listener.errors.back().mNo, static_cast<s32>(0x80000016u));
    }
}

// The services made on a context let go of it when it goes: each turns fatal
// with the context's record when it had one, else with its own no-context
// error, the session's listener hears it as a fatal service that is then
// dead, and each can still be updated and destroyed.
TEST_F(KzNetContextTest, ServicesMadeOnAContextLetGoOfItWhenItGoes) {
    const s32 lost = static_cast<s32>(0x80000082u);
    for (const bool contextFatal : {false, true}) {
        SCOPED_TRACE(contextFatal ? "fatal context" : "healthy context");
        auto* context = new KzNetWinsockContext(0);
        KzNetSession* session = root.createSession(context, KzNetRoot::SERVICE_SOCKET);
        KzNetP2p* link = root.createPeerLink(context, KzNetRoot::SERVICE_SOCKET);
        KzNetRanking* ranking = root.createRanking(context);
        KzNetStorage* storage = root.createStorage(context, KzNetRoot::SERVICE_SOCKET, 2 | 16);
        ASSERT_TRUE(session && link && ranking && storage);
        RecordingSessionListener heard;
        session->setListener(&heard);
        if (contextFatal) context->setFatal(lost, 0, KZ_NET_NO_NATIVE);
        delete context;

        session->update();
        link->update();
        ranking->update();
        storage->update();
        const struct {
            KzNetObject* service;
            s32 noContext;
        } services[] = {
            {session, KzNetSession::ERROR_NO_CONTEXT},
            {link, KzNetP2p::ERROR_NO_CONTEXT},
            {ranking, KzNetRanking::ERROR_NO_PARENT},
            {storage, KzNetStorage::ERROR_NO_CONTEXT},
        };
        for (const auto& s : services) {
            KzNetErrorRecord error;
            s.service->getFatal(&error);
            EXPECT_EQ(error.mNo, contextFatal ? lost : s.noContext);
        }
        EXPECT_EQ(session->getContext(), nullptr);
        EXPECT_EQ(storage->getContext(), nullptr);
        EXPECT_EQ(ranking->getParent(), nullptr);
        ASSERT_EQ(heard.count("fatal"), 1u);
        EXPECT_EQ(heard.errors.front().mNo, contextFatal ? lost : KzNetSession::ERROR_NO_CONTEXT);
        EXPECT_TRUE(heard.has("dead"));
        delete session;
        delete link;
        delete ranking;
        delete storage;
    }
}

TEST_F(KzNetContextTest, StoreSignInTakesTheUserFriendsAndRegion) {
    std::vector<u64> friends;
    for (u32 i = 1; i <= 300; ++i) friends.push_back(store::makeId(1000 + i, 1, 1, 1));
    hub.setFriends(alice, friends);
    peer.client.setCountry("ZZ");
    SteamAPI_RunCallbacks();  // the friend notices arrive before the context is made
    KzNetSteamContext context(0);
    context.setListener(&listener);
    EXPECT_EQ(context.getUniqueId().getStoreId(), alice);
    context.signIn(nullptr, 2);
    frame(context);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"friends", "done 2"}));
    EXPECT_EQ(listener.friends->getCount(), 250);
    EXPECT_EQ(context.getRegion(), 1);
    EXPECT_TRUE(context.isStartSucceed());

    // A relationship change rebuilds the list.
    hub.setFriends(alice, {bob});
    frame(context);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"friends"}));
    EXPECT_EQ(listener.friends->getCount(), 1);
    EXPECT_EQ(listener.friends->getId(0).getStoreId(), bob);
    u64 time = 0;
    EXPECT_TRUE(context.getNetworkTime(&time));
}

TEST(KzNetSteamContextRegion, CountryCodesMapToRegions) {
    const std::pair<const char*, s32> cases[] = {
        {"JP", 53}, {"US", 102}, {"GB", 35}, {"MT", 110}, {"CY", 111}, {"ZZ", 1}, {"", 1}, {"J", 1}, {nullptr, 1},
    };
    for (auto& [code, region] : cases) EXPECT_EQ(KzNetSteamContext::regionOfCountry(code), region) << (code ? code : "null");
}

TEST_F(KzNetContextTest, AStoreSignInAboveTheUsersLevelIsAnError) {
    hub.setLoggedOn(alice, false);
    SteamAPI_RunCallbacks();
    KzNetSteamContext context(0);
    context.setListener(&listener);
    EXPECT_EQ(context.getLevel(), 0);
    context.signIn(nullptr, 2);
    frame(context);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"error"}));
    EXPECT_FALSE(context.isStartSucceed());
}

TEST_F(KzNetContextTest, TheStoreContextFollowsTheStoreEachFrame) {
    KzNetSteamContext context(0);
    context.setListener(&listener);
    context.signIn(nullptr, 2);
    frame(context);
    listener.take();

    // Signed off and on again: a change with an all-zero record each time,
    // and a signed-in user who signs off is fatal.
    hub.setLoggedOn(alice, false);
    frame(context);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"change 0"}));
    EXPECT_EQ(listener.errors.back().mNo, 0);
    KzNetErrorRecord fatal;
    context.getFatal(&fatal);
    EXPECT_EQ(fatal.mNo, static_cast<s32>(0x80000083u));
    EXPECT_EQ(KzNetServiceError::getInstance()->getEntry(0).mPriority, 3);
}

TEST_F(KzNetContextTest, AStoppedStoreMakesTheContextFatal) {
    KzNetSteamContext context(0);
    hub.stop();
    frame(context);
    KzNetErrorRecord fatal;
    context.getFatal(&fatal);
    EXPECT_EQ(fatal.mNo, static_cast<s32>(0x80000083u));
}

TEST_F(KzNetContextTest, InvitationsAreAcceptedThenDeliveredOrFailed) {
    KzNetSteamContext context(0);
    context.setListener(&listener);
    const u64 lobby = hub.createLobby(bob);
    hub.inviteToLobby(bob, alice, lobby);
    frame(context);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"invite"}));
    frame(context);
    frame(context);
    // The lobby's data names no owner, so the invitation fails.
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"invite error"}));
    EXPECT_EQ(listener.errors.back().mNo, static_cast<s32>(0x80000052u));
    EXPECT_EQ(listener.errors.back().mNative, 0);

    // The store lobby session's reader, there from the start, reads a lobby
    // whose data names its owner.
    char owner[24];
    std::snprintf(owner, sizeof(owner), "%016llX", static_cast<unsigned long long>(bob));
    const u64 named = hub.createLobby(bob, {{"OwnerId", owner}});
    hub.inviteToLobby(bob, alice, named);
    frame(context);
    frame(context);
    frame(context);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"invite", "invite data 400"}));

    const KzNetPlatformState::LobbyDataReader storeReader = KzNetPlatformState::getLobbyDataReader();
    KzNetPlatformState::setLobbyDataReader([](u64, KzNetSessionRecord* r) {
        r->mAttributes.mAttribute = 0xAB;
        return true;
    });
    hub.inviteToLobby(bob, alice, lobby);
    frame(context);
    frame(context);
    frame(context);
    EXPECT_EQ(listener.take(), (std::vector<std::string>{"invite", "invite data 400"}));
    EXPECT_EQ(listener.inviteFirstByte, 0xAB);
    KzNetPlatformState::setLobbyDataReader(storeReader);
}

}  // namespace

#pragma once
// KzNetSteamContext: a local user's context on the store platform. Its level
// is the store's signed-on state (2 signed on, else 0), asked each time; its
// id is the store account (kind 15). Each frame it follows the level, polls
// the lobby invitation, rebuilds the friend list when the store reports
// relationship changes, and turns a stopped store (0x80000083) or, once
// signed in, a lost link (0x80000082) or sign-off (0x80000083) into its
// fatal error.
#include "engine/network_service/KzNetContext.h"

class KzNetSteamContext : public KzNetContext {
public:
    enum : s32 {
        ERROR_LINK_DOWN = static_cast<s32>(0x80000082u),
        ERROR_STORE_LOST = static_cast<s32>(0x80000083u),
        ERROR_INVITE_DATA = static_cast<s32>(0x80000052u),
    };

    explicit KzNetSteamContext(s32 userIndex);
    ~KzNetSteamContext() override;

    void createProperty(KzPropertyList* list) override;

    void update() override;
    void getLocalId(KzNetUniqueId* out) override;
    s32 getLevel() override;
    bool getNetworkTime(u64* out) override;
    s32 stepSignIn(KzNetRequest* request) override;

    // The region number of a two-letter country code (1 when not listed).
    static s32 regionOfCountry(const char* code);

private:
    void pollInvitation();
    void rebuildFriendList();

    u32 mFriendChanges = 0;
};

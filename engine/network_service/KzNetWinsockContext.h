#pragma once
// KzNetWinsockContext: a local user's context on the socket service (local
// network play). Its level is what was last asked for (1 at first); its id is
// the host's (kind 1: address and process id); it has no friends. While
// signed in, a link that goes down makes it fatal (0x80000082) every frame.
#include "engine/network_service/KzNetContext.h"

class KzNetWinsockContext : public KzNetContext {
public:
    enum : s32 {
        ERROR_LINK_DOWN = static_cast<s32>(0x80000082u),
    };

    explicit KzNetWinsockContext(s32 userIndex);
    ~KzNetWinsockContext() override;

    void createProperty(KzPropertyList* list) override;

    void update() override;
    void getLocalId(KzNetUniqueId* out) override;
    s32 getLevel() override { return mLevel; }
    bool getNetworkTime(u64* out) override;
    s32 stepSignIn(KzNetRequest* request) override;
};

#pragma once
// nNetwork::Context: one local-user slot of the network system. It boots a
// platform service for the user through the network root, asks it to sign in
// at the requested level, follows its reports (sign-in changes, friends,
// invitations, errors) and shuts it down in order. Every change of its state
// is reported to the network system (onContextState).
//
// States: 0 none, 1 signing in, 2 signed out, 3 local (level 1), 4 online
// (level 2), 5 shutting down, 6 error (mServiceError says why).
#include "engine/network_service/KzNetContext.h"

class sNetwork;
class KzNetRoot;

namespace nNetwork {

class Session;
namespace nRanking {
class Object;
}

class Context : public KzObject {
    KZ_DTI_DECLARE(Context)
public:
    enum State : s32 {
        STATE_NONE = 0,
        STATE_SIGNING_IN = 1,
        STATE_SIGNED_OUT = 2,
        STATE_LOCAL = 3,
        STATE_ONLINE = 4,
        STATE_SHUTTING_DOWN = 5,
        STATE_ERROR = 6,
    };
    enum : s32 { ERROR_NO_SERVICE = static_cast<s32>(0x80000013u) };
    static constexpr u32 INVITE_DATA_SIZE = 400;

    Context();
    ~Context() override;

    void createProperty(KzPropertyList* list) override;

    // The network system that owns the slot (reports go to it).
    void setNetwork(sNetwork* network) { mpNetwork = network; }

    void bootup();
    void shutdown();
    void reset();
    void update();
    // The invitation's data in invite state 2, else zeros.
    void getInviteData(void* out) const;
    void getInviteResult(KzNetErrorRecord* out) const;
    void clearInvite();

    s32 mState = STATE_NONE;
    KzNetContext* mpContext = nullptr;
    KzNetUniqueIdList* mpFriendList = nullptr;
    KzNetErrorRecord mServiceError;
    s32 mService = 0;
    s32 mOption = 0;
    u32 mUserIndex = 0;
    s32 mReqLevel = 2;
    u32 mSignInRequest = 0;
    u32 mSignOutRequest = 0;
    bool mIsLevelValid = false;
    bool mIsSignedOn = false;
    bool mIsFriendListChange = false;
    bool mIsSignInChange = false;
    s32 mInviteState = 0;
    u8 mInviteData[INVITE_DATA_SIZE] = {};
    KzNetErrorRecord mInviteResult;
    KzNetErrorRecord mSignInError;

private:
    class Listener : public KzNetContext::Listener {
    public:
        explicit Listener(Context* owner) : mpOwner(owner) {}
        void onDetach() override {}
        void onSignInChange(s32 level, const KzNetErrorRecord* error) override;
        void onFriendListChange(KzNetUniqueIdList* list) override;
        void onInviteAccept() override;
        void onInviteData(const void* data, u32 size) override;
        void onInviteError(const KzNetErrorRecord* error) override;
        void onSignInDone(u32 sequence, s32 level) override;
        void onSignInError(u32 sequence, const KzNetErrorRecord* error) override;
        void onSignOff(u32 sequence) override;

    private:
        Context* mpOwner;
    };

    KzNetRoot* getRoot() const;
    // Session slot 0 when it is connected for this user, else null.
    Session* connectedSession() const;
    void setState(s32 state, const KzNetErrorRecord* error);
    void createServiceContext();
    void requestSignIn();
    void applySignIn(s32 level, const KzNetErrorRecord* error);
    // One step of the orderly shutdown; true while something still holds it
    // (the session, a ranking request or the storage).
    bool shutdownStep();
    nRanking::Object* ranking() const;
    bool isServiceFatal() const { return mpContext && mpContext->isFatal(); }

    sNetwork* mpNetwork = nullptr;
    Listener mListener{this};
};

}  // namespace nNetwork

#pragma once
// uSoundSe: plays one sound effect of a bank when its call flag rises, and
// keeps the volume and pitch of the voices it started in step with its
// fields every frame. Data and scripts create it by class name and drive it
// through its reflected fields.
#include "engine/core/KzVector3.h"
#include "engine/unit/cUnit.h"

class cResource;
class rSoundRequest;
class uCoord;

class uSoundSe : public cUnit {
    KZ_DTI_DECLARE(uSoundSe)
public:
    enum CallMode : u32 { MODE_POS = 0, MODE_MODEL = 1, MODE_JOINT_POS = 2, MODE_JOINT = 3, MODE_NONE = 4 };
    enum RequestState : u8 { REQUEST_NONE = 0, REQUEST_PLAY = 1, REQUEST_STOP = 2 };

    uSoundSe();
    ~uSoundSe() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;

    virtual u32 findRequest(rSoundRequest* bank, s32 no, intptr_t owner);
    virtual u32 reservedQuery() { return 0; }
    virtual bool canUpdate() { return true; }
    virtual void onPlayRequested() {}
    virtual void setVolume(rSoundRequest* bank, s32 no, intptr_t owner, f32 db);
    virtual void applyPitch(rSoundRequest* bank, s32 no, intptr_t owner, f32 cents);
    virtual void stopSound(rSoundRequest* bank, s32 no, intptr_t owner);
    virtual void requestSeJoint(rSoundRequest* bank, s32 no, intptr_t owner, uCoord* model, s32 joint);
    virtual void requestSePos(rSoundRequest* bank, s32 no, intptr_t owner, const KzVector3& pos);
    virtual void requestSe(rSoundRequest* bank, s32 no, intptr_t owner);

    void setSe(rSoundRequest* bank);
    rSoundRequest* getSe() const { return mpSe; }

    u32 mSeCallMode = MODE_NONE;
    intptr_t mOwnerId = 0;
    uCoord* mpTgtModel = nullptr;
    s32 mJointId = 0;
    u32 mSeId = 0;
    f32 mSeVolume = 0.0f;
    KzVector3 mSePos{0.0f, 0.0f, 0.0f, 0.0f};
    u8 mRequestState = REQUEST_NONE;
    f32 mSePitch = 0.0f;
    bool mSeCallFlag = false;
    bool mIsUseThisID = true;
    bool mPrevCallFlag = false;
    bool mConditionalFlag = false;
    s32 mConditionalNo = -1;
    u8 mEndReqMode = 0;
    u32 mEndRequestId = 0;

private:
    KzObject* getSeObject() const;
    void setSeObject(KzObject* object);
    KzObject* getEndRequestObject() const;
    void setEndRequestObject(KzObject* object);

    rSoundRequest* mpSe = nullptr;
    cResource* mpEndRequest = nullptr;
};

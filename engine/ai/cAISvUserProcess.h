#pragma once
// cAISvUserProcess: the service under which game code registers its named
// process containers, and the table of user objects (the owner classes of
// the registered processes and, for systems, their one instance with its
// reflected fields, which condition trees read). sAI registers it as
// "UserProcess" when it is built.
#include "engine/ai/cAIService.h"
#include "engine/ai/cAIUserProcess.h"
#include "engine/core/KzPropertyList.h"

class cAISvUserProcess : public cAIService {
    KZ_DTI_DECLARE(cAISvUserProcess)
public:
    class UserObjectInfo : public KzObject {
        KZ_DTI_DECLARE(UserObjectInfo)
    public:
        KzDTI* mpClass = nullptr;
        KzObject* mpObject = nullptr;
        KzPropertyList mProperties;

    private:
        friend class cAISvUserProcess;
        UserObjectInfo* mpPrevInfo = nullptr;
        UserObjectInfo* mpNextInfo = nullptr;
    };

    ~cAISvUserProcess() override;

    // Takes ownership. A container whose name is registered already is
    // destroyed at once; the caller must not use it afterwards.
    void addContainer(cAIUserProcessContainer* container);
    void removeContainer(cAIUserProcessContainer* container);
    cAIUserProcessContainer* findContainer(const char* name) const;
    cAIUserProcessContainer* findContainerOfCategory(const char* name, const KzDTI* category) const;
    u32 getContainerCount() const;
    cAIUserProcessContainer* getContainer(u32 index) const;

    // A record for the object's class unless one exists; it binds the object
    // (and reads its reflected fields) for a system or when `force` is 1.
    void registerUserObject(KzObject* object, s32 force);
    void registerUserClass(KzDTI* userClass);
    void removeUserObjectInfo(UserObjectInfo* info);
    u32 getUserObjectCount() const;
    UserObjectInfo* getUserObjectInfo(u32 index) const;
    UserObjectInfo* findUserObjectInfo(const KzDTI* userClass) const;
    UserObjectInfo* findUserObjectInfoByName(const char* className) const;

private:
    UserObjectInfo* appendInfo(KzDTI* userClass);

    cAIUserProcessContainer* mpFirstContainer = nullptr;
    cAIUserProcessContainer* mpLastContainer = nullptr;
    UserObjectInfo* mpFirstInfo = nullptr;
    UserObjectInfo* mpLastInfo = nullptr;
};

#pragma once
// cSoundPhysicsRequest: base of the physics sound resources' request
// records: a counted reference to a sound request resource and the request
// number to play from it. Setting the reference releases the old one and
// takes one on the new; deleting the record releases it.
#include "engine/core/KzObject.h"

class KzArray;
class KzPropertyList;
class rSoundRequest;

class cSoundPhysicsRequest : public KzObject {
    KZ_DTI_DECLARE(cSoundPhysicsRequest)
public:
    cSoundPhysicsRequest() = default;
    ~cSoundPhysicsRequest() override;
    cSoundPhysicsRequest(const cSoundPhysicsRequest&) = delete;
    cSoundPhysicsRequest& operator=(const cSoundPhysicsRequest&) = delete;

    rSoundRequest* getSoundRequest() const { return mpSoundRequest; }
    void setSoundRequest(rSoundRequest* request);

    u32 mReqNo = 0;

protected:
    // Adds "SoundRequest" and "ReqNo", in that order.
    void addRequestProperties(KzPropertyList* list);

private:
    KzObject* getRequestObject() const;
    void setRequestObject(KzObject* object);

    rSoundRequest* mpSoundRequest = nullptr;
};

namespace nSoundData {

// Makes a request list loaded from a file safe to own: the list deletes its
// elements again, and keeps each element of the class once. A file may name
// any class for an element and the same object twice, or the resource
// itself; such elements leave the list without being deleted here (another
// object the file made may hold them).
void keepKindOf(KzArray& array, const KzDTI& dti);

}  // namespace nSoundData

#pragma once
// nNetwork::nSharedMemory2::Requester: the requesting side of a shared-memory
// object. It puts members on the object's ring, creates records (each placed
// at its home member on the ring) and sends lock, unlock and write requests
// to a record's home; it becomes the object's client, keeps which records
// this peer holds and passes every answer on to its own client.
//
//   Requester shm(network->getSharedMemory(0));
//   shm.addNode(0); shm.addNode(1);                  // every member, on every peer alike
//   shm.createRecord(new MyRecord(), "score");
//   u32 v = shm.lock("score", Object::MODE_WAIT);    // ... onGranted(v)
//   ... change the record ...; shm.write("score"); shm.unlock("score");
#include <vector>

#include "engine/network/nNetworkSharedMemory.h"

namespace nNetwork {
namespace nSharedMemory2 {

class Requester : public Client {
    KZ_DTI_DECLARE(Requester)
public:
    explicit Requester(Object* object = nullptr);
    ~Requester() override;

    // Answers go on to this client too (not owned).
    void setClient(Client* client) { mpClient = client; }

    // A member on the ring (records are placed again); false when it is on
    // the ring already or there is no object.
    bool addNode(s32 member);
    // Takes a member off the ring; records are placed again.
    void removeNode(s32 member);
    // Each record's home from the ring as it stands.
    void placeRecords();
    // The home member of a name, -1 on an empty ring.
    s32 findHome(const KzString& name) const;

    // Names the record, places it and hands it to the object, which owns it
    // from now on; null (the record is deleted) when the name is empty, too
    // long or taken.
    CRecord* createRecord(CRecord* record, const char* name);

    // Each sends a request to the record's home and returns its value (never
    // 0), or 0 when the record is unknown, has no home or nothing was sent.
    u32 lock(const char* name, u8 mode);
    u32 unlock(const char* name);
    u32 write(const char* name, bool force = false);

    // This peer holds the record: its lock was granted and not unlocked.
    bool isHeld(const char* name) const;
    u32 getPendingCount() const { return static_cast<u32>(mPending.size()); }

    void onGranted(u32 value) override;
    void onDenied(u32 value) override;

private:
    struct Pending {
        u32 mValue;
        u8 mKind;
        KzString mName;
    };
    u32 request(const char* name, u8 kind, u8 extra);
    bool take(u32 value, Pending* out);
    void setHeld(const KzString& name, bool held);

    Object* mpObject;
    Client* mpClient = nullptr;
    std::vector<Pending> mPending;
    std::vector<KzString> mHeld;
    u32 mNextValue = 1;
};

}  // namespace nSharedMemory2
}  // namespace nNetwork

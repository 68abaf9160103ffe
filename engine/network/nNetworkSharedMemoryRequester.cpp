#include "engine/network/nNetworkSharedMemoryRequester.h"

#include <algorithm>
#include <cstring>

KZ_DTI_DEFINE_NAMED(nNetwork::nSharedMemory2::Requester, "nNetwork::nSharedMemory2::Requester",
                    nNetwork::nSharedMemory2::Client, 0, 0, false);

namespace nNetwork {
namespace nSharedMemory2 {

Requester::Requester(Object* object) : mpObject(object) {
    if (mpObject) mpObject->setClient(this);
}

Requester::~Requester() {
    if (mpObject && mpObject->getClient() == this) mpObject->setClient(nullptr);
}

bool Requester::addNode(s32 member) {
    if (!mpObject || !mpObject->getHash().addNode(member)) return false;
    placeRecords();
    return true;
}

void Requester::removeNode(s32 member) {
    if (!mpObject) return;
    // The records must not point at the node while it goes.
    mpObject->unplaceRecords();
    mpObject->getHash().removeNode(member);
    placeRecords();
}

void Requester::placeRecords() {
    if (!mpObject) return;
    for (u32 i = 0; i < mpObject->getRecordCount(); ++i)
        if (CRecord* record = mpObject->getRecordAt(i)) record->mpNode = mpObject->getHash().findNode(record->mName);
}

s32 Requester::findHome(const KzString& name) const {
    const CNode* node = mpObject ? mpObject->getHash().findNode(name) : nullptr;
    return node ? node->mMember : -1;
}

CRecord* Requester::createRecord(CRecord* record, const char* name) {
    if (!record) return nullptr;
    if (!mpObject) {
        delete record;
        return nullptr;
    }
    record->mName = name;
    record->mpNode = mpObject->getHash().findNode(record->mName);
    return mpObject->addRecord(record) ? record : nullptr;
}

u32 Requester::request(const char* name, u8 kind, u8 extra) {
    if (!mpObject) return 0;
    const KzString key(name);
    CRecord* record = mpObject->findRecord(key);
    if (!record || !record->mpNode) return 0;
    const u32 value = mNextValue;
    const u32 flags = record->mReliable ? Object::FLAGS_RELIABLE : Object::FLAGS_UNRELIABLE;
    // Entered before the send: a home that is this peer answers at once.
    if (kind != Message::KIND_UNLOCK) mPending.push_back({value, kind, key});
    if (!mpObject->sendMessage(static_cast<u32>(record->mpNode->mMember), flags, value, kind, key, extra, record)) {
        take(value, nullptr);
        return 0;
    }
    mNextValue = mNextValue == 0xFFFFFFFFu ? 1 : mNextValue + 1;
    return value;
}

u32 Requester::lock(const char* name, u8 mode) { return request(name, Message::KIND_LOCK, mode); }

u32 Requester::unlock(const char* name) {
    const u32 value = request(name, Message::KIND_UNLOCK, 0);
    if (value) setHeld(KzString(name), false);
    return value;
}

u32 Requester::write(const char* name, bool force) { return request(name, Message::KIND_WRITE, force ? 1 : 0); }

bool Requester::isHeld(const char* name) const {
    return std::any_of(mHeld.begin(), mHeld.end(),
                       [name](const KzString& held) { return std::strcmp(held.c_str(), name) == 0; });
}

void Requester::setHeld(const KzString& name, bool held) {
    std::erase_if(mHeld, [&name](const KzString& h) { return std::strcmp(h.c_str(), name.c_str()) == 0; });
    if (held) mHeld.push_back(name);
}

bool Requester::take(u32 value, Pending* out) {
    auto it = std::find_if(mPending.begin(), mPending.end(), [value](const Pending& p) { return p.mValue == value; });
    if (it == mPending.end()) return false;
    if (out) *out = *it;
    mPending.erase(it);
    return true;
}

void Requester::onGranted(u32 value) {
    Pending pending;
    if (take(value, &pending) && pending.mKind == Message::KIND_LOCK) setHeld(pending.mName, true);
    if (mpClient) mpClient->onGranted(value);
}

void Requester::onDenied(u32 value) {
    take(value, nullptr);
    if (mpClient) mpClient->onDenied(value);
}

}  // namespace nSharedMemory2
}  // namespace nNetwork

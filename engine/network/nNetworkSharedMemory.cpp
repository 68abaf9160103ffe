#include "engine/network/nNetworkSharedMemory.h"

#include <algorithm>
#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/network_service/KzNetByteOrder.h"
#include "engine/network/nNetworkPacket.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/sNetwork.h"

KZ_DTI_DEFINE_NAMED(nNetwork::nSharedMemory2::CNode, "nNetwork::nSharedMemory2::CNode", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::nSharedMemory2::CRecord, "nNetwork::nSharedMemory2::CRecord", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::nSharedMemory2::CConsistentHash, "nNetwork::nSharedMemory2::CConsistentHash", KzObject, 0,
                    0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::nSharedMemory2::Client, "nNetwork::nSharedMemory2::Client", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::nSharedMemory2::CProtocol, "nNetwork::nSharedMemory2::CProtocol", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(nNetwork::nSharedMemory2::Object, "nNetwork::nSharedMemory2::Object", KzObject, 0, 0, true);

namespace nNetwork {
namespace nSharedMemory2 {

namespace {

Session* sessionZero() {
    sNetwork* network = sNetwork::getInstance();
    return network ? network->getSession(0) : nullptr;
}

u32 flagsOf(const CRecord* record) {
    // An answer about a name without a record goes reliably: a lost denial
    // would leave the requester waiting for ever.
    return !record || record->mReliable ? Object::FLAGS_RELIABLE : Object::FLAGS_UNRELIABLE;
}

}  // namespace

// ---- records and ring ----

void CNode::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mMember", 0, this, &mMember));
}

void CRecord::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::field("mName", 0, this, &mName));
    list->add(P::field("mOwner", 0, this, &mOwner));
    list->add(P::field("mReliable", 0, this, &mReliable));
}

CConsistentHash::CConsistentHash() { mRing.setSorted(true); }

CConsistentHash::~CConsistentHash() { clear(); }

void CConsistentHash::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mReplicas", 0, this, &mReplicas));
    list->add(KzProperty::field("mBuilt", 0, this, &mBuilt));
}

KzString CConsistentHash::baseName(s32 member) {
    KzString name;
    name.format("shm_node_no_%d\n", member);
    return name;
}

KzString CConsistentHash::keyName(s32 member, u32 replica) {
    KzString key;
    key.format("%s%u", baseName(member).c_str(), replica);
    return key;
}

CNode* CConsistentHash::addNode(s32 member) {
    if (member < 0 || findMember(member)) return nullptr;
    if (mRing.getCount() + mReplicas > KzMap::kCapacity) return nullptr;
    auto* node = new CNode();
    node->mMember = member;
    // A key whose place another node's key holds already stays with that node.
    for (u32 replica = 0; replica < mReplicas; ++replica) mRing.addByName(keyName(member, replica), node);
    mNodes.push_back(node);
    mBuilt = true;
    return node;
}

void CConsistentHash::removeKeys(CNode* node) {
    for (u32 replica = 0; replica < mReplicas; ++replica) {
        const KzString key = keyName(node->mMember, replica);
        if (mRing.findByName(key) == node) mRing.removeByName(key);
    }
}

void CConsistentHash::removeNode(s32 member) {
    CNode* node = findMember(member);
    if (!node) return;
    removeKeys(node);
    mNodes.erase(std::find(mNodes.begin(), mNodes.end(), node));
    delete node;
    mBuilt = !mNodes.empty();
}

CNode* CConsistentHash::findMember(s32 member) const {
    for (CNode* node : mNodes)
        if (node->mMember == member) return node;
    return nullptr;
}

CNode* CConsistentHash::findNode(const KzString& name) const {
    const u32 count = mRing.getCount();
    if (count == 0) return nullptr;
    const u32 hash = KzMap::hashName(name);
    // The keys are ascending: the first at or after the name's hash, else the
    // ring wraps to the first key.
    u32 low = 0, high = count;
    while (low < high) {
        const u32 middle = (low + high) / 2;
        if (mRing.getKeyAt(middle) < hash)
            low = middle + 1;
        else
            high = middle;
    }
    return static_cast<CNode*>(mRing.getAt(low < count ? low : 0));
}

void CConsistentHash::clear() {
    for (CNode* node : mNodes) {
        removeKeys(node);
        delete node;
    }
    mNodes.clear();
    mRing.clear();
    mBuilt = false;
}

// ---- messages ----

bool Message::read(const void* bytes, u32 length, Message* out, const char** reason) {
    const char* unused;
    if (!reason) reason = &unused;
    const u8* p = static_cast<const u8*>(bytes);
    if (!p || length < 6) {
        *reason = "shared memory: message shorter than its header";
        return false;
    }
    Message m;
    m.mValue = getBig32(p);
    m.mKind = p[4];
    m.mNameLength = p[5];
    switch (m.mKind) {
        case KIND_LOCK:
        case KIND_UNLOCK:
        case KIND_WRITE:
        case KIND_DATA:
        case KIND_GRANTED:
        case KIND_DENIED:
            break;
        default:
            *reason = "shared memory: unknown message kind";
            return false;
    }
    u32 at = 6;
    if (length - at < m.mNameLength) {
        *reason = "shared memory: name runs past the message";
        return false;
    }
    std::memcpy(m.mName, p + at, m.mNameLength);
    m.mName[m.mNameLength] = 0;
    // Record names are texts: a NUL inside would name another record.
    if (std::memchr(m.mName, 0, m.mNameLength)) {
        *reason = "shared memory: NUL inside a record name";
        return false;
    }
    at += m.mNameLength;
    if (m.mKind == KIND_LOCK || m.mKind == KIND_WRITE) {
        if (at >= length) {
            *reason = m.mKind == KIND_LOCK ? "shared memory: lock without its mode" : "shared memory: write without its force flag";
            return false;
        }
        (m.mKind == KIND_LOCK ? m.mMode : m.mForce) = p[at++];
    }
    if (m.mKind == KIND_WRITE || m.mKind == KIND_DATA) {
        m.mpData = p + at;
        m.mDataLength = length - at;
    }
    *out = m;
    return true;
}

// ---- protocol ----

void CProtocol::receive(s32 sender, const void* data, u32 length) {
    if (mpObject) mpObject->receive(sender, data, length);
}

// ---- object ----

Object::Object() {
    if (Session* session = sessionZero()) session->addListener(&mListener);
}

Object::~Object() {
    if (Session* session = sessionZero()) session->removeListener(&mListener);
    shutdown();
    mWaitList.clear();
    freeRecords();
    mHash.clear();
}

void Object::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mInit", 0, this, &mInit));
    list->add(KzProperty::field("mType", 0, this, &mType));
}

bool Object::init(s32 type) {
    if (mInit) return false;
    if (mHash.mReplicas == 0) mHash.mReplicas = CConsistentHash::REPLICAS_DEFAULT;
    mWaitList.clear();
    mType = type;
    mpProtocol = new CProtocol(this, type == 0 ? CHANNEL_TYPE0 : CHANNEL_TYPE1);
    if (sNetwork* network = sNetwork::getInstance())
        mpProtocol->mRegistered = network->setReceiver(mpProtocol->mChannel, mpProtocol, &CProtocol::receive);
    mInit = true;
    return true;
}

void Object::shutdown() {
    if (!mInit) return;
    if (mHash.isBuilt()) {
        // The records' homes are nodes of the ring: they go with it.
        unplaceRecords();
        mHash.clear();
    }
    sNetwork* network = sNetwork::getInstance();
    // The channel is cleared only while it is still this object's.
    if (network && mpProtocol->mRegistered && network->getReceiver(mpProtocol->mChannel)->getObject() == mpProtocol)
        network->clearReceiver(mpProtocol->mChannel);
    delete mpProtocol;
    mpProtocol = nullptr;
    mInit = false;
}

void Object::drop(const char* reason) {
    ++mDropped;
    mDropReason = reason;
}

s32 Object::selfIndex() {
    Session* session = sessionZero();
    SessionDatabase* database = session ? session->getDatabase() : nullptr;
    return database ? database->getSelfIndex() : -1;
}

bool Object::isHome(const CRecord* record) const {
    const s32 self = selfIndex();
    return record && record->mpNode && self >= 0 && record->mpNode->mMember == self;
}

bool Object::sendMessage(u32 target, u32 flags, u32 value, u8 kind, const KzString& name, u8 extra, CRecord* record) {
    Session* session = sessionZero();
    if (!session || !mpProtocol) return false;
    if (name.length() > Message::NAME_LENGTH_MAX) {
        drop("shared memory: record name longer than 255 bytes, not sent");
        return false;
    }
    u8 buffer[MESSAGE_BYTES];
    KzMemoryStream stream(buffer, MESSAGE_BYTES, KzMemoryStream::MODE_WRITE);
    PacketWriter writer(&stream);
    writer.write32(value);
    writer.write8(kind);
    writer.write8(static_cast<u8>(name.length()));
    for (u32 i = 0; i < name.length(); ++i) writer.write8(static_cast<u8>(name.c_str()[i]));
    if (kind == Message::KIND_LOCK || kind == Message::KIND_WRITE) writer.write8(extra);
    writer.finish();
    if (record && (kind == Message::KIND_WRITE || kind == Message::KIND_DATA)) record->write(&stream);
    // A record larger than the buffer would arrive cut short: nothing is sent.
    if (writer.isOverflow() || stream.isOverflow()) {
        drop("shared memory: message larger than 4,096 bytes, not sent");
        return false;
    }
    session->send(buffer, stream.tell(), target, flags, mpProtocol->mChannel);
    return true;
}

void Object::answer(u32 target, u32 value, u8 kind, const KzString& name, CRecord* record) {
    sendMessage(target, flagsOf(record), value, kind, name, 0, nullptr);
}

void Object::sendRecord(u32 target, const KzString& name, CRecord* record) {
    if (!isHome(record)) return;
    sendMessage(target, flagsOf(record), 0, Message::KIND_DATA, name, 0, record);
}

void Object::receive(s32 sender, const void* data, u32 length) {
    // The tag is the sender's member index; -1 (a route not bound to a
    // member, or no session) would turn an answer into a send to everyone.
    if (sender < 0 || sender >= static_cast<s32>(SessionDatabase::MEMBER_MAX)) {
        drop("shared memory: message from no member");
        return;
    }
    Message m;
    const char* reason = nullptr;
    if (!Message::read(data, length, &m, &reason)) {
        drop(reason);
        return;
    }
    const KzString name(m.mName);
    const u32 s = static_cast<u32>(sender);
    CRecord* record = findRecord(name);
    switch (m.mKind) {
        case Message::KIND_LOCK:
            if (record && (m.mMode == MODE_TAKE || record->mOwner < 0)) {
                record->mOwner = sender;
                sendRecord(s, name, record);
                answer(s, m.mValue, Message::KIND_GRANTED, name, record);
            } else if (m.mMode != MODE_WAIT) {
                answer(s, m.mValue, Message::KIND_DENIED, name, record);
            } else {
                mWaitList.push_back({name, sender, m.mValue});
            }
            break;
        case Message::KIND_UNLOCK:
            if (record && record->mOwner == sender) {
                record->mOwner = -1;
                grantWaiting();
            }
            break;
        case Message::KIND_WRITE:
            if (!record) break;
            if (record->mOwner == sender || m.mForce) {
                KzMemoryStream stream(const_cast<u8*>(m.mpData), m.mDataLength, KzMemoryStream::MODE_READ);
                record->read(&stream);
                answer(s, m.mValue, Message::KIND_GRANTED, name, record);
                sendRecord(Session::TARGET_OTHERS, name, record);
            } else {
                answer(s, m.mValue, Message::KIND_DENIED, name, record);
            }
            break;
        case Message::KIND_DATA:
            if (record) {
                KzMemoryStream stream(const_cast<u8*>(m.mpData), m.mDataLength, KzMemoryStream::MODE_READ);
                record->read(&stream);
            }
            break;
        case Message::KIND_GRANTED:
            if (mpClient) mpClient->onGranted(m.mValue);
            break;
        case Message::KIND_DENIED:
            if (mpClient) mpClient->onDenied(m.mValue);
            break;
        default:
            break;
    }
}

void Object::grantWaiting() {
    // One grant at a time, each from the front of the list: a grant to this
    // peer itself arrives at once and may change the list underneath.
    for (;;) {
        auto it = std::find_if(mWaitList.begin(), mWaitList.end(), [this](const WaitEntry& e) {
            const CRecord* record = findRecord(e.mName);
            return record && record->mOwner < 0;
        });
        if (it == mWaitList.end()) return;
        const WaitEntry entry = *it;
        mWaitList.erase(it);
        CRecord* record = findRecord(entry.mName);
        record->mOwner = entry.mMember;
        answer(static_cast<u32>(entry.mMember), entry.mValue, Message::KIND_GRANTED, entry.mName, record);
    }
}

CRecord* Object::findRecord(const KzString& name) const {
    auto* object = static_cast<KzObject*>(mRecords.findByName(name));
    if (!object || !object->isKindOf(CRecord::DTI)) return nullptr;
    auto* record = static_cast<CRecord*>(object);
    // The map keeps only a name's hash: another name with the same hash is
    // not this record.
    return std::strcmp(record->mName.c_str(), name.c_str()) == 0 ? record : nullptr;
}

CRecord* Object::getRecordAt(u32 position) const {
    auto* object = static_cast<KzObject*>(mRecords.getAt(position));
    return object && object->isKindOf(CRecord::DTI) ? static_cast<CRecord*>(object) : nullptr;
}

bool Object::addRecord(CRecord* record) {
    if (!record) return false;
    const KzString& name = record->mName;
    if (name.isEmpty() || name.length() > Message::NAME_LENGTH_MAX || mRecords.findByName(name) ||
        !mRecords.addByName(name, static_cast<KzObject*>(record))) {
        delete record;
        return false;
    }
    return true;
}

void Object::unplaceRecords() {
    for (u32 i = 0; i < mRecords.getCount(); ++i)
        if (CRecord* record = getRecordAt(i)) record->mpNode = nullptr;
}

void Object::freeRecords() {
    while (mRecords.getCount() > 0) {
        auto* object = static_cast<KzObject*>(mRecords.getAt(0));
        mRecords.removeAt(0);
        delete object;
    }
}

void Object::onMemberLeave(s32 member) {
    // A member that left waits for nothing: granting it a record would lock
    // the record for good.
    std::erase_if(mWaitList, [member](const WaitEntry& e) { return e.mMember == member; });
    for (u32 i = 0; i < mRecords.getCount(); ++i) {
        CRecord* record = getRecordAt(i);
        if (record && record->mOwner == member) {
            record->mOwner = -1;
            grantWaiting();
        }
    }
}

void Object::onHostChange(s32 member) {
    const s32 self = selfIndex();
    if (self < 0 || member != self) return;
    for (u32 i = 0; i < mRecords.getCount(); ++i)
        if (CRecord* record = getRecordAt(i)) sendRecord(static_cast<u32>(self), record->mName, record);
}

}  // namespace nSharedMemory2
}  // namespace nNetwork

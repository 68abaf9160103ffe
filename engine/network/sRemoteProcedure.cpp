#include "engine/network/sRemoteProcedure.h"

#include <atomic>

#include "engine/core/KzArray.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzStream.h"
#include "engine/network/cRemoteProcedure.h"
#include "engine/network/nNetworkPacket.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/sNetwork.h"

KZ_DTI_DEFINE(sRemoteProcedure, cSystem, 0, 0);
KZ_DTI_DEFINE_NAMED(sRemoteProcedure::cTemporaryRemoteCall, "sRemoteProcedure::cTemporaryRemoteCall", cRemoteCall,
                    0, 0, true);

namespace {

// Numbers the sweeps of every system: a procedure's visit stamp tells
// whether this sweep has seen it already.
std::atomic<u32> gSweepCounter{0};

// The procedure id in front of the message.
constexpr u32 kIdSize = 4;

}  // namespace

sRemoteProcedure::cTemporaryRemoteCall::~cTemporaryRemoteCall() { delete mpCall; }

sRemoteProcedure::sRemoteProcedure() : mpSet(&nNetwork::PeerSet::current()) {
    setLockFlag(true);
    addGroup("");
    addGroup(GROUP_SYSTEM);
    addGroup(GROUP_SHARED_MEMORY);
    mpSet->mpRemoteProcedure = this;
    mIdLimit = FIRST_ID;
    mNextId = FIRST_ID;
    mKeepTemporary = false;
    if (sNetwork* network = mpSet->mpNetwork)
        mReceiverInstalled = network->setReceiver(CHANNEL, this, &sRemoteProcedure::onPacket);
    mTemporary.clear();
}

sRemoteProcedure::~sRemoteProcedure() {
    clearTemporaryCalls();
    sweep(false, [](cRemoteProcedure*) {});
    // The network system must not call into a system that is gone.
    if (mReceiverInstalled) {
        sNetwork* network = mpSet->mpNetwork;
        nNetwork::CallbackTarget* receiver = network ? network->getReceiver(CHANNEL) : nullptr;
        if (receiver && receiver->getObject() == this) network->clearReceiver(CHANNEL);
    }
    if (mpSet->mpRemoteProcedure == this) mpSet->mpRemoteProcedure = nullptr;
    // Procedures still registered stay alive; they no longer find a system.
    for (auto& [id, procedure] : mProcedures) procedure->mGroups.clear();
    mProcedures.clear();
    mGroups.clear();
}

sRemoteProcedure* sRemoteProcedure::getInstance() { return nNetwork::PeerSet::current().mpRemoteProcedure; }

void sRemoteProcedure::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cSystem::createProperty(list);
    list->add(P::group("PROCEDURES"));
    list->add(P::accessorArray<P::TYPE_CLASSREF, &sRemoteProcedure::getListed, nullptr,
                               &sRemoteProcedure::getListedCount, nullptr>("cRemoteProcedure", P::ATTR_NOSAVE,
                                                                            this));
    list->add(P::groupEnd());
}

cRemoteProcedure* sRemoteProcedure::getListed(u32 index) const {
    if (index >= mProcedures.size()) return nullptr;
    auto it = mProcedures.begin();
    std::advance(it, index);
    return it->second;
}

void sRemoteProcedure::cleanup() {
    clearTemporaryCalls();
    resetIds();
}

void sRemoteProcedure::move() {
    sweep(true, [](cRemoteProcedure* procedure) {
        if (procedure->mKill) delete procedure;
    });
}

void sRemoteProcedure::killSweep() {
    sweep(false, [](cRemoteProcedure* procedure) {
        if (procedure->mKill) delete procedure;
    });
}

void sRemoteProcedure::resetIds() {
    mIdLimit = FIRST_ID;
    mNextId = FIRST_ID;
    mKeepTemporary = false;
}

void sRemoteProcedure::clearTemporaryCalls() {
    for (u32 i = 0; i < mTemporary.getCount(); ++i) delete static_cast<KzArray*>(mTemporary.getAt(i));
    mTemporary.clear();
}

void sRemoteProcedure::reserveIds(s32 n) {
    mIdLimit += static_cast<u32>(n);  // unsigned wrap: -1001 from 1000 gives 0xFFFFFFFF
    mNextId = mIdLimit;
}

void sRemoteProcedure::addGroup(const char* name) {
    const std::string key = name ? name : "";
    if (mGroups.count(key)) return;
    mGroups[key].resize(1);
}

bool sRemoteProcedure::registerProcedure(cRemoteProcedure* procedure, u32 id, const char* group) {
    if (!procedure) return false;
    auto found = mGroups.find(group ? group : "");
    if (found == mGroups.end() || found->second.empty()) return false;
    if (id == 0) {
        id = mNextId++;
    } else if (id >= FIRST_ID && id >= mIdLimit) {
        return false;
    }
    // A procedure moving to another id leaves its old one first: the map
    // must not keep pointing at it under an id it no longer has.
    if (procedure->mID != 0 && procedure->mID != id) unregisterProcedure(procedure);
    procedure->mID = id;
    lock();
    mProcedures.emplace(id, procedure);  // an id already present keeps its first procedure
    SlotTable& table = found->second.front();
    if (!table.idToSlot.count(id)) {
        u32 index;
        if (table.freeHead == -2) {
            index = static_cast<u32>(table.slots.size());
            table.slots.push_back({});
        } else {
            index = static_cast<u32>(table.freeHead);
            table.freeHead = table.slots[index].nextFree;
        }
        table.slots[index] = {procedure, -1};
        table.idToSlot[id] = index;
    }
    procedure->mGroups.insert(found->first);
    unlock();
    return true;
}

void sRemoteProcedure::unregisterProcedure(cRemoteProcedure* procedure) {
    if (!procedure) return;
    const u32 id = procedure->mID;
    for (const std::string& name : procedure->mGroups) {
        auto group = mGroups.find(name);
        if (group == mGroups.end()) continue;
        for (SlotTable& table : group->second) {
            auto slot = table.idToSlot.find(id);
            // A second procedure registered under a taken id never got the
            // slot: its going must not free the first one's.
            if (slot == table.idToSlot.end() || table.slots[slot->second].procedure != procedure) continue;
            table.slots[slot->second] = {nullptr, table.freeHead};
            table.freeHead = static_cast<s32>(slot->second);
            table.idToSlot.erase(slot);
        }
    }
    procedure->mGroups.clear();
    auto entry = mProcedures.find(id);
    if (entry != mProcedures.end() && entry->second == procedure) mProcedures.erase(entry);
    procedure->mID = 0;
}

cRemoteProcedure* sRemoteProcedure::findProcedure(u32 id) const {
    auto found = mProcedures.find(id);
    return found == mProcedures.end() ? nullptr : found->second;
}

template <class Action>
void sRemoteProcedure::sweep(bool locked, Action action) {
    const u32 stamp = ++gSweepCounter;
    for (auto& [name, tables] : mGroups) {
        for (SlotTable& table : tables) {
            if (locked) lock();
            // By index: an action that deletes a procedure frees its slots,
            // and the array does not move.
            for (size_t i = 0; i < table.slots.size(); ++i) {
                if (table.slots[i].nextFree != -1) continue;
                cRemoteProcedure* procedure = table.slots[i].procedure;
                if (!procedure || procedure->mVisit == stamp) continue;
                procedure->mVisit = stamp;
                action(procedure);
            }
            if (locked) unlock();
        }
    }
}

void sRemoteProcedure::drop(const char* reason) {
    ++mDropped;
    mDropReason = reason;
}

void sRemoteProcedure::send(const cRemoteCall* message, u32 target, u32 flags, u32 procedureId) {
    if (!message) return;
    sNetwork* network = mpSet->mpNetwork;
    nNetwork::Session* session = network ? network->getSession(0) : nullptr;
    if (!session) return;
    u8 buffer[PACKET_SIZE];
    KzMemoryStream stream(buffer, PACKET_SIZE, KzMemoryStream::MODE_WRITE);
    bool ok;
    {
        nNetwork::PacketWriter writer(&stream);
        writer.write32(procedureId);
        writer.finish();
        ok = !writer.isOverflow();
    }
    ok = ok && cRemoteCall::writeMessage(&stream, message) && !stream.isOverflow();
    // A cut message would reach the peer with fields it cannot tell from
    // defaults: it is not sent at all.
    if (!ok) return drop("remote call does not fit its packet");
    session->send(buffer, stream.tell(), target, flags | SEND_FLAG, CHANNEL);
}

void sRemoteProcedure::onPacket(s32 sender, const void* data, u32 length) {
    if (!data || length < kIdSize) return drop("remote-procedure packet without its procedure id");
    KzMemoryStream stream(const_cast<void*>(data), length, KzMemoryStream::MODE_READ);
    u32 id;
    {
        nNetwork::PacketReader reader(&stream);
        id = reader.read32();
    }
    cRemoteCall* message = cRemoteCall::readMessage(&stream);
    if (!message) return drop("remote-procedure packet names no remote-call class");
    if (cRemoteProcedure* procedure = findProcedure(id)) {
        procedure->receive(message, sender);
    } else if (mKeepTemporary) {
        keep(id, data, length, sender);
    }
    // Procedures see the message only while they receive it.
    delete message;
}

void sRemoteProcedure::keep(u32 id, const void* data, u32 length, s32 sender) {
    // A second reading of the same bytes is a copy that owns its own memory
    // (an image copied over an instance would share every string and pointer
    // the message holds).
    KzMemoryStream stream(const_cast<u8*>(static_cast<const u8*>(data)) + kIdSize, length - kIdSize,
                          KzMemoryStream::MODE_READ);
    cRemoteCall* copy = cRemoteCall::readMessage(&stream);
    if (!copy) return;
    auto* kept = new cTemporaryRemoteCall();
    if (!kept) {
        delete copy;
        return;
    }
    kept->mpCall = copy;
    kept->mSender = sender;
    auto* calls = static_cast<KzArray*>(mTemporary.find(id));
    if (!calls) {
        calls = new KzArray();
        if (calls) calls->mAutoDelete = true;
        if (!calls || !mTemporary.add(id, calls)) {
            delete calls;
            delete kept;
            return;
        }
    }
    calls->add(kept);
}

const KzArray* sRemoteProcedure::getTemporaryCalls(u32 id) const { return static_cast<const KzArray*>(mTemporary.find(id)); }

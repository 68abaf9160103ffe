#pragma once
// A session whose net-system messages are kept for the test to read instead
// of (or as well as) being sent, beside the network system's own session
// (which gives the block pool its memory). This peer is member 0; members
// 1.. sit on routes of the same index.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/network/nNetworkNetSystem.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/nNetworkTransport.h"
#include "tests/engine/network/NetTestPeer.h"
#include "tests/engine/network/RouteMember.h"

struct RecordingSession : nNetwork::Session {
    struct Sent {
        u32 target;
        std::unique_ptr<nNetwork::NetSystemMessage> message;
    };
    std::vector<Sent> sent;
    bool forward = false;

    void sendSystem(u32 target, const nNetwork::NetSystemMessage* message) override {
        u8 buffer[SYSTEM_MESSAGE_SIZE];
        const u32 n = nNetwork::NetSystemMessage::writeMessage(buffer, sizeof(buffer), message);
        sent.push_back({target, std::unique_ptr<nNetwork::NetSystemMessage>(
                                    nNetwork::NetSystemMessage::readMessage(buffer, n))});
        if (forward) Session::sendSystem(target, message);
    }
    // The messages of class T sent to `target`.
    template <class T>
    std::vector<const T*> sentTo(u32 target) const {
        std::vector<const T*> found;
        for (const Sent& s : sent)
            if (s.target == target && s.message && s.message->is<T>()) found.push_back(static_cast<const T*>(s.message.get()));
        return found;
    }
};

class SystemMessageTest : public NetTest {
protected:
    SystemMessageTest() {
        net.createSession();
        session = std::make_unique<RecordingSession>();
        session->init();
        KzNetSessionRecord record{};
        db().setSessionRecord(record);
        db().setStateBits(nNetwork::SessionDatabase::STATE_IN_SESSION, true);
        db().mSelfKey = 0x1000;
        db().addSelf(0, storeUser(alice, true));
    }
    ~SystemMessageTest() override {
        peer.use();
        session.reset();
        net.destroySessions();
    }
    nNetwork::SessionDatabase& db() { return *session->getDatabase(); }
    // Member m (key 0x1000 + m) on route m.
    void addMember(u32 m) {
        ASSERT_TRUE(addRouteMember(db(), m, session->getTransport()));
    }

    NetTestPeer peer{hub, alice};
    sNetwork& net = peer.start();
    std::unique_ptr<RecordingSession> session;
};

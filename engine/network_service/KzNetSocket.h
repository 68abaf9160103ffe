#pragma once
// KzNetSocket: one non-blocking IPv4 WinSock socket of the socket service,
// datagram (discovery, control and peer traffic) or stream (connect, listen,
// accept, buffered receive). Every call returns at once. A failing call
// makes the socket fatal with its error number (mCause the WinSock error,
// mNative the call's result); the first error stays, and connect, poll,
// bind, accept and receive on a fatal socket answer the stored number.
//
//   KzNetSocket* s = root->createSocket(2, KzNetSocket::KIND_DATAGRAM, 0);
//   KzNetSocketAddress any{0, 11000};
//   s->bind(&any);
//   s->send(&to, bytes, n);
//   s32 got = s->receive(&from, buffer, sizeof(buffer));   // 0: nothing
#include "engine/network_service/KzNetObject.h"
#include "platform/winsock/WinSock.h"

// An address as the socket layer hands it: the IPv4 address in network
// order, the port in host order.
struct KzNetSocketAddress {
    u32 mAddress = 0;
    u16 mPort = 0;
};

class KzNetSocket : public KzNetObject {
public:
    enum : s32 { KIND_STREAM = 1, KIND_DATAGRAM = 2 };
    enum : u32 { OPTION_NO_DELAY = 1u << 1 };
    static constexpr u32 RECEIVE_SIZE = 1460;
    enum : s32 {
        ERROR_ARGUMENT = static_cast<s32>(0x80010002u),
        ERROR_STREAM_ONLY = static_cast<s32>(0x80010003u),
        ERROR_CREATE = static_cast<s32>(0x80010031u),
        ERROR_OPTIONS = static_cast<s32>(0x80010032u),
        ERROR_NAME = static_cast<s32>(0x80010033u),
        ERROR_CONNECT = static_cast<s32>(0x80010034u),
        ERROR_BIND = static_cast<s32>(0x80010035u),
        ERROR_LISTEN = static_cast<s32>(0x80010036u),
        ERROR_ACCEPT = static_cast<s32>(0x80010037u),
        ERROR_SEND = static_cast<s32>(0x80010038u),
        ERROR_SEND_GONE = static_cast<s32>(0x80010039u),
        ERROR_RECEIVE = static_cast<s32>(0x8001003au),
        ERROR_CLOSED = static_cast<s32>(0x8001003cu),
    };

    KzNetSocket(s32 kind, u32 options);
    ~KzNetSocket() override;

    virtual void getAnyAddress(u32* out) const;
    virtual bool isAnyAddress(const u32* address) const;
    virtual void getBroadcastAddress(u32* out) const;
    virtual bool isBroadcastAddress(const u32* address) const;
    virtual bool isReady() const { return mIsReady; }
    virtual void getLocalAddress(KzNetSocketAddress* out) const;
    virtual void getRemoteAddress(KzNetSocketAddress* out) const;
    virtual s32 getKind() const { return mKind; }
    virtual s32 connect(const KzNetSocketAddress* address);
    virtual s32 poll();
    virtual s32 bind(const KzNetSocketAddress* address);
    virtual s32 accept(KzNetSocket** out);
    // The bytes received (0 for nothing), or the error number.
    virtual s32 receive(KzNetSocketAddress* from, void* buffer, u32 size);
    // The bytes sent (0 when the send would block), or the error number.
    virtual s32 send(const KzNetSocketAddress* address, const void* bytes, u32 length);

    SOCKET getHandle() const { return mHandle; }

private:
    // For accepted sockets.
    KzNetSocket(s32 kind, u32 options, SOCKET handle);
    void configure();
    s32 fail(s32 no, s32 cause, s32 native);
    s32 storedError() const { return mFatal.mNo; }

    KzNetSocketAddress mLocal;
    KzNetSocketAddress mRemote;
    SOCKET mHandle = INVALID_SOCKET;
    s32 mKind;
    u32 mOptions;
    u8 mReceive[RECEIVE_SIZE] = {};
    u32 mKept = 0;
    bool mIsReady = false;
};

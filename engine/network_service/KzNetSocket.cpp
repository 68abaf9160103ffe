#include "engine/network_service/KzNetSocket.h"

#include <cstring>

namespace {

SOCKADDR_IN_WS toWinsock(const KzNetSocketAddress& a) {
    SOCKADDR_IN_WS out{};
    out.sin_family = AF_INET_WS;
    out.sin_addr = a.mAddress;
    out.sin_port = htons(a.mPort);
    return out;
}

KzNetSocketAddress fromWinsock(const SOCKADDR_IN_WS& a) { return {a.sin_addr, ntohs(a.sin_port)}; }

}  // namespace

KzNetSocket::KzNetSocket(s32 kind, u32 options) : mKind(kind), mOptions(options) {
    if (isFatal()) return;
    mHandle = ::socket(AF_INET_WS, kind == KIND_DATAGRAM ? SOCK_DGRAM_WS : SOCK_STREAM_WS, 0);
    if (mHandle == INVALID_SOCKET) {
        fail(ERROR_CREATE, WSAGetLastError(), SOCKET_ERROR);
        return;
    }
    configure();
}

KzNetSocket::KzNetSocket(s32 kind, u32 options, SOCKET handle) : mHandle(handle), mKind(kind), mOptions(options) {
    configure();
    mIsReady = true;
}

KzNetSocket::~KzNetSocket() {
    if (mHandle != INVALID_SOCKET) ::closesocket(mHandle);
    mHandle = INVALID_SOCKET;
    mIsReady = false;
}

s32 KzNetSocket::fail(s32 no, s32 cause, s32 native) {
    setFatal(no, cause, native);
    return no;
}

void KzNetSocket::configure() {
    if (isFatal() || mHandle == INVALID_SOCKET) return;
    auto option = [this](int level, int name, int value) {
        if (isFatal()) return;
        if (::setsockopt(mHandle, level, name, reinterpret_cast<const char*>(&value), sizeof(value)) != 0)
            fail(ERROR_OPTIONS, WSAGetLastError(), SOCKET_ERROR);
    };
    ULONG on = 1;
    if (::ioctlsocket(mHandle, FIONBIO_WS, &on) != 0) {
        fail(ERROR_OPTIONS, WSAGetLastError(), SOCKET_ERROR);
        return;
    }
    option(SOL_SOCKET_WS, SO_REUSEADDR_WS, 1);
    if (mKind == KIND_STREAM) {
        if (mOptions & OPTION_NO_DELAY) option(IPPROTO_TCP_WS, TCP_NODELAY_WS, 1);
        option(SOL_SOCKET_WS, SO_SNDBUF_WS, 32768);
        option(SOL_SOCKET_WS, SO_RCVBUF_WS, 32768);
    } else {
        option(SOL_SOCKET_WS, SO_BROADCAST_WS, 1);
    }
}

void KzNetSocket::getAnyAddress(u32* out) const {
    if (out) *out = 0;
}

bool KzNetSocket::isAnyAddress(const u32* address) const { return address && *address == 0; }

void KzNetSocket::getBroadcastAddress(u32* out) const {
    if (out) *out = 0xFFFFFFFFu;
}

bool KzNetSocket::isBroadcastAddress(const u32* address) const { return address && *address == 0xFFFFFFFFu; }

void KzNetSocket::getLocalAddress(KzNetSocketAddress* out) const {
    if (out) *out = mLocal;
}

void KzNetSocket::getRemoteAddress(KzNetSocketAddress* out) const {
    if (out) *out = mRemote;
}

s32 KzNetSocket::bind(const KzNetSocketAddress* address) {
    if (isFatal()) return storedError();
    if (!address) return fail(ERROR_ARGUMENT, 1, KZ_NET_NO_NATIVE);
    mLocal = *address;
    const SOCKADDR_IN_WS a = toWinsock(*address);
    const int result = ::bind(mHandle, &a, sizeof(a));
    if (result != 0) return fail(ERROR_BIND, WSAGetLastError(), result);
    if (address->mPort == 0) {
        // An any-port bind: keep the port the system chose.
        SOCKADDR_IN_WS bound{};
        int length = sizeof(bound);
        if (::getsockname(mHandle, &bound, &length) == 0) mLocal.mPort = ntohs(bound.sin_port);
    }
    if (mKind == KIND_DATAGRAM) {
        mIsReady = true;
    } else {
        const int listened = ::listen(mHandle, 3);
        if (listened != 0) return fail(ERROR_LISTEN, WSAGetLastError(), listened);
    }
    return 1;
}

s32 KzNetSocket::connect(const KzNetSocketAddress* address) {
    if (isFatal()) return storedError();
    if (mKind == KIND_DATAGRAM) return fail(ERROR_STREAM_ONLY, 0, KZ_NET_NO_NATIVE);
    if (!address) return fail(ERROR_ARGUMENT, 1, KZ_NET_NO_NATIVE);
    mRemote = *address;
    const SOCKADDR_IN_WS a = toWinsock(*address);
    const int result = ::connect(mHandle, &a, sizeof(a));
    if (result != 0) {
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK && error != WSAEALREADY && error != WSAEISCONN)
            return fail(ERROR_CONNECT, error, result);
    }
    SOCKADDR_IN_WS local{};
    int length = sizeof(local);
    const int named = ::getsockname(mHandle, &local, &length);
    if (named != 0) return fail(ERROR_NAME, WSAGetLastError(), named);
    mLocal = fromWinsock(local);
    return 1;
}

s32 KzNetSocket::poll() {
    if (isFatal()) return storedError();
    if (mKind == KIND_DATAGRAM) return fail(ERROR_STREAM_ONLY, 0, KZ_NET_NO_NATIVE);
    FD_SET_WS writeSet{1, {mHandle}};
    FD_SET_WS exceptSet{1, {mHandle}};
    const TIMEVAL_WS zero{0, 0};
    const int ready = ::select(0, nullptr, &writeSet, &exceptSet, &zero);
    if (ready == SOCKET_ERROR) return fail(ERROR_CONNECT, WSAGetLastError(), ready);
    if (exceptSet.fd_count) {
        int error = 0;
        int length = sizeof(error);
        ::getsockopt(mHandle, SOL_SOCKET_WS, SO_ERROR_WS, reinterpret_cast<char*>(&error), &length);
        return fail(ERROR_CONNECT, error, KZ_NET_NO_NATIVE);
    }
    if (writeSet.fd_count) {
        mIsReady = true;
        return 1;
    }
    return 0;
}

s32 KzNetSocket::accept(KzNetSocket** out) {
    if (isFatal()) return storedError();
    if (mKind == KIND_DATAGRAM) return fail(ERROR_STREAM_ONLY, 0, KZ_NET_NO_NATIVE);
    if (!out) return fail(ERROR_ARGUMENT, 1, KZ_NET_NO_NATIVE);
    SOCKADDR_IN_WS remote{};
    int length = sizeof(remote);
    const SOCKET handle = ::accept(mHandle, &remote, &length);
    if (handle == INVALID_SOCKET) {
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) return 0;
        return fail(ERROR_ACCEPT, error, SOCKET_ERROR);
    }
    auto* made = new KzNetSocket(mKind, mOptions, handle);
    SOCKADDR_IN_WS local{};
    int localLength = sizeof(local);
    const int named = ::getsockname(mHandle, &local, &localLength);
    if (named != 0) {
        delete made;
        return fail(ERROR_NAME, WSAGetLastError(), named);
    }
    made->mLocal = fromWinsock(local);
    made->mRemote = fromWinsock(remote);
    *out = made;
    return 1;
}

s32 KzNetSocket::receive(KzNetSocketAddress* from, void* buffer, u32 size) {
    if (isFatal()) return storedError();
    if (mKind == KIND_DATAGRAM) {
        SOCKADDR_IN_WS sender{};
        int length = sizeof(sender);
        const int got = ::recvfrom(mHandle, reinterpret_cast<char*>(mReceive), RECEIVE_SIZE, 0, &sender, &length);
        if (got == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            // A datagram longer than the receive buffer is outside input
            // that does not fit: dropped, the socket stays usable.
            if (error == WSAEWOULDBLOCK || error == WSAECONNRESET || error == WSAEMSGSIZE) return 0;
            return fail(ERROR_RECEIVE, error, got);
        }
        if (got == 0) return 0;
        if (!from) return fail(ERROR_ARGUMENT, 1, KZ_NET_NO_NATIVE);
        if (static_cast<u32>(got) > size || !buffer) return 0;
        std::memcpy(buffer, mReceive, static_cast<size_t>(got));
        *from = fromWinsock(sender);
        return got;
    }
    const int got = ::recv(mHandle, reinterpret_cast<char*>(mReceive) + mKept, static_cast<int>(RECEIVE_SIZE - mKept), 0);
    if (got == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) return fail(ERROR_RECEIVE, error, got);
    } else if (got == 0 && mKept < RECEIVE_SIZE) {
        return fail(ERROR_CLOSED, 0, 0);
    } else {
        mKept += static_cast<u32>(got);
    }
    if (mKept == 0 || !buffer) return 0;
    const u32 n = size < mKept ? size : mKept;
    std::memcpy(buffer, mReceive, n);
    std::memmove(mReceive, mReceive + n, mKept - n);
    mKept -= n;
    if (from) *from = mRemote;
    return static_cast<s32>(n);
}

s32 KzNetSocket::send(const KzNetSocketAddress* address, const void* bytes, u32 length) {
    int sent;
    if (mKind == KIND_DATAGRAM) {
        if (!address) return fail(ERROR_ARGUMENT, 1, KZ_NET_NO_NATIVE);
        const SOCKADDR_IN_WS to = toWinsock(*address);
        sent = ::sendto(mHandle, static_cast<const char*>(bytes), static_cast<int>(length), 0, &to, sizeof(to));
    } else {
        sent = ::send(mHandle, static_cast<const char*>(bytes), static_cast<int>(length), 0);
    }
    if (sent == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK) return 0;
        if (error == WSAESHUTDOWN || error == WSAEHOSTUNREACH) return fail(ERROR_SEND_GONE, error, sent);
        return fail(ERROR_SEND, error, sent);
    }
    return sent;
}

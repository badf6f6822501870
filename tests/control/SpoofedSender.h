#pragma once
// UDP datagrams to a loopback port from any IPv4 source address, written as
// whole IPv4 packets on a raw socket: the traffic of senders that do not
// exist (spoofed addresses need no handshake), which no ordinary socket can
// make. Needs CAP_NET_RAW; open() says whether the process has it.

#include <QByteArray>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tv::control::test {

class SpoofedSender {
public:
    SpoofedSender() = default;
    SpoofedSender(const SpoofedSender&) = delete;
    SpoofedSender& operator=(const SpoofedSender&) = delete;
    ~SpoofedSender()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    // False when raw sockets are not allowed here.
    bool open()
    {
        fd_ = ::socket(AF_INET, SOCK_RAW, IPPROTO_RAW);
        return fd_ >= 0;
    }

    // One datagram from `source` (host order) and `sourcePort` to
    // 127.0.0.1:`port`. The kernel fills in the IPv4 checksum; the UDP
    // checksum is left out (0), which IPv4 allows.
    bool send(quint32 source, quint16 sourcePort, quint16 port, const QByteArray& payload) const
    {
        constexpr int kIPv4Header = 20;
        constexpr int kUdpHeader = 8;
        QByteArray packet(kIPv4Header + kUdpHeader + payload.size(), '\0');
        auto* p = reinterpret_cast<uchar*>(packet.data());
        p[0] = 0x45;  // version 4, 5 words of header
        qToBigEndian<quint16>(quint16(packet.size()), p + 2);
        p[8] = 64;   // time to live
        p[9] = IPPROTO_UDP;
        qToBigEndian<quint32>(source, p + 12);
        qToBigEndian<quint32>(INADDR_LOOPBACK, p + 16);
        qToBigEndian<quint16>(sourcePort, p + 20);
        qToBigEndian<quint16>(port, p + 22);
        qToBigEndian<quint16>(quint16(kUdpHeader + payload.size()), p + 24);
        std::memcpy(p + kIPv4Header + kUdpHeader, payload.constData(), std::size_t(payload.size()));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::sendto(fd_, packet.constData(), std::size_t(packet.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                        sizeof to) == packet.size();
    }

private:
    int fd_ = -1;
};

}  // namespace tv::control::test

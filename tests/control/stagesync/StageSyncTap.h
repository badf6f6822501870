#pragma once
// A recorder on the wire: a StageSyncChannel that hands everything to the
// channel it wraps and keeps a copy of every datagram sent, as someone
// listening on the network would have it. Main thread only.

#include "control/stagesync/StageSyncChannel.h"

#include <QByteArray>

#include <memory>
#include <vector>

namespace tv::control::test {

class StageSyncTap final : public StageSyncChannel {
public:
    StageSyncTap(std::unique_ptr<StageSyncChannel> inner, std::vector<QByteArray>& tape)
        : inner_(std::move(inner)), tape_(tape)
    {
    }

    void setEvents(Events events) override { inner_->setEvents(std::move(events)); }
    void setHandshake(std::shared_ptr<StageSyncHandshake> handshake) override { inner_->setHandshake(std::move(handshake)); }
    void listen(quint64 generation, quint16 port, QByteArray key) override { inner_->listen(generation, port, std::move(key)); }
    void close() override { inner_->close(); }
    void send(QByteArray datagram, QString host, quint16 port) override
    {
        tape_.push_back(datagram);
        inner_->send(std::move(datagram), std::move(host), port);
    }
    void resetPeer() override { inner_->resetPeer(); }
    [[nodiscard]] std::uint64_t takeAuthenticationFailures() override { return inner_->takeAuthenticationFailures(); }
    [[nodiscard]] StageSyncStats stats() const override { return inner_->stats(); }

private:
    std::unique_ptr<StageSyncChannel> inner_;
    std::vector<QByteArray>& tape_;
};

}  // namespace tv::control::test

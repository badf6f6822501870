#pragma once
// An in-process network for stage-sync engines on the manual clock: each
// endpoint is a StageSyncChannel at an address; a datagram sent to an
// address arrives there after the relay's delay, unless lost, and may
// arrive twice, all decided by a seeded generator. Arrivals go through the
// same inbound checks (and the engine's handshake) as the UDP transport's
// queue. Main thread only.

#include "control/stagesync/StageSyncChannel.h"
#include "control/stagesync/StageSyncInbound.h"
#include "support/ManualStepScheduler.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <random>

namespace tv::control::test {

class StageSyncRelay {
public:
    struct Faults {
        double loss = 0.0;         // share of datagrams dropped
        double duplication = 0.0;  // share delivered twice
        double minDelay = 0.0;     // seconds
        double maxDelay = 0.0;     // seconds
    };
    struct Sent {
        QByteArray datagram;
        QString host;
        quint16 port = 0;
        double at = 0.0;
    };

    class Endpoint final : public StageSyncChannel {
    public:
        Endpoint(StageSyncRelay& relay, QString address) : relay_(relay), address_(std::move(address)) {}
        // Nothing is carried to it any more, and its pending steps are dropped.
        ~Endpoint() override
        {
            if (relay_.endpoints_.value(address_) == this)
                relay_.endpoints_.remove(address_);
        }
        Endpoint(const Endpoint&) = delete;
        Endpoint& operator=(const Endpoint&) = delete;

        void setEvents(Events events) override { events_ = std::move(events); }
        void setHandshake(std::shared_ptr<StageSyncHandshake> handshake) override
        {
            handshake_ = handshake;
            inbound_.setHandshake(std::move(handshake));
        }
        // The engine's challenge now, as its every datagram carries it: what
        // a live peer that hears it answers.
        [[nodiscard]] QByteArray currentChallenge() const { return handshake_ ? handshake_->stamp().nonce : QByteArray(); }
        void listen(quint64 generation, quint16 port, QByteArray key) override
        {
            ++listenCount;
            inbound_.setKey(std::move(key));
            listenPort = port;
            if (!bindErrors.empty()) {
                const QString error = bindErrors.front();
                bindErrors.pop_front();
                generation_ = 0;
                later([this, generation, error] { events_.listenerState(generation, error); });
                return;
            }
            generation_ = generation;
            later([this, generation] { events_.listenerState(generation, std::nullopt); });
        }
        void close() override
        {
            generation_ = 0;
            inbound_.setKey({});
        }
        void send(QByteArray datagram, QString host, quint16 port) override
        {
            ++stats_.sent;
            sent.push_back(Sent{datagram, host, port, relay_.clock_()});
            relay_.carry(address_, std::move(datagram), host);
        }
        void resetPeer() override { ++peerResets; }
        std::uint64_t takeAuthenticationFailures() override { return std::exchange(authFailures_, 0); }
        StageSyncStats stats() const override { return stats_; }

        // A datagram arriving from the wire now (never inline: on the next
        // due step).
        void arrive(QByteArray datagram)
        {
            later([this, datagram] { receive(datagram); });
        }
        // The listener fails later with `error`.
        void failListener(const QString& error)
        {
            const quint64 generation = generation_;
            generation_ = 0;
            later([this, generation, error] { events_.listenerState(generation, error); });
        }
        [[nodiscard]] bool isListening() const { return generation_ != 0; }

        std::deque<QString> bindErrors;  // the next listens fail with these
        std::vector<Sent> sent;
        int listenCount = 0;
        int peerResets = 0;
        quint16 listenPort = 0;

    private:
        friend class StageSyncRelay;
        // Steps of its own: they go with it.
        void later(std::function<void()> step) { relay_.scheduler_.schedule(std::chrono::nanoseconds(0), &context_, std::move(step)); }
        void receive(const QByteArray& datagram)
        {
            if (!generation_)
                return;  // nobody listens: lost on the wire
            StageSyncInbound::Result result = inbound_.process(datagram);
            ++stats_.received[static_cast<int>(result.outcome)];
            if (result.outcome == StageSyncOutcome::accepted && events_.state)
                events_.state(generation_, *result.state);
            if (result.challenge && events_.challenged)
                events_.challenged(generation_, *result.challenge);
            if (result.outcome == StageSyncOutcome::unauthenticated) {
                const bool first = authFailures_ == 0;
                ++authFailures_;
                if (first && events_.authenticationFailed)
                    events_.authenticationFailed();
            }
        }

        StageSyncRelay& relay_;
        QString address_;
        QObject context_;
        Events events_;
        StageSyncInbound inbound_{[this] { return relay_.clock_(); }};
        std::shared_ptr<StageSyncHandshake> handshake_;
        quint64 generation_ = 0;
        StageSyncStats stats_;
        std::uint64_t authFailures_ = 0;
    };

    StageSyncRelay(tv::test::ManualStepScheduler& scheduler, std::function<double()> clock, unsigned seed)
        : scheduler_(scheduler), clock_(std::move(clock)), random_(seed)
    {
    }

    // The relay keeps a pointer; the caller hands the channel to an engine.
    std::unique_ptr<Endpoint> endpoint(const QString& address)
    {
        auto endpoint = std::make_unique<Endpoint>(*this, address);
        endpoints_.insert(address, endpoint.get());
        return endpoint;
    }
    void forget(const QString& address) { endpoints_.remove(address); }

    Faults faults;
    // Datagrams between these two addresses (either way) are lost while set.
    bool partitioned = false;
    int delivered = 0;

private:
    void carry(const QString& from, QByteArray datagram, const QString& to)
    {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        if (partitioned || unit(random_) < faults.loss)
            return;
        const int copies = unit(random_) < faults.duplication ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            const double delay = faults.minDelay + (faults.maxDelay - faults.minDelay) * unit(random_);
            QPointer<QObject> guard(&context_);
            scheduler_.schedule(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(delay)),
                                &context_, [this, datagram, to] {
                                    if (Endpoint* target = endpoints_.value(to)) {
                                        ++delivered;
                                        target->receive(datagram);
                                    }
                                });
        }
        (void)from;
    }

    tv::test::ManualStepScheduler& scheduler_;
    std::function<double()> clock_;
    std::mt19937 random_;
    QObject context_;
    QHash<QString, Endpoint*> endpoints_;
};

}  // namespace tv::control::test

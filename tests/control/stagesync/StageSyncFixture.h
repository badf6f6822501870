#pragma once
// Stage-sync engines on the manual clock, each on a relay endpoint, with an
// in-memory keyring, temporary defaults and an isolated error manager.
// Machine clocks: monotonic seconds are the scheduler's; each machine's
// media clock runs at an offset of its own; the wall clock is set by hand.

#include "StageSyncRelay.h"

#include "control/stagesync/StageSyncCodec.h"
#include "control/stagesync/StageSyncEngine.h"
#include "platform/InMemorySecretStore.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace tv::control::test {

inline const QString kSecret = QStringLiteral("stage secret");
// The challenge of the peer that tests play.
inline const QByteArray kTestPeerChallenge(16, 'p');

class StageSyncFixture : public ::testing::Test {
protected:
    struct Machine {
        std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
        std::unique_ptr<platform::InMemorySecretStore> secrets;
        StageSyncRelay::Endpoint* channel = nullptr;
        std::unique_ptr<StageSyncEngine> engine;
    };

    // A machine at `address` that sends to `peer`; `stored`: its keyring.
    std::unique_ptr<Machine> machine(const QString& address, const QString& peer, const QString& instance,
                                     double hostOffset, std::optional<QString> stored = kSecret)
    {
        auto m = std::make_unique<Machine>();
        m->secrets = std::make_unique<platform::InMemorySecretStore>(stored);
        auto endpoint = relay.endpoint(address);
        m->channel = endpoint.get();
        (void)m->defaults->setString(QStringLiteral("stageSyncPeerIP"), peer);
        StageSyncEngine::Options options;
        options.secrets = m->secrets.get();
        options.channel = std::move(endpoint);
        options.defaults = m->defaults.get();
        options.scheduler = &scheduler;
        options.hostClock = [this, hostOffset] { return seconds() + hostOffset; };
        options.monotonicClock = [this] { return seconds() + monotonicShift; };
        options.wallClock = [this] { return wall; };
        options.errors = &errors.manager();
        options.instanceID = instance;
        options.machineName = address;
        m->engine = std::make_unique<StageSyncEngine>(std::move(options));
        settle();
        return m;
    }

    [[nodiscard]] double seconds() const { return std::chrono::duration<double>(scheduler.now()).count(); }
    // Posted tasks and due steps, until none is left.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            scheduler.runDue();
        }
    }
    void advance(double by)
    {
        // In ticks of 10 ms, so posted tasks run between the steps as the
        // event loop would run them.
        const auto end = scheduler.now() + std::chrono::round<std::chrono::nanoseconds>(std::chrono::duration<double>(by));
        while (scheduler.now() < end) {
            scheduler.advance(std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(10), end - scheduler.now()));
            settle();
        }
    }
    // A signed datagram of `state`.
    static QByteArray datagram(const model::StageSyncState& state, const QString& secret = kSecret)
    {
        return *StageSyncCodec::signedDatagram(*StageSyncCodec::signingKey(secret), state);
    }
    // A signed datagram of `state` as a live peer that hears `to` sends it:
    // answering `to`'s current challenge, with a challenge of its own.
    static QByteArray answered(const Machine& to, model::StageSyncState state, const QString& secret = kSecret)
    {
        state.echo = to.channel->currentChallenge();
        if (state.nonce.isEmpty())
            state.nonce = kTestPeerChallenge;
        return datagram(state, secret);
    }
    static model::StageSyncState masterState(double timestamp, std::uint64_t epoch = 1, QString instance = QStringLiteral("PEER"))
    {
        model::StageSyncState state;
        state.machineID = QStringLiteral("peer");
        state.timestamp = timestamp;
        state.senderInstanceID = std::move(instance);
        state.epoch = epoch;
        state.isPlaying = true;
        return state;
    }
    [[nodiscard]] int entriesTitled(const QString& title) const
    {
        int n = 0;
        for (const diagnostics::ErrorLogEntry& entry : errors.history())
            n += entry.title == title ? 1 : 0;
        return n;
    }

    tv::test::ManualStepScheduler scheduler;
    StageSyncRelay relay{scheduler, [this] { return seconds(); }, 7};
    tv::test::IsolatedErrorManager errors;
    QDateTime wall = QDateTime(QDate(2026, 1, 1), QTime(20, 0), QTimeZone::utc());
    double monotonicShift = 0.0;
};

}  // namespace tv::control::test

// The servers' UDP listener over loopback: the sender check before the
// receiver sees a datagram, and a port that cannot be bound tried again on
// the back-off's manual clock until it can.

#include "control/UdpListener.h"

#include "support/ManualStepScheduler.h"
#include "support/TestSupport.h"

#include <QNetworkDatagram>
#include <QObject>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace tv::control {
namespace {

using namespace std::chrono_literals;

// Runs a real UdpListener on loopback with a recording receiver and the manual scheduler, and
// checks the sender filter, reading in batches, and the bind-retry back-off with its cancellation.
// The receiver writes into a mutex-guarded log shared with the test, which copies members out
// under the lock. Listener events land in plain fixture members, and tests wait on them with
// waitUntil. A rebind happens only when the test advances the scheduler, which fires the retry
// event that reopens the fixture's port.
quint16 unusedListenerPort()
{
    QUdpSocket probe;
    EXPECT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    return probe.localPort();
}

// What the receiver saw on the queue, read by the test on the main thread.
struct ListenerLog {
    std::mutex mutex;
    std::vector<QByteArray> received;
    std::vector<quint16> refusedPorts;
    int resets = 0;
    std::vector<quint64> opened;

    // Copies the chosen member out under the lock, so the test never reads a container the
    // receiver may be changing.
    template <typename T>
    T read(T ListenerLog::*member)
    {
        std::lock_guard lock(mutex);
        return this->*member;
    }
};

// Refuses every datagram sent from `refusedPort`; echoes the rest back.
class RecordingReceiver final : public UdpListener::Receiver {
public:
    RecordingReceiver(std::shared_ptr<ListenerLog> log, quint16 refusedPort)
        : log_(std::move(log))
        , refusedPort_(refusedPort)
    {}
    void reset() override
    {
        std::lock_guard lock(log_->mutex);
        ++log_->resets;
    }
    void opened(quint64 generation) override
    {
        std::lock_guard lock(log_->mutex);
        log_->opened.push_back(generation);
    }
    // Only the sender's port decides. A refused datagram is logged here and, as the tests check,
    // never reaches receive.
    bool senderAllowed(const QNetworkDatagram& datagram) override
    {
        if (datagram.senderPort() != refusedPort_)
            return true;
        std::lock_guard lock(log_->mutex);
        log_->refusedPorts.push_back(quint16(datagram.senderPort()));
        return false;
    }
    // The log lock's scope ends before the reply is written. The reply goes out from the socket
    // the listener passed in, which is how the echo test sees replies come from the listening
    // port.
    void receive(QUdpSocket& socket, const QNetworkDatagram& datagram, quint64 /*generation*/) override
    {
        {
            std::lock_guard lock(log_->mutex);
            log_->received.push_back(datagram.data());
        }
        socket.writeDatagram(datagram.makeReply(QByteArrayLiteral("echo:") + datagram.data()));
    }
    void receiveError(const QUdpSocket& /*socket*/) override {}

private:
    std::shared_ptr<ListenerLog> log_;
    quint16 refusedPort_;
};

class UdpListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both senders are bound before the listener is built, since the receiver needs the
        // refused socket's port.
        ASSERT_TRUE(refused.bind(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(allowed.bind(QHostAddress::LocalHost, 0));
        UdpListener::Events events;
        events.ready = [this] { ++readies; };
        events.failed = [this](const QString& description) { failures.push_back(description); };
        events.retryScheduled = [this](int attempt, std::chrono::seconds delay) {
            scheduledRetries.emplace_back(attempt, delay);
        };
        // A scheduled retry rebinds only through this event, which reopens the same port.
        events.retry = [this] { listener->open(port); };
        UdpListener::Options options;
        options.queueLabel = QStringLiteral("com.tessarovanta.test.udplistener");
        options.bindAddress = QHostAddress::LocalHost;
        // Four datagrams per turn means the twenty-datagram test needs at least five turns.
        options.datagramsPerTurn = 4;
        listener = std::make_unique<UdpListener>(options, owner, scheduler,
                                                 std::make_unique<RecordingReceiver>(log, refused.localPort()),
                                                 std::move(events));
    }

    QByteArray echoTo(QUdpSocket& socket)
    {
        if (!tv::test::waitUntil([&] { return socket.hasPendingDatagrams(); }))
            return {};
        return socket.receiveDatagram().data();
    }

    QObject owner;
    tv::test::ManualStepScheduler scheduler;
    std::shared_ptr<ListenerLog> log = std::make_shared<ListenerLog>();
    QUdpSocket refused;
    QUdpSocket allowed;
    // The probe socket is closed when unusedListenerPort returns, leaving the port unbound for the
    // listener or a holder socket.
    quint16 port = unusedListenerPort();
    int readies = 0;
    std::vector<QString> failures;
    std::vector<std::pair<int, std::chrono::seconds>> scheduledRetries;
    // Declared last, so it is destroyed first, while owner, scheduler and log are still alive.
    std::unique_ptr<UdpListener> listener;
};

TEST_F(UdpListenerTest, ARefusedSenderNeverReachesTheReceiverButIsCounted)
{
    listener->open(port);
    ASSERT_TRUE(tv::test::waitUntil([&] { return readies == 1; }));
    refused.writeDatagram(QByteArrayLiteral("one"), QHostAddress::LocalHost, port);
    // Waiting for the refusal before sending from the allowed socket fixes the order in which both
    // reach the listener.
    ASSERT_TRUE(tv::test::waitUntil([&] { return !log->read(&ListenerLog::refusedPorts).empty(); }));
    allowed.writeDatagram(QByteArrayLiteral("two"), QHostAddress::LocalHost, port);
    EXPECT_EQ(echoTo(allowed), QByteArrayLiteral("echo:two")) << "replies go out from the listening socket";
    EXPECT_EQ(log->read(&ListenerLog::received), std::vector<QByteArray>{QByteArrayLiteral("two")});
    EXPECT_EQ(log->read(&ListenerLog::refusedPorts), std::vector<quint16>{refused.localPort()});
    // The refused datagram still counts: two arrived, and one was passed on.
    EXPECT_EQ(listener->datagrams(), 2u);
    EXPECT_FALSE(refused.hasPendingDatagrams());
}

TEST_F(UdpListenerTest, ManyDatagramsAreAllReadInBoundedBatches)
{
    listener->open(port);
    ASSERT_TRUE(tv::test::waitUntil([&] { return readies == 1; }));
    for (int i = 0; i < 20; ++i)
        allowed.writeDatagram(QByteArray::number(i), QHostAddress::LocalHost, port);
    // All twenty arrive in send order across the batches.
    ASSERT_TRUE(tv::test::waitUntil([&] { return log->read(&ListenerLog::received).size() == 20; }));
    const std::vector<QByteArray> received = log->read(&ListenerLog::received);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(received[size_t(i)], QByteArray::number(i));
}

TEST_F(UdpListenerTest, APortThatCannotBeBoundIsRetriedOnTheBackOffUntilItCan)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
    // Wanting it running is what lets a failed bind schedule a retry (compare
    // NoRetryWhileTheUserDoesNotWantItRunning).
    listener->setUserDesiredRunning(true);
    listener->open(port);
    ASSERT_TRUE(tv::test::waitUntil([&] { return failures.size() == 1; }));
    EXPECT_EQ(scheduledRetries, (std::vector<std::pair<int, std::chrono::seconds>>{{1, 2s}}));
    // One millisecond short of the 2 s delay, nothing runs. The next millisecond fires the retry,
    // which fails again and schedules attempt 2 at 4 s, twice the first delay.
    scheduler.advance(1999ms);
    tv::test::pumpEvents();
    EXPECT_EQ(failures.size(), 1u) << "not retried before its time";
    scheduler.advance(1ms);
    ASSERT_TRUE(tv::test::waitUntil([&] { return failures.size() == 2; }));
    EXPECT_EQ(scheduledRetries.back(), std::make_pair(2, std::chrono::seconds(4)));

    holder.close();
    scheduler.advance(4s);
    ASSERT_TRUE(tv::test::waitUntil([&] { return readies == 1; }));
    // A successful bind resets the attempt count.
    EXPECT_EQ(listener->reconnectAttempt(), 0) << "the back-off starts again";
    allowed.writeDatagram(QByteArrayLiteral("after"), QHostAddress::LocalHost, port);
    EXPECT_EQ(echoTo(allowed), QByteArrayLiteral("echo:after"));
    // The failed binds never reached the receiver's opened; only the successful one did.
    EXPECT_EQ(log->read(&ListenerLog::opened).size(), 1u);
}

TEST_F(UdpListenerTest, NoRetryWhileTheUserDoesNotWantItRunning)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
    listener->open(port);
    ASSERT_TRUE(tv::test::waitUntil([&] { return failures.size() == 1; }));
    EXPECT_TRUE(scheduledRetries.empty());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(UdpListenerTest, CloseCancelsThePendingRetryAndRunsItsCallbackOnceTheSocketIsClosed)
{
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::LocalHost, port, QAbstractSocket::DontShareAddress));
    listener->setUserDesiredRunning(true);
    listener->open(port);
    ASSERT_TRUE(tv::test::waitUntil([&] { return failures.size() == 1; }));
    bool closed = false;
    listener->close([&] { closed = true; });
    holder.close();
    // The port is free and well past any retry delay, yet nothing binds, so the close cancelled
    // the scheduled retry.
    scheduler.advance(60s);
    ASSERT_TRUE(tv::test::waitUntil([&] { return closed; }));
    tv::test::pumpEvents(50ms);
    EXPECT_EQ(readies, 0) << "the cancelled retry opened the port";
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(UdpListenerTest, AnOpenAfterACloseDropsTheCloseCallbackAndTheOlderReports)
{
    listener->open(port);
    bool closed = false;
    listener->close([&] { closed = true; });
    listener->open(port);
    ASSERT_TRUE(tv::test::waitUntil([&] { return readies == 1; }));
    tv::test::pumpEvents(50ms);
    EXPECT_FALSE(closed);
    EXPECT_EQ(readies, 1) << "the first open's report is stale";
    // Both opens reached the receiver, but only the latest generation is current, and only one
    // ready was reported.
    EXPECT_EQ(log->read(&ListenerLog::opened).size(), 2u);
    EXPECT_EQ(log->read(&ListenerLog::opened).back(), listener->generation());
}

}  // namespace
}  // namespace tv::control

// The secret in the desktop keyring through the Secret Service (the test
// services' gnome-keyring): written, read back by another store as the next
// start would, replaced, removed; none of its text in any Qt message.

#include "platform/QtKeychainSecretStore.h"

#include <QStringList>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace tv::platform {
namespace {

// Every Qt message while it lives, whatever its category.
class MessageLog {
public:
    MessageLog()
    {
        current_ = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            current_->messages << message;
        });
    }
    ~MessageLog()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    QStringList messages;

private:
    static inline MessageLog* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

// The keyring answers over D-Bus from another process: the wait is for it,
// not for a clock of ours.
constexpr int kKeyringAnswerMs = 30000;

QString written(SecretStore& store, const QString& text)
{
    std::optional<QString> error;
    store.write(text, [&error](QString e) { error = std::move(e); });
    if (!QTest::qWaitFor([&error] { return error.has_value(); }, kKeyringAnswerMs))
        return QStringLiteral("the keyring did not answer the write");
    return *error;
}

SecretStore::ReadResult readBack(SecretStore& store)
{
    std::optional<SecretStore::ReadResult> result;
    store.read([&result](SecretStore::ReadResult r) { result = std::move(r); });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, kKeyringAnswerMs))
        return {std::nullopt, QStringLiteral("the keyring did not answer the read")};
    return *result;
}

TEST(QtKeychainSecretStore, ASecretRoundTripsThroughTheKeyring)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "No D-Bus session with a keyring; run the tests under scripts/test-env.sh.";
    const QString first = QStringLiteral("first secret ") + QUuid::createUuid().toString();
    const QString second = QStringLiteral("second secret ") + QUuid::createUuid().toString();
    // An account of its own, so runs on one keyring never meet.
    const QString service = QStringLiteral("com.tessaro.vanta.stagesync.test");
    const QString account = QUuid::createUuid().toString();
    MessageLog log;
    QtKeychainSecretStore store(service, account);

    ASSERT_EQ(written(store, first), QString());
    {
        QtKeychainSecretStore nextStart(service, account);
        const SecretStore::ReadResult read = readBack(nextStart);
        EXPECT_EQ(read.text, first);
        EXPECT_EQ(read.error, QString());
    }

    ASSERT_EQ(written(store, second), QString());
    EXPECT_EQ(readBack(store).text, second);

    ASSERT_EQ(written(store, QString()), QString());
    const SecretStore::ReadResult gone = readBack(store);
    EXPECT_EQ(gone.text, std::nullopt);
    EXPECT_EQ(gone.error, QString()) << "nothing stored is no failure";
    EXPECT_EQ(written(store, QString()), QString()) << "removing nothing is no failure";

    for (const QString& message : log.messages) {
        EXPECT_FALSE(message.contains(first) || message.contains(second)) << message.toStdString();
    }
}

}  // namespace
}  // namespace tv::platform

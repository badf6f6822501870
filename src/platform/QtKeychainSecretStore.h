#pragma once
// SecretStore on QtKeychain, which reaches the Secret Service (GNOME
// Keyring, KWallet) over D-Bus, where this program keeps its secrets. The
// plain-text fallback QtKeychain offers is never used: without a keyring a
// read or write fails with the keyring's error. Main thread only.

#include "platform/SecretStore.h"

#include <QString>

#include <memory>

class QObject;

namespace tv::platform {

class QtKeychainSecretStore final : public SecretStore {
public:
    // The item is found by its service and account ("key" in QtKeychain).
    QtKeychainSecretStore(QString service, QString account);
    ~QtKeychainSecretStore() override;

    void read(ReadCompletion completion) override;
    void write(const QString& text, WriteCompletion completion) override;

private:
    QString service_;
    QString account_;
    // Completions are tied to it, so none runs after the store is gone.
    std::unique_ptr<QObject> context_;
};

}  // namespace tv::platform

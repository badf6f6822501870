#pragma once
// One secret text kept by the desktop's keyring (one password item of this
// program's). QtKeychainSecretStore talks to the Secret Service;
// InMemorySecretStore stands in under test. Main thread only; every
// completion runs later on the main thread, never inline.

#include <QString>

#include <functional>
#include <optional>

namespace tv::platform {

class SecretStore {
public:
    struct ReadResult {
        std::optional<QString> text;  // none: nothing stored, or the read failed
        QString error;                // the store's own text when the read failed; empty otherwise
    };
    using ReadCompletion = std::function<void(ReadResult)>;
    // Empty text: written. Otherwise the store's own error text.
    using WriteCompletion = std::function<void(QString error)>;

    virtual ~SecretStore() = default;

    virtual void read(ReadCompletion completion) = 0;
    // Replaces the item in one write, so a failure leaves the previous one in
    // place; an empty text removes the item (an item that is not there is no
    // failure).
    virtual void write(const QString& text, WriteCompletion completion) = 0;
};

}  // namespace tv::platform

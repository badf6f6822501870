#pragma once
// SecretStore in memory, the test harness's keyring: completions run on the
// main thread's next turn, or wait until the caller releases them (to play
// completions out of order), and reads and writes can be made to fail.
// A write changes the stored text when it completes. Main thread only.

#include "platform/SecretStore.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace tv::platform {

class InMemorySecretStore final : public SecretStore {
public:
    explicit InMemorySecretStore(std::optional<QString> stored = std::nullopt);
    ~InMemorySecretStore() override;

    void read(ReadCompletion completion) override;
    void write(const QString& text, WriteCompletion completion) override;

    // Every later read or write fails with `error`; an empty text ends that.
    void setReadError(QString error) { readError_ = std::move(error); }
    void setWriteError(QString error) { writeError_ = std::move(error); }
    // While held, completions wait for releaseHeld.
    void setHoldCompletions(bool hold) { hold_ = hold; }
    [[nodiscard]] std::size_t heldCount() const { return held_.size(); }
    // Completes the held operation at `index` (0: the oldest) now.
    void releaseHeld(std::size_t index);

    [[nodiscard]] const std::optional<QString>& stored() const { return stored_; }
    [[nodiscard]] int writeCount() const { return writeCount_; }
    [[nodiscard]] int readCount() const { return readCount_; }

private:
    void complete(std::function<void()> operation);

    std::optional<QString> stored_;
    QString readError_;
    QString writeError_;
    bool hold_ = false;
    std::vector<std::function<void()>> held_;
    int writeCount_ = 0;
    int readCount_ = 0;
    std::unique_ptr<QObject> context_;
};

}  // namespace tv::platform

#pragma once
// FailureLog: a developer log line for a GPU pass that fails, written once per
// change of the failure's text: a pass failing every frame logs one line, and
// a success (an empty text) re-arms it. Any thread (it locks); shared with
// completions that may outlive its owner.

#include <QString>

#include <mutex>

class QLoggingCategory;

namespace tv::diagnostics {

class FailureLog {
public:
    // `category` must outlive the log (AppLogger's categories live as long
    // as the program); `prefix` opens every line ("ImageGraph: GPU render
    // failed: ").
    FailureLog(const QLoggingCategory& category, QString prefix);

    // The outcome of one pass: its failure's text, or empty after a success.
    void note(const QString& failure);

private:
    const QLoggingCategory& category_;
    const QString prefix_;
    std::mutex lock_;
    QString last_;  // guarded by lock_; empty after a success
};

}  // namespace tv::diagnostics

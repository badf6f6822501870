#pragma once
// Fetches the update feed: https only (plain http only to a loopback
// address, which only tests serve), at most kMaxBytes, given up after
// kTimeoutMs without progress. One fetch at a time; the answer comes back on
// the main thread, never inside fetch(). Main thread only.

#include "model/Result.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

namespace tv::app {

class UpdateFeed final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMaxBytes = 1024 * 1024;  // a feed of releases is a few KiB
    static constexpr int kTimeoutMs = 15'000;          // without a byte, the check has failed

    using Done = std::function<void(model::Result<QByteArray>)>;

    // `timeoutMs`: kTimeoutMs but in tests of a server that never answers.
    explicit UpdateFeed(QObject* parent = nullptr, int timeoutMs = kTimeoutMs);
    ~UpdateFeed() override;

    // False (and `done` not called) while a fetch runs.
    bool fetch(const QUrl& url, Done done);
    [[nodiscard]] bool isFetching() const { return !reply_.isNull(); }

    // Whether `url` may be fetched: https, or http to a loopback address.
    [[nodiscard]] static bool isAllowed(const QUrl& url);

private:
    void finish(model::Result<QByteArray> result);

    QNetworkAccessManager* network_;
    int timeoutMs_;
    QString refusedRedirect_;  // why the last redirect was not followed
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    Done done_;
};

}  // namespace tv::app

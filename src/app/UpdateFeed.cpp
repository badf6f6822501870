/*
 * Fetches one URL with Qt's network manager under three limits (an allowed scheme on every hop, a
 * byte cap and a transfer timeout) and hands a Result to the stored callback. fetch() starts the
 * reply and connects three handlers: redirected checks each hop with isAllowed, readyRead
 * accumulates the body and cuts off past the cap, and finished sorts the outcome into a failure or
 * the body. reply_ marks a fetch in progress, and the refused-address case is answered through a
 * zero-delay timer, so the callback never runs inside fetch(). finish() empties done_ and body_
 * before calling back.
 */
#include "app/UpdateFeed.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace tv::app {

UpdateFeed::UpdateFeed(QObject* parent, int timeoutMs)
    : QObject(parent), network_(new QNetworkAccessManager(this)), timeoutMs_(timeoutMs)
{
}

UpdateFeed::~UpdateFeed()
{
    // An unfinished transfer is aborted rather than left running once its owner goes.
    if (reply_)
        reply_->abort();
}

bool UpdateFeed::isAllowed(const QUrl& url)
{
    // A URL without a host is refused before its scheme is looked at.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    const QHostAddress host(url.host());
    return scheme == QLatin1String("http") && (host.isLoopback() || url.host() == QLatin1String("localhost"));
}

bool UpdateFeed::fetch(const QUrl& url, Done done)
{
    // The new callback is not stored here, so it is dropped and the running fetch keeps its own.
    if (isFetching())
        return false;
    // Stored before the address check so that the deferred failure reaches it too.
    done_ = std::move(done);
    body_.clear();
    if (!isAllowed(url)) {
        // Answered on the next turn like every other outcome.
        QTimer::singleShot(0, this, [this, url] {
            finish(model::fail(QStringLiteral("the feed address %1 is not https").arg(url.toDisplayString())));
        });
        return true;
    }
    QNetworkRequest request(url);
    // Qt's transfer timeout counts time without any bytes moving, so a slow but steady feed is not
    // cut off.
    request.setTransferTimeout(timeoutMs_);
    // Cleared for each fetch, otherwise an earlier refusal would fail this one.
    refusedRedirect_.clear();
    // A redirect may not leave https (nor the loopback http of tests).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    reply_ = network_->get(request);
    // The user-verified policy holds each redirect until redirectAllowed is emitted, so every hop
    // passes through this check.
    connect(reply_, &QNetworkReply::redirected, this, [this, reply = reply_.data()](const QUrl& to) {
        if (isAllowed(to)) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        // The reason is recorded before aborting, because the abort ends in finished with a
        // cancelled error that would otherwise be reported as a timeout.
        refusedRedirect_ = QStringLiteral("the feed redirects to %1, which is not https").arg(to.toDisplayString());
        reply->abort();
    });
    connect(reply_, &QNetworkReply::readyRead, this, [this] {
        body_ += reply_->readAll();
        // The check follows the append: with kMaxBytes at 1048576, a chunk that takes the body to
        // 1048577 bytes ends the fetch.
        if (body_.size() > kMaxBytes) {
            // reply_ is cleared and the reply disconnected before the abort, so the finished
            // signal it raises cannot report a second outcome.
            QNetworkReply* reply = reply_;
            reply_.clear();
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
            finish(model::fail(QStringLiteral("the feed is larger than %1 bytes").arg(kMaxBytes)));
        }
    });
    connect(reply_, &QNetworkReply::finished, this, [this] {
        QNetworkReply* reply = reply_;
        reply_.clear();
        reply->deleteLater();
        // Checked first because a refused redirect also ends as a cancelled operation.
        if (!refusedRedirect_.isEmpty()) {
            finish(model::fail(refusedRedirect_));
            return;
        }
        if (reply->error() == QNetworkReply::OperationCanceledError) {
            // Qt reports its transfer timeout as a cancelled operation.
            finish(model::fail(QStringLiteral("the feed did not answer within %1 s").arg(timeoutMs_ / 1000.0)));
            return;
        }
        if (reply->error() != QNetworkReply::NoError) {
            finish(model::fail(reply->errorString()));
            return;
        }
        // Bytes that arrived after the last readyRead.
        body_ += reply->readAll();
        if (body_.size() > kMaxBytes) {
            finish(model::fail(QStringLiteral("the feed is larger than %1 bytes").arg(kMaxBytes)));
            return;
        }
        finish(std::move(body_));
    });
    return true;
}

void UpdateFeed::finish(model::Result<QByteArray> result)
{
    // The callback is taken out first, so a fetch() started from inside it finds the object free.
    Done done = std::move(done_);
    done_ = {};
    body_.clear();
    if (done)
        done(std::move(result));
}

}  // namespace tv::app

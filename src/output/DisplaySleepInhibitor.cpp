/*
 * Keeps display sleep prevented over D-Bus while it is wanted: inhibit() sends an asynchronous
 * Inhibit call and keeps the cookie from its reply, and release() and the destructor send
 * UnInhibit with that cookie. A generation counter, bumped by each inhibit and release, lets a
 * late reply see that it was overtaken and hand its cookie straight back.
 */
#include "output/DisplaySleepInhibitor.h"

#include "diagnostics/AppLogger.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tv::output {

DisplaySleepInhibitor::DisplaySleepInhibitor(QDBusConnection connection, QString service, QObject* parent)
    : QObject(parent), connection_(std::move(connection)), service_(std::move(service))
{
}

DisplaySleepInhibitor::~DisplaySleepInhibitor()
{
    if (cookie_)
        sendUnInhibit(*cookie_);
}

void DisplaySleepInhibitor::inhibit(const QString& reason)
{
    // Repeated inhibit calls while wanted are ignored, so at most one Inhibit request is sent per
    // wanted period.
    if (wanted_)
        return;
    wanted_ = true;
    const quint64 generation = ++generation_;
    QDBusMessage call = QDBusMessage::createMethodCall(service_, kObjectPath, kInterface, QStringLiteral("Inhibit"));
    call << kApplicationName << reason;
    auto* watcher = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<quint32> reply = *done;
        if (reply.isError()) {
            qCWarning(diagnostics::AppLogger::general(), "Display sleep could not be prevented: %s",
                      qUtf8Printable(reply.error().message()));
            return;
        }
        // Example: inhibit runs at generation 1, then release bumps it to 2; the reply for 1 no
        // longer matches, so its cookie is returned instead of kept.
        if (generation != generation_ || !wanted_) {
            sendUnInhibit(reply.value());  // released (or asked again) meanwhile
            return;
        }
        cookie_ = reply.value();
    });
}

void DisplaySleepInhibitor::release()
{
    if (!wanted_)
        return;
    wanted_ = false;
    ++generation_;
    if (cookie_) {
        sendUnInhibit(*cookie_);
        // Cleared so that the destructor does not send UnInhibit a second time.
        cookie_.reset();
    }
}

void DisplaySleepInhibitor::sendUnInhibit(quint32 cookie)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service_, kObjectPath, kInterface, QStringLiteral("UnInhibit"));
    call << cookie;
    // Nothing to do with the answer; a failure only means the service has gone.
    connection_.asyncCall(call);
}

}  // namespace tv::output

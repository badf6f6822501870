#pragma once
// DisplaySleepInhibitor: keeps the screens from sleeping while program
// output runs, through the session bus's org.freedesktop.ScreenSaver
// service (Inhibit gives a cookie, UnInhibit returns it). The calls are
// asynchronous so the main thread never waits on the bus; a release that
// comes before the cookie returns it as soon as it arrives. Where no such
// service runs, the failure is logged and otherwise ignored.
//
// Main thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <optional>

namespace tv::output {

class DisplaySleepInhibitor final : public QObject {
    Q_OBJECT

public:
    static inline const QString kDefaultService = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString kObjectPath = QStringLiteral("/org/freedesktop/ScreenSaver");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
    static inline const QString kApplicationName = QStringLiteral("Tessaro Vanta");

    explicit DisplaySleepInhibitor(QDBusConnection connection = QDBusConnection::sessionBus(),
                                   QString service = kDefaultService, QObject* parent = nullptr);
    // Releases a held inhibition (without waiting for the answer).
    ~DisplaySleepInhibitor() override;

    // Asks for the inhibition; nothing when it is already wanted.
    void inhibit(const QString& reason);
    // Gives it up; nothing when it is not wanted.
    void release();

    [[nodiscard]] bool isWanted() const { return wanted_; }
    // The service granted it and it has not been released.
    [[nodiscard]] bool isHeld() const { return cookie_.has_value(); }

private:
    void sendUnInhibit(quint32 cookie);

    QDBusConnection connection_;
    QString service_;
    bool wanted_ = false;
    quint64 generation_ = 0;  // a reply to an older request changes nothing but its own cookie
    std::optional<quint32> cookie_;
};

}  // namespace tv::output

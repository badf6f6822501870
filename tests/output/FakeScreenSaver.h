#pragma once
// A screen-saver service of our own for tests, exported on a second
// connection to the session bus under a name no real service uses. It
// records what it was asked. Main thread.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tv::test {

class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    QStringList inhibitedFor;
    QList<quint32> released;

public Q_SLOTS:
    quint32 Inhibit(const QString& application, const QString& reason)
    {
        inhibitedFor.append(application + QStringLiteral(": ") + reason);
        return nextCookie++;
    }
    void UnInhibit(quint32 cookie) { released.append(cookie); }

private:
    quint32 nextCookie = 41;
};

}  // namespace tv::test

#pragma once
// Display numbers: the stable 32-bit id by which an output remembers its
// screen (`boundPhysicalDisplayID`). The window system has no such number,
// and screens move in its list when one is plugged in, so the number is the
// 32-bit FNV-1a hash of the screen's identity (name, manufacturer, serial),
// never 0. Screens sharing one identity (Xvfb calls every screen "screen"
// and tells nothing else) are told apart by order: the n-th of them, from
// the second on, mixes n in, so the first keeps the plain hash when a
// namesake comes or goes after it. Plain functions; any thread.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace tv::output {

struct ScreenIdentity {
    QString name;
    QString manufacturer;
    QString serialNumber;

    friend bool operator==(const ScreenIdentity&, const ScreenIdentity&) = default;
};

// The number of the `occurrence`-th screen (counted from 1) with this
// identity.
[[nodiscard]] quint32 displayNumber(const ScreenIdentity& identity, int occurrence);

// Numbers for a whole screen list, in list order. Two different identities
// whose hashes meet (rare) are told apart by moving the later one to the
// next free non-zero number.
[[nodiscard]] QList<quint32> displayNumbers(const QList<ScreenIdentity>& screens);

}  // namespace tv::output

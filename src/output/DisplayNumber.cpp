/*
 * Gives each screen a non-zero 32-bit number from a hash of its identity key. displayNumbers walks
 * the list in order, counts repeats of each identity to pick the occurrence, and steps collisions
 * upward past numbers already taken.
 */
#include "output/DisplayNumber.h"

#include "platform/AudioDeviceId.h"

#include <QHash>
#include <QSet>

namespace tv::output {

namespace {

// Separates the fields so that ("ab", "c") and ("a", "bc") differ.
constexpr char16_t kFieldSeparator = u'\u001F';
constexpr quint32 kNumberForZeroHash = 1;

QString identityKey(const ScreenIdentity& identity)
{
    return identity.name + kFieldSeparator + identity.manufacturer + kFieldSeparator + identity.serialNumber;
}

quint32 nextNonZero(quint32 number)
{
    // At 0xFFFFFFFF the step wraps to 1, skipping 0, so probing never hands out 0.
    return number + 1 == 0 ? 1 : number + 1;
}

}  // namespace

quint32 displayNumber(const ScreenIdentity& identity, int occurrence)
{
    QString key = identityKey(identity);
    // The first occurrence hashes the plain key; the second hashes key + "#2", and so on.
    if (occurrence > 1)
        key += u'#' + QString::number(occurrence);
    const quint32 hash = platform::fnv1a32(key.toUtf8());
    return hash == 0 ? kNumberForZeroHash : hash;
}

QList<quint32> displayNumbers(const QList<ScreenIdentity>& screens)
{
    QList<quint32> numbers;
    numbers.reserve(screens.size());
    QHash<QString, int> seen;
    QSet<quint32> used;
    for (const ScreenIdentity& screen : screens) {
        // Occurrence counts from 1 per identity, in list order.
        const int occurrence = ++seen[identityKey(screen)];
        quint32 number = displayNumber(screen, occurrence);
        while (used.contains(number))
            number = nextNonZero(number);
        used.insert(number);
        numbers.append(number);
    }
    return numbers;
}

}  // namespace tv::output

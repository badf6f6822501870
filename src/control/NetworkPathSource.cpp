/*
 * Implements the system path source by polling the interfaces on a timer and, when a
 * QNetworkInformation backend loads, also on its reachability signal. Both paths run refresh(),
 * which recomputes the satisfied flag and the address string and calls the observers only when
 * either one changed. Observers live in a shared map keyed by increasing ids. Each subscription
 * erases its own entry through a weak pointer, so it may outlive the source.
 */
#include "control/NetworkPathSource.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QStringList>
#include <QTimer>

namespace tv::control {

namespace {

// Every address of every interface that is up, with its prefix: a change
// of it is a change of the path.
QString interfaceAddresses()
{
    QStringList addresses;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        if (!interface.flags().testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            addresses.append(interface.name() + u' ' + entry.ip().toString() + u'/'
                             + QString::number(entry.prefixLength()));
    }
    // Sorted before joining so the same set of addresses gives the same string whatever order the
    // system lists the interfaces in.
    addresses.sort();
    return addresses.join(u',');
}

}  // namespace

SystemNetworkPathSource::SystemNetworkPathSource()
    : observers_(std::make_shared<std::map<int, std::function<void(bool)>>>())
{
    // The starting state is taken before any observer exists, so the first refresh reports only a
    // real change.
    satisfied_ = interfacesSatisfy();
    addresses_ = interfaceAddresses();
    // The backends tell reachability only, not a new address on a network
    // that stays up: the interfaces are looked at in any case.
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance())
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this, [this] { refresh(); });
    // Parented to the source, so the timer is destroyed with it and stops calling refresh.
    auto* poll = new QTimer(this);
    poll->setInterval(kPollInterval);
    connect(poll, &QTimer::timeout, this, [this] { refresh(); });
    poll->start();
}

SystemNetworkPathSource::~SystemNetworkPathSource() = default;

bool SystemNetworkPathSource::interfacesSatisfy()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning)
            || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        if (!interface.addressEntries().isEmpty())
            return true;
    }
    return false;
}

playout::Subscription SystemNetworkPathSource::observe(std::function<void(bool satisfied)> onUpdate)
{
    // Ids are never reused, so an erase that arrives late cannot remove a newer observer.
    const int id = nextId_++;
    observers_->emplace(id, std::move(onUpdate));
    return playout::Subscription([weak = std::weak_ptr(observers_), id] {
        if (const auto observers = weak.lock())
            observers->erase(id);
    });
}

void SystemNetworkPathSource::refresh()
{
    const bool now = interfacesSatisfy();
    QString addresses = interfaceAddresses();
    if (now == satisfied_ && addresses == addresses_)
        return;
    satisfied_ = now;
    addresses_ = std::move(addresses);
    // Iterates a copy so an observer may subscribe or unsubscribe during the call. The contains
    // test skips an entry that an earlier observer removed in this same pass.
    const auto observers = *observers_;
    for (const auto& [id, observer] : observers) {
        if (observers_->contains(id))
            observer(now);
    }
}

}  // namespace tv::control

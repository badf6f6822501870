#include "control/NetworkPathSource.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QTimer>

namespace tv::control {

SystemNetworkPathSource::SystemNetworkPathSource()
    : observers_(std::make_shared<std::map<int, std::function<void(bool)>>>())
{
    satisfied_ = interfacesSatisfy();
    if (QNetworkInformation::loadDefaultBackend() && QNetworkInformation::instance()) {
        connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this, [this] { refresh(); });
    } else {
        auto* poll = new QTimer(this);
        poll->setInterval(kPollInterval);
        connect(poll, &QTimer::timeout, this, [this] { refresh(); });
        poll->start();
    }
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
    if (now == satisfied_)
        return;
    satisfied_ = now;
    const auto observers = *observers_;
    for (const auto& [id, observer] : observers) {
        if (observers_->contains(id))
            observer(now);
    }
}

}  // namespace tv::control

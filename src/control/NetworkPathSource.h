#pragma once
// Whether the machine has a network path: satisfied while an interface
// that is up, running and not loopback has an address (this program's path
// monitor). Like a path monitor it reports every change of
// the path, also one that keeps it satisfied (another network, an address
// added or gone), so listeners can look at their subnets again. The system
// source looks at the interfaces every 2 s, and at once when
// QNetworkInformation (where a backend loads) reports a change; tests
// inject their own. Main thread only.

#include "playout/Subscription.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace tv::control {

class NetworkPathSource {
public:
    virtual ~NetworkPathSource() = default;
    [[nodiscard]] virtual bool isSatisfied() = 0;
    // Calls `onUpdate` with the state after each change of the path, until
    // the subscription goes.
    [[nodiscard]] virtual playout::Subscription observe(std::function<void(bool satisfied)> onUpdate) = 0;
};

class SystemNetworkPathSource final : public QObject, public NetworkPathSource {
public:
    static constexpr int kPollInterval = 2000;  // milliseconds

    SystemNetworkPathSource();
    ~SystemNetworkPathSource() override;

    bool isSatisfied() override { return satisfied_; }
    playout::Subscription observe(std::function<void(bool satisfied)> onUpdate) override;

    // The rule, over the system's interfaces as they are now.
    [[nodiscard]] static bool interfacesSatisfy();

private:
    void refresh();

    bool satisfied_ = false;
    QString addresses_;  // the interfaces' addresses when last looked at
    int nextId_ = 0;
    std::shared_ptr<std::map<int, std::function<void(bool)>>> observers_;
};

}  // namespace tv::control

#pragma once
// ChangeForwarder: calls one function whenever any signal of the objects it
// listens to is emitted, whatever the signal's arguments. The hub uses it to
// turn each change signal of a manager into its own change notification.
// Lives on the thread of its parent; the call is direct, so `onChange`
// runs on the emitting thread (main thread for every manager the hub holds).

#include "playout/Subscription.h"

#include <QObject>

#include <functional>

namespace tv::playout {

class ChangeForwarder final : public QObject {
    Q_OBJECT

public:
    ChangeForwarder(std::function<void()> onChange, QObject* parent);

    // Every signal of `source` but destroyed and objectNameChanged.
    void listenTo(QObject* source);

public Q_SLOTS:
    void fire();

private:
    std::function<void()> onChange_;
};

// Calls `onChange` after every signal `source` emits until the
// subscription goes (or the source does).
[[nodiscard]] Subscription observeSignals(QObject& source, std::function<void()> onChange);

}  // namespace tv::playout

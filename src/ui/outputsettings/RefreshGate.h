#pragma once
// RefreshGate: a card's coalesced redraw. Main thread only.

#include "ui/common/CoalescedRefresh.h"

#include <functional>

class QWidget;

namespace tv::ui {

// Runs `refresh` once on the next turn of the main loop however many
// changes asked for it: a card redraws once per batch of model changes.
// While the owner is hidden nothing runs; the next show refreshes once.
class RefreshGate final {
public:
    RefreshGate(QWidget* owner, std::function<void()> refresh);
    void request();
    // The owner was shown: catches up on what changed while hidden.
    void shown();

private:
    void arrived();
    void run();

    QWidget* owner_;
    std::function<void()> refresh_;
    bool stale_ = false;
    CoalescedRefresh soon_;
};

}  // namespace tv::ui

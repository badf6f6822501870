#pragma once
// CoalescedRefresh: runs a view's refresh once on the next turn of the main
// loop however many changes asked for it. Main thread only (the thread the
// context object lives on).

#include <functional>
#include <memory>

class QObject;

namespace tv::ui {

// A member of the view it refreshes: `request()` posts one call to `run` on
// the context's thread; further requests before it runs are absorbed. The
// pending mark is cleared before `run` starts, so a request made while it
// runs posts a call for the following turn. A refresh still pending when
// this object or its context goes is dropped, never run.
class CoalescedRefresh final {
public:
    // `context` (non-owning) is the object whose thread runs `run` and whose
    // destruction drops a pending call; usually the view that owns this.
    CoalescedRefresh(QObject* context, std::function<void()> run);
    ~CoalescedRefresh();
    CoalescedRefresh(const CoalescedRefresh&) = delete;
    CoalescedRefresh& operator=(const CoalescedRefresh&) = delete;

    void request();
    [[nodiscard]] bool isPending() const { return pending_; }

private:
    struct Cell;

    QObject* context_;
    // Left set by the destructor: a child widget's signal that reaches a
    // request while the owning view's base classes are still being torn
    // down (a line edit losing focus) is absorbed here, touching nothing
    // else.
    bool pending_ = false;
    // Shared with the posted call: it holds `run` (alive while it runs, even
    // when `run` destroys this object) and this object's address, which the
    // destructor clears.
    std::shared_ptr<Cell> cell_;
};

}  // namespace tv::ui

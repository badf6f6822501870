/*
 * Keeps the undo history as two stacks of named steps, with the step under construction in
 * `building_` and the open groups in `frames_`. registerUndo, beginGrouping and replay open
 * frames. Closing the outermost frame moves the built step onto a stack. An implicit outermost
 * frame is closed by endOfTurn, a queued call scheduled at most once per turn. replay pops a step
 * and runs its closures with `replay_` set, so their registrations go to the opposite stack; it
 * then closes every frame left open.
 */
#include "platform/UndoManager.h"

#include "platform/MainThread.h"

#include <QMetaObject>
#include <QtGlobal>

#include <utility>

namespace tv::platform {

UndoManager::UndoManager(QObject* parent) : QObject(parent) {}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(QObject* target, std::function<void()> undo)
{
    requireMainThread("registerUndo");
    // Only a fresh action clears redo; registrations made by the closures that undo or redo runs
    // keep it.
    if (replay_ == Replay::none)
        redoStack_.clear();
    // With no group open, the registration opens the implicit group, which also schedules its
    // end-of-turn close.
    if (frames_.empty())
        openFrame(true);
    building_->actions.push_back(Action{QPointer<QObject>(target), std::move(undo)});
}

void UndoManager::beginGrouping()
{
    requireMainThread("beginGrouping");
    openFrame(false);
}

void UndoManager::endGrouping()
{
    requireMainThread("endGrouping");
    if (frames_.empty()) {
        qWarning("UndoManager: endGrouping without an open group");
        return;
    }
    closeFrame(false);
}

int UndoManager::groupingLevel() const
{
    requireMainThread("groupingLevel");
    return int(frames_.size());
}

void UndoManager::setActionName(const QString& name)
{
    requireMainThread("setActionName");
    if (building_) {
        building_->name = name;
        return;
    }
    pendingName_ = name;
    scheduleTurnEnd();
}

QString UndoManager::undoActionName() const
{
    requireMainThread("undoActionName");
    // While replaying, `building_` holds the mirror step, which is not what undo would undo.
    if (replay_ == Replay::none && building_ && !building_->actions.empty())
        return building_->name;
    return undoStack_.empty() ? QString() : undoStack_.back().name;
}

QString UndoManager::redoActionName() const
{
    requireMainThread("redoActionName");
    return redoStack_.empty() ? QString() : redoStack_.back().name;
}

bool UndoManager::canUndo() const
{
    requireMainThread("canUndo");
    if (!undoStack_.empty())
        return true;
    return replay_ == Replay::none && building_ && !building_->actions.empty();
}

bool UndoManager::canRedo() const
{
    requireMainThread("canRedo");
    return !redoStack_.empty();
}

bool UndoManager::isUndoing() const
{
    requireMainThread("isUndoing");
    return replay_ == Replay::undoing;
}

bool UndoManager::isRedoing() const
{
    requireMainThread("isRedoing");
    return replay_ == Replay::redoing;
}

void UndoManager::undo()
{
    requireMainThread("undo");
    replay(undoStack_, Replay::undoing);
}

void UndoManager::redo()
{
    requireMainThread("redo");
    replay(redoStack_, Replay::redoing);
}

void UndoManager::removeAllActions()
{
    requireMainThread("removeAllActions");
    undoStack_.clear();
    redoStack_.clear();
    building_.reset();
    frames_.clear();
    pendingName_.reset();
}

int UndoManager::undoCount() const
{
    requireMainThread("undoCount");
    return int(undoStack_.size());
}

int UndoManager::redoCount() const
{
    requireMainThread("redoCount");
    return int(redoStack_.size());
}

void UndoManager::openFrame(bool implicit)
{
    if (frames_.empty()) {
        // A name set before any group opened becomes this step's name, and it is used up here so
        // the next step does not inherit it.
        building_ = Step{pendingName_.value_or(QString()), {}};
        pendingName_.reset();
        if (implicit)
            scheduleTurnEnd();
    }
    frames_.push_back(Frame{implicit, building_->actions.size()});
}

void UndoManager::closeFrame(bool keepEmpty)
{
    const Frame frame = frames_.back();
    frames_.pop_back();
    // Compared with the count when this frame opened, so a nested group counts only its own
    // registrations.
    const bool registered = building_->actions.size() > frame.actionsAtOpen;
    if (!frames_.empty()) {
        // A nested close is signalled only when that group registered something; its closures stay
        // in `building_`.
        if (registered)
            Q_EMIT didCloseGroup();
        return;
    }
    Step step = std::move(*building_);
    building_.reset();
    if (!registered && !keepEmpty)
        return;
    // Closures registered while undoing become the redo step; any other
    // registration (while redoing too) lands on the undo side.
    (replay_ == Replay::undoing ? redoStack_ : undoStack_).push_back(std::move(step));
    Q_EMIT didCloseGroup();
}

void UndoManager::replay(std::vector<Step>& from, Replay mode)
{
    // With exactly one frame open, that group is closed first, so a step registered earlier in
    // this turn is the one undone.
    if (frames_.size() > 1) {
        qWarning("UndoManager: undo or redo inside a nested group is ignored");
        return;
    }
    if (frames_.size() == 1)
        closeFrame(false);
    if (from.empty())
        return;
    Step step = std::move(from.back());
    from.pop_back();
    replay_ = mode;
    // The mirror step takes the replayed step's name; its frame is explicit, so endOfTurn leaves
    // it alone.
    building_ = Step{step.name, {}};
    frames_.push_back(Frame{false, 0});
    // Closures run newest first; one whose target is destroyed is skipped and registers nothing.
    for (auto it = step.actions.rbegin(); it != step.actions.rend(); ++it) {
        if (it->target)
            it->run();
    }
    while (frames_.size() > 1)
        closeFrame(false);  // a closure that left a group open
    // keepEmpty keeps the mirror step even when nothing was registered, so each undo adds one redo
    // step and each redo adds one undo step.
    closeFrame(true);
    replay_ = Replay::none;
    if (mode == Replay::undoing)
        Q_EMIT didUndo();
    else
        Q_EMIT didRedo();
}

void UndoManager::scheduleTurnEnd()
{
    if (turnEndScheduled_)
        return;
    turnEndScheduled_ = true;
    // Queued, so it runs after the event being handled now has returned.
    QMetaObject::invokeMethod(this, [this] { endOfTurn(); }, Qt::QueuedConnection);
}

void UndoManager::endOfTurn()
{
    turnEndScheduled_ = false;
    pendingName_.reset();
    // An explicit outermost group stays open past the turn; only an implicit one is closed, with
    // any groups nested inside it.
    if (!frames_.empty() && frames_.front().implicit) {
        while (!frames_.empty())
            closeFrame(false);
    }
}

}  // namespace tv::platform

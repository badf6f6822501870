#pragma once
// UndoManager: the undo history of the cue list and the project, an undo
// manager of this program's own, as QUndoStack does not follow these rules:
//
// - A step is a list of closures, each registered with a target object that
//   is held weakly; a closure whose target is gone does nothing.
// - Registrations outside an explicit group go into an implicit top-level
//   group that closes at the end of the current event-loop turn (a queued
//   call on this object's thread). beginGrouping/endGrouping nest; a nested
//   group adds its closures to the step of the top-level group around it.
// - setActionName names the open step, or, with none open, the step that
//   this turn opens next (a name is set before the registration). A name
//   alone is no step, and an explicit group closed with no registration is
//   dropped without a close signal.
// - undo first closes a group the turn left open, then runs the newest
//   step's closures newest first inside a group of its own; what they
//   register becomes the redo step under the same name, kept even when
//   empty so that a mirror of the history stays in step. redo mirrors it.
//   A registration outside undo and redo clears the redo steps.
// - didCloseGroup, didUndo and didRedo are emitted synchronously, so a
//   handler reads the state of that moment: a close is signalled after the
//   level is lowered (0 for a top-level group), and for the groups that undo
//   and redo open while isUndoing/isRedoing is still set.
//
// Main thread only: every operation stops the process when called from
// another thread ("<operation> must be called on MainActor").

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace tv::platform {

class UndoManager final : public QObject {
    Q_OBJECT

public:
    explicit UndoManager(QObject* parent = nullptr);
    ~UndoManager() override;

    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // `undo` runs on the main thread when the step is undone (or redone),
    // unless `target` is gone by then. `target` is not owned.
    void registerUndo(QObject* target, std::function<void()> undo);

    void beginGrouping();
    void endGrouping();
    // Open groups, the implicit one included.
    [[nodiscard]] int groupingLevel() const;

    void setActionName(const QString& name);
    // The name of the step that undo would undo (an open step that holds a
    // closure first); empty when there is none.
    [[nodiscard]] QString undoActionName() const;
    [[nodiscard]] QString redoActionName() const;

    [[nodiscard]] bool canUndo() const;
    [[nodiscard]] bool canRedo() const;
    [[nodiscard]] bool isUndoing() const;
    [[nodiscard]] bool isRedoing() const;

    void undo();
    void redo();
    void removeAllActions();

    // Undo and redo steps held, open step excluded.
    [[nodiscard]] int undoCount() const;
    [[nodiscard]] int redoCount() const;

Q_SIGNALS:
    void didCloseGroup();
    void didUndo();
    void didRedo();

private:
    struct Action {
        QPointer<QObject> target;
        std::function<void()> run;
    };
    struct Step {
        QString name;
        std::vector<Action> actions;
    };
    struct Frame {
        bool implicit = false;
        size_t actionsAtOpen = 0;
    };
    enum class Replay { none, undoing, redoing };

    void openFrame(bool implicit);
    // Closes the innermost group; `keepEmpty` for the groups undo and redo open.
    void closeFrame(bool keepEmpty);
    void replay(std::vector<Step>& from, Replay mode);
    void scheduleTurnEnd();
    void endOfTurn();

    std::vector<Step> undoStack_;
    std::vector<Step> redoStack_;
    std::optional<Step> building_;       // the top-level step being built
    std::vector<Frame> frames_;          // open groups, outermost first
    std::optional<QString> pendingName_; // named before any group opened
    Replay replay_ = Replay::none;
    bool turnEndScheduled_ = false;
};

}  // namespace tv::platform

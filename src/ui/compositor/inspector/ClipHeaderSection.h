#pragma once
// ClipHeaderSection: the top of the clip inspector: the clip's title (with
// a lock mark while locked), its colour label swatches and the lock
// button. Main thread only.

#include "ui/compositor/inspector/ClipSection.h"

namespace tv::ui {

class CompositorViewState;

class ClipHeaderSection final : public ClipSection {
public:
    // `view` gives the swatch rings their colour; required with an editor.
    ClipHeaderSection(ClipInspectorViewModel& viewModel, const CompositorViewState* view, QWidget* parent);

    void apply(const ClipInspectorState& state) override;
    void applyColors(const ClipSectionColors& colors) override;

    [[nodiscard]] QLineEdit* titleField() const { return title_; }
    [[nodiscard]] QLabel* titleLock() const { return titleLock_; }
    [[nodiscard]] const std::vector<QToolButton*>& swatches() const { return swatches_; }
    [[nodiscard]] QToolButton* lockButton() const { return lock_; }

private:
    void build();

    const CompositorViewState* view_;
    QLineEdit* title_ = nullptr;
    QLabel* titleLock_ = nullptr;
    std::vector<QToolButton*> swatches_;
    QToolButton* lock_ = nullptr;
};

}  // namespace tv::ui

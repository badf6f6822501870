#pragma once
// OutputPatchBayViewModel: the state of one patch-bay window: which output
// is selected. Every non-empty selection is written through to the routing
// manager's selected screen within the assignment (so a routing operation
// on "the selected output" right after works on it); the selection is
// clamped synchronously whenever the outputs change; the settings' theme
// changes are relayed on a later turn so the views recolour. Lives as long
// as its window. Main thread only.

#include "ui/patchbay/PatchBayLook.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace tv::app {
class SettingsManager;
}
namespace tv::output {
class OutputRoutingManager;
}

namespace tv::ui {

class OutputPatchBayViewModel final : public QObject {
    Q_OBJECT

public:
    // `settings` may be null (dark theme at brightness 0).
    OutputPatchBayViewModel(output::OutputRoutingManager& routing, app::SettingsManager* settings,
                            QObject* parent = nullptr);

    [[nodiscard]] std::optional<qint64> selectedOutputIndex() const { return selectedOutputIndex_; }
    // Announces every assignment, also of the same value.
    void setSelectedOutputIndex(std::optional<qint64> index);
    // The selection when it names an existing output.
    [[nodiscard]] std::optional<qint64> validSelection() const;

    [[nodiscard]] PatchBayColors colors() const;
    [[nodiscard]] QColor primaryTextColor() const { return colors().primaryText; }
    [[nodiscard]] QColor panelBorderColor() const { return colors().border; }
    [[nodiscard]] output::OutputRoutingManager* routing() const;

Q_SIGNALS:
    void selectedOutputIndexChanged();
    // The theme or its brightness changed (relayed a turn later).
    void themeChanged();

private:
    void clampToOutputs();

    QPointer<output::OutputRoutingManager> routing_;
    QPointer<app::SettingsManager> settings_;
    std::optional<qint64> selectedOutputIndex_;
};

}  // namespace tv::ui

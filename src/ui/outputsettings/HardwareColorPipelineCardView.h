#pragma once
// HardwareColorPipelineCardView: the SDI card's video mode (stored as the
// routing manager's preset, used from the next start of the SDI output)
// and a one-line health report of the SDI output: carrier lock, status
// text, automatic recovery and the stalls detected. The report follows the
// SDI manager's own changes, so a lost carrier turns it red at once rather
// than at the next unrelated redraw. Keeps no state but the open state of
// its group. Main thread only.

#include "ui/outputsettings/CardButton.h"
#include "ui/outputsettings/CardLook.h"
#include "ui/outputsettings/RefreshGate.h"

#include <QPointer>

#include <array>

class QComboBox;
class QLabel;

namespace tv::app {
class SettingsManager;
}
namespace tv::output {
class DeckLinkSDIManager;
class OutputRoutingManager;
}  // namespace tv::output

namespace tv::ui {

class DisclosureSection;

struct SdiModeItem {
    const char* shown;
    const char* stored;
};
// In menu order.
[[nodiscard]] const std::array<SdiModeItem, 7>& sdiModeItems();

class HardwareColorPipelineCardView final : public CardFrame {
    Q_OBJECT

public:
    // `settings` and `sdi` may be null (dark theme; the health row reads
    // the manager's starting values).
    HardwareColorPipelineCardView(output::OutputRoutingManager& routing, app::SettingsManager* settings,
                                  output::DeckLinkSDIManager* sdi, QWidget* parent = nullptr);

    void refresh();

    [[nodiscard]] DisclosureSection* group() const { return group_; }
    [[nodiscard]] QComboBox* modeMenu() const { return mode_; }
    [[nodiscard]] QWidget* healthRow() const { return health_; }
    [[nodiscard]] QWidget* healthDot() const;
    [[nodiscard]] QLabel* statusText() const { return status_; }
    [[nodiscard]] QLabel* recoveringText() const { return recovering_; }
    [[nodiscard]] QLabel* stallsText() const { return stalls_; }

private:
    class Dot;

    output::OutputRoutingManager& routing_;
    app::SettingsManager* settings_;
    QPointer<output::DeckLinkSDIManager> sdi_;
    RefreshGate gate_;

    CardHeader* header_ = nullptr;
    DisclosureSection* group_ = nullptr;
    QComboBox* mode_ = nullptr;
    CardFrame* health_ = nullptr;
    Dot* dot_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* recovering_ = nullptr;
    QLabel* stalls_ = nullptr;
};

}  // namespace tv::ui

#pragma once
// MonitorsViewModel: what the monitor strip's views read of the show: the
// cue on air, the program's meter levels, whether GO can take a cue and the
// panel colours of the theme. It keeps nothing between calls: every answer
// is read from the hub and its engines at the moment it is asked. `changed`
// fires once per event-loop turn after any of them changed (the hub's
// objectWillChange, the engine's flags, the audio engine, the settings, the
// program time). Main thread only.

#include "model/PlaylistItem.h"
#include "ui/PanelServices.h"
#include "ui/common/CoalescedRefresh.h"
#include "ui/monitors/MonitorRules.h"

#include <QColor>
#include <QObject>

#include <optional>

namespace tv::ui {

class MonitorsViewModel final : public QObject {
    Q_OBJECT

public:
    // The rate of the per-cue level envelopes the meter reads.
    static constexpr double kAudioEnvelopeSamplesPerSecond = 20;

    // `services` must outlive the view model; its hub and settings are required.
    explicit MonitorsViewModel(const PanelServices& services, QObject* parent = nullptr);
    ~MonitorsViewModel() override;

    [[nodiscard]] const PanelServices& services() const { return services_; }

    [[nodiscard]] QColor panelBorderColor() const;
    [[nodiscard]] QColor primaryTextColor() const;
    [[nodiscard]] std::optional<model::PlaylistItem> activeProgramItem() const;
    [[nodiscard]] bool isProgramAudioLive() const;
    [[nodiscard]] double programVolume() const;
    [[nodiscard]] monitor_rules::Levels programAudioLevels(double samplesPerSecond) const;
    [[nodiscard]] bool canTake() const;

Q_SIGNALS:
    void changed();

private:
    void scheduleChanged();

    PanelServices services_;
    CoalescedRefresh changedSoon_{this, [this] { Q_EMIT changed(); }};
};

}  // namespace tv::ui

#pragma once
// InspectorAudioSection: volume, output device, channel matrix and
// equaliser of the selected cues. The device list is read when the picker
// opens, not at each redraw. An equaliser drag's undo step restores the
// bands of the cues the drag edited, by id, whatever is selected when it
// runs. Main thread only.

#include "ui/inspector/InspectorSection.h"

#include <functional>
#include <vector>

class QLabel;

namespace tv::audio {
struct AudioDeviceInfo;
}
namespace tv::ui {
class DoubleSlider;
class EQInspectorView;
class LazyComboBox;
}  // namespace tv::ui

namespace tv::ui::inspector {

class AudioRoutingMatrixView;

class InspectorAudioSection final : public InspectorSection {
    Q_OBJECT

public:
    using OutputDevices = std::function<std::vector<audio::AudioDeviceInfo>()>;
    static constexpr const char* kDefaultDeviceTitle = "Default (Master)";

    // `devices` none: the hub's device list source lists them.
    InspectorAudioSection(playout::PlaylistManager& hub, OutputDevices devices, QWidget* parent = nullptr);
    void refresh(const InspectorContext& context) override;

    [[nodiscard]] DoubleSlider* volumeSlider() const { return volume_; }
    [[nodiscard]] QWidget* volumeCaptionRow() const { return volumeRow_; }
    [[nodiscard]] QLabel* volumeText() const { return volumeText_; }
    [[nodiscard]] LazyComboBox* devicePicker() const { return device_; }
    [[nodiscard]] AudioRoutingMatrixView* routingMatrix() const { return matrix_; }
    [[nodiscard]] EQInspectorView* equaliser() const { return eq_; }

private:
    void resetVolume();

    playout::PlaylistManager& hub_;
    OutputDevices devices_;
    QWidget* divider_ = nullptr;
    QWidget* volumeRow_ = nullptr;
    QLabel* volumeText_ = nullptr;
    DoubleSlider* volume_ = nullptr;
    QLabel* routingCaption_ = nullptr;
    LazyComboBox* device_ = nullptr;
    AudioRoutingMatrixView* matrix_ = nullptr;
    EQInspectorView* eq_ = nullptr;
};

}  // namespace tv::ui::inspector

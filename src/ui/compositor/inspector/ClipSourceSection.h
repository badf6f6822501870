#pragma once
// ClipSourceSection: the clip inspector's media and source section: the
// source's kind, length and file name, and the block of its kind: an image
// sequence's frame rate, the capture device, the frame-share source, the
// NDI stream name, the generator's pattern and colour, or the track router's
// routed track and its offline placeholder. Main thread only.

#include "ui/compositor/inspector/ClipSection.h"

#include <QPointer>

class QComboBox;

namespace tv::model {
struct Layer;
}
namespace tv::devices {
class SyphonServerDiscovery;
class VideoCaptureDeviceDiscovery;
}  // namespace tv::devices

namespace tv::ui {

class ClipSourceSection final : public ClipSection {
public:
    ClipSourceSection(ClipInspectorViewModel& viewModel, QWidget* parent);

    // Where the capture devices and the frame-share servers are listed;
    // none: those pickers offer nothing. Read at apply, not watched.
    void setDeviceSources(devices::VideoCaptureDeviceDiscovery* capture, devices::SyphonServerDiscovery* frameShare);

    void apply(const ClipInspectorState& state) override;
    void applyColors(const ClipSectionColors& colors) override;

    [[nodiscard]] QLabel* sourceKindLabel() const { return sourceKind_; }
    [[nodiscard]] QLabel* sourceLengthLabel() const { return sourceLength_; }
    [[nodiscard]] QWidget* sequenceBlock() const { return sequenceBlock_; }
    [[nodiscard]] QComboBox* frameRatePicker() const { return frameRate_; }
    [[nodiscard]] QWidget* generatorBlock() const { return generatorBlock_; }
    [[nodiscard]] QComboBox* patternPicker() const { return pattern_; }
    [[nodiscard]] QLineEdit* hexField() const { return hex_; }
    [[nodiscard]] QWidget* routerBlock() const { return routerBlock_; }
    [[nodiscard]] QComboBox* routerTrackPicker() const { return routerTrack_; }
    [[nodiscard]] QLabel* routerStatusLabel() const { return routerStatus_; }
    [[nodiscard]] QLineEdit* ndiField() const { return ndiName_; }
    [[nodiscard]] QComboBox* captureDevicePicker() const { return captureDevice_; }
    [[nodiscard]] QComboBox* frameSharePicker() const { return frameShareServer_; }

private:
    void build();
    void applyLiveInputs(const model::Layer& layer);
    void applyGenerator(const model::Layer& layer);
    void applyRouter(const model::Layer& layer, bool routed);

    QLabel* source_ = nullptr;  // the file name
    QLabel* sourceKind_ = nullptr;
    QLabel* sourceLength_ = nullptr;
    QWidget* sequenceBlock_ = nullptr;
    QLabel* sequenceInfo_ = nullptr;
    QComboBox* frameRate_ = nullptr;
    QWidget* captureBlock_ = nullptr;
    QComboBox* captureDevice_ = nullptr;
    QWidget* frameShareBlock_ = nullptr;
    QComboBox* frameShareServer_ = nullptr;
    QPointer<devices::VideoCaptureDeviceDiscovery> captureDiscovery_;
    QPointer<devices::SyphonServerDiscovery> frameShareDiscovery_;
    QWidget* ndiBlock_ = nullptr;
    QLineEdit* ndiName_ = nullptr;
    QWidget* generatorBlock_ = nullptr;
    QComboBox* pattern_ = nullptr;
    QWidget* hexRow_ = nullptr;
    QLineEdit* hex_ = nullptr;
    QWidget* routerBlock_ = nullptr;
    QComboBox* routerTrack_ = nullptr;
    QLabel* routerStatus_ = nullptr;
    QComboBox* routerFallback_ = nullptr;
    QLineEdit* routerLabel_ = nullptr;
};

}  // namespace tv::ui

#pragma once
// ImageSequenceInspectorView: shows an image sequence (pattern, frame range,
// missing frames) and sets its frame rate, alpha reading, missing-frame
// handling and pixel format. Each choice rewrites the inspected cue's
// duration and out point from frame count and rate; it edits that one cue
// even with several selected. Shown only for a cue that carries a sequence
// descriptor. Main thread only.

#include "ui/inspector/InspectorSection.h"

#include <functional>

class QComboBox;
class QLabel;

namespace tv::model {
struct ImageSequenceDescriptor;
struct PlaylistItem;
}  // namespace tv::model

namespace tv::ui::inspector {

class SegmentedPicker;

class ImageSequenceInspectorView final : public InspectorSection {
    Q_OBJECT

public:
    explicit ImageSequenceInspectorView(playout::PlaylistManager& hub, QWidget* parent = nullptr);
    [[nodiscard]] bool appliesTo(const InspectorContext& context) const override;
    void refresh(const InspectorContext& context) override;

    // The inspected cue with `change` applied to its descriptor, duration
    // and out point set to frameCount / frameRate (0 without a positive
    // count and rate); none when the cue has no descriptor.
    [[nodiscard]] static std::optional<model::PlaylistItem> applySequenceEdit(
        const model::PlaylistItem& cue, const std::function<void(model::ImageSequenceDescriptor&)>& change);

    [[nodiscard]] QComboBox* frameRatePicker() const { return rate_; }
    [[nodiscard]] SegmentedPicker* alphaPicker() const { return alpha_; }
    [[nodiscard]] SegmentedPicker* missingFramePicker() const { return missing_; }
    [[nodiscard]] SegmentedPicker* pixelFormatPicker() const { return pixel_; }
    [[nodiscard]] QLabel* footerCaption() const { return footerCaption_; }
    [[nodiscard]] QLabel* footerSummary() const { return footerSummary_; }
    [[nodiscard]] QLabel* missingFramesText() const { return missingText_; }

private:
    void edit(const std::function<void(model::ImageSequenceDescriptor&)>& change);

    playout::PlaylistManager& hub_;
    std::unique_ptr<model::PlaylistItem> item_;  // the cue of the last redraw
    QWidget* divider_ = nullptr;
    QLabel* badge_ = nullptr;
    QWidget* box_ = nullptr;
    QLabel* pattern_ = nullptr;
    QLabel* frames_ = nullptr;
    QLabel* total_ = nullptr;
    QWidget* missingRow_ = nullptr;
    QLabel* missingText_ = nullptr;
    QComboBox* rate_ = nullptr;
    SegmentedPicker* alpha_ = nullptr;
    SegmentedPicker* missing_ = nullptr;
    SegmentedPicker* pixel_ = nullptr;
    QLabel* footerCaption_ = nullptr;
    QLabel* footerSummary_ = nullptr;
    QList<QLabel*> captions_;

public:
    ~ImageSequenceInspectorView() override;
};

}  // namespace tv::ui::inspector

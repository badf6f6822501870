#pragma once
// AudioMatrixInspectorView: the crosspoint editor of one channel matrix:
// the eight layout presets, a bank selector for more than 16 outputs and a
// grid of up to two blocks of eight output columns. It changes nothing
// itself: a tapped cell and a chosen preset go to its host, which hands it
// the new matrix. Main thread only.

#include "audio/AudioMatrixInspectorModel.h"

#include <QWidget>

#include <functional>

class QGridLayout;
class QHBoxLayout;
class QPushButton;

namespace tv::ui {

class AudioMatrixInspectorView final : public QWidget {
    Q_OBJECT

public:
    using ToggleCrosspoint = std::function<void(qint64 input, qint64 output)>;
    using ApplyPreset = std::function<void(model::AudioMatrixPreset preset)>;

    AudioMatrixInspectorView(ToggleCrosspoint onToggle, ApplyPreset onPreset, QWidget* parent = nullptr);
    ~AudioMatrixInspectorView() override;

    void setMatrix(const model::AudioChannelMatrix& matrix);
    [[nodiscard]] qint64 selectedBankIndex() const { return bank_; }
    [[nodiscard]] const audio::AudioMatrixInspectorModel& shownModel() const { return model_; }
    [[nodiscard]] QPushButton* presetButton(int index) const { return presets_.at(index); }
    [[nodiscard]] QList<QPushButton*> bankButtons() const { return banks_; }
    // The crosspoint area, and the centre of a cell in its coordinates.
    [[nodiscard]] QWidget* crosspointArea() const;
    [[nodiscard]] std::optional<QPoint> cellCentre(qint64 input, qint64 output) const;

private:
    class CrosspointArea;
    void rebuild();
    void selectBank(qint64 bank);

    ToggleCrosspoint onToggle_;
    ApplyPreset onPreset_;
    model::AudioChannelMatrix matrix_;
    qint64 bank_ = 0;
    audio::AudioMatrixInspectorModel model_;
    QList<QPushButton*> presets_;
    QWidget* bankRow_ = nullptr;
    QHBoxLayout* bankLayout_ = nullptr;
    QList<QPushButton*> banks_;
    CrosspointArea* area_ = nullptr;
};

}  // namespace tv::ui

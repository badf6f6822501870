#pragma once
// EQInspectorView: the cue equaliser editor: a graph with one draggable
// handle per band, the graphic or parametric mode ("Advanced") and, in the
// parametric mode, the band table. It holds no copy of the cue: it reads
// and writes the three equaliser fields through its host's bindings, and
// at the end of a handle drag that changed something it hands its host one
// undo step that restores the start list to the cues the drag edited.
// Main thread only.

#include "audio/EQInspectorRules.h"
#include "model/AppTheme.h"
#include "model/ParametricEQBand.h"

#include <QList>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tv::ui {

class ParametricEQInspectorView;

class EQInspectorView final : public QWidget {
    Q_OBJECT

public:
    struct Bindings {
        std::function<std::vector<float>()> eqBands;
        std::function<void(std::vector<float>)> setEQBands;
        std::function<bool()> isParametricEQEnabled;
        std::function<void(bool)> setParametricEQEnabled;
        std::function<std::vector<model::ParametricEQBand>()> parametricEQBands;
        std::function<void(std::vector<model::ParametricEQBand>)> setParametricEQBands;
        // The cues a drag edits, asked when it starts.
        std::function<QList<QUuid>()> editedCues;
        // The step of a finished drag that changed something; none: no step.
        std::function<void(const audio::EQDragUndoStep& step, const QList<QUuid>& cues)> registerDragUndo;
    };

    explicit EQInspectorView(Bindings bindings, QWidget* parent = nullptr);
    ~EQInspectorView() override;

    // Draws the values the bindings read now.
    void refresh(model::AppTheme theme, double brightness);

    [[nodiscard]] QWidget* graph() const;
    [[nodiscard]] QCheckBox* advancedSwitch() const { return advanced_; }
    [[nodiscard]] QPushButton* resetButton() const { return reset_; }
    [[nodiscard]] ParametricEQInspectorView* bandTable() const { return table_; }
    [[nodiscard]] QLabel* title() const { return title_; }
    // Where handle `index` is drawn, in the graph's coordinates.
    [[nodiscard]] QPointF handlePosition(size_t index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Graph;
    friend class Graph;

    Bindings bindings_;
    audio::EQDragSession session_;
    QList<QUuid> dragCues_;
    Graph* graph_ = nullptr;
    QLabel* title_ = nullptr;
    QCheckBox* advanced_ = nullptr;
    QPushButton* reset_ = nullptr;
    QWidget* labels_ = nullptr;
    QList<QLabel*> captions_;
    ParametricEQInspectorView* table_ = nullptr;
    QColor panel_;
    QColor border_;
};

}  // namespace tv::ui

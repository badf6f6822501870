#pragma once
// ParametricEQInspectorView: the parametric band table, one row per band:
// its power switch, its frequency, gain and Q (written when an entry is
// committed and reads as a finite number in the user's locale; any range),
// and a reset to the band's default. Every edit writes the whole band list
// through the binding. Main thread only.

#include "model/AppTheme.h"
#include "model/ParametricEQBand.h"

#include <QWidget>

#include <functional>
#include <vector>

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace tv::ui {

class ParametricEQInspectorView final : public QWidget {
    Q_OBJECT

public:
    struct Binding {
        std::function<std::vector<model::ParametricEQBand>()> bands;
        std::function<void(std::vector<model::ParametricEQBand>)> setBands;
    };
    static constexpr const char* kExpectation = "A number, such as 1000";

    explicit ParametricEQInspectorView(Binding binding, QWidget* parent = nullptr);
    ~ParametricEQInspectorView() override;

    void refresh(model::AppTheme theme, double brightness);

    [[nodiscard]] int rowCount() const;
    [[nodiscard]] QToolButton* powerSwitch(int row) const;
    // column: 0 frequency, 1 gain, 2 Q.
    [[nodiscard]] QLineEdit* field(int row, int column) const;
    [[nodiscard]] QToolButton* resetButton(int row) const;

private:
    struct Row;
    void rebuildRows(size_t count);
    void write(const std::optional<std::vector<model::ParametricEQBand>>& bands);

    Binding binding_;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<std::unique_ptr<Row>> rows_;
    QList<QWidget*> headings_;
};

}  // namespace tv::ui

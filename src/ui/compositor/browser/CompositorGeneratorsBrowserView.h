#pragma once
// The Generators tab of the media browser: the eight test patterns in
// their three categories, each a row that adds a 10-second looping
// generator layer at the playhead or drags "generator:<pattern>". Main
// thread only.

#include <QWidget>

namespace tv::compositor {
class StageCompositorViewModel;
}

namespace tv::ui {

class CompositorViewState;

class CompositorGeneratorsBrowserView final : public QWidget {
    Q_OBJECT

public:
    static inline const QStringList kCategories = {QStringLiteral("Test Cards & Bars"),
                                                   QStringLiteral("Calibration Grids"),
                                                   QStringLiteral("Solids & Backdrops")};

    // The generators of the editor that `view` belongs to.
    explicit CompositorGeneratorsBrowserView(CompositorViewState& view, QWidget* parent = nullptr);

private:
    compositor::StageCompositorViewModel& model_;
};

}  // namespace tv::ui

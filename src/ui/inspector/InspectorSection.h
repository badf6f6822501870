#pragma once
// InspectorSection: one block of the cue inspector. The frame keeps every
// section it may need and, once per event-loop turn after the hub changed,
// hands each the same context; a section shows the inspected cue's values
// (under signal blockers, so nothing it shows is written back) or hides
// itself when it is not for that cue. Main thread only.

#include "model/AppTheme.h"

#include <QColor>
#include <QWidget>

#include <vector>

namespace tv::model {
struct PlaylistItem;
}
namespace tv::playout {
class PlaylistManager;
}

namespace tv::ui::inspector {

struct InspectorColors {
    QColor primaryText;
    QColor secondaryText;
    QColor divider;
    QColor panel;
    QColor surface;
};
[[nodiscard]] InspectorColors inspectorColors(model::AppTheme theme, double brightness);

struct InspectorContext {
    playout::PlaylistManager& hub;
    const model::PlaylistItem& item;  // the inspected cue or the placeholder
    qsizetype selectedIds = 0;
    std::vector<const model::PlaylistItem*> selectedCues;  // multi-selected, in list order
    InspectorColors colors;
    model::AppTheme theme = model::AppTheme::darkMode;
    double brightness = 0.0;
};

class InspectorSection : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    // Whether the section has anything to show for this context; the frame
    // hides it otherwise and does not refresh it.
    [[nodiscard]] virtual bool appliesTo(const InspectorContext& context) const
    {
        (void)context;
        return true;
    }
    virtual void refresh(const InspectorContext& context) = 0;
};

}  // namespace tv::ui::inspector

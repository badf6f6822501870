#pragma once
// WarpMeshMiniEditorView: the warp section's small editor: draws a layer's
// control grid and reports each drag of a handle as a new normalised
// point; it edits nothing itself. A mesh whose counts lie outside 2...16
// (a stored document may say anything) is not drawn: the editor names it
// and waits for a density choice. Main thread only.

#include "model/ProjectionWarpMesh.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace tv::ui {

class WarpMeshMiniEditorView final : public QWidget {
public:
    using UpdatePoint = std::function<void(qint64 column, qint64 row, QPointF point)>;

    WarpMeshMiniEditorView(UpdatePoint onUpdatePoint, QWidget* parent = nullptr);

    void setMesh(const model::ProjectionWarpMesh& mesh);
    [[nodiscard]] const model::ProjectionWarpMesh& mesh() const { return mesh_; }
    [[nodiscard]] bool isDragging() const { return grabbed_.has_value(); }
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Grab {
        qint64 column;
        qint64 row;
        QPointF pressedAt;
        bool moving;
    };

    UpdatePoint onUpdatePoint_;
    model::ProjectionWarpMesh mesh_;
    std::optional<Grab> grabbed_;
};

}  // namespace tv::ui

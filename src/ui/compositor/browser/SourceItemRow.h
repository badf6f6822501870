#pragma once
// One row of the Generators and Live Capture tabs: an icon tile (or a
// thumbnail), a title over a badge and a subtitle, and an add button while
// the pointer is over it. A double-click and the add button add the
// source; dragging the row offers its payload as plain text, made when the
// drag starts. Main thread only.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace tv::ui {

class SourceItemRow final : public QWidget {
    Q_OBJECT

public:
    struct Content {
        QString key;  // the row's identity in its tab
        QString title;
        QString subtitle;
        QString badge;
        QColor accent;
        QImage thumbnail;   // null: the accent tile
        QString tooltip;
        QString addTooltip;
    };

    SourceItemRow(Content content, QColor primary, QColor secondary, std::function<void()> onAdd,
                  std::function<QString()> payload, QWidget* parent = nullptr);

    [[nodiscard]] const QString& key() const { return content_.key; }
    [[nodiscard]] bool isHovered() const { return hovered_; }
    // The text a drag of this row carries.
    [[nodiscard]] QString dragPayload() const { return payload_(); }
    void add() const { onAdd_(); }
    // The theme's title and subtitle colours.
    void setColours(const QColor& primary, const QColor& secondary);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setHovered(bool hovered);

    Content content_;
    std::function<void()> onAdd_;
    std::function<QString()> payload_;
    QToolButton* addButton_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    bool hovered_ = false;
    QPoint pressPosition_;
    bool pressed_ = false;
};

}  // namespace tv::ui

#pragma once
// DisclosureSection: a titled group that opens and closes its content with
// a click on the title row (a turning triangle beside the title). Closed
// until opened; the open state lives as long as the widget. Main thread.

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QVBoxLayout;

namespace tv::ui {

class DisclosureSection final : public QWidget {
    Q_OBJECT

public:
    explicit DisclosureSection(const QString& title, QWidget* parent = nullptr);

    // Takes ownership of `content`; shown only while open.
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const { return content_; }
    void setOpen(bool open);
    [[nodiscard]] bool isOpen() const { return open_; }
    // The title's and the triangle's colours.
    void setColors(const QColor& title, const QColor& indicator);
    [[nodiscard]] QAbstractButton* header() const;

Q_SIGNALS:
    void openChanged(bool open);

private:
    class Header;
    Header* header_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
    bool open_ = false;
};

}  // namespace tv::ui

#pragma once
// The colours the media browser's tabs draw with, read from the editor's
// theme and its view state's panel colours, the style sheets of their pieces, and BrowserTheming,
// which hands the pieces new colours when the theme changes while they are
// shown. Main thread only.

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <vector>

class QBoxLayout;
class QLabel;
class QWidget;

namespace tv::ui {

class CompositorViewState;

struct BrowserLooks {
    QColor surface;
    QColor panel;
    QColor secondary;
    QColor primary;
    QColor divider;

    [[nodiscard]] static BrowserLooks of(const CompositorViewState& view);
    friend bool operator==(const BrowserLooks&, const BrowserLooks&) = default;
};

// Follows the editor's announcements: when the looks differ from
// the last ones applied, every piece that follows them takes the new ones.
class BrowserTheming final : public QObject {
public:
    explicit BrowserTheming(const CompositorViewState& view, QObject* parent);

    [[nodiscard]] const BrowserLooks& looks() const { return looks_; }
    // Runs `apply` with the looks now and after each change, while `piece`
    // lives.
    void follow(QObject* piece, std::function<void(const BrowserLooks&)> apply);

private:
    void recolourIfChanged();

    struct Follower {
        QPointer<QObject> piece;
        std::function<void(const BrowserLooks&)> apply;
    };
    const CompositorViewState& view_;
    BrowserLooks looks_;
    std::vector<Follower> followers_;
};

[[nodiscard]] QString cssColor(const QColor& color);
// Sets `widget`'s style sheet from the looks now and after each change.
void followStyle(BrowserTheming& theming, QWidget* widget, std::function<QString(const BrowserLooks&)> sheet);

// Adds the strip under a tab's list to `layout`: a count on the left in the
// secondary colour, "Drag onto tracks" on the right. `name` is the strip's
// object name ("filesFooter"); returns the count's label for its text.
QLabel* addBrowserFooter(BrowserTheming& theming, QBoxLayout& layout, const QString& name);

// A tab button or category chip: selected ones in cyan on cyan, the others
// in the secondary colour on white at 4 %.
struct ChipLook {
    QColor text;
    QColor fill;
    QColor outline;  // transparent: none
    friend bool operator==(const ChipLook&, const ChipLook&) = default;
};
[[nodiscard]] ChipLook tabLook(bool selected, const QColor& secondary);
[[nodiscard]] ChipLook chipLook(bool selected, const QColor& secondary);
[[nodiscard]] QString chipStyle(const ChipLook& look, int radius);

// The pane's width bounds in points.
inline constexpr int kMediaBrowserMinWidth = 240;
inline constexpr int kMediaBrowserMaxWidth = 320;

}  // namespace tv::ui

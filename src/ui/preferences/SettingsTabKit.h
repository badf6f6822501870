#pragma once
// What every external-control, stage-sync and watch-folder settings tab is
// built from: the theme's colours (followed live), titled group boxes,
// number fields that show when their text does not read, and a refresh that
// runs at most once per turn of the event loop however many of the
// engines' signals arrive in it. Main thread only.

#include "ui/PanelServices.h"
#include "ui/common/CoalescedRefresh.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace tv::ui {

// A pointer to an owner that goes null when the owner is destroyed, usable
// with the owner's type only declared (made where it is complete).
template <typename T>
class Guarded {
public:
    Guarded() = default;
    Guarded(T* owner, QObject* asObject) : object_(asObject), owner_(owner) {}
    [[nodiscard]] T* get() const { return object_ ? owner_ : nullptr; }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }

private:
    QPointer<QObject> object_;
    T* owner_ = nullptr;
};

enum class TabColor { primary, secondary, divider, panel, green, red, blue, orange, purple };

class SettingsTab : public QWidget {
    Q_OBJECT

public:
    explicit SettingsTab(const PanelServices& services, QWidget* parent = nullptr);

    [[nodiscard]] QColor color(TabColor role) const;
    // `color` as a style-sheet colour.
    [[nodiscard]] static QString css(const QColor& color);
    // Runs refresh() once, at the end of this turn of the event loop.
    void scheduleRefresh();
    // Runs the pending refresh now (tests and the first draw).
    void refreshNow();
    // Raised by each change of theme or brightness: widgets drawn with the
    // colours of an older one are made again.
    [[nodiscard]] int themeGeneration() const { return themeGeneration_; }

protected:
    // Reads every shown value from the owners again.
    virtual void refresh() = 0;

    // A label in `role`'s colour, `pixelSize` px, weight as CSS ("bold", "600" ...).
    QLabel* label(const QString& text, TabColor role, int pixelSize, const char* weight = "normal",
                  bool monospace = false);
    // Keeps `widget`'s style sheet built by `css` from the colours, now and on each theme change.
    void themed(QWidget* widget, std::function<QString()> css);
    // A titled group box; returns its content column.
    QVBoxLayout* group(QBoxLayout* into, const QString& title, int spacing);
    QWidget* divider(double opacity = 1.0);

    PanelServices services_;

private:
    void applyTheme();

    std::vector<std::pair<QPointer<QWidget>, std::function<QString()>>> themed_;
    CoalescedRefresh refreshSoon_{this, [this] { refresh(); }};
    int themeGeneration_ = 0;
};

// A field for a number: while its text does not read it has a red outline
// and a tooltip saying what it expects; the owner decides what reads.
class NumberTextField final : public QLineEdit {
    Q_OBJECT

public:
    NumberTextField(QString expectation, std::function<bool(const QString&)> reads, QWidget* parent = nullptr);
    [[nodiscard]] bool reads() const;
    // The outline for the current text (also on every edit).
    void updateOutline();
    // An action tried to use the text: an empty field is outlined too,
    // until the next edit.
    void markAttempt();

private:
    bool attempted_ = false;
    QString expectation_;
    std::function<bool(const QString&)> reads_;
};

}  // namespace tv::ui

/*
 * Builds the inspector's top strip: a title field with a lock mark, one colour swatch per
 * `kSwatchColors` entry, and a lock button. Each user action goes straight to the view model
 * through `commitTitle`, `setColor` or `toggleLock`. `apply()` pushes the view model's state back
 * into the widgets without echoing it as new edits: the title is set under a signal blocker and
 * left alone while it has focus. `applyColors()` restyles the lock pieces from the theme colours.
 * `view_` is dereferenced on every `apply()`, so it must be non-null by then.
 */
#include "ui/compositor/inspector/ClipHeaderSection.h"

#include "compositor/StageCompositorViewModel.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/CompositorViewState.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/ClipInspectorViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui {

namespace {

// Diameter of the swatch circle. The button is 4 px larger, which leaves a 2-px margin on each
// side for the ring to be drawn in.
constexpr double kClipSwatchSize = 14.0;

// A colour-label swatch: a 14-px circle, white 2-px ring on the clip's colour.
class ColorSwatch final : public QToolButton {
public:
    ColorSwatch(model::CueColor color, QWidget* parent) : QToolButton(parent), color_(color)
    {
        // 14 + 4 gives an 18×18 button with the circle's box at (2, 2) to (16, 16).
        setFixedSize(static_cast<int>(kClipSwatchSize) + 4, static_cast<int>(kClipSwatchSize) + 4);
        setAccessibleName(swatchName(color));
        // `keepOffShowKeys` sets `Qt::NoFocus`, so clicking a swatch never takes keyboard focus.
        keepOffShowKeys(this);
    }
    void setRing(bool selected, const QColor& idle)
    {
        // `apply()` calls this on every refresh. Returning early for an unchanged state avoids
        // scheduling a repaint each time.
        if (selected_ == selected && idle_ == idle)
            return;
        selected_ = selected;
        idle_ = idle;
        update();
    }
    [[nodiscard]] bool isRingSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(2, 2, kClipSwatchSize, kClipSwatchSize);
        // `none` fills nothing and shows only the ring, on a transparent centre.
        if (color_ != model::CueColor::none) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(toQColor(model::color(color_)));
            painter.drawEllipse(circle);
        }
        // A selected swatch gets a 2-px white ring; otherwise the ring is 1 px in the idle colour.
        const double ring = selected_ ? 2.0 : 1.0;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(selected_ ? QColor(Qt::white) : idle_, ring));
        // The stroke is centred on the path, so the ellipse is inset by half the pen width. For a
        // 2-px pen the rect shrinks by 1 px per side, to (3, 3, 12, 12), and the stroke stays
        // inside the 14-px circle.
        painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    }

private:
    model::CueColor color_;
    bool selected_ = false;
    QColor idle_ = Qt::gray;
};

}  // namespace

ClipHeaderSection::ClipHeaderSection(ClipInspectorViewModel& viewModel, const CompositorViewState* view,
                                     QWidget* parent)
    : ClipSection(viewModel, nullptr, parent), view_(view)
{
    build();
}

void ClipHeaderSection::build()
{
    setObjectName(QStringLiteral("clipHeader"));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    auto* first = makeHRow(6);
    title_ = new QLineEdit(this);
    title_->setPlaceholderText(QStringLiteral("Title"));
    title_->setFont(inspectorFont(13, QFont::DemiBold));
    // `textEdited` fires only on user typing, not on `setText`, so each keystroke commits.
    // Programmatic updates in `apply()` do not commit.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) { viewModel_.commitTitle(text); });
    titleLock_ = new QLabel(this);
    titleLock_->setObjectName(QStringLiteral("titleLock"));
    titleLock_->setAccessibleName(QStringLiteral("Locked"));
    first->addWidget(title_, 1);
    first->addWidget(titleLock_);
    rows->addLayout(first);
    auto* second = makeHRow(10);
    // Spacing is 3 px. With each swatch's 2-px margin on both sides, neighbouring circles end up 3
    // + 2 + 2 = 7 px apart.
    auto* swatchRow = makeHRow(7 - 4);  // the swatches' 2-px margins make up the rest
    for (const auto color : kSwatchColors) {
        auto* swatch = new ColorSwatch(color, this);
        // `color` is captured by value, so each swatch sets its own colour label.
        connect(swatch, &QToolButton::clicked, this, [this, color] { viewModel_.setColor(color); });
        swatches_.push_back(swatch);
        swatchRow->addWidget(swatch);
    }
    second->addLayout(swatchRow);
    second->addStretch(1);
    lock_ = makePlainButton(QString(), this);
    lock_->setFont(inspectorFont(9.5, QFont::DemiBold));
    connect(lock_, &QToolButton::clicked, this, [this] { viewModel_.toggleLock(); });
    second->addWidget(lock_);
    rows->addLayout(second);
}

void ClipHeaderSection::apply(const ClipInspectorState& s)
{
    // While the field has focus, the typed text is not overwritten mid-edit. The text comparison
    // also avoids resetting the cursor when nothing changed.
    if (!title_->hasFocus() && title_->text() != s.title) {
        // Blocking signals keeps this `setText` from reaching any connected slot.
        const QSignalBlocker blocker(title_);
        title_->setText(s.title);
    }
    titleLock_->setVisible(s.isLocked);
    // `swatches_` was filled in `kSwatchColors` order, so index `i` names the same colour in both.
    // The `static_cast` holds because only `ColorSwatch` objects are pushed.
    for (std::size_t i = 0; i < swatches_.size(); ++i)
        static_cast<ColorSwatch*>(swatches_[i])
            ->setRing(kSwatchColors[i] == s.color, toQColor(view_->dividerColor()));
    lock_->setText(s.isLocked ? QStringLiteral("Locked") : QStringLiteral("Lock"));
    setToolTipIfDifferent(lock_, s.isLocked ? QStringLiteral("Unlock Clip") : QStringLiteral("Lock Clip"));
    // The accessible name copies the tool tip just set, so it reads "Unlock Clip" while locked.
    setAccessibleNameIfDifferent(lock_, lock_->toolTip());
}

void ClipHeaderSection::applyColors(const ClipSectionColors& colors)
{
    ClipSection::applyColors(colors);
    const bool locked = colors.locked;
    // The lock mark is always red. It is rendered at the widget's device pixel ratio to stay sharp
    // on high-density screens.
    titleLock_->setPixmap(SymbolIcon(Symbol::lock).pixmap(system_color::red(), 14, devicePixelRatioF()));
    const QColor lockText = locked ? system_color::red() : colors.secondary;
    // When locked, the background is the red text colour at 15% alpha.
    const QColor lockBack = locked ? withAlpha(system_color::red(), 0.15) : colors.panel;
    // `HexArgb` writes `#AARRGGBB`, which keeps the alpha of the translucent background that a
    // plain `#RRGGBB` would drop.
    lock_->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: none; border-radius: 4px;"
                                        " padding: 3px 7px; }")
                             .arg(lockText.name(QColor::HexArgb), lockBack.name(QColor::HexArgb)));
    lock_->setIcon(SymbolIcon(locked ? Symbol::lock : Symbol::lockOpen).icon(lockText, 12));
    lock_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

}  // namespace tv::ui

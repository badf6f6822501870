/*
 * Builds the clip inspector's keyframe section: a caption, a keyframe-count label, previous and
 * next jump buttons around a cyan diamond, a Curve menu with one entry per easing, and a Clear All
 * button. Every control forwards straight to ClipInspectorViewModel. apply later refreshes only
 * the count and easing text from ClipInspectorState, and keyframeButton finds the three buttons
 * for callers by their help text or label.
 */
#include "ui/compositor/inspector/ClipAnimationSection.h"

#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/ClipInspectorViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui {

ClipAnimationSection::ClipAnimationSection(ClipInspectorViewModel& viewModel, QWidget* parent)
    : ClipSection(viewModel, nullptr, parent)
{
    // build runs inside the constructor, so every member pointer is set before the first apply.
    build();
}

void ClipAnimationSection::build()
{
    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(4);
    body->addWidget(addCaption(makeInspectorCaption(QStringLiteral("KEYFRAMES & EASING"), this)));
    auto* header = makeHRow(4);
    keyframes_ = new QLabel(this);
    keyframes_->setFont(inspectorFont(10, QFont::Bold, true));
    header->addWidget(keyframes_);
    header->addStretch(1);
    auto* previous = makePlainButton(QStringLiteral("‹"), this);
    previous->setToolTip(QStringLiteral("Jump to Previous Keyframe"));
    connect(previous, &QToolButton::clicked, this, [this] { viewModel_.jumpToPreviousKeyframe(); });
    auto* diamond = new QLabel(this);
    diamond->setPixmap(SymbolIcon(Symbol::diamondFill).pixmap(system_color::cyan(), 10, devicePixelRatioF()));
    auto* next = makePlainButton(QStringLiteral("›"), this);
    next->setToolTip(QStringLiteral("Jump to Next Keyframe"));
    connect(next, &QToolButton::clicked, this, [this] { viewModel_.jumpToNextKeyframe(); });
    header->addWidget(previous);
    header->addWidget(diamond);
    header->addWidget(next);
    body->addLayout(header);

    auto* curve = makeHRow(6);
    auto* caption = new QLabel(QStringLiteral("Curve:"), this);
    caption->setFont(inspectorFont(10, QFont::Medium));
    addCaption(caption);
    curve->addWidget(caption);
    easing_ = makePlainButton(QString(), this);
    easing_->setFont(inspectorFont(9.5, QFont::Medium));
    easing_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(easing_);
    for (const auto easing : model::kAllKeyframeEasings) {
        // Each action captures its own easing value, so choosing it passes exactly that easing to
        // chooseEasing.
        menu->addAction(model::displayName(easing), this, [this, easing] { viewModel_.chooseEasing(easing); });
    }
    easing_->setMenu(menu);
    curve->addWidget(easing_);
    curve->addStretch(1);
    auto* clear = makePlainButton(QStringLiteral("Clear All"), this);
    clear->setFont(inspectorFont(9.5, QFont::DemiBold));
    connect(clear, &QToolButton::clicked, this, [this] { viewModel_.clearAllKeyframes(); });
    curve->addWidget(clear);
    body->addLayout(curve);
    // The order is previous, next, clear. Only the two jump buttons have help text, so Clear All
    // can be found only by its visible text.
    keyframeButtons_ = {previous, next, clear};
    setLabelColor(keyframes_, system_color::cyan());
    setLabelColor(easing_, system_color::cyan());
    setLabelColor(clear, withAlpha(system_color::red(), 0.8));
}

QToolButton* ClipAnimationSection::keyframeButton(const QString& name) const
{
    for (auto* button : keyframeButtons_) {
        // The first match wins, and a name matching no button gives nullptr.
        if (button->toolTip() == name || button->text() == name)
            return button;
    }
    return nullptr;
}

void ClipAnimationSection::apply(const ClipInspectorState& s)
{
    // While animation isn't shown, the label and menu button keep whatever text they last had.
    if (!s.showsAnimation)
        return;
    // The count label only changes when its text differs (3 keyframes reads "3 keyframes"). The
    // easing button's text is reset on every apply.
    setTextIfDifferent(keyframes_, QStringLiteral("%1 keyframes").arg(s.keyframeCount));
    easing_->setText(model::displayName(s.currentEasing));
}

}  // namespace tv::ui

/*
 * Builds the timing controls once and sends every operator edit straight to the view model: the in
 * and out points, the fade lengths and the loop switch. Each of the four number fields reports
 * refused text into one shared notice, which names the field. The notice hides again on the next
 * value edit from any of the four fields, or when apply() sees another layer. apply() sets every
 * control from the state and remembers the layer id to know when to clear the notice.
 */
#include "ui/compositor/inspector/ClipTimingSection.h"

#include "ui/common/ScrubbableNumberField.h"
#include "ui/common/SwitchButton.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/inspector/ClipInspectorRules.h"
#include "ui/compositor/inspector/ClipInspectorViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

namespace tv::ui {

ClipTimingSection::ClipTimingSection(ClipInspectorViewModel& viewModel, QWidget* parent)
    : ClipSection(viewModel, nullptr, parent)
{
    build();
}

void ClipTimingSection::build()
{
    auto* content = this;
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(14);
    // Each group puts a caption registered for recolouring above a row of controls, and adds the
    // group to the body in call order.
    auto group = [&](const QString& caption, QLayout* controls) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        box->addWidget(addCaption(makeInspectorCaption(caption, content)));
        box->addLayout(controls);
        body->addLayout(box);
    };
    track_ = new QLabel(content);
    track_->setFont(inspectorFont(11.5, QFont::DemiBold));
    auto* trackRow = makeHRow(0);
    trackRow->addWidget(track_);
    group(QStringLiteral("TRACK"), trackRow);

    timelineIn_ = new ScrubbableNumberField(0, {0, 3600, 0.1, 1, QStringLiteral("s"), 64}, content);
    timelineOut_ = new ScrubbableNumberField(0, {0, 3600, 0.1, 1, QStringLiteral("s"), 64}, content);
    connect(timelineIn_, &ScrubbableNumberField::valueEdited, this, [this](double v) { viewModel_.setTimelineIn(v); });
    connect(timelineOut_, &ScrubbableNumberField::valueEdited, this,
            [this](double v) { viewModel_.setTimelineOut(v); });
    auto* timeRow = makeHRow(8);
    timeRow->addWidget(timelineIn_);
    timeRow->addWidget(timelineOut_);
    timeRow->addStretch(1);
    group(QStringLiteral("TIMELINE IN / OUT"), timeRow);

    fadeIn_ = new ScrubbableNumberField(0, {0, 60, 0.05, 1, QStringLiteral("s"), 64}, content);
    fadeOut_ = new ScrubbableNumberField(0, {0, 60, 0.05, 1, QStringLiteral("s"), 64}, content);
    connect(fadeIn_, &ScrubbableNumberField::valueEdited, this, [this](double v) { viewModel_.setFadeIn(v); });
    connect(fadeOut_, &ScrubbableNumberField::valueEdited, this, [this](double v) { viewModel_.setFadeOut(v); });
    auto* fadeRow = makeHRow(8);
    fadeRow->addWidget(fadeIn_);
    fadeRow->addWidget(fadeOut_);
    fadeRow->addStretch(1);
    group(QStringLiteral("FADE IN / FADE OUT"), fadeRow);

    notice_ = makeNotice(content);
    // The names become the notice's captions. A refusal in any field shows the notice for that
    // field, and a value edit in any field hides it.
    const std::array<std::pair<ScrubbableNumberField*, const char*>, 4> timingFields{{
        {timelineIn_, "Timeline in"},
        {timelineOut_, "Timeline out"},
        {fadeIn_, "Fade in"},
        {fadeOut_, "Fade out"},
    }};
    for (const auto& [field, name] : timingFields) {
        const QString caption = QString::fromUtf8(name);
        connect(field, &ScrubbableNumberField::textRefused, this,
                [this, field, caption](const QString& typed) { refuseInput(notice_, field, caption, typed); });
        connect(field, &ScrubbableNumberField::valueEdited, notice_, &QWidget::hide);
    }
    body->addWidget(notice_);

    loop_ = new SwitchButton(QStringLiteral("Loop"), content);
    loop_->setTint(system_color::cyan());
    keepOffShowKeys(loop_);
    // The switch's new state goes straight to the view model; apply() later reflects it back.
    connect(loop_, &SwitchButton::clicked, this, [this](bool on) { viewModel_.setLooping(on); });
    body->addWidget(loop_);
}

void ClipTimingSection::apply(const ClipInspectorState& s)
{
    setTextIfDifferent(track_, s.trackName);
    timelineIn_->setValue(s.timelineIn);
    timelineOut_->setValue(s.timelineOut);
    fadeIn_->setValue(s.fadeIn);
    fadeOut_->setValue(s.fadeOut);
    {
        // The blocker keeps the switch silent while it is set from the state, so the refresh does
        // not echo back.
        const QSignalBlocker blocker(loop_);
        loop_->setChecked(s.isLooping);
    }
    // The notice survives refreshes of the same clip and is cleared only when the layer id
    // changes.
    if (s.layerID != noticeLayerID_) {
        noticeLayerID_ = s.layerID;
        notice_->hide();
    }
}

void ClipTimingSection::applyColors(const ClipSectionColors& colors)
{
    ClipSection::applyColors(colors);
    setLabelColor(track_, colors.primary);
    // The loop switch gets both its widget colour and its own label colour.
    setLabelColor(loop_, colors.primary);
    loop_->setLabelColor(colors.primary);
}

}  // namespace tv::ui

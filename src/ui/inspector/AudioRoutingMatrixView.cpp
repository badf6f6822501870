/*
 * A collapsible inspector block: a flat header button toggles a panel holding the crosspoint
 * editor, whose two callbacks pass each crosspoint toggle or preset to the batch operations on the
 * hub. refresh restyles the panel from the theme and loads the inspected cue's matrix into the
 * editor; the expanded flag lives only in this widget.
 */
#include "ui/inspector/AudioRoutingMatrixView.h"

#include "model/PlaylistItem.h"
#include "playout/CueBatchOperations.h"
#include "playout/PlaylistManager.h"
#include "ui/audio/AudioMatrixInspectorView.h"
#include "ui/inspector/SectionParts.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace tv::ui::inspector {

inline constexpr const char* kMatrixTitle = "Multi-Channel Audio Matrix (Dante / AoIP)";

AudioRoutingMatrixView::AudioRoutingMatrixView(playout::PlaylistManager& hub, QWidget* parent)
    : InspectorSection(parent), hub_(hub)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    header_ = new QPushButton(this);
    header_->setFlat(true);
    header_->setAccessibleName(QString::fromLatin1(kMatrixTitle));
    column->addWidget(header_);
    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("matrixPanel"));
    auto* inset = new QVBoxLayout(panel_);
    inset->setContentsMargins(8, 8, 8, 8);
    // Toggles and presets go to CueBatchOperations with the hub, not to the inspected cue
    // directly.
    editor_ = new AudioMatrixInspectorView(
        [this](qint64 input, qint64 output) {
            playout::CueBatchOperations::toggleMatrixCrosspoint(hub_, input, output);
        },
        [this](model::AudioMatrixPreset preset) { playout::CueBatchOperations::applyMatrixPreset(hub_, preset); },
        panel_);
    inset->addWidget(editor_);
    // Hidden to match expanded_ starting false; the header text set below shows the matching
    // collapsed chevron.
    panel_->setVisible(false);
    column->addWidget(panel_);
    // Expanding and collapsing redraw at once: the window lays out again.
    connect(header_, &QPushButton::clicked, this, [this] {
        // The flag is flipped first, then visibility and chevron are both set from it, so the
        // three stay in step.
        expanded_ = !expanded_;
        panel_->setVisible(expanded_);
        header_->setText(QStringLiteral("\u2234  %1    %2")
                             .arg(QString::fromLatin1(kMatrixTitle), expanded_ ? u"\u25b4" : u"\u25be"));
    });
    header_->setText(QStringLiteral("\u2234  %1    \u25be").arg(QString::fromLatin1(kMatrixTitle)));
    header_->setStyleSheet(QStringLiteral("QPushButton { color: rgb(50,173,230); font-weight: bold; font-size: 8pt;"
                                          " border: none; text-align: left; }"));
}

void AudioRoutingMatrixView::refresh(const InspectorContext& context)
{
    const QString style = QStringLiteral("#matrixPanel { background: %1; border-radius: 6px; }")
                              .arg(context.colors.panel.name());
    // Comparing first avoids setting an identical stylesheet, which would make Qt re-polish the
    // panel on every refresh.
    if (panel_->styleSheet() != style)
        panel_->setStyleSheet(style);
    // A cue without its own matrix shows a default-constructed one.
    editor_->setMatrix(context.item.audioChannelMatrix.value_or(model::AudioChannelMatrix()));
}

}  // namespace tv::ui::inspector

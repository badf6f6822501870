/*
 * Builds the inspector's cue ID, title, colour and comment controls and keeps them in step with
 * the selected cues. The constructor lays out four captioned groups. It wires each text field's
 * textEdited to writeSelected and each colour swatch to CueBatchOperations::colorSwatch, so edits
 * go straight into the playlist through hub_. refresh reads the stored values back through
 * readField and recolours the captions from the theme. It also shows the multi-select notes when
 * two or more ids are selected, and repaints every swatch so the current colour carries a ring.
 */
#include "ui/inspector/InspectorMetadataSection.h"

#include "model/CueColor.h"
#include "model/PlaylistItem.h"
#include "playout/CueBatchOperations.h"
#include "playout/PlaylistManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/inspector/CueFieldBinding.h"
#include "ui/inspector/SectionParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui::inspector {
namespace {

// Tooltips and accessible names for the swatches, read at the same index as model::kAllCueColors,
// so both lists must keep the same order and this one at least as many entries.
const char* const kSwatchHelp[] = {"No Color", "Red", "Orange", "Yellow", "Green", "Blue", "Purple", "Pink"};
constexpr int kSwatchSize = 22;

// Paints one 22-pixel swatch. No colour gives an outlined circle crossed by a diagonal stroke in
// the theme's divider and caption colours; any other colour gives a filled disc. The current
// colour adds a white 2-pixel ring inset by one pixel.
QIcon swatchFace(model::CueColor color, bool current, const QColor& divider, const QColor& caption)
{
    QPixmap face(kSwatchSize, kSwatchSize);
    face.fill(Qt::transparent);
    QPainter painter(&face);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 pen width so the outline stays inside the pixmap.
    const QRectF circle(0.75, 0.75, kSwatchSize - 1.5, kSwatchSize - 1.5);
    if (color == model::CueColor::none) {
        painter.setPen(QPen(divider, 1.5));
        painter.drawEllipse(circle);
        painter.setPen(QPen(caption, 1.5));
        painter.drawLine(QPointF(7, 15), QPointF(15, 7));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(toQColor(model::color(color)));
        painter.drawEllipse(QRectF(0, 0, kSwatchSize, kSwatchSize));
    }
    if (current) {
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(1, 1, kSwatchSize - 2, kSwatchSize - 2));
    }
    return QIcon(face);
}

QLineEdit* textField(const QString& placeholder, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    return field;
}

// Keeps the cursor where it is when the model already holds what is shown.
void showText(QLineEdit* field, const QString& text)
{
    if (field->text() == text)
        return;
    // setText still emits textChanged; the blocker keeps refreshes from reaching its listeners.
    const QSignalBlocker blocker(field);
    field->setText(text);
}

}  // namespace

InspectorMetadataSection::InspectorMetadataSection(playout::PlaylistManager& hub, QWidget* parent)
    : InspectorSection(parent), hub_(hub)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Adds one group to the column: the caption on the left, an optional note on the right, and
    // the control below. The note is stored through the given pointer so refresh can show or hide
    // it. Every caption goes into captions_ for theming.
    const auto group = [&](const QString& caption, QLabel** note, const QString& noteText, const QColor& noteColor,
                           QWidget* control) {
        auto* box = new QVBoxLayout;
        box->setSpacing(5);
        auto* row = new QHBoxLayout;
        QLabel* label = makeCaption(caption, this);
        captions_ << label;
        row->addWidget(label);
        row->addStretch(1);
        if (note) {
            *note = makeMultiSelectNote(this, noteText, noteColor);
            row->addWidget(*note);
        }
        box->addLayout(row);
        box->addWidget(control);
        column->addLayout(box);
    };
    cueID_ = textField(QStringLiteral("Cue ID (e.g. Q1)"), this);
    name_ = textField(QStringLiteral("Title"), this);
    comment_ = textField(QStringLiteral("Comments / Notes"), this);
    group(QStringLiteral("CUE ID"), &cueIDNote_, QString::fromLatin1(kMultiSelectNote), QColor(255, 149, 0), cueID_);
    group(QStringLiteral("TITLE"), &nameNote_, QStringLiteral("(Rename all selected)"), QColor(255, 204, 0), name_);

    auto* swatchRow = new QWidget(this);
    auto* swatchLayout = new QHBoxLayout(swatchRow);
    swatchLayout->setContentsMargins(0, 0, 0, 0);
    swatchLayout->setSpacing(8);
    // One button per colour; swatches_ has eight slots and at() throws std::out_of_range if
    // kAllCueColors ever holds more.
    for (size_t i = 0; i < model::kAllCueColors.size(); ++i) {
        auto* button = new QToolButton(swatchRow);
        button->setAutoRaise(true);
        button->setIconSize(QSize(kSwatchSize, kSwatchSize));
        button->setFixedSize(kSwatchSize + 2, kSwatchSize + 2);
        button->setToolTip(QString::fromLatin1(kSwatchHelp[i]));
        button->setAccessibleName(button->toolTip());
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        const model::CueColor color = model::kAllCueColors.at(i);
        connect(button, &QToolButton::clicked, this,
                [this, color] { playout::CueBatchOperations::colorSwatch(hub_, color); });
        swatches_.at(i) = button;
        swatchLayout->addWidget(button);
    }
    swatchLayout->addStretch(1);
    group(QStringLiteral("CUE COLOR"), nullptr, {}, {}, swatchRow);
    group(QStringLiteral("COMMENT"), nullptr, {}, {}, comment_);

    // textEdited fires only on operator input, so the setText calls in refresh never write back.
    // The cue ID passes false where title and comment pass true.
    connect(cueID_, &QLineEdit::textEdited, this, [this](const QString& text) {
        writeSelected(hub_, false, [text](model::PlaylistItem& cue) { cue.cueID = text; });
    });
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        writeSelected(hub_, true, [text](model::PlaylistItem& cue) { cue.name = text; });
    });
    connect(comment_, &QLineEdit::textEdited, this, [this](const QString& text) {
        writeSelected(hub_, true, [text](model::PlaylistItem& cue) { cue.comment = text; });
    });
}

void InspectorMetadataSection::refresh(const InspectorContext& context)
{
    // With two or more ids the cue ID field is disabled and both notes show; zero or one id keeps
    // it editable.
    const bool batch = context.selectedIds >= 2;
    for (QLabel* caption : std::as_const(captions_))
        setTextColor(caption, context.colors.secondaryText);
    cueIDNote_->setVisible(batch);
    nameNote_->setVisible(batch);
    cueID_->setEnabled(context.selectedIds <= 1);
    cueID_->setPlaceholderText(batch ? QStringLiteral("Multiple Cues Selected") : QStringLiteral("Cue ID (e.g. Q1)"));
    name_->setPlaceholderText(batch ? QStringLiteral("Multiple Cues Selected") : QStringLiteral("Title"));
    showText(cueID_, readField(context.hub, &model::PlaylistItem::cueID, QString()));
    showText(name_, readField(context.hub, &model::PlaylistItem::name, QString()));
    showText(comment_, readField(context.hub, &model::PlaylistItem::comment, QString()));
    // Every swatch is repainted on each refresh, since both the theme colours and which colour is
    // current can change; the current colour comes from the inspected cue alone.
    for (size_t i = 0; i < swatches_.size(); ++i) {
        const model::CueColor color = model::kAllCueColors.at(i);
        swatches_.at(i)->setIcon(swatchFace(color, color == context.item.cueColor, context.colors.divider,
                                            context.colors.secondaryText));
    }
}

}  // namespace tv::ui::inspector

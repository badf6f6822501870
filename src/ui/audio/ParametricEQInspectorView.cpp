/*
 * Builds and keeps current the parametric band table: a heading row and one row per band, whose
 * power switch, three value fields and reset each write a whole new band list through the binding.
 * refresh reads the bands, grows or shrinks the rows to match, then copies values and colours into
 * them. Each row's handlers capture the row's index rather than a band, so they act on the list as
 * the binding returns it at the moment of the click or commit. The eqtable helpers compute each
 * new list, and write drops a none result.
 */
#include "ui/audio/ParametricEQInspectorView.h"

#include "audio/ParametricEQBandTable.h"
#include "ui/common/EntryFeedback.h"
#include "ui/common/ThemeColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace tv::ui {
namespace {

using audio::eqtable::BandField;
// The one lookup from a row's column to its band field, shared by the edit handlers and refresh.
constexpr BandField kFields[] = {BandField::frequency, BandField::gain, BandField::q};

// Blue text and outline when the band is enabled, dimmed grey when not; refresh compares the
// returned text with the current sheet before setting it.
QString powerStyle(bool on)
{
    return on ? QStringLiteral("QToolButton { color: rgb(50,173,230); background: rgba(0,0,0,0.2); font-weight: bold;"
                               " border: 1px solid rgba(50,173,230,0.5); border-radius: 4px; }")
              : QStringLiteral("QToolButton { color: rgba(142,142,147,0.5); background: rgba(0,0,0,0.2);"
                               " font-weight: bold; border: 1px solid rgba(142,142,147,0.2); border-radius: 4px; }");
}

}  // namespace

// widget is the row's container and the parent of the other pointers, so deleting it removes the
// whole row.
struct ParametricEQInspectorView::Row {
    QWidget* widget = nullptr;
    QToolButton* power = nullptr;
    std::array<QLineEdit*, 3> fields{};
    QToolButton* reset = nullptr;
};

ParametricEQInspectorView::ParametricEQInspectorView(Binding binding, QWidget* parent)
    : QWidget(parent), binding_(std::move(binding))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(4, 4, 4, 0);
    header->setSpacing(8);
    const QStringList texts = audio::eqtable::headings();
    for (int i = 0; i < texts.size(); ++i) {
        auto* label = new QLabel(texts.at(i), this);
        QFont font = label->font();
        font.setPointSize(9);
        font.setWeight(QFont::Medium);
        label->setFont(font);
        headings_ << label;
        // The first and last headings take the fixed widths of the power switch (22) and reset
        // button (16) below them, and the middle ones stretch like the value fields, so the
        // columns line up.
        if (i == 0) {
            label->setFixedWidth(22);
            label->setAlignment(Qt::AlignCenter);
            header->addWidget(label);
        } else if (i == texts.size() - 1) {
            label->setFixedWidth(16);
            header->addWidget(label);
        } else {
            header->addWidget(label, 1);
        }
    }
    column->addLayout(header);
    // rebuildRows adds rows here, below the heading row.
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(4);
    column->addLayout(rowsLayout_);
}

ParametricEQInspectorView::~ParametricEQInspectorView() = default;

int ParametricEQInspectorView::rowCount() const { return static_cast<int>(rows_.size()); }
QToolButton* ParametricEQInspectorView::powerSwitch(int row) const { return rows_.at(static_cast<size_t>(row))->power; }
QLineEdit* ParametricEQInspectorView::field(int row, int column) const
{
    return rows_.at(static_cast<size_t>(row))->fields.at(static_cast<size_t>(column));
}
QToolButton* ParametricEQInspectorView::resetButton(int row) const { return rows_.at(static_cast<size_t>(row))->reset; }

void ParametricEQInspectorView::write(const std::optional<std::vector<model::ParametricEQBand>>& bands)
{
    // The eqtable helpers return none for an edit they don't accept, and then nothing is written.
    if (bands)
        binding_.setBands(*bands);
}

void ParametricEQInspectorView::rebuildRows(size_t count)
{
    // Rows are removed from the end, and deleting the container deletes its switch, fields and
    // reset with it, so the remaining rows keep their indices.
    while (rows_.size() > count) {
        delete rows_.back()->widget;
        rows_.pop_back();
    }
    while (rows_.size() < count) {
        const size_t index = rows_.size();
        auto row = std::make_unique<Row>();
        row->widget = new QWidget(this);
        row->widget->setObjectName(QStringLiteral("bandRow"));
        // isShadedRow decides from the index alone which rows get the darker background.
        if (audio::eqtable::isShadedRow(index))
            row->widget->setStyleSheet(QStringLiteral("#bandRow { background: rgba(0,0,0,0.15); border-radius: 4px; }"));
        auto* layout = new QHBoxLayout(row->widget);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->setSpacing(8);
        row->power = new QToolButton(row->widget);
        row->power->setText(QStringLiteral("\u23fb"));
        row->power->setFixedSize(22, 22);
        row->power->setAccessibleName(QStringLiteral("On"));
        layout->addWidget(row->power);
        connect(row->power, &QToolButton::clicked, this,
                [this, index] { write(audio::eqtable::bandsWithEnabledToggled(binding_.bands(), index)); });
        for (size_t c = 0; c < 3; ++c) {
            auto* field = new QLineEdit(row->widget);
            QFont font = field->font();
            font.setPointSize(10);
            field->setFont(font);
            layout->addWidget(field, 1);
            row->fields.at(c) = field;
            const BandField which = kFields[c];
            // While typing, only the red outline and tooltip change; nothing is written until
            // editing finishes.
            connect(field, &QLineEdit::textEdited, this, [field](const QString& text) {
                if (audio::eqtable::parseValue(text))
                    clearRefusedEntry(field);
                else
                    markRefusedEntry(field, QString::fromLatin1(kExpectation));
            });
            connect(field, &QLineEdit::editingFinished, this, [this, field, index, which] {
                // The mark is cleared and the modified flag reset so refresh may overwrite this
                // field again; then the entry is written and the stored value read back.
                clearRefusedEntry(field);
                field->setModified(false);
                write(audio::eqtable::bandsWithEntry(binding_.bands(), index, which, field->text()));
                // A refused entry shows the stored value again.
                const std::vector<model::ParametricEQBand> bands = binding_.bands();
                // The index can lie past the end when the written list is shorter than the row
                // count.
                if (index < bands.size()) {
                    // The blocker keeps this programmatic setText from emitting the field's
                    // signals.
                    const QSignalBlocker blocker(field);
                    field->setText(audio::eqtable::formatValue(audio::eqtable::fieldValue(bands[index], which)));
                }
            });
        }
        row->reset = new QToolButton(row->widget);
        row->reset->setText(QStringLiteral("\u21ba"));
        row->reset->setAutoRaise(true);
        row->reset->setFixedWidth(16);
        layout->addWidget(row->reset);
        connect(row->reset, &QToolButton::clicked, this, [this, index] {
            // resetWrites can yield several lists, and each is written through setBands in turn,
            // in order.
            for (std::vector<model::ParametricEQBand>& bands : audio::eqtable::resetWrites(binding_.bands(), index))
                binding_.setBands(std::move(bands));
        });
        rowsLayout_->addWidget(row->widget);
        rows_.push_back(std::move(row));
    }
}

void ParametricEQInspectorView::refresh(model::AppTheme theme, double brightness)
{
    const std::vector<model::ParametricEQBand> bands = binding_.bands();
    // Rows are matched to the band count first, so rows_[i] exists for every band below.
    rebuildRows(bands.size());
    const QColor caption = toQColor(model::secondaryTextColor(theme, brightness));
    for (QWidget* heading : std::as_const(headings_)) {
        QPalette palette = heading->palette();
        palette.setColor(QPalette::WindowText, caption);
        heading->setPalette(palette);
    }
    for (size_t i = 0; i < bands.size(); ++i) {
        Row& row = *rows_[i];
        const QString style = powerStyle(bands[i].isEnabled);
        if (row.power->styleSheet() != style)
            row.power->setStyleSheet(style);
        for (size_t c = 0; c < 3; ++c) {
            QLineEdit* field = row.fields.at(c);
            // A field the operator is typing in keeps its text; once editingFinished clears its
            // modified flag, the next refresh updates it again.
            if (field->hasFocus() && field->isModified())
                continue;
            const QString text = audio::eqtable::formatValue(audio::eqtable::fieldValue(bands[i], kFields[c]));
            // Text is set only when it differs, with signals blocked.
            if (field->text() != text) {
                const QSignalBlocker blocker(field);
                field->setText(text);
            }
        }
        QPalette palette = row.reset->palette();
        palette.setColor(QPalette::ButtonText, caption);
        row.reset->setPalette(palette);
    }
}

}  // namespace tv::ui

/*
 * Shows one channel matrix as preset buttons, a bank selector row and a painted crosspoint grid,
 * and passes taps and preset choices to the host instead of editing the matrix. setMatrix and
 * selectBank store their input and call rebuild. rebuild derives the display model from the matrix
 * and bank, remakes the bank buttons only when they change, then resizes and repaints the grid.
 * Painting, hit testing and cellCentre all walk the same cell geometry through forEachCell, so
 * what is drawn, what is hit and what is reported agree.
 */
#include "ui/audio/AudioMatrixInspectorView.h"

#include "ui/common/ThemeColors.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tv::ui {
namespace {

// Pixel layout of the grid; sizeHint and forEachCell both build on these, so the fixed height that
// rebuild sets follows any change here.
constexpr int kAreaPadding = 6;
constexpr int kRowSpacing = 3;
constexpr int kCellHeight = 14;
constexpr int kLabelWidth = 16;
constexpr int kColumnSpacing = 2;
constexpr int kAreaHeaderHeight = 10;
constexpr int kDividerHeight = 5;

}  // namespace

// Draws the blocks of the shown model and turns a tap into a crosspoint.
class AudioMatrixInspectorView::CrosspointArea final : public QWidget {
public:
    explicit CrosspointArea(AudioMatrixInspectorView& view) : QWidget(&view), view_(view)
    {
        // The width expands, but the height is fixed: rebuild pins it to sizeHint after every
        // model change.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // Top and bottom padding, plus for each block an optional divider band, the header, and
        // one cell plus spacing per row. For example, one block of 8 rows with no divider gives 12
        // + 10 + 8 × 17 = 158 px. The last row's trailing spacing takes the place of the spacing
        // below the header.
        int height = 2 * kAreaPadding;
        for (const audio::CrosspointBlock& block : view_.model_.blocks) {
            if (block.hasDividerAbove)
                height += kDividerHeight + kRowSpacing;
            height += kAreaHeaderHeight + static_cast<int>(block.rows.size()) * (kCellHeight + kRowSpacing);
        }
        return {200, height};
    }

    // The cell rectangles of the shown blocks, with their crosspoints.
    template <typename Visit>
    void forEachCell(Visit visit) const
    {
        // Calls visit.header once per block, then visit.rowLabel and visit.cell for each row and
        // cell, from top to bottom. It uses the same y advance that sizeHint sums.
        int y = kAreaPadding;
        const int columnsWidth = width() - 2 * kAreaPadding - kLabelWidth - kColumnSpacing;
        for (const audio::CrosspointBlock& block : view_.model_.blocks) {
            if (block.hasDividerAbove)
                y += kDividerHeight + kRowSpacing;
            const auto columns = static_cast<int>(audio::AudioMatrixInspectorModel::kOutputsPerBlock);
            // The column width comes from kOutputsPerBlock, not from the row's cell count, so a
            // block with fewer outputs keeps the same columns and leaves the right side empty. For
            // example, at width 200 with eight columns: (170 − 7 × 2) / 8 = 19.5 px.
            const double cellWidth = (columnsWidth - (columns - 1) * kColumnSpacing) / double(columns);
            visit.header(block, y, cellWidth);
            y += kAreaHeaderHeight + kRowSpacing;
            for (const audio::CrosspointRow& row : block.rows) {
                visit.rowLabel(row, y);
                for (size_t c = 0; c < row.cells.size(); ++c) {
                    // Cell c starts after the label column and c earlier columns with their gaps.
                    // With 19.5 px cells, cell 2 starts at 6 + 16 + 2 + 2 × 21.5 = 67.
                    const double x = kAreaPadding + kLabelWidth + kColumnSpacing + c * (cellWidth + kColumnSpacing);
                    visit.cell(row.cells[c], QRectF(x, y, cellWidth, kCellHeight));
                }
                y += kCellHeight + kRowSpacing;
            }
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath background;
        background.addRoundedRect(QRectF(rect()), 4, 4);
        painter.fillPath(background, QColor(0, 0, 0, 89));
        QFont font = painter.font();
        font.setPointSizeF(7);
        font.setBold(true);
        painter.setFont(font);
        struct Painter {
            QPainter& p;
            int left;
            int right;
            void header(const audio::CrosspointBlock& block, int y, double cellWidth) const
            {
                // y is already past the divider band, so the hairline is drawn back at y −
                // kDividerHeight, inside that band.
                if (block.hasDividerAbove)
                    p.fillRect(QRectF(left, y - kDividerHeight, right - left, 1), QColor(142, 142, 147, 77));
                p.setPen(system_color::grey());
                // The input header fills the label column. Output headers use the cells' x
                // formula, so they line up with their columns.
                p.drawText(QRectF(left, y, kLabelWidth, kAreaHeaderHeight), Qt::AlignCenter,
                           QString::fromLatin1(audio::AudioMatrixInspectorModel::kInputHeader));
                for (size_t c = 0; c < block.outputHeaders.size(); ++c)
                    p.drawText(QRectF(left + kLabelWidth + kColumnSpacing + c * (cellWidth + kColumnSpacing), y,
                                      cellWidth, kAreaHeaderHeight),
                               Qt::AlignCenter, block.outputHeaders[c]);
            }
            void rowLabel(const audio::CrosspointRow& row, int y) const
            {
                p.setPen(system_color::grey());
                p.drawText(QRectF(left, y, kLabelWidth + 4, kCellHeight), Qt::AlignVCenter | Qt::AlignLeft, row.label);
            }
            void cell(const audio::CrosspointCell& cell, const QRectF& box) const
            {
                QPainterPath path;
                path.addRoundedRect(box, 2, 2);
                p.fillPath(path, cell.isLit ? system_color::cyan() : QColor(255, 255, 255, 15));
                if (!cell.markText.isEmpty()) {
                    p.setPen(Qt::black);
                    p.drawText(box, Qt::AlignCenter, cell.markText);
                }
            }
        };
        forEachCell(Painter{painter, kAreaPadding, width() - kAreaPadding});
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // Any mouse button counts as a tap. Cells are separated by spacing, so a press in a gap or
        // on a label finds no cell. With no cell or no callback, nothing is reported.
        struct Hit {
            QPointF at;
            std::optional<std::pair<qint64, qint64>>* found;
            void header(const audio::CrosspointBlock&, int, double) const {}
            void rowLabel(const audio::CrosspointRow&, int) const {}
            void cell(const audio::CrosspointCell& cell, const QRectF& box) const
            {
                if (box.contains(at))
                    *found = std::make_pair(cell.input, cell.output);
            }
        };
        std::optional<std::pair<qint64, qint64>> found;
        forEachCell(Hit{event->position(), &found});
        if (found && view_.onToggle_)
            view_.onToggle_(found->first, found->second);
    }

private:
    AudioMatrixInspectorView& view_;
};

AudioMatrixInspectorView::AudioMatrixInspectorView(ToggleCrosspoint onToggle, ApplyPreset onPreset, QWidget* parent)
    : QWidget(parent), onToggle_(std::move(onToggle)), onPreset_(std::move(onPreset))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(4);
    grid->setHorizontalSpacing(4);
    // The preset buttons are made once, from the bank-0 model of the matrix as it stands at
    // construction. rebuild remakes only the bank row and the grid.
    const audio::AudioMatrixInspectorModel first = audio::makeAudioMatrixInspectorModel(matrix_, 0);
    for (int i = 0; i < static_cast<int>(first.presetButtons.size()); ++i) {
        const audio::AudioMatrixPresetButton& preset = first.presetButtons[static_cast<size_t>(i)];
        auto* button = new QPushButton(preset.label, this);
        button->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,0.07);"
                                             " border: none; border-radius: 3px; padding: 3px 4px;"
                                             " font-size: 8.5pt; font-weight: 500; }"));
        button->setMinimumWidth(10);
        // The host's callback runs first. Then the bank is picked from the chosen preset and the
        // bank that was shown.
        connect(button, &QPushButton::clicked, this, [this, which = preset.preset] {
            if (onPreset_)
                onPreset_(which);
            selectBank(audio::bankIndexAfterPreset(which, bank_));
        });
        presets_ << button;
        // Two presets per row: preset 5 goes to row 2, column 1.
        grid->addWidget(button, i / 2, i % 2);
    }
    column->addLayout(grid);
    bankRow_ = new QWidget(this);
    bankLayout_ = new QHBoxLayout(bankRow_);
    bankLayout_->setContentsMargins(0, 2, 0, 0);
    bankLayout_->setSpacing(4);
    column->addWidget(bankRow_);
    area_ = new CrosspointArea(*this);
    column->addWidget(area_);
    rebuild();
}

AudioMatrixInspectorView::~AudioMatrixInspectorView() = default;

QWidget* AudioMatrixInspectorView::crosspointArea() const { return area_; }

void AudioMatrixInspectorView::setMatrix(const model::AudioChannelMatrix& matrix)
{
    // An equal matrix changes nothing. A new matrix keeps the selected bank, because bank_ is not
    // reset here.
    if (matrix == matrix_)
        return;
    matrix_ = matrix;
    rebuild();
}

void AudioMatrixInspectorView::selectBank(qint64 bank)
{
    if (bank == bank_)
        return;
    bank_ = bank;
    rebuild();
}

void AudioMatrixInspectorView::rebuild()
{
    audio::AudioMatrixInspectorModel next = audio::makeAudioMatrixInspectorModel(matrix_, bank_);
    // The bank row is torn down and remade only when the new bank buttons differ from the shown
    // ones, or when banks_ is empty. banks_ is empty on the first build, and also for a model with
    // no bank buttons, which then remakes the row each time.
    if (next.bankButtons != model_.bankButtons || banks_.isEmpty()) {
        // Removes every item, including the caption and the stretch; a stretch item has no widget,
        // so a null pointer is deleted.
        while (QLayoutItem* old = bankLayout_->takeAt(0)) {
            delete old->widget();
            delete old;
        }
        banks_.clear();
        auto* caption = new QLabel(QString::fromLatin1(audio::AudioMatrixInspectorModel::kBankCaption), bankRow_);
        caption->setStyleSheet(QStringLiteral("color: rgb(142,142,147); font-size: 8pt; font-weight: bold;"));
        bankLayout_->addWidget(caption);
        for (const audio::AudioMatrixBankButton& bank : next.bankButtons) {
            auto* button = new QPushButton(bank.label, bankRow_);
            button->setStyleSheet(
                bank.isSelected
                    ? QStringLiteral("QPushButton { color: white; background: rgba(175,82,222,0.4); border: none;"
                                     " border-radius: 3px; padding: 2px 5px; font-size: 8pt; font-weight: bold; }")
                    : QStringLiteral("QPushButton { color: rgb(142,142,147); background: rgba(255,255,255,0.06);"
                                     " border: none; border-radius: 3px; padding: 2px 5px; font-size: 8pt; }"));
            connect(button, &QPushButton::clicked, this, [this, index = bank.index] { selectBank(index); });
            banks_ << button;
            bankLayout_->addWidget(button);
        }
        bankLayout_->addStretch(1);
    }
    bankRow_->setVisible(next.showsBankSelector);
    // model_ must be replaced before the height is taken, because sizeHint reads the shown model.
    model_ = std::move(next);
    area_->updateGeometry();
    // The height is pinned to sizeHint, so the layout gives the grid exactly the rows it draws,
    // growing or shrinking with the block and row count.
    area_->setFixedHeight(area_->sizeHint().height());
    area_->update();
}

std::optional<QPoint> AudioMatrixInspectorView::cellCentre(qint64 input, qint64 output) const
{
    struct Find {
        qint64 input;
        qint64 output;
        std::optional<QPoint>* found;
        void header(const audio::CrosspointBlock&, int, double) const {}
        void rowLabel(const audio::CrosspointRow&, int) const {}
        void cell(const audio::CrosspointCell& cell, const QRectF& box) const
        {
            if (cell.input == input && cell.output == output)
                *found = box.center().toPoint();
        }
    };
    // Returns the centre of the cell for this input and output, in crosspoint-area coordinates at
    // the area's current width. Returns nullopt when the pair is not in the shown blocks, such as
    // an output on another bank.
    std::optional<QPoint> found;
    area_->forEachCell(Find{input, output, &found});
    return found;
}

}  // namespace tv::ui

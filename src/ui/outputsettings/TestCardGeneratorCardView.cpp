/*
 * Builds a card whose controls only call setters on the UI state controller. Two header pills
 * toggle animation and the global pattern overlay. A six-column grid of tiles selects a pattern by
 * its key and turns the overlay on, and a banner row edits the monoscope text. The controls change
 * appearance only when the controller's changed signal asks the refresh gate, built with refresh()
 * as its callback, to refresh; refresh() then repaints every control from the state. Tiles are
 * appended to tiles_ in table order, so a tile index and a testCardTiles() index name the same
 * entry.
 */
#include "ui/outputsettings/TestCardGeneratorCardView.h"

#include "app/UIStateController.h"
#include "ui/common/ThemeColors.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace tv::ui {

// Returns a reference to a function-local static, so the table is built on the first call and
// every caller reads the same 24 entries. The third column is the key stored as the selected
// pattern; the first column is only the caption.
const std::array<TestCardTile, 24>& testCardTiles()
{
    static const std::array<TestCardTile, 24> tiles{{
        {"Auto-Cycle", Symbol::shuffle, "Random"},
        {"EBU Bars", Symbol::chartBars, "EBUBars"},
        {"ARIB Bars", Symbol::chartBars, "ARIBBars"},
        {"Monoscope", Symbol::radioWaves, "Monoscope"},
        {"Align Grid", Symbol::squareGrid, "Grid"},
        {"Crosshair", Symbol::target, "Crosshair"},
        {"10-Step Grey", Symbol::chartBars, "Staircase"},
        {"PLUGE Win", Symbol::windowOnRectangle, "PLUGE"},
        {"Luma Grad", Symbol::brightness, "Gradient"},
        {"Safe Area", Symbol::fullScreen, "SafeArea"},
        {"100% White", Symbol::squareFill, "WhiteField"},
        {"0% Black", Symbol::square, "BlackField"},
        {"Zone Plate", Symbol::target, "ZonePlate"},
        {"Multiburst V", Symbol::arrowUpDown, "LinesV"},
        {"Multiburst H", Symbol::arrowsUpDown, "LinesH"},
        {"BOWTIE", Symbol::waveform, "Bowtie"},
        {"Checker", Symbol::squareSplit, "Checkerboard"},
        {"Video Noise", Symbol::sparkles, "VideoNoise"},
        {"RGB Circles", Symbol::circleFill, "RGBCircles"},
        {"CMY Circles", Symbol::circle, "CMYCircles"},
        {"100% Red", Symbol::squareFill, "RedField"},
        {"100% Green", Symbol::squareFill, "GreenField"},
        {"100% Blue", Symbol::squareFill, "BlueField"},
        {"100% Yellow", Symbol::squareFill, "YellowField"},
    }};
    return tiles;
}

namespace {

// Compared with the selected pattern in refresh() to decide whether the banner row shows; it must
// equal the Monoscope tile's key in the table above.
const QString kMonoscope = QStringLiteral("Monoscope");

// On gives the accent at 30% alpha followed by the accent twice; off gives white at 6% alpha,
// white and transparent. Both leave the fourth colour default-constructed and pass true as the
// last member.
CardButton::Look pillLook(bool on, const QColor& accent)
{
    if (on)
        return {withAlpha(accent, 0.3), accent, accent, QColor(), true};
    return {QColor::fromRgbF(1, 1, 1, 0.06F), Qt::white, Qt::transparent, QColor(), true};
}

}  // namespace

TestCardGeneratorCardView::TestCardGeneratorCardView(app::UIStateController& interfaceState, QWidget* parent)
    : CardFrame(16, 14, 12, parent), state_(interfaceState), gate_(this, [this] { refresh(); })
{
    setColors(generatorCardFill(), generatorCardOutline());
    // The frame is handed the gate built above, whose callback is refresh().
    setRefreshGate(&gate_);
    auto* header = new QHBoxLayout;
    header_ = new CardHeader(Symbol::squareGrid, QStringLiteral("INSTANT TEST CARD GENERATOR"), this);
    header_->setColors(system_color::yellow(), Qt::white);
    header->addWidget(header_);
    header->addStretch(1);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    animate_ = new CardButton(QStringLiteral("Animate"), Symbol::pause, this);
    // Toggles from the state's current value; the pill's look only follows once the state reports
    // the change and refresh() runs.
    connect(animate_, &QAbstractButton::clicked, this,
            [this] { state_.setAnimateTestPattern(!state_.animateTestPattern()); });
    active_ = new CardButton(QStringLiteral("Test Card Active"), Symbol::square, this);
    connect(active_, &QAbstractButton::clicked, this,
            [this] { state_.setGlobalPatternOverlay(!state_.globalPatternOverlay()); });
    pills->addWidget(animate_);
    pills->addWidget(active_);
    header->addLayout(pills);
    stack()->addLayout(header);

    auto* grid = new QGridLayout;
    grid->setSpacing(6);
    // Tile i goes to row i / 6, column i % 6, so the 24 entries fill four rows of six; tile 7
    // lands at row 1, column 1.
    for (int i = 0; i < int(testCardTiles().size()); ++i) {
        const TestCardTile& entry = testCardTiles()[size_t(i)];
        auto* tile = new CardButton(QString::fromUtf8(entry.title), entry.symbol, this);
        tile->setStacked(true);
        tile->setFontPixels(10);
        tile->setPadding(4, 8);
        // An ignored horizontal size hint lets the equal column stretches set the tile widths
        // instead of each caption's length.
        tile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        // The key is captured by value so each tile's lambda keeps its own copy; keys are read as
        // Latin-1 while titles are read as UTF-8.
        const QString key = QString::fromLatin1(entry.key);
        // A tile click selects its pattern and forces the overlay on, never off; only the Test
        // Card Active pill turns the overlay off.
        connect(tile, &QAbstractButton::clicked, this, [this, key] {
            state_.setSelectedTestPattern(key);
            state_.setGlobalPatternOverlay(true);
        });
        grid->addWidget(tile, i / 6, i % 6);
        tiles_.append(tile);
    }
    for (int column = 0; column < 6; ++column)
        grid->setColumnStretch(column, 1);
    stack()->addLayout(grid);

    // The label and field sit in their own widget so refresh() can show or hide the whole row with
    // one call.
    bannerRow_ = new QWidget(this);
    auto* banner = new QHBoxLayout(bannerRow_);
    banner->setContentsMargins(0, 4, 0, 0);
    banner->setSpacing(10);
    auto* label = new QLabel(QStringLiteral("Monoscope Banner:"), bannerRow_);
    label->setFont(patchBayFont(11, QFont::Bold));
    setLabelColor(label, system_color::grey());
    banner_ = new QLineEdit(bannerRow_);
    banner_->setFrame(false);
    banner_->setPlaceholderText(QStringLiteral("MONOSCOPE PM5544 (Client/Event Name)"));
    banner_->setFont(patchBayFont(12, QFont::Normal, true));
    banner_->setTextMargins(6, 6, 6, 6);
    QPalette palette = banner_->palette();
    palette.setColor(QPalette::Text, system_color::yellow());
    palette.setColor(QPalette::Base, QColor::fromRgbF(1, 1, 1, 0.08F));
    banner_->setPalette(palette);
    // textEdited fires only for user edits, not for setText, so writing the state's text back in
    // refresh() does not feed into the state again.
    connect(banner_, &QLineEdit::textEdited, this, [this](const QString& text) { state_.setMonoscopeCustomText(text); });
    // Once the field loses focus, refresh() no longer skips it and can replace the typed text with
    // the state's text.
    connect(banner_, &QLineEdit::editingFinished, this, [this] { gate_.request(); });
    banner->addWidget(label);
    banner->addWidget(banner_, 1);
    stack()->addWidget(bannerRow_);

    // Every state change requests a refresh, not only the test-card ones.
    connect(&state_, &app::UIStateController::changed, this, [this] { gate_.request(); });
    // The first refresh runs directly, so the controls match the state before any change arrives.
    refresh();
}

// Searches the table linearly and returns the button at the same index. A key that is not in the
// table gives nullptr; with duplicate keys the first match would win.
CardButton* TestCardGeneratorCardView::tileForKey(const QString& key) const
{
    for (int i = 0; i < int(testCardTiles().size()); ++i)
        if (QLatin1String(testCardTiles()[size_t(i)].key) == key)
            return tiles_[i];
    return nullptr;
}

// The index must lie within the table's 24 entries, because the table is indexed without a check.
bool TestCardGeneratorCardView::isHighlighted(int index) const
{
    return state_.globalPatternOverlay() &&
           state_.selectedTestPattern() == QLatin1String(testCardTiles()[size_t(index)].key);
}

// Sets every control's look from the current state on each call, so the result does not depend on
// which change triggered the refresh.
void TestCardGeneratorCardView::refresh()
{
    const bool animated = state_.animateTestPattern();
    animate_->setLook(pillLook(animated, system_color::green()));
    // The symbol shows the current mode: play while animation is on, pause while it is off.
    animate_->setSymbol(animated ? Symbol::play : Symbol::pause);
    const bool active = state_.globalPatternOverlay();
    active_->setLook(pillLook(active, system_color::yellow()));
    active_->setSymbol(active ? Symbol::checkmark : Symbol::square);
    const QColor yellow = system_color::yellow();
    for (int i = 0; i < tiles_.size(); ++i) {
        tiles_[i]->setLook(isHighlighted(i)
                               ? CardButton::Look{withAlpha(yellow, 0.2), yellow, yellow, yellow, true}
                               : CardButton::Look{QColor::fromRgbF(1, 1, 1, 0.05F), Qt::white,
                                                  QColor::fromRgbF(1, 1, 1, 0.08F), system_color::grey(), false});
    }
    // The row shows whenever the Monoscope key is selected, even while the overlay is off, because
    // the overlay is not checked here.
    const bool monoscope = state_.selectedTestPattern() == kMonoscope;
    bannerRow_->setVisible(monoscope);
    // The field is left alone while it has focus, so typing is never overwritten. The text
    // comparison also skips setText when the texts already match, since setText moves the cursor.
    if (!banner_->hasFocus() && banner_->text() != state_.monoscopeCustomText())
        banner_->setText(state_.monoscopeCustomText());
}

}  // namespace tv::ui

/*
 * Builds a card of chips that write the audio engine's tone properties directly: a header switch
 * toggles the tone, eight type chips sit in rows sized by kTypeRows, and two side-by-side sections
 * hold the level and channel chips. Each chip is appended to a list in the same order as its
 * table. refresh() gives a chip the selected look when the engine's current value equals that
 * chip's table entry. The engine's four tone change signals request a refresh through the gate, so
 * the looks follow the engine's values rather than the clicks.
 */
#include "ui/outputsettings/ToneGeneratorSettingsCardView.h"

#include "audio/AudioEngine.h"
#include "ui/common/ThemeColors.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>

namespace tv::ui {

namespace {

// Pairs a chip caption with the key that is sent to the engine and compared with the engine's
// value in refresh().
struct Option {
    const char* label;
    const char* key;
};

// Rows of 3, 2 and 3 columns.
constexpr std::array<Option, 8> kTypes{{
    {"400 Hz Sine", "400Hz"},
    {"1 kHz Sine", "1kHz"},
    {"5 kHz Sine", "5kHz"},
    {"Sweep 20Hz - 20kHz", "Sweep20-20k"},
    {"Sweep 1kHz - 10kHz", "Sweep1k-10k"},
    {"Pink Noise", "PinkNoise"},
    {"White Noise", "WhiteNoise"},
    {"Brown Noise", "BrownNoise"},
}};
// Columns per type row. Their sum must equal the 8 entries of kTypes, because the constructor
// walks kTypes with one running index across all the rows.
constexpr std::array<int, 3> kTypeRows{3, 2, 3};

// dbfs is both sent to the engine and compared exactly with the engine's level in refresh().
struct Level {
    const char* label;
    double dbfs;
};
constexpr std::array<Level, 4> kLevels{{{"-18 EBU", -18.0}, {"-20 SMPTE", -20.0}, {"-12 dB", -12.0}, {"-6 dB", -6.0}}};
constexpr std::array<Option, 4> kChannels{
    {{"L + R", "Stereo"}, {"Left Only", "Left"}, {"Right Only", "Right"}, {"Alt L/R", "Alternating"}}};

// Chips have no symbol, a fixed height of 28 px and an ignored width, so they share a row's width
// through the column stretches.
CardButton* chip(const QString& label, QWidget* parent)
{
    auto* button = new CardButton(label, std::nullopt, parent);
    button->setPadding(4, 0);
    button->setFixedHeight(28);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return button;
}

// isSelectedLook compares a chip's look with chipLook(true), so the selected look must stay
// exactly what this returns for true.
CardButton::Look chipLook(bool selected)
{
    const QColor cyan = system_color::cyan();
    if (selected)
        return {withAlpha(cyan, 0.2), cyan, cyan, QColor(), true};
    return {QColor::fromRgbF(1, 1, 1, 0.05F), QColor::fromRgbF(1, 1, 1, 0.85F), QColor::fromRgbF(1, 1, 1, 0.08F),
            QColor(), false};
}

// Returns a new grid for the caller to add to a layout, which then takes ownership of it.
QGridLayout* grid()
{
    auto* layout = new QGridLayout;
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(6);
    return layout;
}

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(patchBayFont(10, QFont::Bold, true));
    setLabelColor(label, QColor::fromRgbF(1, 1, 1, 0.6F));
    return label;
}

}  // namespace

ToneGeneratorSettingsCardView::ToneGeneratorSettingsCardView(audio::AudioEngine& engine, QWidget* parent)
    : CardFrame(14, 12, 12, parent), engine_(engine), gate_(this, [this] { refresh(); })
{
    setColors(generatorCardFill(), generatorCardOutline());
    setRefreshGate(&gate_);
    auto* header = new QHBoxLayout;
    header_ = new CardHeader(Symbol::waveform, QStringLiteral("BROADCAST AUDIO TONE GENERATOR"), this);
    header_->setColors(system_color::cyan(), Qt::white);
    header->addWidget(header_);
    header->addStretch(1);
    // Starts with the muted caption and symbol; the refresh() at the end of the constructor sets
    // the engine's real state.
    active_ = new CardButton(QStringLiteral("Tone Muted"), Symbol::speakerSlash, this);
    active_->setPadding(12, 5);
    connect(active_, &QAbstractButton::clicked, this,
            [this] { engine_.setToneGeneratorActive(!engine_.toneGeneratorActive()); });
    header->addWidget(active_);
    stack()->addLayout(header);

    auto* typeRows = new QVBoxLayout;
    typeRows->setSpacing(6);
    // next runs across all the rows: rows of 3, 2 and 3 take kTypes entries 0 to 2, 3 to 4 and 5
    // to 7.
    size_t next = 0;
    for (const int columns : kTypeRows) {
        // Each row is its own grid, so the two-chip row spreads its chips over the full width
        // instead of lining up with the three-column rows.
        QGridLayout* row = grid();
        for (int column = 0; column < columns; ++column, ++next) {
            const Option& option = kTypes[next];
            CardButton* button = chip(QString::fromLatin1(option.label), this);
            const QString key = QString::fromLatin1(option.key);
            // The engine is switched on only when it is inactive; an active tone just changes
            // type.
            connect(button, &QAbstractButton::clicked, this, [this, key] {
                engine_.setSelectedToneType(key);
                if (!engine_.toneGeneratorActive())
                    engine_.setToneGeneratorActive(true);
            });
            row->addWidget(button, 0, column);
            row->setColumnStretch(column, 1);
            types_.append(button);
        }
        typeRows->addLayout(row);
    }
    stack()->addLayout(typeRows);

    // A one-pixel line painted with its palette's Window colour; autoFillBackground is needed for
    // that colour to be drawn.
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, QColor::fromRgbF(1, 1, 1, 0.08F));
    divider->setPalette(dividerPalette);
    auto* dividerHolder = new QVBoxLayout;
    dividerHolder->setContentsMargins(0, 1, 0, 1);
    dividerHolder->addWidget(divider);
    stack()->addLayout(dividerHolder);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(14);
    // Captures by reference and adds a titled column with a two-column chip grid to columns. The
    // trailing stretch keeps the chips at the top when the other column is taller.
    const auto section = [&](const QString& title) {
        auto* column = new QVBoxLayout;
        column->setSpacing(6);
        column->addWidget(sectionTitle(title, this));
        QGridLayout* chips = grid();
        chips->setColumnStretch(0, 1);
        chips->setColumnStretch(1, 1);
        column->addLayout(chips);
        column->addStretch(1);
        columns->addLayout(column, 1);
        return chips;
    };
    QGridLayout* levelGrid = section(QStringLiteral("REFERENCE LEVEL (dBFS)"));
    // The four levels fill a 2 x 2 grid; index 3 lands at row 1, column 1.
    for (int i = 0; i < int(kLevels.size()); ++i) {
        CardButton* button = chip(QString::fromLatin1(kLevels[size_t(i)].label), this);
        const double dbfs = kLevels[size_t(i)].dbfs;
        // Level and channel chips only set their value; unlike type chips, they never switch the
        // tone on.
        connect(button, &QAbstractButton::clicked, this, [this, dbfs] { engine_.setSelectedToneLevelDB(dbfs); });
        levelGrid->addWidget(button, i / 2, i % 2);
        levels_.append(button);
    }
    QGridLayout* channelGrid = section(QStringLiteral("CHANNEL ROUTING"));
    for (int i = 0; i < int(kChannels.size()); ++i) {
        CardButton* button = chip(QString::fromLatin1(kChannels[size_t(i)].label), this);
        const QString key = QString::fromLatin1(kChannels[size_t(i)].key);
        connect(button, &QAbstractButton::clicked, this, [this, key] { engine_.setSelectedToneChannel(key); });
        channelGrid->addWidget(button, i / 2, i % 2);
        channels_.append(button);
    }
    stack()->addLayout(columns);

    // Only these four signals request a refresh, so a change to any other engine property leaves
    // the card as it is.
    const auto later = [this] { gate_.request(); };
    connect(&engine_, &audio::AudioEngine::toneGeneratorActiveChanged, this, later);
    connect(&engine_, &audio::AudioEngine::selectedToneTypeChanged, this, later);
    connect(&engine_, &audio::AudioEngine::selectedToneLevelDBChanged, this, later);
    connect(&engine_, &audio::AudioEngine::selectedToneChannelChanged, this, later);
    refresh();
}

// A chip counts as selected only if its look equals the selected chip look exactly, by Look's
// equality.
bool ToneGeneratorSettingsCardView::isSelectedLook(const CardButton& chip) { return chip.look() == chipLook(true); }

// Chip i in each list is compared with entry i of its table, so the lists must keep table order.
void ToneGeneratorSettingsCardView::refresh()
{
    const bool on = engine_.toneGeneratorActive();
    const QColor cyan = system_color::cyan();
    active_->setCaption(on ? QStringLiteral("Tone Active") : QStringLiteral("Tone Muted"));
    active_->setSymbol(on ? Symbol::speakerWave : Symbol::speakerSlash);
    active_->setLook(on ? CardButton::Look{withAlpha(cyan, 0.25), cyan, cyan, QColor(), true}
                        : CardButton::Look{QColor::fromRgbF(1, 1, 1, 0.08F), QColor::fromRgbF(1, 1, 1, 0.85F),
                                           QColor::fromRgbF(1, 1, 1, 0.15F), QColor(), true});
    for (int i = 0; i < types_.size(); ++i)
        types_[i]->setLook(chipLook(engine_.selectedToneType() == QLatin1String(kTypes[size_t(i)].key)));
    for (int i = 0; i < levels_.size(); ++i)
        levels_[i]->setLook(chipLook(engine_.selectedToneLevelDB() == kLevels[size_t(i)].dbfs));
    for (int i = 0; i < channels_.size(); ++i)
        channels_[i]->setLook(chipLook(engine_.selectedToneChannel() == QLatin1String(kChannels[size_t(i)].key)));
}

}  // namespace tv::ui

/*
 * Builds the Cue Defaults pane and keeps it in step with the stored settings. The constructor lays
 * out one card with two fade rows (each built by durationRow), two toggles and a scaling picker.
 * Every control writes its SettingsManager setter as soon as the operator changes it. refresh
 * reads the settings back into the controls under QSignalBlocker, so showing a stored value never
 * writes it back again. The constructor runs refresh once, so the controls start on the stored
 * values.
 */
#include "ui/preferences/CueDefaultsPane.h"

#include "app/SettingsManager.h"
#include "ui/preferences/PreferencesRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace tv::ui {

namespace prefs_rules = preferences_rules;

namespace {
constexpr int kFadeSliderWidth = 140;
// Fixed width for the right-aligned seconds text, so the slider beside it does not shift as the
// text changes length.
constexpr int kValueTextWidth = 44;
constexpr int kGravityPickerWidth = 170;
constexpr int kCueLabelSize = 13;
constexpr int kCueCaptionSize = 11;
}  // namespace

CueDefaultsPane::CueDefaultsPane(PreferencesViewModel& model, QWidget* parent) : PreferencesPane(model, parent)
{
    // The lambdas below capture this pointer rather than the pane, so each write goes straight to
    // the settings. refresh dereferences the same pointer without a check, so the services must
    // carry a settings object.
    app::SettingsManager* settings = model.services().settings;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    column->addWidget(sectionHeader(Symbol::sliders, QStringLiteral("Default Cue Import Behavior")));
    QLabel* intro = addLabel(QStringLiteral("Configure initial playback properties automatically applied when new "
                                            "media files are imported into the playlist."),
                             TextTone::secondary, kCueCaptionSize);
    intro->setWordWrap(true);
    column->addWidget(intro);

    auto* card = new SettingsCard(model, 16, this);
    // Each fade row's slider stores through its own setter. fadeIn_ and fadeOut_ receive the
    // slider and value label that refresh later updates.
    card->column()->addLayout(durationRow(QStringLiteral("Default Fade-In Duration:"),
                                          QStringLiteral("Duration of automatic video/audio fade-in when cue starts."),
                                          fadeIn_, card,
                                          [settings](double s) { settings->setDefaultFadeInDuration(s); }));
    card->column()->addWidget(divider());
    card->column()->addLayout(durationRow(
        QStringLiteral("Default Fade-Out Duration:"),
        QStringLiteral("Duration of automatic video/audio fade-out before cue ends."), fadeOut_, card,
        [settings](double s) { settings->setDefaultFadeOutDuration(s); }));
    card->column()->addWidget(divider());

    looping_ = new QCheckBox(QString::fromUtf8(kLoopingTitle), card);
    looping_->setFont(preferencesFont(kCueLabelSize, QFont::Bold));
    // toggled also fires on a programmatic setChecked, which is why refresh blocks this box's
    // signals before setting it.
    connect(looping_, &QCheckBox::toggled, settings, &app::SettingsManager::setDefaultIsLooping);
    card->column()->addWidget(looping_);
    card->column()->addWidget(divider());

    auto* autoPlayStack = new QVBoxLayout;
    autoPlayStack->setSpacing(4);
    autoPlay_ = new QCheckBox(QString::fromUtf8(kAutoPlayTitle), card);
    autoPlay_->setFont(preferencesFont(kCueLabelSize, QFont::Bold));
    connect(autoPlay_, &QCheckBox::toggled, settings, &app::SettingsManager::setDefaultAutoPlayFiresImmediately);
    autoPlayStack->addWidget(autoPlay_);
    QLabel* autoPlayHelp = addLabel(QStringLiteral("When unchecked, clicking Auto Play arms the sequence and loads "
                                                   "the first cue in preview without auto-firing until GO is clicked."),
                                    TextTone::secondary, kCueCaptionSize, QFont::Normal, card);
    autoPlayHelp->setWordWrap(true);
    autoPlayStack->addWidget(autoPlayHelp);
    card->column()->addLayout(autoPlayStack);
    card->column()->addWidget(divider());

    auto* gravityRow = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        addLabel(QStringLiteral("Default Video Aspect Gravity:"), TextTone::primary, kCueLabelSize, QFont::Bold, card));
    texts->addWidget(addLabel(QStringLiteral("Default aspect ratio scaling applied to project canvas."),
                              TextTone::secondary, kCueCaptionSize, QFont::Normal, card));
    gravityRow->addLayout(texts);
    gravityRow->addStretch(1);
    gravity_ = new QComboBox(card);
    gravity_->setFixedWidth(kGravityPickerWidth);
    gravity_->setAccessibleName(QStringLiteral("Default Video Aspect Gravity"));
    // The picker's items follow gravityChoices() in order, so a combo index is a position in that
    // list, both here and in refresh.
    for (const prefs_rules::GravityChoice& choice : prefs_rules::gravityChoices())
        gravity_->addItem(choice.title);
    // activated is emitted only for the operator's choice, not for setCurrentIndex, so refresh's
    // updates never reach this lambda. The bounds check keeps any index outside the list from
    // being used.
    connect(gravity_, &QComboBox::activated, this, [settings](int index) {
        const auto& choices = prefs_rules::gravityChoices();
        if (index >= 0 && index < static_cast<int>(choices.size()))
            settings->setDefaultVideoGravity(choices[static_cast<size_t>(index)].stored);
    });
    gravityRow->addWidget(gravity_);
    card->column()->addLayout(gravityRow);
    column->addWidget(card);
    refresh();
}

// Builds one labelled fade row and fills row with its slider and value label; the returned layout
// has no parent until the caller adds it to the card. Each slider step is converted by
// fadeSecondsForStep and handed to store, so the slider only ever stores grid values.
QLayout* CueDefaultsPane::durationRow(const QString& title, const QString& help, DurationRow& row, QWidget* card,
                                      std::function<void(double)> store)
{
    auto* layout = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(addLabel(title, TextTone::primary, kCueLabelSize, QFont::Bold, card));
    texts->addWidget(addLabel(help, TextTone::secondary, kCueCaptionSize, QFont::Normal, card));
    layout->addLayout(texts);
    layout->addStretch(1);
    row.slider = new QSlider(Qt::Horizontal, card);
    // Steps run from 0 to kFadeSteps. A page step of 1 makes a click beside the handle move one
    // step, like an arrow key.
    row.slider->setRange(0, prefs_rules::kFadeSteps);
    row.slider->setPageStep(1);
    row.slider->setFixedWidth(kFadeSliderWidth);
    // chopped(1) drops the title's trailing colon: "Default Fade-In Duration:" becomes "Default
    // Fade-In Duration".
    row.slider->setAccessibleName(title.chopped(1));
    connect(row.slider, &QSlider::valueChanged, this,
            [store = std::move(store)](int step) { store(prefs_rules::fadeSecondsForStep(step)); });
    row.value = addLabel(QString(), TextTone::primary, 12, QFont::Bold, card);
    row.value->setFont(preferencesFont(12, QFont::Bold, true));
    row.value->setFixedWidth(kValueTextWidth);
    row.value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    controls->addWidget(row.slider);
    controls->addWidget(row.value);
    layout->addLayout(controls);
    return layout;
}

// Pulls each stored default into its control, touching a control only when it differs and blocking
// its signals while doing so.
void CueDefaultsPane::refresh()
{
    app::SettingsManager& settings = *model().services().settings;
    const auto show = [](DurationRow& row, double seconds) {
        row.value->setText(prefs_rules::fadeDurationText(seconds));
        // step is where fadeSliderStep places the stored seconds. The slider moves only when three
        // things hold: it is not being dragged, its current step does not already read back as the
        // stored seconds, and it is not already at step.
        const int step = prefs_rules::fadeSliderStep(seconds);
        // A stored value off the grid keeps its text until the slider moves.
        if (!row.slider->isSliderDown() && prefs_rules::fadeSecondsForStep(row.slider->value()) != seconds
            && row.slider->value() != step) {
            // Without the blocker, valueChanged would store fadeSecondsForStep(step), replacing an
            // off-grid stored value with the grid value.
            const QSignalBlocker quiet(row.slider);
            row.slider->setValue(step);
        }
    };
    show(fadeIn_, settings.defaultFadeInDuration());
    show(fadeOut_, settings.defaultFadeOutDuration());
    // Applies the same quiet sync to both toggles; the pair list binds each box to its stored
    // flag.
    for (auto [box, on] : {std::pair{looping_, settings.defaultIsLooping()},
                           std::pair{autoPlay_, settings.defaultAutoPlayFiresImmediately()}}) {
        if (box->isChecked() != on) {
            const QSignalBlocker quiet(box);
            box->setChecked(on);
        }
    }
    // A stored gravity that matches no choice gives -1, which leaves the picker with no current
    // item.
    const int gravityIndex = prefs_rules::gravityChoiceIndex(settings.defaultVideoGravity()).value_or(-1);
    if (gravity_->currentIndex() != gravityIndex) {
        const QSignalBlocker quiet(gravity_);
        gravity_->setCurrentIndex(gravityIndex);
    }
}

}  // namespace tv::ui

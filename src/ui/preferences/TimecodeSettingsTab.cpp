/*
 * Lays out three groups, for chase, LTC and MTC. Their controls write straight to the manager or
 * the engines, and everything they show comes from refresh(). refresh() is scheduled whenever the
 * manager or an engine signals a change. Each handler tests its Guarded pointer before use, and
 * without an LTC engine the LTC switch is disabled and the readout shows the stopped state. The
 * device picker is refilled on construction, on opening and when the audio device monitor reports
 * a change, while refresh only reselects within the list it already has. The monitor listener
 * registered in the constructor is removed in the destructor.
 */
#include "ui/preferences/TimecodeSettingsTab.h"

#include "control/ExternalControlManager.h"
#include "control/ltc/LTCEngine.h"
#include "control/midi/MIDIEngine.h"
#include "platform/AudioDeviceMonitor.h"
#include "ui/common/Restyle.h"
#include "ui/preferences/ControlSettingsRules.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tv::ui {

namespace rules = settings_rules;

TimecodeSettingsTab::TimecodeSettingsTab(const PanelServices& services, control::ExternalControlManager& manager,
                                         control::LTCEngine* ltc, control::MIDIEngine* midi, QWidget* parent)
    : SettingsTab(services, parent), manager_(&manager, &manager), ltc_(ltc, ltc), midi_(midi, midi)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    // A wrapped 13 px secondary-colour caption, used under the controls.
    auto help = [this](const QString& text) {
        QLabel* l = label(text, TabColor::secondary, 13);
        l->setWordWrap(true);
        return l;
    };
    // The style is handed to themed as a function that reads the tab's colour when it is called,
    // rather than as a fixed string.
    auto toggle = [this](const QString& text) {
        auto* box = new QCheckBox(text);
        themed(box, [this] { return QStringLiteral("color: %1; font-size: 16px; font-weight: 600;").arg(css(color(TabColor::primary))); });
        return box;
    };

    QVBoxLayout* chase = group(column, QStringLiteral("Timecode Chase / Slave Mode"), 16);
    chaseToggle_ = toggle(QStringLiteral("Enable Timecode Chase (Sync playback position to timecode)"));
    // The handler is connected to clicked, which only user clicks emit, so the setChecked calls in
    // refresh never write back to the manager.
    connect(chaseToggle_, &QCheckBox::clicked, this, [this](bool on) {
        if (manager_)
            manager_->setIsTimecodeChaseEnabled(on);
    });
    chase->addWidget(chaseToggle_);
    chase->addWidget(help(QStringLiteral("When enabled, Tessaro Vanta will continuously sync the video playback position "
                                         "of the active cue to the incoming timecode master. If the timecode stops, "
                                         "playback will pause.")));

    QVBoxLayout* ltcGroup = group(column, QStringLiteral("LTC Timecode (Linear Timecode)"), 16);
    ltcToggle_ = toggle(QStringLiteral("Enable LTC Audio Tap"));
    // Without an LTC engine the switch stays disabled for the life of the tab. The handler still
    // tests ltc_ indirectly through the scheduled refresh.
    ltcToggle_->setEnabled(ltc_ != nullptr);
    connect(ltcToggle_, &QCheckBox::clicked, this, [this](bool on) {
        if (manager_)
            manager_->setLTCEnabled(on);
        // If the tap does not start, the scheduled refresh resets the box from isRunning().
        scheduleRefresh();  // the box shows the tap, not the click
    });
    ltcGroup->addWidget(ltcToggle_);
    ltcGroup->addWidget(help(QStringLiteral("Listens to an audio input for SMPTE Linear Timecode. Cues with a matching "
                                            "trigger timecode will automatically fire.")));
    ltcGroup->addWidget(divider());
    auto* deviceRow = new QHBoxLayout;
    deviceRow->addWidget(label(QStringLiteral("Audio Input Device:"), TabColor::primary, 15, "500"));
    // The refill callback runs inside showPopup, so the list is fresh each time the user opens the
    // picker.
    devicePicker_ = new RefillingPicker([this] { refillDevices(); });
    devicePicker_->setObjectName(QStringLiteral("ltcDevice"));
    devicePicker_->setFixedWidth(333);
    // activated fires only on user picks, never on the programmatic index changes in refillDevices
    // and refresh. The item data is the input's UID, and this includes the placeholder row for an
    // unplugged input.
    connect(devicePicker_, &QComboBox::activated, this, [this] {
        if (ltc_)
            ltc_->setSelectedInputUID(devicePicker_->currentData().toString());
    });
    deviceRow->addWidget(devicePicker_);
    deviceRow->addStretch(1);
    ltcGroup->addLayout(deviceRow);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(label(QStringLiteral("Frame Rate:"), TabColor::primary, 15, "500"));
    ratePicker_ = new QComboBox;
    ratePicker_->setObjectName(QStringLiteral("ltcRate"));
    ratePicker_->setFixedWidth(200);
    // Each rate is stored as its int value, which refresh looks up with findData.
    for (model::LTCFrameRate rate : model::kAllLTCFrameRates)
        ratePicker_->addItem(rules::frameRateTitle(rate), int(rate));
    connect(ratePicker_, &QComboBox::activated, this, [this] {
        if (ltc_)
            ltc_->setFrameRate(model::LTCFrameRate(ratePicker_->currentData().toInt()));
    });
    rateRow->addWidget(ratePicker_);
    rateRow->addStretch(1);
    ltcGroup->addLayout(rateRow);
    ltcGroup->addWidget(divider());
    ltcBox_ = readout(ltcGroup, QStringLiteral("Incoming LTC Timecode"), QStringLiteral("ltcReadout"));

    QVBoxLayout* mtcGroup = group(column, QStringLiteral("MTC Timecode (MIDI Timecode)"), 16);
    mtcGroup->addWidget(help(QStringLiteral("Listens to connected MIDI sources for MTC. Cues with a matching trigger "
                                            "timecode will automatically fire. MTC requires MIDI Input to be enabled "
                                            "in the MIDI Control tab.")));
    mtcGroup->addWidget(divider());
    mtcBox_ = readout(mtcGroup, QStringLiteral("Incoming MTC Timecode"), QStringLiteral("mtcReadout"));
    column->addStretch(1);

    // The list is filled before any monitor is asked for, so the picker has items even when the
    // services supply no monitor.
    refillDevices();
    // Devices that come or go while the tab is open show at once; the
    // monitor reads the list off the main thread and hands it over.
    monitor_ = services_.audioDevices ? services_.audioDevices() : nullptr;
    // The listener is registered only when an LTC engine exists, since refillDevices returns at
    // once without one. An empty result from addListener leaves monitorListener_ at 0.
    if (monitor_ && ltc_) {
        if (const auto id = monitor_->addListener(this, [this](const platform::AudioDeviceList&) { refillDevices(); }))
            monitorListener_ = id->value;
    }
    // Signals never refresh directly; each one only calls scheduleRefresh.
    connect(&manager, &control::ExternalControlManager::changed, this, [this] { scheduleRefresh(); });
    if (ltc_)
        connect(ltc_.get(), &control::LTCEngine::stateChanged, this, [this] { scheduleRefresh(); });
    if (midi_)
        connect(midi_.get(), &control::MIDIEngine::stateChanged, this, [this] { scheduleRefresh(); });
    // Paints the initial state at once instead of waiting for a scheduled refresh.
    refreshNow();
}

TimecodeSettingsTab::~TimecodeSettingsTab()
{
    // A listener id of 0 means none was registered, so nothing is removed.
    if (monitor_ && monitorListener_ != 0)
        monitor_->removeListener(platform::AudioDeviceListenerId{monitorListener_});
}

// Builds a frame holding a caption, a large text line and a status line, and adds it to `into`.
// The frame's object name scopes the style-sheet selector that showReadout writes, and the text
// label is named after it with "Text" appended.
TimecodeSettingsTab::ReadoutBox TimecodeSettingsTab::readout(QBoxLayout* into, const QString& caption,
                                                             const QString& name)
{
    ReadoutBox box;
    box.frame = new QFrame;
    box.frame->setObjectName(name);
    auto* column = new QVBoxLayout(box.frame);
    column->setSpacing(6);
    column->addWidget(label(caption, TabColor::secondary, 13, "600"));
    box.text = new QLabel;
    box.text->setObjectName(name + QStringLiteral("Text"));
    column->addWidget(box.text);
    box.status = new QLabel;
    column->addWidget(box.status);
    into->addWidget(box.frame);
    return box;
}

void TimecodeSettingsTab::showReadout(ReadoutBox& box, const QString& text, bool green, const QString& status)
{
    // `green` picks one tone for both the text and the border, with the border at half alpha. The
    // status line is always red.
    const QColor tone = color(green ? TabColor::green : TabColor::red);
    QColor border = tone;
    border.setAlphaF(0.5);
    restyle(box.frame, QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                           .arg(box.frame->objectName(), css(color(TabColor::panel)), css(border)));
    // Text is set only when it changes, so a redraw with the same value does not touch the label.
    if (box.text->text() != text)
        box.text->setText(text);
    restyle(box.text, QStringLiteral("color: %1; font-size: 32px; font-weight: bold; font-family: 'DejaVu Sans Mono'; "
                                     "border: none; background: transparent;")
                          .arg(css(tone)));
    // An empty status hides the status line instead of leaving a blank row.
    box.status->setVisible(!status.isEmpty());
    if (box.status->text() != status)
        box.status->setText(status);
    restyle(box.status, QStringLiteral("color: %1; font-size: 13px; border: none; background: transparent;")
                            .arg(css(color(TabColor::red))));
}

void TimecodeSettingsTab::refillDevices()
{
    if (!ltc_)
        return;
    // Counts every listing so that deviceListings() can report how often the engine was asked.
    ++deviceListings_;
    // Blocks signals so that the index changes caused by clearing and filling the picker are not
    // emitted.
    const QSignalBlocker block(devicePicker_);
    devicePicker_->clear();
    for (const auto& [uid, name] : ltc_->availableInputDevices())
        devicePicker_->addItem(name, uid);
    // Example: with three inputs listed and the chosen one unplugged, findData returns -1, so a
    // fourth row is added with the UID as both text and data and becomes index 3.
    int index = devicePicker_->findData(ltc_->selectedInputUID());
    if (index < 0) {
        // A chosen input that is not plugged in now stays chosen, and shown.
        devicePicker_->addItem(ltc_->selectedInputUID(), ltc_->selectedInputUID());
        index = devicePicker_->count() - 1;
    }
    devicePicker_->setCurrentIndex(index);
}

void TimecodeSettingsTab::refresh()
{
    // When the manager tests false, nothing is updated, the readouts included.
    if (!manager_)
        return;
    {
        const QSignalBlocker a(chaseToggle_);
        chaseToggle_->setChecked(manager_->isTimecodeChaseEnabled());
    }
    if (ltc_) {
        {
            const QSignalBlocker b(ltcToggle_);
            ltcToggle_->setChecked(ltc_->isRunning());
        }
        const QSignalBlocker c(ratePicker_);
        // If the engine's rate is not among the items, findData gives -1 and the selection is
        // cleared.
        ratePicker_->setCurrentIndex(ratePicker_->findData(int(ltc_->frameRate())));
        // The selection moves only when it differs from the engine's. A UID absent from the
        // current list leaves the picker untouched, because rows are only added in refillDevices.
        if (devicePicker_->currentData().toString() != ltc_->selectedInputUID()) {
            const int index = devicePicker_->findData(ltc_->selectedInputUID());
            const QSignalBlocker d(devicePicker_);
            if (index >= 0)
                devicePicker_->setCurrentIndex(index);
        }
        // ltcReadout derives the text, the colour and the status line from the last timecode and
        // the running and signal flags.
        const rules::Readout r = rules::ltcReadout(ltc_->lastTimecode(), ltc_->isRunning(), ltc_->isSignalPresent());
        showReadout(ltcBox_, r.text, r.green, r.status);
    } else {
        // Without an engine the readout is built as stopped, with no timecode and no signal.
        const rules::Readout r = rules::ltcReadout(std::nullopt, false, false);
        showReadout(ltcBox_, r.text, r.green, r.status);
    }
    // Without a MIDI engine the readout gets a placeholder timecode and the disabled state.
    const rules::Readout m = midi_ ? rules::mtcReadout(midi_->lastMTCTimecode(), midi_->isEnabled())
                                   : rules::mtcReadout(QStringLiteral("--:--:--:--"), false);
    showReadout(mtcBox_, m.text, m.green, m.status);
}

}  // namespace tv::ui

/*
 * Shows and edits the audio engine's preferred output device. It has a health badge, a device
 * picker, a Dante or hardware-lock badge, a failover note, and a button that rescans devices and
 * may rebuild the display outputs. The device list comes from options_.listDevices (the tone
 * generator's listing by default) or from the monitor's pushes, while engine signals only request
 * a deferred refresh. refresh redraws everything from the engine and the last read list. Opening
 * the picker, showing the section and finishing the refresh button each read the list again.
 */
#include "ui/outputsettings/DirectAudioRoutingSectionView.h"

#include "audio/AudioEngine.h"
#include "audio/ToneGeneratorEngine.h"
#include "output/OutputRoutingManager.h"
#include "platform/AudioDeviceMonitor.h"
#include "ui/common/ThemeColors.h"
#include "ui/outputsettings/CardButton.h"
#include "ui/outputsettings/CardLook.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>


namespace tv::ui {

namespace {

QColor lilac() { return QColor::fromRgbF(0.85F, 0.7F, 1.0F); }

// Auto-fill is switched on every call; the palette is only replaced when the Window colour
// differs.
void fill(QWidget* widget, const QColor& color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    if (palette.color(QPalette::Window) == color)
        return;
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
}

// A padded badge with no text or colour yet; refresh sets both.
QLabel* badgeLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFont(patchBayFont(9, QFont::Black, true));
    label->setContentsMargins(6, 3, 6, 3);
    return label;
}

}  // namespace

// Reads the device list before it opens: a device plugged in since the
// last read is offered.
class DirectAudioRoutingSectionView::Picker final : public QComboBox {
public:
    // The picker is a child of the section, so the section it refers to outlives it.
    Picker(DirectAudioRoutingSectionView& section, QWidget* parent) : QComboBox(parent), section_(section) {}
    void showPopup() override
    {
        // The list is reread before the popup opens, so it shows the refreshed items.
        section_.reloadDevices();
        QComboBox::showPopup();
    }

private:
    DirectAudioRoutingSectionView& section_;
};

DirectAudioRoutingSectionView::DirectAudioRoutingSectionView(audio::AudioEngine& engine,
                                                             output::OutputRoutingManager* routing, Options options,
                                                             QWidget* parent)
    : QWidget(parent), engine_(engine), routing_(routing), options_(std::move(options))
{
    if (!options_.listDevices)
        options_.listDevices = [] { return audio::ToneGeneratorEngine::availableOutputDevices(); };
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(SymbolIcon(Symbol::speakerWave).pixmap(system_color::cyan(), 12, devicePixelRatioF()));
    auto* title = new QLabel(QStringLiteral("Direct Audio Output Device:"), this);
    title->setFont(patchBayFont(11, QFont::Bold));
    setLabelColor(title, Qt::white);
    health_ = badgeLabel(this);
    header->addWidget(symbol);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(health_);
    column->addLayout(header);

    auto* deviceRow = new QHBoxLayout;
    picker_ = new Picker(*this, this);
    picker_->setAccessibleName(QStringLiteral("Direct Audio Output Device"));
    // activated fires only on a user choice, not on setCurrentIndex in refresh; item 0 carries id
    // 0, the auto route.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            engine_.setPreferredAudioOutputDeviceID(picker_->itemData(index).toUInt());
    });
    lock_ = badgeLabel(this);
    deviceRow->addWidget(picker_, 1);
    deviceRow->addWidget(lock_);
    column->addLayout(deviceRow);

    dante_ = new QWidget(this);
    auto* note = new QHBoxLayout(dante_);
    note->setContentsMargins(8, 4, 8, 4);
    note->setSpacing(6);
    auto* network = new QLabel(dante_);
    network->setPixmap(SymbolIcon(Symbol::network).pixmap(lilac(), 10, devicePixelRatioF()));
    auto* ready = new QLabel(QStringLiteral("DANTE READY \u2014 MULTI-CHANNEL AOIP"), dante_);
    ready->setFont(patchBayFont(9, QFont::Black, true));
    setLabelColor(ready, lilac());
    auto* channels = new QLabel(QStringLiteral("Up to 64ch via Dante Controller"), dante_);
    channels->setFont(patchBayFont(9));
    setLabelColor(channels, system_color::grey());
    note->addWidget(network);
    note->addWidget(ready);
    note->addStretch(1);
    note->addWidget(channels);
    fill(dante_, withAlpha(system_color::purple(), 0.15));
    column->addWidget(dante_);

    failover_ = new QLabel(this);
    failover_->setFont(patchBayFont(10, QFont::Bold, true));
    failover_->setContentsMargins(6, 6, 6, 6);
    failover_->setWordWrap(true);
    setLabelColor(failover_, system_color::orange());
    fill(failover_, withAlpha(system_color::orange(), 0.15));
    column->addWidget(failover_);

    auto* refreshRow = new QHBoxLayout;
    refreshRow->addStretch(1);
    refresh_ = new CardButton(kRefreshTitle, Symbol::sync, this);
    refresh_->setPadding(12, 6);
    const QColor cyan = system_color::cyan();
    refresh_->setLook({withAlpha(cyan, 0.15), cyan, QColor(), QColor(), true});
    connect(refresh_, &QAbstractButton::clicked, this, [this] { refreshConnected(); });
    refreshRow->addWidget(refresh_);
    column->addLayout(refreshRow);
    column->addStretch(1);

    // All three engine signals share one deferred refresh.
    const auto later = [this] { refreshSoon_.request(); };
    connect(&engine_, &audio::AudioEngine::preferredAudioOutputDeviceIDChanged, this, later);
    connect(&engine_, &audio::AudioEngine::isAudioFailoverActiveChanged, this, later);
    connect(&engine_, &audio::AudioEngine::audioFailoverStatusMessageChanged, this, later);
    // addListener may return no id; monitorListener_ then stays 0, and the destructor skips
    // removal.
    if (options_.monitor) {
        // The monitor hands over the list it read: no second listing.
        if (const auto id = options_.monitor->addListener(this, [this](const platform::AudioDeviceList& list) {
                devices_ = audio::outputDevicesFrom(list);
                refresh();
            }))
            monitorListener_ = id->value;
    }
    refresh();
}

// Unregisters, so the monitor stops calling into this section once it is gone.
DirectAudioRoutingSectionView::~DirectAudioRoutingSectionView()
{
    if (options_.monitor && monitorListener_ != 0)
        options_.monitor->removeListener({monitorListener_});
}

// Cancel is both the default and the escape button, and Rebuild is not auto-default, so Return
// does not rebuild. One output reads "the output", and three read "the 3 outputs".
QMessageBox* DirectAudioRoutingSectionView::refreshQuestion(QWidget* parent, qsizetype outputCount)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(kRefreshTitle);
    box->setText(outputCount == 1 ? QStringLiteral("Rebuild the output from the connected displays?")
                                  : QStringLiteral("Rebuild the %1 outputs from the connected displays?")
                                        .arg(outputCount));
    box->setInformativeText(QStringLiteral(
        "Every output is replaced: names, display patches, custom sizes, screen fit, signal, keystone warp and "
        "blend overlaps are not kept. This cannot be undone. The audio devices are rescanned either way."));
    box->setStandardButtons(QMessageBox::Cancel);
    QPushButton* rebuild = box->addButton(QStringLiteral("Rebuild Outputs"), QMessageBox::AcceptRole);
    rebuild->setAutoDefault(false);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

void DirectAudioRoutingSectionView::refreshConnected()
{
    // With no routing manager, or none of its canvas displays, there is no question; the audio
    // rescan still runs, and the outputs are refreshed only when a routing manager exists.
    const qsizetype outputs = routing_ ? routing_->canvasDisplays().size() : 0;
    if (outputs == 0) {
        finishRefresh(routing_ != nullptr);
        return;
    }
    // Asked without a loop of its own: the answer comes on a later turn,
    // when this section may be gone (the preferences changed pane, the
    // window closed); then it does nothing.
    QPointer<DirectAudioRoutingSectionView> self(this);
    auto answer = [self](bool rebuild) {
        if (self)
            self->finishRefresh(rebuild);
    };
    // An injected confirmRebuild replaces the message box and must call answer itself.
    if (options_.confirmRebuild) {
        options_.confirmRebuild(this, outputs, std::move(answer));
        return;
    }
    // A child of the section: it goes with the section.
    QMessageBox* box = refreshQuestion(this, outputs);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Cancel and Escape give a button role other than AcceptRole, so answer(false) still rescans
    // the audio devices.
    connect(box, &QDialog::finished, this, [box, answer = std::move(answer)] {
        answer(box->buttonRole(box->clickedButton()) == QMessageBox::AcceptRole);
    });
    box->open();
}

void DirectAudioRoutingSectionView::finishRefresh(bool rebuildOutputs)
{
    // The routing manager may have gone while the question was up.
    if (rebuildOutputs && routing_)
        routing_->refreshConnectedDisplays();
    // The displays are handled first, then the engine hears of the device change, then the list is
    // reread.
    engine_.handleAudioDeviceListChange();
    reloadDevices();
}

void DirectAudioRoutingSectionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reloadDevices();
}

void DirectAudioRoutingSectionView::reloadDevices()
{
    // Counts every read of the device list.
    ++deviceReads_;
    devices_ = options_.listDevices();
    refresh();
}

QComboBox* DirectAudioRoutingSectionView::devicePicker() const { return picker_; }

// False when the preferred id matches no device in the last read list.
bool DirectAudioRoutingSectionView::selectedIsDante() const
{
    const quint32 id = engine_.preferredAudioOutputDeviceID();
    for (const audio::AudioDeviceInfo& device : devices_)
        if (device.id == id)
            return device.isDante();
    return false;
}

void DirectAudioRoutingSectionView::refresh()
{
    const bool failedOver = engine_.isAudioFailoverActive();
    const QColor healthColor = failedOver ? system_color::orange() : system_color::green();
    health_->setText(failedOver ? QStringLiteral("\u25CF AUTO-FAILED OVER") : QStringLiteral("\u25CF AUDIO HEALTHY"));
    setLabelColor(health_, healthColor);
    fill(health_, withAlpha(healthColor, failedOver ? 0.2 : 0.15));

    // The items come from the last read list, not from the system.
    const quint32 preferred = engine_.preferredAudioOutputDeviceID();
    QStringList items{kAutoRoute};
    for (const audio::AudioDeviceInfo& device : devices_)
        items.append(QStringLiteral("%1 (%2)").arg(device.name, device.kindLabel()));
    // Each item's text and id are compared, so the combo is only cleared and refilled when the
    // list really changed; the same devices in a new order count as a change.
    bool same = picker_->count() == items.size();
    for (int i = 0; same && i < items.size(); ++i)
        same = picker_->itemText(i) == items[i] &&
               picker_->itemData(i).toUInt() == (i == 0 ? 0U : devices_[size_t(i - 1)].id);
    if (!same) {
        picker_->clear();
        picker_->addItem(kAutoRoute, 0U);
        for (const audio::AudioDeviceInfo& device : devices_)
            picker_->addItem(QStringLiteral("%1 (%2)").arg(device.name, device.kindLabel()), device.id);
    }
    // findData gives -1 when the preferred device is not listed, leaving the picker with no
    // current item.
    const int index = picker_->findData(preferred);
    if (picker_->currentIndex() != index)
        picker_->setCurrentIndex(index);

    const bool dante = selectedIsDante();
    // The badge shows for a Dante device or any preferred device other than the auto route.
    lock_->setVisible(dante || preferred != 0);
    if (dante) {
        lock_->setText(QStringLiteral("DANTE / DVS"));
        setLabelColor(lock_, lilac());
        fill(lock_, withAlpha(system_color::purple(), 0.35));
    } else {
        lock_->setText(QStringLiteral("DIRECT HARDWARE LOCK"));
        setLabelColor(lock_, system_color::cyan());
        fill(lock_, withAlpha(system_color::cyan(), 0.3));
    }
    dante_->setVisible(dante);
    // The orange note shows only during failover and carries the engine's status message.
    failover_->setVisible(failedOver);
    failover_->setText(engine_.audioFailoverStatusMessage());
}

}  // namespace tv::ui

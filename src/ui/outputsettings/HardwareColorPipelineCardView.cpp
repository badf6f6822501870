/*
 * Builds the DeckLink SDI card: a header and a disclosure group holding the video-mode menu and a
 * health row. Menu items come from sdiModeItems(), showing the readable text and keeping the
 * stored preset string as item data. Preset, theme, SDI-manager and open-state signals all request
 * a refresh through gate_. refresh() then sets the menu from the preset and repaints the dot,
 * status, recovering note and stall count from the SDI manager.
 */
#include "ui/outputsettings/HardwareColorPipelineCardView.h"

#include "app/SettingsManager.h"
#include "output/DeckLinkSDIManager.h"
#include "output/OutputRoutingManager.h"
#include "ui/common/DisclosureSection.h"
#include "ui/common/ThemeColors.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tv::ui {

const std::array<SdiModeItem, 7>& sdiModeItems()
{
    // A function-local static, built once on first use. Shown strings are read as UTF-8 and stored
    // strings as Latin-1 when the menu is filled.
    static const std::array<SdiModeItem, 7> items{{
        {"1080p 59.94 (Default)", "1080p59.94"},
        {"1080i 59.94", "1080i59.94"},
        {"1080p 30", "1080p30"},
        {"1080p 25", "1080p25"},
        {"720p 60", "720p60"},
        {"720p 59.94", "720p59.94"},
        {"2160p 59.94", "2160p59.94"},
    }};
    return items;
}

// Paints an antialiased filled circle in `color`, with no outline, across its whole rect.
// refresh() sets the colour and calls update(); nothing else repaints it.
class HardwareColorPipelineCardView::Dot final : public QWidget {
public:
    using QWidget::QWidget;
    QColor color;

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(rect()));
    }
};

HardwareColorPipelineCardView::HardwareColorPipelineCardView(output::OutputRoutingManager& routing,
                                                             app::SettingsManager* settings,
                                                             output::DeckLinkSDIManager* sdi, QWidget* parent)
    : CardFrame(16, 14, 12, parent), routing_(routing), settings_(settings), sdi_(sdi), gate_(this, [this] { refresh(); })
{
    header_ = new CardHeader(Symbol::cableConnector, QStringLiteral("DECKLINK SDI OUTPUT"), this);
    stack()->addWidget(header_);
    setRefreshGate(&gate_);

    group_ = new DisclosureSection(QStringLiteral("DeckLink SDI Output Mode"), this);
    group_->header()->setFont(patchBayFont(11, QFont::DemiBold));
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 6, 0, 0);
    rows->setSpacing(10);
    mode_ = new QComboBox(content);
    mode_->setAccessibleName(QStringLiteral("DeckLink SDI Output Mode"));
    for (const SdiModeItem& item : sdiModeItems())
        mode_->addItem(QString::fromUtf8(item.shown), QString::fromLatin1(item.stored));
    // activated fires only on a user's choice, not on refresh's setCurrentIndex, so refresh never
    // writes the preset back.
    connect(mode_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            routing_.setDecklinkFormatPreset(mode_->itemData(index).toString());
    });
    rows->addWidget(mode_);

    health_ = new CardFrame(8, 0, 6, content);
    // Alpha 77 of 255 is a black at about 30 % opacity behind the health row.
    health_->setColors(QColor(0, 0, 0, 77));
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    dot_ = new Dot(health_);
    dot_->setFixedSize(8, 8);
    status_ = new QLabel(health_);
    status_->setFont(patchBayFont(10, QFont::Bold, true));
    recovering_ = new QLabel(QStringLiteral("AUTO-RECOVERING"), health_);
    recovering_->setFont(patchBayFont(10, QFont::Black, true));
    setLabelColor(recovering_, system_color::orange());
    stalls_ = new QLabel(health_);
    stalls_->setFont(patchBayFont(10, QFont::Bold, true));
    setLabelColor(stalls_, system_color::yellow());
    line->addWidget(dot_);
    line->addWidget(status_);
    line->addStretch(1);
    line->addWidget(recovering_);
    line->addWidget(stalls_);
    health_->stack()->addLayout(line);
    rows->addWidget(health_);
    group_->setContent(content);
    stack()->addWidget(group_);

    const auto later = [this] { gate_.request(); };
    connect(&routing_, &output::OutputRoutingManager::decklinkFormatPresetChanged, this, later);
    if (settings_) {
        connect(settings_, &app::SettingsManager::appThemeChanged, this, later);
        connect(settings_, &app::SettingsManager::themeBrightnessChanged, this, later);
    }
    if (sdi_) {
        using M = output::DeckLinkSDIManager;
        // The four SDI signals feeding the health row share one connection loop.
        for (auto signal : {&M::isCarrierLockActiveChanged, &M::sdiSignalHealthStatusChanged,
                            &M::isDeckLinkFailoverActiveChanged, &M::detectedDropoutEventsCountChanged})
            connect(sdi_, signal, this, later);
    }
    connect(group_, &DisclosureSection::openChanged, this, later);
    refresh();
}

QWidget* HardwareColorPipelineCardView::healthDot() const { return dot_; }

void HardwareColorPipelineCardView::refresh()
{
    const PatchBayColors colors = settings_ ? patchBayColors(settings_->appTheme(), settings_->themeBrightness())
                                            : patchBayColors(model::AppTheme::darkMode, 0);
    setColors(colors.panel, colors.border);
    header_->setColors(system_color::yellow(), colors.primaryText);
    group_->setColors(colors.primaryText, colors.primaryText);

    // A preset not in the list gives -1, which leaves the menu with no current item.
    const int index = mode_->findData(routing_.decklinkFormatPreset());
    if (mode_->currentIndex() != index)
        mode_->setCurrentIndex(index);

    // Without an SDI manager the row shows locked: a green dot and kStatusOk.
    const bool locked = sdi_ ? sdi_->isCarrierLockActive() : true;
    const QColor health = locked ? system_color::green() : system_color::red();
    if (dot_->color != health) {
        dot_->color = health;
        dot_->update();
    }
    status_->setText(sdi_ ? sdi_->sdiSignalHealthStatus() : output::DeckLinkSDIManager::kStatusOk);
    setLabelColor(status_, health);
    // Without an SDI manager the recovering note stays hidden.
    recovering_->setVisible(sdi_ && sdi_->isDeckLinkFailoverActive());
    const qint64 stalls = sdi_ ? sdi_->detectedDropoutEventsCount() : 0;
    // Hidden at zero stalls. The text is still updated, so it is correct as soon as it appears.
    stalls_->setVisible(stalls >= 1);
    stalls_->setText(QStringLiteral("Stalls: %1").arg(stalls));
}

}  // namespace tv::ui

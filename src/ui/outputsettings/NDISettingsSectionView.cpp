#include "ui/outputsettings/NDISettingsSectionView.h"

#include "devices/NDIOutputManager.h"
#include "ui/common/ThemeColors.h"
#include "ui/outputsettings/CardLook.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tv::ui {

const std::array<NdiResolutionItem, 9>& ndiResolutionItems()
{
    static const std::array<NdiResolutionItem, 9> items{{
        {"Same as HDMI Output", "Same as HDMI Output"},
        {"1920 x 1080 (1080p Full HD 16:9)", "1920x1080"},
        {"3840 x 2160 (4K Ultra HD 16:9)", "3840x2160"},
        {"1280 x 720 (720p HD 16:9)", "1280x720"},
        {"2560 x 1440 (2K QHD 16:9)", "2560x1440"},
        {"1920 x 1440 (4:3 iPad / XGA)", "1920x1440"},
        {"2732 x 2048 (4:3 iPad Pro Retina)", "2732x2048"},
        {"1920 x 1200 (16:10 WUXGA)", "1920x1200"},
        {"Custom NDI Resolution...", "Custom"},
    }};
    return items;
}

namespace {

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(patchBayFont(11));
    label->setFixedWidth(120);
    setLabelColor(label, system_color::grey());
    return label;
}

}  // namespace

NDISettingsSectionView::NDISettingsSectionView(devices::NDIOutputManager& ndi, QWidget* parent)
    : QWidget(parent), ndi_(&ndi)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("NDI\u00AE Network Video Output"), this);
    title->setFont(patchBayFont(12, QFont::Bold));
    setLabelColor(title, Qt::white);
    badge_ = new QLabel(this);
    badge_->setFont(patchBayFont(9, QFont::Black, true));
    badge_->setContentsMargins(6, 2, 6, 2);
    header->addWidget(title);
    header->addWidget(badge_);
    header->addStretch(1);
    column->addLayout(header);

    hint_ = new QLabel(QStringLiteral("Route an output to NDI in the Output Patch Bay to activate streaming."), this);
    hint_->setFont(patchBayFont(10));
    hint_->setWordWrap(true);
    setLabelColor(hint_, system_color::grey());
    column->addWidget(hint_);

    rows_ = new QWidget(this);
    auto* rows = new QVBoxLayout(rows_);
    rows->setContentsMargins(20, 0, 0, 0);
    rows->setSpacing(8);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(rowLabel(QStringLiteral("NDI Stream Name:"), rows_));
    name_ = new QLineEdit(rows_);
    name_->setPlaceholderText(QStringLiteral("Stream Name"));
    name_->setAccessibleName(QStringLiteral("NDI Stream Name"));
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (ndi_)
            ndi_->setNdiName(text);
    });
    nameRow->addWidget(name_, 1);
    rows->addLayout(nameRow);
    auto* resolutionRow = new QHBoxLayout;
    resolutionRow->addWidget(rowLabel(QStringLiteral("NDI Resolution:"), rows_));
    resolution_ = new QComboBox(rows_);
    resolution_->setAccessibleName(QStringLiteral("NDI Resolution"));
    for (const NdiResolutionItem& item : ndiResolutionItems())
        resolution_->addItem(QString::fromUtf8(item.shown), QString::fromUtf8(item.stored));
    connect(resolution_, &QComboBox::activated, this, [this](int index) {
        if (ndi_ && index >= 0)
            ndi_->setNdiResolutionPreset(resolution_->itemData(index).toString());
    });
    resolutionRow->addWidget(resolution_, 1);
    rows->addLayout(resolutionRow);
    column->addWidget(rows_);

    auto* trademark = new QLabel(QStringLiteral("NDI\u00AE is a registered trademark of Vizrt NDI AB."), this);
    trademark->setFont(patchBayFont(10));
    trademark->setContentsMargins(0, 2, 0, 0);
    setLabelColor(trademark, system_color::grey());
    column->addWidget(trademark);
    column->addStretch(1);

    const auto later = [this] {
        if (refreshPending_)
            return;
        refreshPending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                refreshPending_ = false;
                refresh();
            },
            Qt::QueuedConnection);
    };
    connect(&ndi, &devices::NDIOutputManager::isEnabledChanged, this, later);
    connect(&ndi, &devices::NDIOutputManager::ndiFailoverActiveChanged, this, later);
    connect(&ndi, &devices::NDIOutputManager::ndiNameChanged, this, later);
    connect(&ndi, &devices::NDIOutputManager::ndiResolutionPresetChanged, this, later);
    refresh();
}

void NDISettingsSectionView::refresh()
{
    if (!ndi_)
        return;
    const bool enabled = ndi_->isEnabled();
    const QString text = !enabled ? kIdle : ndi_->ndiFailoverActive() ? kRecovering : kStreaming;
    const QColor color = !enabled ? system_color::grey()
                                  : ndi_->ndiFailoverActive() ? system_color::orange() : system_color::green();
    badge_->setText(text);
    setLabelColor(badge_, color);
    badge_->setAutoFillBackground(true);
    QPalette palette = badge_->palette();
    if (palette.color(QPalette::Window) != withAlpha(color, 0.3)) {
        palette.setColor(QPalette::Window, withAlpha(color, 0.3));
        badge_->setPalette(palette);
    }
    hint_->setVisible(!enabled);
    rows_->setVisible(enabled);
    if (name_->text() != ndi_->ndiName()) {
        // Keeps the caret where the operator types.
        const int caret = name_->cursorPosition();
        name_->setText(ndi_->ndiName());
        name_->setCursorPosition(caret);
    }
    const int index = resolution_->findData(ndi_->ndiResolutionPreset());
    if (resolution_->currentIndex() != index)
        resolution_->setCurrentIndex(index);
}

}  // namespace tv::ui

/*
 * Builds the NDI output settings panel and keeps it in step with the NDI output manager. The
 * constructor lays out a status badge, an activation hint, and a block of rows: the stream name, a
 * resolution menu filled from ndiResolutionItems, and a custom width and height row with a note
 * beneath it. Each manager change signal only requests a refresh through refreshSoon_, and refresh
 * copies the manager's state back into every control. Edits flow the other way: the name and side
 * fields write through commitName and commitSide when editing ends, and the menu writes its item's
 * stored string when the user picks an entry.
 */
#include "ui/outputsettings/NDISettingsSectionView.h"

#include "devices/NDIOutputManager.h"
#include "devices/RenderResolution.h"
#include "media/PixelBuffer.h"
#include "model/StrictInteger.h"
#include "ui/common/ThemeColors.h"
#include "ui/outputsettings/CardLook.h"
#include "ui/patchbay/PatchBayLook.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <limits>

namespace tv::ui {

// Returns one function-local static array, built on first use, so the reference stays valid for
// every caller. Each item pairs the menu text with the string written as the preset. refresh looks
// items up by that stored string, not by the shown text.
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

std::optional<int> readCustomNDISide(QStringView text)
{
    const std::optional<qint64> value = model::parseStrictInteger(text);
    // The parse yields a 64-bit value, and this range check stops the cast below from wrapping.
    // For example, "3000000000" parses but exceeds the int maximum, so it gives none, and
    // commitSide then restores the stored side.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

QString customNDISizeNote(int width, int height)
{
    // Asks the devices code what the custom preset produces for this size, with kDefaultRenderSize
    // as the fallback. An equal result means the size goes out unchanged, and the empty note hides
    // the label in refresh.
    const devices::RenderSize sent = devices::resolutionForPreset(
        QString::fromLatin1(devices::kPresetCustom), {width, height}, devices::kDefaultRenderSize);
    if (sent == devices::RenderSize{width, height})
        return {};
    // The numbers in the message come from the devices and media constants, so the text follows
    // them if those limits change.
    return QStringLiteral("NDI sends %1 \u00D7 %2: sides are even, at least %3 \u00D7 %4 and at most %5.")
        .arg(sent.width)
        .arg(sent.height)
        .arg(devices::kMinimumTargetWidth)
        .arg(devices::kMinimumTargetHeight)
        .arg(media::PixelBuffer::kMaximumSide);
}

namespace {

constexpr int kSideFieldWidth = 70;  // pixels

// The fixed 120-pixel width gives every row's caption the same column, so the name field, the menu
// and the custom size fields start at the same x.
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
    // The badge starts empty; refresh gives it its text, text colour and tinted background.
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

    // rows_ holds the name, resolution and custom rows together, so refresh can hide all of them
    // with one call while the output is off.
    rows_ = new QWidget(this);
    auto* rows = new QVBoxLayout(rows_);
    rows->setContentsMargins(20, 0, 0, 0);
    rows->setSpacing(8);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(rowLabel(QStringLiteral("NDI Stream Name:"), rows_));
    name_ = new QLineEdit(rows_);
    name_->setPlaceholderText(QStringLiteral("Stream Name"));
    name_->setAccessibleName(QStringLiteral("NDI Stream Name"));
    // editingFinished also fires on focus loss with unchanged text; commitName compares against
    // the manager, so that case writes nothing.
    connect(name_, &QLineEdit::editingFinished, this, &NDISettingsSectionView::commitName);
    nameRow->addWidget(name_, 1);
    rows->addLayout(nameRow);
    auto* resolutionRow = new QHBoxLayout;
    resolutionRow->addWidget(rowLabel(QStringLiteral("NDI Resolution:"), rows_));
    resolution_ = new QComboBox(rows_);
    resolution_->setAccessibleName(QStringLiteral("NDI Resolution"));
    for (const NdiResolutionItem& item : ndiResolutionItems())
        resolution_->addItem(QString::fromUtf8(item.shown), QString::fromUtf8(item.stored));
    // activated is emitted only for a user's choice, not for the setCurrentIndex call in refresh,
    // so refreshing never writes the preset back to the manager.
    connect(resolution_, &QComboBox::activated, this, [this](int index) {
        if (ndi_ && index >= 0)
            ndi_->setNdiResolutionPreset(resolution_->itemData(index).toString());
    });
    resolutionRow->addWidget(resolution_, 1);
    rows->addLayout(resolutionRow);
    customRow_ = new QWidget(rows_);
    auto* custom = new QVBoxLayout(customRow_);
    custom->setContentsMargins(0, 0, 0, 0);
    custom->setSpacing(4);
    auto* sides = new QHBoxLayout;
    sides->addWidget(rowLabel(QStringLiteral("Custom Size:"), customRow_));
    // Adds a caption and a fixed-width field to sides, so the call order below places W before H.
    // The captured isWidth tells commitSide which stored side to compare and write.
    const auto sideField = [this, sides](const QString& caption, const QString& name, bool isWidth) {
        auto* label = new QLabel(caption, customRow_);
        label->setFont(patchBayFont(11));
        setLabelColor(label, system_color::grey());
        auto* field = new QLineEdit(customRow_);
        field->setFixedWidth(kSideFieldWidth);
        field->setAccessibleName(name);
        connect(field, &QLineEdit::editingFinished, this, [this, field, isWidth] { commitSide(field, isWidth); });
        sides->addWidget(label);
        sides->addWidget(field);
        return field;
    };
    customWidth_ = sideField(QStringLiteral("W:"), QStringLiteral("Custom NDI Width"), true);
    customHeight_ = sideField(QStringLiteral("H:"), QStringLiteral("Custom NDI Height"), false);
    sides->addStretch(1);
    custom->addLayout(sides);
    customNote_ = new QLabel(customRow_);
    customNote_->setObjectName(QStringLiteral("customNDISizeNote"));
    customNote_->setFont(patchBayFont(10));
    customNote_->setWordWrap(true);
    // The 124-pixel left margin moves the note past the caption column, so it sits under the
    // fields.
    customNote_->setContentsMargins(124, 0, 0, 0);
    setLabelColor(customNote_, system_color::orange());
    custom->addWidget(customNote_);
    rows->addWidget(customRow_);
    column->addWidget(rows_);

    auto* trademark = new QLabel(QStringLiteral("NDI\u00AE is a registered trademark of Vizrt NDI AB."), this);
    trademark->setFont(patchBayFont(10));
    trademark->setContentsMargins(0, 2, 0, 0);
    setLabelColor(trademark, system_color::grey());
    column->addWidget(trademark);
    column->addStretch(1);

    // Every manager signal goes through refreshSoon_ instead of calling refresh directly, so a
    // burst of changes, such as width and height set together, is coalesced.
    const auto later = [this] { refreshSoon_.request(); };
    connect(&ndi, &devices::NDIOutputManager::isEnabledChanged, this, later);
    connect(&ndi, &devices::NDIOutputManager::ndiFailoverActiveChanged, this, later);
    connect(&ndi, &devices::NDIOutputManager::ndiNameChanged, this, later);
    connect(&ndi, &devices::NDIOutputManager::ndiResolutionPresetChanged, this, later);
    connect(&ndi, &devices::NDIOutputManager::customNDIWidthChanged, this, later);
    connect(&ndi, &devices::NDIOutputManager::customNDIHeightChanged, this, later);
    // One direct refresh fills the controls before the view is first shown, without waiting for a
    // signal.
    refresh();
}

void NDISettingsSectionView::commitName()
{
    if (ndi_ && name_->text() != ndi_->ndiName())
        ndi_->setNdiName(name_->text());
}

// Compares against the side the manager holds, not the field's earlier text. With a stored width
// of 1920: typing "abc" puts "1920" back in the field, typing "1920" writes nothing, and typing
// "1280" calls setCustomNDIWidth(1280).
void NDISettingsSectionView::commitSide(QLineEdit* field, bool width)
{
    if (!ndi_)
        return;
    const int stored = width ? ndi_->customNDIWidth() : ndi_->customNDIHeight();
    const std::optional<int> side = readCustomNDISide(field->text());
    if (!side) {
        // Text that is no whole number is thrown away: the stored side shows again.
        showSide(field, stored);
        return;
    }
    if (*side == stored)
        return;
    if (width)
        ndi_->setCustomNDIWidth(*side);
    else
        ndi_->setCustomNDIHeight(*side);
}

void NDISettingsSectionView::showSide(QLineEdit* field, int value)
{
    // setText runs only when the text differs, which avoids resetting the cursor and undo history
    // of a field that already shows the number.
    const QString text = QString::number(value);
    if (field->text() != text)
        field->setText(text);
}

void NDISettingsSectionView::refresh()
{
    if (!ndi_)
        return;
    const bool enabled = ndi_->isEnabled();
    // There are three badge states: off gives kIdle in grey, on with failover active gives
    // kRecovering in orange, and on otherwise gives kStreaming in green.
    const QString text = !enabled ? kIdle : ndi_->ndiFailoverActive() ? kRecovering : kStreaming;
    const QColor color = !enabled ? system_color::grey()
                                  : ndi_->ndiFailoverActive() ? system_color::orange() : system_color::green();
    badge_->setText(text);
    setLabelColor(badge_, color);
    badge_->setAutoFillBackground(true);
    QPalette palette = badge_->palette();
    // The palette is replaced only when the 0.3-alpha tint differs, so a refresh with no state
    // change leaves the badge's palette alone.
    if (palette.color(QPalette::Window) != withAlpha(color, 0.3)) {
        palette.setColor(QPalette::Window, withAlpha(color, 0.3));
        badge_->setPalette(palette);
    }
    hint_->setVisible(!enabled);
    rows_->setVisible(enabled);
    // A field being typed in keeps its text until its editing ends.
    if (!name_->hasFocus() && name_->text() != ndi_->ndiName())
        name_->setText(ndi_->ndiName());
    // findData returns -1 for a preset string not in the menu, and setCurrentIndex(-1) then leaves
    // the menu with no selection.
    const int index = resolution_->findData(ndi_->ndiResolutionPreset());
    if (resolution_->currentIndex() != index)
        resolution_->setCurrentIndex(index);
    customRow_->setVisible(ndi_->ndiResolutionPreset() == QLatin1StringView(devices::kPresetCustom));
    if (!customWidth_->hasFocus())
        showSide(customWidth_, ndi_->customNDIWidth());
    if (!customHeight_->hasFocus())
        showSide(customHeight_, ndi_->customNDIHeight());
    // The note is worked out from the stored sides, not from the field text, so it describes what
    // is sent even while a side is being typed.
    const QString note = customNDISizeNote(ndi_->customNDIWidth(), ndi_->customNDIHeight());
    customNote_->setText(note);
    customNote_->setVisible(!note.isEmpty());
}

}  // namespace tv::ui

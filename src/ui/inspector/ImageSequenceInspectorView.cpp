/*
 * An inspector section for image-sequence cues: a header badge, a pattern box with frame range and
 * missing-frame warning, a frame-rate combo, three segmented pickers and a footer with the
 * duration. refresh stores a copy of the inspected cue in item_ and redraws every control from its
 * descriptor; each control's signal calls edit, which runs applySequenceEdit on that stored copy
 * and sends the result as one update. An edit thus works on the cue of the last refresh, and one
 * made before any refresh does nothing.
 */
#include "ui/inspector/ImageSequenceInspectorView.h"

#include "model/ImageSequenceDescriptor.h"
#include "model/PlaylistItem.h"
#include "playout/PlaybackController.h"
#include "playout/PlaylistManager.h"
#include "ui/inspector/InspectorRules.h"
#include "ui/common/ThemeColors.h"
#include "ui/inspector/SectionParts.h"
#include "ui/inspector/SegmentedPicker.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <iterator>

namespace tv::ui::inspector {
namespace {


// Listed in the same order as the alpha picker's captions, so a picker index maps to a mode here
// and back through choiceIndex.
constexpr model::SequenceAlphaMode kAlphaChoices[] = {
    model::SequenceAlphaMode::straight, model::SequenceAlphaMode::premultiplied, model::SequenceAlphaMode::ignoreAlpha};

// A linear search for the position of `value`; -1 when it is not listed, and that -1 is what the
// picker then receives.
template <typename T, size_t N>
int choiceIndex(const T (&choices)[N], T value)
{
    for (size_t i = 0; i < N; ++i)
        if (choices[i] == value)
            return static_cast<int>(i);
    return -1;
}

// The same search over a std::array, used with the model's lists of missing-frame policies and
// pixel formats.
template <typename T, size_t N>
int choiceIndex(const std::array<T, N>& choices, T value)
{
    for (size_t i = 0; i < N; ++i)
        if (choices[i] == value)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

ImageSequenceInspectorView::~ImageSequenceInspectorView() = default;

ImageSequenceInspectorView::ImageSequenceInspectorView(playout::PlaylistManager& hub, QWidget* parent)
    : InspectorSection(parent), hub_(hub)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    divider_ = makeDivider(this);
    column->addWidget(divider_);
    auto* header = new QWidget(this);
    badge_ = new QLabel(header);
    badge_->setFont(monospaceFont(9, QFont::Black));
    badge_->setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(175,82,222,0.85);"
                                         " border-radius: 3px; padding: 1px 5px; }"));
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(makeSectionHeader(QStringLiteral("\u25a4"), QStringLiteral("IMAGE SEQUENCE"), accentPurple(), header));
    headerRow->addStretch(1);
    headerRow->addWidget(badge_);
    column->addWidget(header);

    // Each group stacks a caption over its control in the main column; the caption goes into
    // captions_ so refresh can recolour it with the theme.
    const auto group = [&](const QString& caption, QWidget* content) {
        auto* box = new QVBoxLayout;
        box->setSpacing(4);
        QLabel* label = makeCaption(caption, this, 9, QFont::Bold);
        captions_ << label;
        box->addWidget(label);
        box->addWidget(content);
        column->addLayout(box);
    };
    box_ = new QWidget(this);
    box_->setObjectName(QStringLiteral("patternBox"));
    auto* boxColumn = new QVBoxLayout(box_);
    boxColumn->setContentsMargins(8, 8, 8, 8);
    boxColumn->setSpacing(3);
    pattern_ = new QLabel(box_);
    pattern_->setFont(monospaceFont(10, QFont::DemiBold));
    // An ignored horizontal size policy keeps a long pattern from widening the inspector; refresh
    // elides it in the middle to 300 pixels.
    pattern_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    boxColumn->addWidget(pattern_);
    auto* framesRow = new QWidget(box_);
    frames_ = new QLabel(framesRow);
    frames_->setFont(monospaceFont(9, QFont::Normal));
    total_ = new QLabel(framesRow);
    total_->setFont(monospaceFont(9, QFont::Bold));
    setTextColor(total_, accentPurple());
    makeRow(framesRow, {frames_, nullptr, total_}, 8);
    boxColumn->addWidget(framesRow);
    missingRow_ = new QWidget(box_);
    QLabel* warning = makeCaption(QStringLiteral("\u26a0"), missingRow_, 9, QFont::Normal);
    missingText_ = makeCaption(QString(), missingRow_, 9, QFont::Medium);
    setTextColor(warning, accentOrange());
    setTextColor(missingText_, accentOrange());
    makeRow(missingRow_, {warning, missingText_, nullptr}, 4);
    boxColumn->addWidget(missingRow_);
    group(QStringLiteral("PATTERN & FRAMES"), box_);

    rate_ = new QComboBox(this);
    rate_->setAccessibleName(QStringLiteral("FPS"));
    // Each entry carries its rate as item data, so the handler reads the rate back and refresh
    // finds the entry by value.
    for (const double rate : kStandardFrameRates)
        rate_->addItem(frameRateLabel(rate), rate);
    group(QStringLiteral("PLAYBACK FRAME RATE (FPS)"), rate_);
    alpha_ = new SegmentedPicker({QStringLiteral("Straight Alpha"), QStringLiteral("Premultiplied Alpha"),
                                  QStringLiteral("Ignore Alpha")},
                                 accentPurple(), this);
    group(QStringLiteral("ALPHA CHANNEL INTERPRETATION"), alpha_);
    missing_ = new SegmentedPicker({QStringLiteral("Hold Prev"), QStringLiteral("Black"), QStringLiteral("Transparent")},
                                   accentPurple(), this);
    group(QStringLiteral("MISSING FRAME HANDLING"), missing_);
    pixel_ = new SegmentedPicker({QStringLiteral("Auto"), QStringLiteral("8-Bit BGRA"), QStringLiteral("16-Bit Float")},
                                 accentPurple(), this);
    group(QStringLiteral("PIXEL FORMAT / BIT DEPTH"), pixel_);

    auto* footer = new QWidget(this);
    footerCaption_ = makeCaption(QString(), footer, 9, QFont::Normal);
    captions_ << footerCaption_;
    footerSummary_ = new QLabel(footer);
    footerSummary_->setFont(monospaceFont(9, QFont::Bold));
    setTextColor(footerSummary_, accentPurple());
    makeRow(footer, {footerCaption_, nullptr, footerSummary_});
    column->addWidget(footer);

    // activated fires only on a user's choice, not on setCurrentIndex, so refresh's own update of
    // the combo is not written back.
    connect(rate_, &QComboBox::activated, this, [this](int index) {
        const double rate = rate_->itemData(index).toDouble();
        edit([rate](model::ImageSequenceDescriptor& d) { d.frameRate = rate; });
    });
    // The picker's index picks from kAlphaChoices in caption order.
    connect(alpha_, &SegmentedPicker::chosen, this, [this](int index) {
        edit([mode = kAlphaChoices[index]](model::ImageSequenceDescriptor& d) { d.alphaMode = mode; });
    });
    connect(missing_, &SegmentedPicker::chosen, this, [this](int index) {
        // .at checks the index against the model's list; the captions of this picker and the pixel
        // picker must follow the order of those lists.
        edit([policy = model::kAllMissingFramePolicies.at(static_cast<size_t>(index))](
                 model::ImageSequenceDescriptor& d) { d.missingFramePolicy = policy; });
    });
    connect(pixel_, &SegmentedPicker::chosen, this, [this](int index) {
        edit([format = model::kAllSequencePixelFormats.at(static_cast<size_t>(index))](
                 model::ImageSequenceDescriptor& d) { d.pixelFormat = format; });
    });
}

std::optional<model::PlaylistItem> ImageSequenceInspectorView::applySequenceEdit(
    const model::PlaylistItem& cue, const std::function<void(model::ImageSequenceDescriptor&)>& change)
{
    // A cue without a descriptor gives no copy, so edit sends nothing.
    if (!cue.imageSequenceDescriptor)
        return std::nullopt;
    model::PlaylistItem copy = cue;
    model::ImageSequenceDescriptor descriptor = *copy.imageSequenceDescriptor;
    change(descriptor);
    // 300 frames at 25 fps gives 12 s; a rate or count of zero or less gives 0 instead of a
    // division.
    const double length = descriptor.frameRate > 0.0 && descriptor.frameCount > 0
                              ? static_cast<double>(descriptor.frameCount) / descriptor.frameRate
                              : 0.0;
    copy.imageSequenceDescriptor = std::move(descriptor);
    // Both fields are overwritten with the full length, replacing any earlier out point; the in
    // point is left as it was.
    copy.duration = length;
    copy.outPoint = length;
    return copy;
}

void ImageSequenceInspectorView::edit(const std::function<void(model::ImageSequenceDescriptor&)>& change)
{
    // No refresh yet means no stored cue to edit.
    if (!item_)
        return;
    if (const std::optional<model::PlaylistItem> copy = applySequenceEdit(*item_, change))
        hub_.playbackController().updateItem(*copy);
}

bool ImageSequenceInspectorView::appliesTo(const InspectorContext& context) const
{
    // refresh dereferences the descriptor without a check, so it may run only for a context this
    // accepts.
    return context.item.imageSequenceDescriptor.has_value();
}

void ImageSequenceInspectorView::refresh(const InspectorContext& context)
{
    // A copy is kept so later edits still have the cue after the context is gone.
    item_ = std::make_unique<model::PlaylistItem>(context.item);
    const model::ImageSequenceDescriptor& d = *context.item.imageSequenceDescriptor;
    const InspectorColors& colors = context.colors;
    paintDivider(divider_, colors.divider);
    for (QLabel* caption : std::as_const(captions_))
        setTextColor(caption, colors.secondaryText);
    setTextColor(frames_, colors.secondaryText);
    setTextColor(pattern_, colors.primaryText);
    box_->setStyleSheet(QStringLiteral("#patternBox { background: %1; border-radius: 5px; }").arg(colors.panel.name()));
    setTextIfChanged(badge_, d.fileExtension.toUpper());
    // Eliding in the middle keeps both the start of the pattern and its end visible.
    setTextIfChanged(pattern_, pattern_->fontMetrics().elidedText(d.pattern, Qt::ElideMiddle, 300));
    setTextIfChanged(frames_, QString::asprintf("Frames: %lld .. %lld", static_cast<long long>(d.startFrame),
                                                static_cast<long long>(d.endFrame)));
    setTextIfChanged(total_, QString::asprintf("Total: %lldf", static_cast<long long>(d.frameCount)));
    // The row hides when nothing is missing; its text is still updated so the count is current
    // when it shows.
    missingRow_->setVisible(!d.missingFrames.empty());
    setTextIfChanged(missingText_, QString::asprintf("%lld missing frames", static_cast<long long>(d.missingFrames.size())));
    {
        const QSignalBlocker blocker(rate_);
        // The blocker keeps this programmatic change from emitting; a rate not among the standard
        // ones makes findData return -1, which leaves the combo with no current entry.
        rate_->setCurrentIndex(rate_->findData(d.frameRate));
    }
    // A mode not in kAlphaChoices reaches the picker as -1.
    alpha_->setCurrent(choiceIndex(kAlphaChoices, d.alphaMode), colors.secondaryText, colors.panel, colors.divider);
    missing_->setCurrent(choiceIndex(model::kAllMissingFramePolicies, d.missingFramePolicy), colors.secondaryText,
                         colors.panel, colors.divider);
    pixel_->setCurrent(choiceIndex(model::kAllSequencePixelFormats, d.pixelFormat), colors.secondaryText, colors.panel,
                       colors.divider);
    // The caption names the descriptor's rate, so a changed rate changes both caption and summary
    // on the next refresh.
    setTextIfChanged(footerCaption_, QStringLiteral("Duration at ") + frameRateLabel(d.frameRate) + QStringLiteral(":"));
    setTextIfChanged(footerSummary_, d.summary());
}

}  // namespace tv::ui::inspector

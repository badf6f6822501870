/*
 * Turns patch-bay edits into changes to the routing manager's list of outputs, then runs the
 * follow-ups each edit needs. Every write goes through editOutput, which copies the manager's
 * whole list, changes one entry and writes the list back, so a method that makes several edits
 * makes several writes. The size and destination methods then recompute the layout or canvas size
 * and switch a bound display's mode. They also close the output windows and arm a single delayed
 * reopen. The free functions supply the inspector's readings: the preset label, the width and
 * height, mode notes and typed-side parsing.
 */
#include "ui/patchbay/OutputPatcher.h"

#include "audio/AudioEngine.h"
#include "media/PixelBuffer.h"
#include "model/CanvasDisplayConfig.h"
#include "model/ResolutionSize.h"
#include "model/StrictInteger.h"
#include "output/DeckLinkSDIManager.h"
#include "output/OutputRoutingManager.h"
#include "platform/DisplayModeSwitcher.h"
#include "platform/QTimerStepScheduler.h"
#include "playout/OutputWindows.h"
#include "playout/PlaylistManager.h"
#include "playout/PlayoutServices.h"

namespace tv::ui {

namespace {

// Size reported when an output is absent or its resolution text does not parse. Selecting Custom
// then pins these values as the custom sides.
constexpr qint64 kFallbackWidth = 1920;
constexpr qint64 kFallbackHeight = 1080;

QString resolutionText(qint64 width, qint64 height)
{
    // For example, 1280 and 720 give "1280 x 720", the same form the preset labels begin with.
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

const QString kNoModeSwitcherNote =
    QStringLiteral("Display modes are not switched from this window: the display keeps its mode.");

}  // namespace

const QList<FormatPreset>& formatPresets()
{
    // Built once, on first call. currentFormatLabel returns the first preset whose size matches,
    // and selectFormat looks presets up by exact label.
    static const QList<FormatPreset> presets{
        {QStringLiteral("1920 x 1080 (1080p Full HD)"), 1920, 1080},
        {QStringLiteral("3840 x 2160 (4K Ultra HD)"), 3840, 2160},
        {QStringLiteral("2560 x 1440 (2K QHD)"), 2560, 1440},
        {QStringLiteral("1280 x 720 (720p HD)"), 1280, 720},
        {QStringLiteral("1920 x 1200 (WUXGA)"), 1920, 1200},
    };
    return presets;
}

qint64 maximumCustomSide()
{
    return media::PixelBuffer::kMaximumSide;
}

QString currentFormatLabel(const model::CanvasDisplayConfig* output)
{
    // Any custom side, even one equal to a preset, makes the reading Custom, and so does a null
    // output. Example: resolution "1280 x 720" with no custom sides reads "1280 x 720 (720p HD)",
    // but with customWidth 1280 it reads Custom.
    if (!output || output->customWidth || output->customHeight)
        return kCustomFormat;
    const auto parsed = model::parseResolutionString(output->resolution);
    if (!parsed)
        return kCustomFormat;
    for (const FormatPreset& preset : formatPresets()) {
        if (preset.width == parsed->width && preset.height == parsed->height)
            return preset.label;
    }
    return kCustomFormat;
}

qint64 customWidthReading(const model::CanvasDisplayConfig* output)
{
    // The reading tries the custom width first, then the width parsed from the resolution text,
    // then 1920. The height reading below follows the same order.
    if (!output)
        return kFallbackWidth;
    if (output->customWidth)
        return *output->customWidth;
    const auto parsed = model::parseResolutionString(output->resolution);
    return parsed ? parsed->width : kFallbackWidth;
}

qint64 customHeightReading(const model::CanvasDisplayConfig* output)
{
    if (!output)
        return kFallbackHeight;
    if (output->customHeight)
        return *output->customHeight;
    const auto parsed = model::parseResolutionString(output->resolution);
    return parsed ? parsed->height : kFallbackHeight;
}

QString displayModeNote(const platform::DisplayModeAttempt& attempt)
{
    using Outcome = platform::DisplayModeSwitchOutcome;
    // Each outcome maps to one line, and notConfigured and failed share the refusal wording.
    // Example: sizeNotOffered at 2560 by 1440 gives "No 2560 x 1440 mode: the display keeps its
    // mode."
    switch (attempt.outcome) {
    case Outcome::switched:
        return {};
    case Outcome::noModes:
        return QStringLiteral("The display lists no modes: it keeps its mode.");
    case Outcome::sizeNotOffered:
        return QStringLiteral("No %1 x %2 mode: the display keeps its mode.").arg(attempt.width).arg(attempt.height);
    case Outcome::notConfigured:
    case Outcome::failed:
        return QStringLiteral("The display refused %1 x %2: it keeps its mode.")
            .arg(attempt.width)
            .arg(attempt.height);
    }
    return {};
}

std::optional<qint64> parseCustomSide(QStringView text)
{
    // Whitespace is trimmed first, and the rest must pass parseStrictInteger. The range check then
    // drops 0, negatives and anything above maximumCustomSide. Example: " 1280 " gives 1280, and
    // "0" gives none.
    const std::optional<qint64> side = model::parseStrictInteger(text.trimmed());
    if (!side || *side < kMinimumCustomSide || *side > maximumCustomSide())
        return std::nullopt;
    return side;
}

OutputPatcher::OutputPatcher(output::OutputRoutingManager& routing, playout::PlaylistManager* hub, Options options,
                             QObject* parent)
    : QObject(parent), routing_(&routing), hub_(hub), options_(std::move(options))
{
    // Each option left empty is filled with a default this object owns. The unique_ptr members
    // keep those defaults alive for as long as options_ points at them.
    if (!options_.screens) {
        ownScreens_ = std::make_unique<output::QtScreenProvider>();
        options_.screens = ownScreens_.get();
    }
    if (!options_.scheduler) {
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
        options_.scheduler = ownScheduler_.get();
    }
    if (!options_.modes) {
        ownModes_ = platform::DisplayModeSwitcher::unavailable(kNoModeSwitcherNote);
        options_.modes = ownModes_.get();
    }
    // The default asks the shared SDI manager afresh on every call; it does not keep an earlier
    // answer.
    if (!options_.sdiAvailable)
        options_.sdiAvailable = [] { return output::DeckLinkSDIManager::shared().isDeckLinkAvailable(); };
}

OutputPatcher::~OutputPatcher() = default;

QList<output::ScreenInfo> OutputPatcher::screens() const
{
    return options_.screens->screens();
}

QList<OfferedDestination> OutputPatcher::offeredDestinations() const
{
    return ui::offeredDestinations(screens(), options_.sdiAvailable());
}

QString OutputPatcher::destinationLabel(qint64 index) const
{
    // routing_ is a QPointer, so it reads null once the manager is destroyed, and the label is
    // then empty.
    if (!routing_)
        return {};
    return ui::destinationLabel(currentDestination(*routing_, index), screens());
}

QString OutputPatcher::destinationWarning(qint64 index) const
{
    if (!routing_)
        return {};
    const OutputDestination destination = currentDestination(*routing_, index);
    // Asked only of an output on the card: the shared SDI manager is not
    // made for the others.
    if (destination.kind != OutputDestination::Kind::deckLink)
        return {};
    return ui::destinationWarning(destination, options_.sdiAvailable());
}

QString OutputPatcher::displayModeNote(qint64 index) const
{
    // Checks run in this order: the index is in range, the output is on a physical display, the
    // switcher can switch at all, and finally the last attempt on that screen number.
    if (!routing_ || index < 0 || index >= routing_->canvasDisplays().size())
        return {};
    const OutputDestination destination = currentDestination(*routing_, index);
    if (destination.kind != OutputDestination::Kind::physicalDisplay)
        return {};
    if (const QString reason = options_.modes->unavailableReason(); !reason.isEmpty())
        return reason;
    const std::optional<platform::DisplayModeAttempt> attempt = options_.modes->lastAttempt(destination.screenNumber);
    const model::CanvasDisplayConfig& output = routing_->canvasDisplays()[index];
    // Only the attempt for the size the output has now: an older one was
    // overtaken by a later change.
    if (!attempt || attempt->width != customWidthReading(&output) || attempt->height != customHeightReading(&output))
        return {};
    return ui::displayModeNote(*attempt);
}

void OutputPatcher::editOutput(qint64 index, const std::function<void(model::CanvasDisplayConfig&)>& edit)
{
    // Out-of-range indexes are ignored here, so setName, setSignalType and setOrientation need no
    // bounds check of their own.
    if (!routing_ || index < 0 || index >= routing_->canvasDisplays().size())
        return;
    QList<model::CanvasDisplayConfig> outputs = routing_->canvasDisplays();
    edit(outputs[index]);
    routing_->setCanvasDisplays(std::move(outputs));
}

void OutputPatcher::assignDestination(const OutputDestination& destination, qint64 index)
{
    using Kind = OutputDestination::Kind;
    if (!routing_ || index < 0 || index >= routing_->canvasDisplays().size())
        return;
    output::OutputRoutingManager& routing = *routing_;
    // Every existing binding of this output is cleared first: syphon, deckLink, ndi, the physical
    // display and the virtual flag. After the switch the output has at most the one new
    // destination, and choosing unassigned leaves it with none.
    if (routing.syphonBoundOutputIndex() == index)
        routing.setSyphonBoundOutputIndex(std::nullopt);
    if (routing.deckLinkBoundOutputIndex() == index)
        routing.setDeckLinkBoundOutputIndex(std::nullopt);
    if (routing.ndiBoundOutputIndex() == index)
        routing.setNdiBoundOutputIndex(std::nullopt);
    editOutput(index, [](model::CanvasDisplayConfig& output) { output.boundPhysicalDisplayID.reset(); });
    editOutput(index, [](model::CanvasDisplayConfig& output) { output.isVirtualDisplay = false; });
    switch (destination.kind) {
    case Kind::unassigned:
        break;
    case Kind::virtualDisplay:
        editOutput(index, [](model::CanvasDisplayConfig& output) { output.isVirtualDisplay = true; });
        break;
    case Kind::ndi:
        routing.setNdiBoundOutputIndex(index);
        break;
    case Kind::syphon:
        routing.setSyphonBoundOutputIndex(index);
        break;
    case Kind::deckLink:
        routing.setDeckLinkBoundOutputIndex(index);
        break;
    case Kind::physicalDisplay: {
        const quint32 number = destination.screenNumber;
        // A screen feeds only one output, so any other output bound to the same screen number is
        // unbound first. The list is reread on each pass because editOutput replaces it.
        for (qint64 other = 0; other < routing.canvasDisplays().size(); ++other) {
            if (other != index && routing.canvasDisplays()[other].boundPhysicalDisplayID == number)
                editOutput(other, [](model::CanvasDisplayConfig& output) { output.boundPhysicalDisplayID.reset(); });
        }
        editOutput(index, [number](model::CanvasDisplayConfig& output) { output.boundPhysicalDisplayID = number; });
        // The output takes the bound screen's pixel size as both its resolution text and its
        // custom sides, so its Format reading becomes Custom. Example: a 2560 by 1440 screen sets
        // resolution "2560 x 1440" and custom sides 2560 and 1440. A display number of 0 never
        // matches.
        for (const output::ScreenInfo& screen : screens()) {
            if (screen.displayNumber == 0 || screen.displayNumber != number)
                continue;
            const QSize size = screenPixelSize(screen);
            editOutput(index, [&](model::CanvasDisplayConfig& output) {
                output.resolution = resolutionText(size.width(), size.height());
                output.customWidth = size.width();
                output.customHeight = size.height();
                output.hardwareModel = screen.displayName;
            });
            break;
        }
        break;
    }
    }
    // Rechecked because the QPointer goes null if the manager was destroyed during the writes
    // above.
    if (!routing_)
        return;
    routing_->applyDistributionLayout();
    routing_->recomputeEffectiveCanvasSize();
    reapplyTone();
    reopenOutputWindowsIfOpen();
}

void OutputPatcher::selectFormat(qint64 index, const QString& value)
{
    if (!routing_ || index < 0 || index >= routing_->canvasDisplays().size())
        return;
    // Custom keeps the current size but pins it as custom sides, using 1920 by 1080 when the
    // resolution text does not parse. No mode switch, recompute or reopen follows.
    if (value == kCustomFormat) {
        const model::CanvasDisplayConfig current = routing_->canvasDisplays()[index];
        const auto parsed = model::parseResolutionString(current.resolution);
        editOutput(index, [&](model::CanvasDisplayConfig& output) {
            output.customWidth = parsed ? parsed->width : kFallbackWidth;
        });
        editOutput(index, [&](model::CanvasDisplayConfig& output) {
            output.customHeight = parsed ? parsed->height : kFallbackHeight;
        });
        return;
    }
    const auto& presets = formatPresets();
    // Presets are matched by their full label, and a value that matches none does nothing.
    const auto preset = std::find_if(presets.begin(), presets.end(),
                                     [&](const FormatPreset& row) { return row.label == value; });
    if (preset == presets.end())
        return;
    editOutput(index, [&](model::CanvasDisplayConfig& output) {
        output.resolution = resolutionText(preset->width, preset->height);
    });
    // Clearing the custom sides makes the resolution text the size in force, so currentFormatLabel
    // reads the preset back. Example: "3840 x 2160 (4K Ultra HD)" writes resolution "3840 x 2160".
    editOutput(index, [](model::CanvasDisplayConfig& output) { output.customWidth.reset(); });
    editOutput(index, [](model::CanvasDisplayConfig& output) { output.customHeight.reset(); });
    switchModeIfBound(index, preset->width, preset->height);
    if (!routing_)
        return;
    routing_->recomputeEffectiveCanvasSize();
    reopenOutputWindowsIfOpen();
}

bool OutputPatcher::setCustomWidth(qint64 index, qint64 width)
{
    if (!routing_ || index < 0 || index >= routing_->canvasDisplays().size())
        return false;
    if (width < kMinimumCustomSide || width > maximumCustomSide())
        return false;
    // The height is read before the width is written, so the new resolution text pairs the new
    // width with the height in force. Example: an output at "1920 x 1080" given width 1280 stores
    // customWidth 1280 and resolution "1280 x 1080", and its height still reads 1080.
    const qint64 height = customHeightReading(&routing_->canvasDisplays()[index]);
    editOutput(index, [&](model::CanvasDisplayConfig& output) { output.customWidth = width; });
    editOutput(index, [&](model::CanvasDisplayConfig& output) { output.resolution = resolutionText(width, height); });
    switchModeIfBound(index, width, height);
    if (routing_)
        routing_->recomputeEffectiveCanvasSize();
    reopenOutputWindowsIfOpen();
    return true;
}

bool OutputPatcher::setCustomHeight(qint64 index, qint64 height)
{
    if (!routing_ || index < 0 || index >= routing_->canvasDisplays().size())
        return false;
    if (height < kMinimumCustomSide || height > maximumCustomSide())
        return false;
    const qint64 width = customWidthReading(&routing_->canvasDisplays()[index]);
    editOutput(index, [&](model::CanvasDisplayConfig& output) { output.customHeight = height; });
    editOutput(index, [&](model::CanvasDisplayConfig& output) { output.resolution = resolutionText(width, height); });
    switchModeIfBound(index, width, height);
    if (routing_)
        routing_->recomputeEffectiveCanvasSize();
    reopenOutputWindowsIfOpen();
    return true;
}

void OutputPatcher::setName(qint64 index, const QString& name)
{
    editOutput(index, [&](model::CanvasDisplayConfig& output) { output.name = name; });
}

void OutputPatcher::setSignalType(qint64 index, const QString& raw)
{
    editOutput(index, [&](model::CanvasDisplayConfig& output) { output.signalType = raw; });
}

void OutputPatcher::setOrientation(qint64 index, double degrees)
{
    editOutput(index, [&](model::CanvasDisplayConfig& output) { output.orientationDegrees = degrees; });
}

void OutputPatcher::switchModeIfBound(qint64 index, qint64 width, qint64 height)
{
    if (!routing_)
        return;
    // Only an output bound to a physical display switches. The outcome is not used here;
    // displayModeNote reads the switcher's last attempt for that screen instead.
    const OutputDestination destination = currentDestination(*routing_, index);
    if (destination.kind == OutputDestination::Kind::physicalDisplay)
        (void)platform::switchDisplayMode(*options_.modes, width, height, destination.screenNumber);
}

void OutputPatcher::reapplyTone()
{
    if (hub_)
        hub_->audioEngine().applyToneGeneratorSettings();
}

void OutputPatcher::reopenOutputWindowsIfOpen()
{
    if (!hub_ || !hub_->services().outputWindows)
        return;
    // Windows already closed by an earlier change: only that change's
    // reopen is re-armed, so the windows open once, after the last change.
    if (!hub_->isProjectOutputActive() && !pendingReopen_)
        return;
    // Only windows that are still open get closed. When an earlier change already closed them,
    // that change's pending reopen is superseded instead.
    if (hub_->isProjectOutputActive())
        hub_->services().outputWindows->closeAllWindows();
    // Each call takes a new generation and arms it, so an earlier callback sees a different
    // pendingReopen_ and returns. Example: two changes 50 ms apart arm generations 1 and 2. At 100
    // ms callback 1 finds 2 armed and returns; at 150 ms callback 2 clears the pending step and
    // opens the windows once.
    const quint64 generation = ++reopenGeneration_;
    pendingReopen_ = generation;
    options_.scheduler->schedule(kReopenDelay, this, [this, generation] {
        if (pendingReopen_ != generation)
            return;
        pendingReopen_.reset();
        // Opened by hand meanwhile: they already follow the new patching.
        if (!hub_ || hub_->isProjectOutputActive() || !hub_->services().outputWindows)
            return;
        hub_->services().outputWindows->openOutputWindows();
    });
}

}  // namespace tv::ui

// The OSC command table and its three families: transport and selection,
// the selected cues, the stage compositor and its layers.

#include "compositor/StageCompositorViewModel.h"
#include "control/CueIdentifiers.h"
#include "control/ExternalControlManager.h"
#include "model/SMPTETimecode.h"

#include <algorithm>
#include <cmath>

namespace tv::control {

namespace {

using Arguments = std::vector<OSCArgument>;

std::optional<qint64> oscFirstInt(const Arguments& arguments)
{
    return arguments.empty() ? std::nullopt : arguments.front().intValue();
}

// The first argument as a number; NaN and infinities count as none.
std::optional<double> oscFirstNumber(const Arguments& arguments)
{
    if (arguments.empty())
        return std::nullopt;
    const auto value = arguments.front().floatValue();
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return double(*value);
}

QString oscFirstText(const Arguments& arguments)
{
    return arguments.empty() ? QString() : arguments.front().stringValue();
}

// 1 is on, any other integer off; without one the opposite of `current`.
bool oscWantedState(const Arguments& arguments, bool current)
{
    const auto value = oscFirstInt(arguments);
    return value ? *value == 1 : !current;
}

QString layerCoalesceKey(const QUuid& id)
{
    return QStringLiteral("layer:") + id.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

void ExternalControlManager::handleOSCMessage(const QString& address, const std::vector<OSCArgument>& arguments)
{
    // Nothing is done until a show exists, so every handler below may count on show() being
    // non-null, including handleOwnTable, which uses it without a check.
    if (!show())
        return;
    // Addresses are matched in lower case so any capitalisation works, while the untouched
    // `address` is still passed on so that cue identifiers cut from it keep their case.
    QString lowered = address.toLower();
    // The profile's buttons send these two.
    if (lowered == QStringLiteral("/tessaro/first"))
        lowered = QStringLiteral("/tessaro/select/first");
    else if (lowered == QStringLiteral("/tessaro/compositor/toggle"))
        lowered = QStringLiteral("/compositor/toggle");
    // The three family handlers run in this order, and the first to return true claims the
    // message. Anything none of them knows goes to the dispatcher's own tables. This includes
    // "/compositor/…" addresses that handleOSCCompositorCommand leaves alone, such as
    // "/compositor/seek".
    if (handleOSCTransportCommand(lowered, arguments) || handleOSCSelectedCueCommand(lowered, arguments)
        || handleOSCCompositorCommand(lowered, arguments))
        return;
    handleOwnTable(lowered, address, arguments);
}

// ---- transport, preview and selection ------------------------------------------------

bool ExternalControlManager::handleOSCTransportCommand(const QString& a, const std::vector<OSCArgument>& arguments)
{
    ShowControl* s = show();
    if (!s)
        return false;
    // The same address toggles: it resumes a paused program and pauses a running one.
    if (a == QStringLiteral("/tessaro/pauseresume")) {
        if (s->isProgramPaused())
            s->resumeProgram();
        else
            s->pauseProgram();
    } else if (a == QStringLiteral("/tessaro/preview/pause")) {
        s->pausePreview();
    } else if (a == QStringLiteral("/tessaro/preview/clear")) {
        s->clearPreview();
    } else if (a == QStringLiteral("/tessaro/preview/mute")) {
        s->togglePreviewMute();
    } else if (a == QStringLiteral("/tessaro/select/first") || a == QStringLiteral("/tessaro/select/last")) {
        // With an empty list, "first" and "last" do nothing; the address is still claimed, so it
        // never reaches "/tessaro/select/<identifier>" in handleOwnTable.
        const auto& items = s->items();
        if (!items.empty()) {
            const model::PlaylistItem cue = a.endsWith(QStringLiteral("first")) ? items.front() : items.back();
            s->selectItem(cue);
        }
    } else if (a == QStringLiteral("/tessaro/goto/end")) {
        // The first argument is passed as given; with none, or a NaN or infinite one, 10.0 is
        // used.
        s->seekProgramToEnd(oscFirstNumber(arguments).value_or(10.0));
    } else {
        return false;
    }
    return true;
}

// ---- the selected cues ----------------------------------------------------------------

bool ExternalControlManager::handleOSCSelectedCueCommand(const QString& a, const std::vector<OSCArgument>& arguments)
{
    ShowControl* s = show();
    // Only addresses under "/tessaro/cue/" are looked at; every other one returns false at once so
    // the next family can try it.
    if (!s || !a.startsWith(QStringLiteral("/tessaro/cue/")))
        return false;
    using Kind = SelectedCueEdit::Kind;
    struct Row {
        const char* address;
        Kind kind;
        enum { none, integer, number, text } argument;
    };
    // Each row gives the exact address, the edit kind and which single argument type to read.
    // "/tessaro/cue/volume/bump" is its own row, not a prefix of the volume row, because matching
    // is by whole address.
    static constexpr Row kRows[] = {
        {"/tessaro/cue/mute", Kind::mute, Row::integer},
        {"/tessaro/cue/loop", Kind::loop, Row::integer},
        {"/tessaro/cue/volume", Kind::volume, Row::number},
        {"/tessaro/cue/volume/bump", Kind::volumeBump, Row::number},
        {"/tessaro/cue/rate", Kind::rate, Row::number},
        {"/tessaro/cue/rate/bump", Kind::rateBump, Row::number},
        {"/tessaro/cue/rate/reset", Kind::rateReset, Row::none},
        {"/tessaro/cue/gravity", Kind::gravity, Row::text},
        {"/tessaro/cue/scale/x/bump", Kind::scaleXBump, Row::number},
        {"/tessaro/cue/scale/y/bump", Kind::scaleYBump, Row::number},
        {"/tessaro/cue/scale/reset", Kind::scaleReset, Row::none},
        {"/tessaro/cue/color", Kind::color, Row::text},
        {"/tessaro/cue/continuemode", Kind::continueMode, Row::integer},
    };
    for (const Row& row : kRows) {
        if (a != QLatin1String(row.address))
            continue;
        SelectedCueEdit edit;
        edit.kind = row.kind;
        // A missing or unusable argument leaves the matching optional empty (text stays default),
        // and the edit is still sent; editSelectedCues decides what an empty value means.
        if (row.argument == Row::integer)
            edit.integer = oscFirstInt(arguments);
        else if (row.argument == Row::number)
            edit.number = oscFirstNumber(arguments);
        else if (row.argument == Row::text && !arguments.empty())
            edit.text = arguments.front().stringValue();
        s->editSelectedCues(edit);
        return true;
    }
    return false;
}

// ---- the stage compositor and its layers ------------------------------------------------

void ExternalControlManager::editSelectedLayers(const std::function<void(model::Layer&)>& change)
{
    // compositor_ is dereferenced unchecked; the only caller here, handleOSCCompositorCommand,
    // returns early when it is null.
    compositor::StageCompositorViewModel& model = *compositor_;
    std::vector<QUuid> targets;
    // A multi-selection wins; otherwise the single selected layer is used, and with neither, no
    // edit is made.
    if (!model.selectedLayerIDs().isEmpty())
        targets.assign(model.selectedLayerIDs().begin(), model.selectedLayerIDs().end());
    else if (model.selectedLayerID())
        targets.push_back(*model.selectedLayerID());
    // Each layer gets its own performEdit, keyed by layerCoalesceKey(id), which is the same key
    // handleOSCLayerProperty uses for that layer.
    for (const QUuid& id : targets)
        model.performEdit(QStringLiteral("Edit Layer"), layerCoalesceKey(id), [&] { model.mutateLayer(id, change); });
}

bool ExternalControlManager::handleOSCCompositorCommand(const QString& a, const std::vector<OSCArgument>& arguments)
{
    // Returning false here when there is no compositor lets the message fall through to
    // handleCompositorTable, which treats it as handled and does nothing.
    if (!a.startsWith(QStringLiteral("/compositor/")) || !compositor_)
        return false;
    compositor::StageCompositorViewModel& model = *compositor_;
    // Read once for every command; nudge and each bump use it as its delta, and when it is missing
    // or not finite each command falls back to its own default.
    const auto step = oscFirstNumber(arguments);
    if (a == QStringLiteral("/compositor/toggle")) {
        if (model.isScrubPlaying())
            model.stopScrubPlayback();
        else
            model.startScrubPlayback();
    } else if (a == QStringLiteral("/compositor/gotostart")) {
        model.setScrubTime(false, 0.0);
    } else if (a == QStringLiteral("/compositor/nudge")) {
        // The scrub time is kept at zero or above: at 0.5 s with a step of -2 the result is max(0,
        // -1.5) = 0.
        model.setScrubTime(false, std::max(0.0, model.scrubTime() + step.value_or(1.0)));
    } else if (a == QStringLiteral("/compositor/marker/add")) {
        model::CompositionMarker marker;
        marker.id = QUuid::createUuid();
        marker.name = QStringLiteral("Cue");
        // Negative scrub times are stored as 0 on the new marker.
        marker.time = std::max(0.0, model.scrubTime());
        marker.color = model::CueColor::blue;
        model.performEdit(QStringLiteral("Add Marker"), std::nullopt, [&] { model.insertMarker(marker); });
    } else if (a == QStringLiteral("/compositor/snapping")) {
        model.setIsSnappingEnabled(oscWantedState(arguments, model.isSnappingEnabled()));
    } else if (a == QStringLiteral("/compositor/ripple")) {
        model.setIsRippleEditEnabled(oscWantedState(arguments, model.isRippleEditEnabled()));
    } else if (a == QStringLiteral("/compositor/fullscreen")) {
        model.toggleCanvasFullScreen();
    } else if (a == QStringLiteral("/compositor/zoom/in")) {
        // Zoom moves in steps of 10 pixels per second and stops at 400: 395 becomes 400, not 405.
        model.setPixelsPerSecond(std::min(model.pixelsPerSecond() + 10.0, 400.0));
    } else if (a == QStringLiteral("/compositor/zoom/out")) {
        const double zoom = model.pixelsPerSecond() - 10.0;
        // Zoom out stops at 1: 8 would give -2, so 1.0 is set instead.
        model.setPixelsPerSecond(zoom <= 1.0 ? 1.0 : zoom);
    } else if (a == QStringLiteral("/compositor/layer/split")) {
        // Only the single selected layer is split, at the current scrub time; with none selected
        // nothing happens.
        if (const auto layer = model.selectedLayerID()) {
            const double time = model.scrubTime();
            model.performEdit(QStringLiteral("Split Layer"), std::nullopt,
                              [&] { (void)model.splitLayer(*layer, time); });
        }
    } else if (a == QStringLiteral("/compositor/layer/delete")) {
        model.removeSelectedLayers(QStringLiteral("Remove Layers"));
    } else if (a == QStringLiteral("/compositor/layer/duplicate")) {
        model.duplicateSelectedLayers(QStringLiteral("Duplicate Layers"));
    } else if (a == QStringLiteral("/compositor/layer/fit")) {
        model.fitToCanvas(compositor::SizingStep::allTargets);
    } else if (a == QStringLiteral("/compositor/layer/fill")) {
        model.stretchToCanvas(compositor::SizingStep::allTargets);
    } else if (a == QStringLiteral("/compositor/layer/center")) {
        model.centerOnCanvas(compositor::SizingStep::allTargets);
    } else if (a == QStringLiteral("/compositor/layer/loop")) {
        // Loop is toggled only when the multi-selection is not empty; a lone selectedLayerID alone
        // is not enough here.
        if (!model.selectedLayerIDs().isEmpty())
            model.toggleLoopForSelectedLayers(QStringLiteral("Toggle Loop"));
    } else if (a == QStringLiteral("/compositor/layer/opacity/bump")) {
        const double delta = step.value_or(0.05);
        // Opacity stays in 0…1: 0.98 plus the default 0.05 gives 1.0.
        editSelectedLayers([delta](model::Layer& layer) { layer.opacity = std::clamp(layer.opacity + delta, 0.0, 1.0); });
    } else if (a == QStringLiteral("/compositor/layer/mute")) {
        const model::Layer* selected = model.selectedLayer();
        // An integer 1 mutes and any other integer unmutes. With no integer, the single selected
        // layer's state is flipped; when there is no such layer, every target is muted.
        const bool muted = oscFirstInt(arguments) ? *oscFirstInt(arguments) == 1
                                                  : (selected ? !selected->isAudioMuted : true);
        editSelectedLayers([muted](model::Layer& layer) { layer.isAudioMuted = muted; });
    } else if (a == QStringLiteral("/compositor/layer/volume/bump")) {
        const double delta = step.value_or(0.05);
        // Volume stays in 0…2, so layers can be raised above unity up to twice.
        editSelectedLayers([delta](model::Layer& layer) { layer.volume = std::clamp(layer.volume + delta, 0.0, 2.0); });
    } else if (a == QStringLiteral("/compositor/layer/x/bump")) {
        const double delta = step.value_or(0.01);
        editSelectedLayers([delta](model::Layer& layer) { layer.x += delta; });
    } else if (a == QStringLiteral("/compositor/layer/y/bump")) {
        const double delta = step.value_or(0.01);
        editSelectedLayers([delta](model::Layer& layer) { layer.y += delta; });
    } else if (a == QStringLiteral("/compositor/layer/width/bump")) {
        const double delta = step.value_or(0.01);
        // Width and height never drop below 0.01, so a large negative step cannot collapse or flip
        // a layer.
        editSelectedLayers([delta](model::Layer& layer) { layer.width = std::max(layer.width + delta, 0.01); });
    } else if (a == QStringLiteral("/compositor/layer/height/bump")) {
        const double delta = step.value_or(0.01);
        editSelectedLayers([delta](model::Layer& layer) { layer.height = std::max(layer.height + delta, 0.01); });
    } else if (a == QStringLiteral("/compositor/layer/rotation/bump")) {
        const double delta = step.value_or(1.0);
        editSelectedLayers([delta](model::Layer& layer) { layer.rotation += delta; });
    } else {
        return false;
    }
    return true;
}

void ExternalControlManager::handleOSCLayerProperty(const QString& address, const std::vector<OSCArgument>& arguments)
{
    if (!compositor_)
        return;
    compositor::StageCompositorViewModel& model = *compositor_;
    // 18 is the length of "/compositor/layer/", so "/compositor/layer/2/opacity" gives the parts
    // "2" and "opacity"; anything past the second part is ignored.
    const QStringList parts = address.mid(18).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return;
    // The first part is resolved through findLayer, which is also given the selected layer's id.
    // An unknown or locked layer ends the command silently.
    const auto layer = findLayer(model.timeline(), model.selectedLayerID(), parts[0]);
    if (!layer || layer->isLocked)
        return;
    const QUuid id = layer->id;
    if (parts[1] == QStringLiteral("mute")) {
        const auto value = oscFirstInt(arguments);
        // Same rule as the layer mute bump: 1 mutes, another integer unmutes, and no integer flips
        // the current state.
        const bool muted = value ? *value == 1 : !layer->isAudioMuted;
        model.performEdit(QStringLiteral("Edit Layer"), layerCoalesceKey(id),
                          [&] { model.mutateLayer(id, [muted](model::Layer& l) { l.isAudioMuted = muted; }); });
        return;
    }
    // The address words map onto keyframe properties; "width" and "height" drive the scale
    // properties, not pixel sizes.
    static const std::pair<QLatin1StringView, model::KeyframeProperty> kProperties[] = {
        {QLatin1StringView("opacity"), model::KeyframeProperty::opacity},
        {QLatin1StringView("x"), model::KeyframeProperty::positionX},
        {QLatin1StringView("y"), model::KeyframeProperty::positionY},
        {QLatin1StringView("width"), model::KeyframeProperty::scaleX},
        {QLatin1StringView("height"), model::KeyframeProperty::scaleY},
        {QLatin1StringView("rotation"), model::KeyframeProperty::rotation},
        {QLatin1StringView("volume"), model::KeyframeProperty::volume},
    };
    const auto property = std::find_if(std::begin(kProperties), std::end(kProperties),
                                       [&](const auto& entry) { return parts[1] == entry.first; });
    const auto value = oscFirstNumber(arguments);
    // An unknown property word or a missing number ends the command without an edit.
    if (property == std::end(kProperties) || !value)
        return;
    // The value as it came: the editing model keeps the property's range.
    model.adjustProperty(id, property->second, std::nullopt, *value);
}

void ExternalControlManager::seekCompositor(double seconds)
{
    // Non-finite times are dropped so a bad timecode or argument never reaches the scrub position.
    if (compositor_ && std::isfinite(seconds))
        compositor_->setScrubTime(false, seconds);
}

bool ExternalControlManager::handleCompositorTable(const QString& a, const std::vector<OSCArgument>& arguments)
{
    // Timecode chase is handled before the compositor check, so it can be switched even when no
    // compositor exists.
    if (a == QStringLiteral("/compositor/timecode/chase")) {
        setIsTimecodeChaseEnabled(oscWantedState(arguments, isTimecodeChaseEnabled_));
        return true;
    }
    if (!compositor_)
        return true;  // commands before the compositor exists do nothing
    compositor::StageCompositorViewModel& model = *compositor_;
    ShowControl* s = show();
    auto seekToMarker = [&](const QString& identifier) {
        if (const auto marker = findMarker(model.timeline(), identifier))
            seekCompositor(marker->time);
    };
    if (a == QStringLiteral("/compositor/play") || a == QStringLiteral("/compositor/start")) {
        // When the show is not in compositor mode and the timeline is empty (duration of zero or
        // less), "play" fires the show's take instead of scrubbing nothing.
        if (!s->isCompositorMode() && model.timeline().duration() <= 0.0)
            s->take();
        else
            model.startScrubPlayback();
    } else if (a == QStringLiteral("/compositor/stop")) {
        model.stopScrubPlayback();
        seekCompositor(0.0);
        if (!s->isCompositorMode())
            s->endAll();
    } else if (a == QStringLiteral("/compositor/pause")) {
        model.stopScrubPlayback();
    } else if (a == QStringLiteral("/compositor/seek") || a == QStringLiteral("/compositor/scrub")) {
        // Argument order of preference: a finite number is read as seconds; otherwise the text is
        // tried as a whole decimal number and then as SMPTE timecode at 30 fps. An empty argument
        // list or empty text does nothing.
        if (arguments.empty())
            return true;
        if (const auto seconds = oscFirstNumber(arguments)) {
            seekCompositor(*seconds);
            return true;
        }
        const QString text = oscFirstText(arguments);
        if (text.isEmpty())
            return true;
        if (const auto seconds = wholeDecimalNumber(text))
            seekCompositor(*seconds);
        else if (const auto timecode = model::SMPTETimecode::parse(text, model::LTCFrameRate::fps30))
            seekCompositor(timecode->totalSeconds());
    } else if (a == QStringLiteral("/compositor/cue/next")) {
        // "next" and "prev"/"previous" are tested before the generic "/compositor/cue/" prefix so
        // these words are never taken as marker identifiers.
        model.goToNextMarker();
    } else if (a == QStringLiteral("/compositor/cue/prev") || a == QStringLiteral("/compositor/cue/previous")) {
        model.goToPreviousMarker();
    } else if (a.startsWith(QStringLiteral("/compositor/cue/"))) {
        // 16 is the length of "/compositor/cue/", so "/compositor/cue/intro" seeks to the marker
        // findMarker finds for "intro".
        seekToMarker(a.mid(16).trimmed());
    } else if (a == QStringLiteral("/compositor/cue")) {
        const QString identifier = oscFirstText(arguments).trimmed();
        if (!identifier.isEmpty())
            seekToMarker(identifier);
    } else if (a == QStringLiteral("/compositor/loop")) {
        model.setIsLoopPlaybackEnabled(oscWantedState(arguments, model.isLoopPlaybackEnabled()));
    } else if (a.startsWith(QStringLiteral("/compositor/layer/"))) {
        handleOSCLayerProperty(a, arguments);
    }
    return true;
}

// ---- the dispatcher's own table ------------------------------------------------------------

void ExternalControlManager::handleOwnTable(const QString& a, const QString& address,
                                            const std::vector<OSCArgument>& arguments)
{
    ShowControl* s = show();
    // Names and numbers of cues are all turned into playlist items through findPlaylistItem; an
    // unknown identifier gives no cue.
    auto resolve = [this](const QString& identifier) { return findPlaylistItem(identifier); };
    auto textCue = [&]() -> std::optional<model::PlaylistItem> {
        const QString text = oscFirstText(arguments);
        // An empty or missing text argument means "no cue", not a lookup of an empty name.
        return text.isEmpty() ? std::nullopt : resolve(text);
    };
    auto toggleTo = [&](bool current, auto&& flip) {
        const auto value = oscFirstInt(arguments);
        // 1 asks for on and any other integer for off; if the state already matches, nothing
        // happens. For example, when the state is on and 0 arrives, (0 == 1) is false, which
        // differs from on, so the flip runs. Without an integer it always flips.
        if (value && (*value == 1) == current)
            return;
        flip();
    };

    // Table 1: firing, stopping, pausing.
    if (a == QStringLiteral("/tessaro/take") || a == QStringLiteral("/go") || a == QStringLiteral("/take")) {
        s->take();
        return;
    }
    if (a == QStringLiteral("/tessaro/stop")) {
        // An unresolved name also falls back to ending everything, just as no argument does.
        if (const auto cue = textCue())
            s->stopCue(*cue);
        else
            s->endAll();
        return;
    }
    if (a == QStringLiteral("/stop") || a == QStringLiteral("/tessaro/endall")) {
        s->endAll();
        return;
    }
    if (a == QStringLiteral("/tessaro/stop/selected")) {
        if (const auto cue = s->selectedItem())
            s->stopCue(*cue);
        return;
    }
    if (a == QStringLiteral("/tessaro/pause") || a == QStringLiteral("/pause")) {
        s->pauseProgram();
        return;
    }
    if (a == QStringLiteral("/tessaro/resume") || a == QStringLiteral("/resume")) {
        s->resumeProgram();
        return;
    }
    if (a.startsWith(QStringLiteral("/tessaro/go/"))) {
        // 12 is the length of "/tessaro/go/", and the identifier is cut from the original address
        // to keep its case.
        if (const auto cue = resolve(address.mid(12).trimmed()))
            selectAndTake(*cue);
        return;
    }

    // Table 2: "/cue/<identifier>/<segment>".
    if (a.startsWith(QStringLiteral("/cue/"))) {
        auto identifierFor = [&](qsizetype segmentLength) {
            // 5 is the length of "/cue/". For "/cue/7/go" the length is 9 − 5 − 3 = 1, giving "7".
            // For "/cue/go" it is 7 − 5 − 3 = −1, giving an empty identifier, which counts as the
            // selected form.
            const qsizetype length = address.size() - 5 - segmentLength;
            return length > 0 ? address.mid(5, length).trimmed() : QString();
        };
        auto isSelectedForm = [](const QString& identifier) {
            return identifier.isEmpty() || identifier.compare(QStringLiteral("selected"), Qt::CaseInsensitive) == 0;
        };
        auto namedOrArgument = [&](const QString& identifier) {
            return identifier.isEmpty() ? resolve(oscFirstText(arguments)) : resolve(identifier);
        };
        // Go and start: a named cue is selected and fired (unknown names do nothing). The selected
        // form fires the cue named in the argument, or performs a plain take when there is none.
        for (const char* segment : {"/go", "/start"}) {
            if (!a.endsWith(QLatin1String(segment)))
                continue;
            const QString identifier = identifierFor(qsizetype(qstrlen(segment)));
            if (!isSelectedForm(identifier)) {
                if (const auto cue = resolve(identifier))
                    selectAndTake(*cue);
            } else if (const auto cue = textCue()) {
                selectAndTake(*cue);
            } else {
                s->take();
            }
            return;
        }
        if (a.endsWith(QStringLiteral("/stop"))) {
            const QString identifier = identifierFor(5);
            // An unresolved name, or the selected form without an argument, ends everything
            // instead of stopping one cue.
            const auto cue = isSelectedForm(identifier) ? textCue() : resolve(identifier);
            if (cue)
                s->stopCue(*cue);
            else
                s->endAll();
            return;
        }
        if (a.endsWith(QStringLiteral("/pause"))) {
            const QString identifier = identifierFor(6);
            // The selected form stops program player rates; a named cue is stopped outright.
            if (isSelectedForm(identifier))
                s->stopProgramPlayerRates();
            else if (const auto cue = resolve(identifier))
                s->stopCue(*cue);
            return;
        }
        for (const char* segment : {"/resume", "/unpause"}) {
            if (!a.endsWith(QLatin1String(segment)))
                continue;
            // Only the selected form restarts stopped program players; a named cue is claimed but
            // nothing happens.
            if (isSelectedForm(identifierFor(qsizetype(qstrlen(segment)))))
                s->restartStoppedProgramPlayers();
            return;
        }
        if (a.endsWith(QStringLiteral("/select"))) {
            if (const auto cue = namedOrArgument(identifierFor(7)))
                s->selectItem(*cue);
            return;
        }
        if (a.endsWith(QStringLiteral("/autocontinue"))) {
            // The cue is a copy, so the change only takes effect through updateItem. A nonzero
            // integer links it, zero unlinks it, and no integer flips it.
            if (auto cue = namedOrArgument(identifierFor(13))) {
                const auto value = oscFirstInt(arguments);
                cue->isLinked = value ? *value != 0 : !cue->isLinked;
                s->updateItem(*cue);
            }
            return;
        }
        if (a.endsWith(QStringLiteral("/continuemode"))) {
            auto cue = namedOrArgument(identifierFor(13));
            const auto mode = oscFirstInt(arguments);
            // Mode 0 clears all three links, 1 sets isLinked, 2 sets isLinkedUp and 3 sets
            // isLinkedToFirst. Any nonzero mode also turns looping off and drops the jump target;
            // mode 5, for instance, clears all links and still does so. Without an integer nothing
            // changes.
            if (cue && mode) {
                cue->isLinked = *mode == 1;
                cue->isLinkedUp = *mode == 2;
                cue->isLinkedToFirst = *mode == 3;
                if (*mode != 0) {
                    cue->isLooping = false;
                    cue->jumpTargetID.reset();
                }
                s->updateItem(*cue);
            }
            return;
        }
    }

    // Table 3: output switches.
    struct Switch {
        const char* address;
        ShowToggle toggle;
    };
    // Each output switch follows toggleTo, so an integer sets the switch to a fixed state and no
    // argument flips it.
    static constexpr Switch kSwitches[] = {{"/tessaro/blackout", ShowToggle::blackout},
                                           {"/tessaro/ftb", ShowToggle::fadeToBlack},
                                           {"/tessaro/freeze", ShowToggle::freeze},
                                           {"/tessaro/mute", ShowToggle::mute},
                                           {"/tessaro/autoplay", ShowToggle::autoPlay}};
    for (const Switch& row : kSwitches) {
        if (a == QLatin1String(row.address)) {
            toggleTo(s->isOn(row.toggle), [&] { s->toggle(row.toggle); });
            return;
        }
    }

    // Table 4: outputs, Show Mode, preview, selection, volume, transition.
    if (a == QStringLiteral("/tessaro/projectoutput")) {
        const bool active = s->isProjectOutputActive();
        // The current state is read once before the call, so the closure acts on that value: close
        // all windows when output is active, open the output windows when it is not.
        toggleTo(active, [&] {
            if (active)
                s->closeAllWindows();
            else
                s->openOutputWindows();
        });
        return;
    }
    if (a == QStringLiteral("/tessaro/preview/play")) {
        // In compositor mode this toggles compositor scrub playback; otherwise it toggles preview
        // only when a cue is selected.
        if (s->isCompositorMode()) {
            if (compositor_)
                compositor_->toggleScrubPlayback();
        } else if (s->selectedItem()) {
            if (s->isPreviewPlaying())
                s->pausePreview();
            else
                s->startPreviewPlayback();
        }
        return;
    }
    if (a == QStringLiteral("/tessaro/showlock") || a == QStringLiteral("/tessaro/toggleshowlock")
        || a == QStringLiteral("/showlock")) {
        toggleTo(s->isShowModeLocked(), [&] { s->toggleShowModeLock(); });
        return;
    }
    if (a.startsWith(QStringLiteral("/tessaro/select/"))) {
        // 16 is the length of "/tessaro/select/", and "first"/"last" have already been claimed by
        // the transport handler before this point.
        if (const auto cue = resolve(address.mid(16).trimmed()))
            s->selectItem(*cue);
        return;
    }
    if (a == QStringLiteral("/tessaro/next")) {
        s->selectNextItem();
        return;
    }
    if (a == QStringLiteral("/tessaro/previous")) {
        s->selectPreviousItem();
        return;
    }
    if (a == QStringLiteral("/tessaro/volume")) {
        if (const auto level = oscFirstNumber(arguments))
            s->setMasterVolume(float(std::max(std::min(*level, 1.0), 0.0)));
        return;
    }
    if (a == QStringLiteral("/tessaro/transition/cut")) {
        s->setTransitionType(QStringLiteral("cut"));
        return;
    }
    if (a == QStringLiteral("/tessaro/transition/fade")) {
        s->setTransitionType(QStringLiteral("fade"));
        // The type is always set to fade, but the duration changes only when a number arrives, and
        // it is kept in 0…10 seconds.
        if (const auto seconds = oscFirstNumber(arguments))
            s->setTransitionDuration(std::max(std::min(*seconds, 10.0), 0.0));
        return;
    }

    // Table 5: the stage compositor.
    if (a.startsWith(QStringLiteral("/compositor/")))
        (void)handleCompositorTable(a, arguments);
}

}  // namespace tv::control

/*
 * Builds the track area's context menus and the marker rename popover. openAt tries the flag under
 * the point first, then an open curve lane, then a clip, so a flag over a clip takes the menu. The
 * actions capture the model's address and ids, not the layer or marker, and pass the id to the
 * model when triggered; most wrap their change in performEdit under a step name. Only the lock
 * label and which curve toggles appear are fixed when the menu is built. renameMarker places a
 * popup under the flag that deletes itself on close and commits on Done or Return.
 */
#include "ui/compositor/timeline/TimelineMenus.h"

#include "compositor/StageCompositorViewModel.h"
#include "model/CompositionTimeline.h"
#include "ui/common/MenuText.h"
#include "ui/common/SymbolIcon.h"
#include "ui/compositor/timeline/ClipCurveLane.h"
#include "ui/compositor/timeline/TimelineAreaHost.h"
#include "ui/compositor/timeline/TimelineLayout.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace tv::ui::timeline {

namespace {

using namespace Qt::Literals::StringLiterals;
using compositor::StageCompositorViewModel;
using compositor::UnfoldedCurveType;

QString upperID(const QUuid& id)
{
    // The braceless upper-case id follows the "layer:" and "marker:" prefixes passed to
    // performEdit.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

TimelineMenus::TimelineMenus(StageCompositorViewModel& model, QAbstractScrollArea& area, TimelineAreaHost& host)
    : model_(model), area_(area), host_(host)
{
}

void TimelineMenus::openAt(QPointF at, QPoint globalPos)
{
    // The first match decides, in the order marker, curve lane, clip.
    const TimelineLayout& layout = host_.currentLayout();
    if (const std::optional<QUuid> marker = markerAt(layout, model_.timeline().markers, at)) {
        showMarkerMenu(*marker, globalPos);
        return;
    }
    if (const std::optional<OpenCurveLane> lane = host_.curveLaneAt(at)) {
        // The lane's menu gets the point relative to the lane's own top-left; a null menu opens
        // nothing, and the clip menu is not tried once a lane took the point.
        if (std::unique_ptr<QMenu> menu =
                lane->lane->contextMenu(contentPoint(host_.currentLayout(), at) - lane->rect.topLeft(), &area_))
            menu->exec(globalPos);
        return;
    }
    QUuid layerID;
    const ClipPart part = clipPartAt(host_.currentLayout(), model_.timeline(), model_.unfoldedCurves(), at, &layerID);
    // A clip's curve-lane area and empty space open no menu.
    if (part != ClipPart::none && part != ClipPart::curveLane)
        showClipMenu(layerID, globalPos);
}

void TimelineMenus::showClipMenu(const QUuid& layerID, QPoint globalPos)
{
    QMenu menu(&area_);
    fillClipMenu(menu, layerID);
    menu.exec(globalPos);
}

void TimelineMenus::fillClipMenu(QMenu& menu, const QUuid& layerID)
{
    // The layer is copied for the build-time texts; a missing layer leaves the menu empty.
    const model::Layer* found = model_.findLayer(layerID);
    if (!found)
        return;
    const model::Layer layer = *found;
    StageCompositorViewModel* model = &model_;
    const QString id = upperID(layerID);
    menu.addAction(u"Split at Playhead"_s, &area_, [model, layerID] {
        // Split reads the playhead when the action runs, not when the menu opened.
        model->performEdit(u"Split Layer"_s, std::nullopt, [&] { (void)model->splitLayer(layerID, model->scrubTime()); });
    });
    menu.addAction(u"Duplicate"_s, &area_, [model, layerID] {
        model->selectLayer(layerID, false);
        model->duplicateSelectedLayers(u"Duplicate Layers"_s);
    });
    menu.addSeparator();
    QMenu* tracks = menu.addMenu(u"Move to Track"_s);
    const std::optional<std::size_t> own = model_.trackIndex(layerID);
    const auto& list = model_.timeline().tracks;
    for (size_t i = 0; i < list.size(); ++i) {
        const QUuid trackID = list[i].id;
        // Every track is listed, the clip's own included and marked with a checkmark.
        QAction* action = tracks->addAction(menuText(list[i].name), &area_, [model, layerID, trackID] {
            model->performEdit(u"Move Layer to Track"_s, std::nullopt,
                               [&] { model->moveLayerToTrack(layerID, trackID, 0, true); });
        });
        if (own && *own == i)
            action->setIcon(SymbolIcon(Symbol::checkmark).icon(area_.palette().color(QPalette::Text), 12));
    }
    menu.addSeparator();
    const auto toggle = [&](const QString& text, UnfoldedCurveType type) {
        menu.addAction(text, &area_, [model, layerID, type] { model->toggleCurveUnfolded(layerID, type); });
    };
    // Toggles appear only for curves the layer can show, as curveAvailable decides: visual for
    // opacity and animation, audio for volume.
    if (layer.hasVisual())
        toggle(u"Toggle Opacity Curve Track (Red)"_s, UnfoldedCurveType::opacity);
    if (layer.hasAudio())
        toggle(u"Toggle Volume Curve Track (Green)"_s, UnfoldedCurveType::volume);
    if (layer.hasVisual()) {
        toggle(u"Toggle Animation Curve Track (Blue)"_s, UnfoldedCurveType::animation);
        menu.addSeparator();
        menu.addAction(u"Add Keyframe at Playhead"_s, &area_, [model, layerID] { addKeyframesAtPlayhead(*model, layerID); });
    }
    menu.addSeparator();
    // The label reads the lock state at build time, while the action flips whatever state the
    // layer has when it runs.
    menu.addAction(layer.isLocked ? u"Unlock Clip"_s : u"Lock Clip"_s, &area_, [model, layerID, id] {
        model->performEdit(u"Edit Layer"_s, u"layer:"_s + id, [&] {
            model->mutateLayer(layerID, [](model::Layer& l) { l.isLocked = !l.isLocked; });
        });
    });
    menu.addSeparator();
    menu.addAction(u"Delete Clip"_s, &area_, [model, layerID] { model->removeLayer(layerID); });
}

void TimelineMenus::addKeyframesAtPlayhead(StageCompositorViewModel& model, const QUuid& layerID)
{
    using model::KeyframeProperty;
    // Each property is its own performEdit, so one call makes four named steps.
    for (const KeyframeProperty property :
         {KeyframeProperty::positionX, KeyframeProperty::positionY, KeyframeProperty::scaleX, KeyframeProperty::scaleY}) {
        // The layer is looked up again on each pass, since the previous edit changed the model.
        const model::Layer* layer = model.findLayer(layerID);
        if (!layer)
            continue;
        // The offset is the playhead relative to the clip's start, held within the clip: playhead
        // 12 on a clip from 10 to 15 gives 2, playhead 20 gives 5, and a clip whose out is before
        // its in gives 0.
        const double offset = std::clamp(model.scrubTime() - layer->timelineIn, 0.0,
                                         std::max(layer->timelineOut - layer->timelineIn, 0.0));
        // The key records the property's current animated value at that time.
        const double value = layer->animatedValue(property, layer->timelineIn + offset);
        std::optional<QUuid> keyframe;
        model.performEdit(u"Edit Keyframe"_s, std::nullopt,
                          [&] { keyframe = model.upsertKeyframe(layerID, property, std::nullopt, offset, value); });
        // Selection ends on the last keyframe upserted, scaleY's when its layer is found, or is
        // cleared if that upsert returned none.
        model.setSelectedKeyframeID(keyframe);
    }
}

void TimelineMenus::showMarkerMenu(const QUuid& markerID, QPoint globalPos)
{
    QMenu menu(&area_);
    fillMarkerMenu(menu, markerID);
    menu.exec(globalPos);
}

void TimelineMenus::fillMarkerMenu(QMenu& menu, const QUuid& markerID)
{
    StageCompositorViewModel* model = &model_;
    menu.addAction(u"Jump to Marker"_s, &area_, [model, markerID] {
        // The marker is searched when the action runs; a deleted marker makes the jump do nothing.
        for (const auto& m : model->timeline().markers) {
            if (m.id == markerID) {
                model->setScrubTime(false, m.time);
                return;
            }
        }
    });
    // Unlike the others this captures `this`, since the popover needs the area and host, so the
    // menus object must outlive the menu.
    menu.addAction(u"Rename Marker\u2026"_s, &area_, [this, markerID] { renameMarker(markerID); });
    menu.addSeparator();
    menu.addAction(u"Delete Marker"_s, &area_, [model, markerID] {
        model->performEdit(u"Remove Marker"_s, std::nullopt, [&] { model->deleteMarker(markerID); });
    });
}

QWidget* TimelineMenus::renameMarker(const QUuid& markerID)
{
    const auto& markers = model_.timeline().markers;
    const auto found = std::find_if(markers.begin(), markers.end(), [&](const auto& m) { return m.id == markerID; });
    if (found == markers.end())
        return nullptr;
    // A popup frame owned by the area and deleted when closed; the returned pointer is invalid
    // after that.
    auto* popover = new QFrame(&area_, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(u"markerPopover"_s);
    popover->setFixedWidth(180);
    auto* layout = new QVBoxLayout(popover);
    layout->setSpacing(8);
    auto* title = new QLabel(u"Edit Cue Marker"_s, popover);
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    auto* field = new QLineEdit(found->name, popover);
    field->setPlaceholderText(u"Marker Name"_s);
    auto* done = new QPushButton(u"Done"_s, popover);
    layout->addWidget(title);
    layout->addWidget(field);
    layout->addWidget(done);
    StageCompositorViewModel* model = &model_;
    // Commit reads the field's text at commit time, renames the marker in one step keyed by its
    // id, then closes and so deletes the popover; both signals are scoped to the popover, so they
    // end with it.
    const auto commit = [model, markerID, field, popover] {
        const QString name = field->text();
        model->performEdit(u"Edit Marker"_s, u"marker:"_s + upperID(markerID),
                           [&] { model->updateMarker(markerID, name, std::nullopt, std::nullopt); });
        popover->close();
    };
    QObject::connect(done, &QPushButton::clicked, popover, commit);
    QObject::connect(field, &QLineEdit::returnPressed, popover, commit);
    const TimelineLayout& geometry = host_.currentLayout();
    const QRectF flag = markerFlagRect(geometry, *found);
    // The popover sits 4 points below the flag's bottom-left, mapped from content to viewport to
    // global coordinates.
    popover->move(area_.viewport()->mapToGlobal(viewportPoint(geometry, flag.bottomLeft()).toPoint() + QPoint(0, 4)));
    popover->show();
    // The name starts focused and selected, so typing replaces it.
    field->setFocus();
    field->selectAll();
    return popover;
}

}  // namespace tv::ui::timeline

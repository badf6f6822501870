/*
 * Builds the canvas's two context menus from a snapshot of one layer: a frame's layout menu and a
 * motion path waypoint's menu. Each is a new QMenu under `parent`, returned for the caller to
 * show. Every slot comes from actionOnModel and is connected with the menu as context, so it goes
 * away with the menu. Each slot holds only the layer's ID and plain values, never the layer
 * itself. The model is reached through a guarded pointer when the action fires.
 */
#include "ui/compositor/canvas/CanvasMenus.h"

#include "compositor/LayerPropertyRules.h"
#include "compositor/StageCompositorViewModel.h"
#include "ui/common/SymbolIcon.h"
#include "ui/common/ThemeColors.h"
#include "ui/compositor/canvas/MotionPathRules.h"

#include <QMenu>
#include <QPointer>

#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {

namespace {

// A menu's action runs its body on the model while the model lives: the
// menu may outlast the view.
auto actionOnModel(compositor::StageCompositorViewModel* viewModel)
{
    // Returns a wrapper. Given a body taking the view model, it yields a slot holding a QPointer
    // copy, which turns null once the model object is destroyed, so a late click does nothing.
    return [model = QPointer<compositor::StageCompositorViewModel>(viewModel)](auto&& body) {
        return [model, body] {
            if (model)
                body(*model);
        };
    };
}

}  // namespace

QMenu* makeCanvasLayerMenu(compositor::StageCompositorViewModel& model, const model::Layer& layer, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QUuid id = layer.id;
    // Read by `add` for each command and used for both submenus: on a locked layer they are listed
    // but greyed out.
    const bool enabled = !layer.isLocked;
    menu->ensurePolished();  // the theme's colours for menus come with the polish
    const QColor ink = menu->palette().color(QPalette::Text);
    const auto act = actionOnModel(&model);
    if (layer.isLocked) {
        QAction* info = menu->addAction(SymbolIcon(Symbol::lock).icon(ink, 14), u"Clip is Locked"_s);
        info->setEnabled(false);
        menu->addSeparator();
    }
    // Adds one command to `into` (the menu or a submenu), with an icon only when `symbol` is
    // given, and connects it with `menu` as context so the connection ends with the whole menu.
    const auto add = [&](const QString& text, std::optional<Symbol> symbol, auto&& body, QMenu* into) {
        QAction* action = symbol ? into->addAction(SymbolIcon(*symbol).icon(ink, 14), text) : into->addAction(text);
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, menu, act(body));
        return action;
    };
    add(
        u"Fill Canvas (100%)"_s, std::nullopt, [id](auto& m) { m.stretchToCanvas(compositor::SizingStep::allTargets, id); }, menu);
    add(
        u"Fit to Canvas (16:9)"_s, std::nullopt, [id](auto& m) { m.fitToCanvas(compositor::SizingStep::allTargets, id, 16.0 / 9.0); }, menu);
    add(
        u"Center on Canvas"_s, Symbol::target, [id](auto& m) { m.centerOnCanvas(compositor::SizingStep::allTargets, id); }, menu);
    menu->addSeparator();
    QMenu* ratios = menu->addMenu(u"Aspect Ratio"_s);
    ratios->setEnabled(enabled);
    // Table order is menu order.
    const std::pair<compositor::StandardAspectRatio, QString> ratioEntries[] = {
        {compositor::StandardAspectRatio::ratio16_9, u"16:9"_s},
        {compositor::StandardAspectRatio::ratio4_3, u"4:3"_s},
        {compositor::StandardAspectRatio::ratio1_1, u"1:1"_s},
        {compositor::StandardAspectRatio::ratio9_16, u"9:16"_s},
        {compositor::StandardAspectRatio::ratio21_9, u"21:9"_s}};
    for (const auto& [ratio, text] : ratioEntries)
        add(
            text, std::nullopt, [id, ratio](auto& m) { m.applyAspectRatio(ratio, id); }, ratios);
    QMenu* pip = menu->addMenu(u"Picture-in-Picture (PIP)"_s);
    pip->setEnabled(enabled);
    using compositor::PIPPosition;
    const std::pair<PIPPosition, QString> pipEntries[] = {
        {PIPPosition::topLeft, u"Top-Left"_s},           {PIPPosition::topRight, u"Top-Right"_s},
        {PIPPosition::center, u"Center PIP"_s},          {PIPPosition::bottomLeft, u"Bottom-Left"_s},
        {PIPPosition::bottomRight, u"Bottom-Right"_s},   {PIPPosition::splitLeft, u"Split Left Half"_s},
        {PIPPosition::splitRight, u"Split Right Half"_s}};
    for (const auto& [position, text] : pipEntries) {
        // A separator parts the corner and centre places from the two split halves.
        if (position == PIPPosition::splitLeft)
            pip->addSeparator();
        add(
            text, std::nullopt, [id, position](auto& m) { m.applyPIPPreset(position, {id}); }, pip);
    }
    menu->addSeparator();
    add(
        u"Reset Rotation"_s, std::nullopt, [id](auto& m) { m.resetLayerRotation(id); }, menu);
    QAction* remove = menu->addAction(SymbolIcon(Symbol::trash).icon(system_color::red(), 14), u"Delete Clip"_s);
    QObject::connect(remove, &QAction::triggered, menu, act([id](auto& m) { m.removeLayer(id); }));
    return menu;
}

QMenu* makeCanvasWaypointMenu(compositor::StageCompositorViewModel& model, const model::Layer& layer, double timeOffset,
                              QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QUuid id = layer.id;
    menu->ensurePolished();  // the theme's colours for menus come with the polish
    const QColor ink = menu->palette().color(QPalette::Text);
    const auto act = actionOnModel(&model);
    // The key time to two places: 1.5 gives "Position Waypoint @ 1.50s".
    QAction* title = menu->addSection(u"Position Waypoint @ "_s + QString::asprintf("%.2f", timeOffset) + u"s"_s);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(10);
    title->setFont(bold);
    menu->addSeparator();
    // A locked layer gets only the title and the notice, with no easing, smoothing or delete.
    if (layer.isLocked) {
        QAction* info = menu->addAction(SymbolIcon(Symbol::lock).icon(ink, 14), u"Clip is Locked"_s);
        info->setEnabled(false);
        return menu;
    }
    // waypointEasing may find none at this time; the title and the bezier check then take
    // easeInOut.
    const model::KeyframeEasing current =
        canvas::waypointEasing(layer, timeOffset).value_or(model::KeyframeEasing::easeInOut);
    QMenu* easings = menu->addMenu(u"Easing Curve ("_s + model::displayName(current) + u")"_s);
    // One action per easing, with no check mark; picking the current easing still issues the
    // command.
    for (const model::KeyframeEasing easing : model::kAllKeyframeEasings) {
        QAction* action = easings->addAction(model::displayName(easing));
        QObject::connect(action, &QAction::triggered, menu,
                         act([id, easing, timeOffset](auto& m) { m.setKeyframeEasing(id, easing, timeOffset); }));
    }
    // Smoothing is offered only while the waypoint's easing is bezier.
    if (current == model::KeyframeEasing::bezier) {
        QAction* smooth = menu->addAction(SymbolIcon(Symbol::waveform).icon(ink, 14), u"Smooth Tangents"_s);
        QObject::connect(smooth, &QAction::triggered, menu,
                         act([id, timeOffset](auto& m) { m.smoothPositionKeyframes(id, timeOffset); }));
    }
    menu->addSeparator();
    QAction* remove = menu->addAction(SymbolIcon(Symbol::trash).icon(system_color::red(), 14), u"Delete Keyframe"_s);
    QObject::connect(remove, &QAction::triggered, menu,
                     act([id, timeOffset](auto& m) { m.removePositionKeyframes(id, timeOffset); }));
    return menu;
}

}  // namespace tv::ui

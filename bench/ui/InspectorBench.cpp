// The cue inspector's two interactive paths against the 16.7 ms frame, on a
// 5,000-cue show of video, audio, image and wait cues with thumbnails and
// jump targets (goals in brackets):
// - a new selection: the hub's selection set and the inspector redrawn and
//   repainted (<= 1 frame);
// - one step of a brightness drag on the selected cue while it is on air:
//   the live push into the list, the selected and the program copies, the
//   renderer's resync, and the inspector redrawn and repainted (<= 0.25).
// Each figure is the mean over its runs, with the worst run; the machine's
// load average is printed first, since the figures move with it.
//
// Usage: tv_bench_ui_inspector [--cues N] (default 5000). Without a display
// it runs on Qt's offscreen platform.

#include "app/SettingsManager.h"
#include "diagnostics/ErrorManager.h"
#include "model/ActiveBuffer.h"
#include "model/PlaylistItem.h"
#include "platform/AudioDeviceListSource.h"
#include "platform/AudioDeviceMonitor.h"
#include "platform/UserDefaults.h"
#include "playout/NullPlayoutServices.h"
#include "playout/PlaybackEngine.h"
#include "playout/PlaylistManager.h"
#include "ui/common/DoubleSlider.h"
#include "ui/inspector/InspectorVideoSection.h"
#include "ui/inspector/InspectorView.h"

#include "ui/UiBenchFigures.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

using namespace tv::bench::ui;

constexpr int kSelections = 200;
constexpr int kSliderSteps = 240;  // four seconds of drag at 60 steps a second

std::vector<tv::model::PlaylistItem> makeShow(int count)
{
    using tv::model::MediaType;
    const MediaType kinds[] = {MediaType::video, MediaType::audio, MediaType::image, MediaType::wait};
    QImage thumbnail(160, 90, QImage::Format_ARGB32);
    thumbnail.fill(Qt::darkCyan);
    std::vector<tv::model::PlaylistItem> cues;
    cues.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const MediaType kind = kinds[i % 4];
        cues.emplace_back(QUrl::fromLocalFile(QStringLiteral("/show/cue%1.mov").arg(i)),
                          QStringLiteral("Cue %1").arg(i + 1), kind);
        tv::model::PlaylistItem& cue = cues.back();
        cue.cueID = QString::number(i + 1);
        cue.duration = 30.0 + i % 17;
        cue.thumbnail = std::make_shared<const QImage>(thumbnail);
    }
    for (int i = 0; i + 7 < count; i += 5)
        cues[static_cast<size_t>(i)].jumpTargetID = cues[static_cast<size_t>(i + 7)].id;
    return cues;
}

QPoint handleCentre(tv::ui::DoubleSlider* slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int cueCount = 5000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cues") == 0)
            cueCount = std::max(10, std::atoi(argv[i + 1]));
    }
    std::printf("load average %s; %d cues; platform %s\n", loadAverage().c_str(), cueCount,
                qUtf8Printable(QGuiApplication::platformName()));

    QTemporaryDir folder;
    tv::platform::UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    tv::diagnostics::ErrorManager::Options errorOptions;
    errorOptions.defaults = &defaults;
    tv::diagnostics::ErrorManager errors(errorOptions);
    NoDevices devices;
    tv::platform::AudioDeviceMonitor monitor(devices, std::chrono::hours(24));
    tv::playout::NullPlayoutServices standIns;
    tv::playout::PlayoutServices services = standIns.services();
    services.audio.deviceListSource = &devices;
    services.audio.deviceMonitor = &monitor;
    services.audio.defaults = &defaults;
    services.errorManager = &errors;
    services.isTestHarness = true;
    tv::playout::PlaylistManager hub(services);
    standIns.attach(&hub);
    hub.setItems(makeShow(cueCount));

    tv::app::SettingsManager::Options settingsOptions;
    settingsOptions.defaults = &defaults;
    settingsOptions.errorManager = &errors;
    tv::app::SettingsManager settings(settingsOptions);
    tv::ui::PanelServices panel;
    panel.hub = &hub;
    panel.settings = &settings;
    panel.errors = &errors;
    tv::ui::InspectorView view(panel);
    view.resize(tv::ui::InspectorView::kWidth, 1000);
    view.show();
    QCoreApplication::processEvents();

    const auto select = [&hub](size_t index) {
        const tv::model::PlaylistItem& cue = hub.items().at(index);
        hub.setSelectedItemIds({cue.id});
        hub.setSelectedItem(cue);
    };
    // A turn of the event loop as the window takes it: the queued redraw,
    // then the paint of what it marked dirty.
    const auto turn = [] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    };
    select(0);
    turn();
    const Figure selection = timedRuns(kSelections, [&](int i) {
        // Each kind in turn, across the list.
        select(static_cast<size_t>((i * 1237) % cueCount));
        turn();
    });

    // The first video cue selected and on air in program buffer A.
    select(0);
    hub.playbackEngine().setCurrentProgramItem(tv::model::ActiveBuffer::a, hub.items().front());
    turn();
    auto* video = static_cast<tv::ui::inspector::InspectorVideoSection*>(
        view.section(tv::ui::inspector::SectionKind::video));
    tv::ui::DoubleSlider* slider = video->pictureSlider(tv::ui::inspector::PictureControl::brightness);
    const QPoint start = handleCentre(slider);
    QMouseEvent press(QEvent::MouseButtonPress, start, slider->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &press);
    const Figure step = timedRuns(kSliderSteps, [&](int i) {
        // Back and forth across the right half of the groove.
        const double fraction = 0.55 + 0.4 * ((i % 40) < 20 ? (i % 20) / 20.0 : 1.0 - (i % 20) / 20.0);
        const QPointF at(slider->width() * fraction, start.y());
        QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &move);
        turn();
    });
    QMouseEvent release(QEvent::MouseButtonRelease, start, slider->mapToGlobal(start), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &release);
    turn();

    // Where a step's time goes: the push alone, and the redraw alone.
    const QPoint again = handleCentre(slider);
    QMouseEvent pressAgain(QEvent::MouseButtonPress, again, slider->mapToGlobal(again), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &pressAgain);
    int parts = 0;
    const Figure pushOnly = timedRuns(kSliderSteps, [&](int) {
        const QPointF at(slider->width() * (0.6 + 0.3 * (parts++ % 2)), start.y());
        QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &move);
    });
    const Figure redrawOnly = timedRuns(kSliderSteps, [&](int) { view.refreshNow(); });
    QCoreApplication::sendEvent(slider, &release);
    turn();

    report("inspector redrawn on a new selection", selection, 1.0);
    report("brightness drag step, cue on air", step, 0.25);
    report("  of which the live push", pushOnly, 0.25);
    report("  of which the inspector's redraw (no paint)", redrawOnly, 0.25);
    std::printf("brightness after the drag %.3f (on air %.3f)\n", hub.items().front().brightness,
                hub.playbackEngine().currentProgramItem(tv::model::ActiveBuffer::a)->brightness);
    return 0;
}

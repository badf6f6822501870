/*
 * Builds the show each soak engine plays and the arrangements around it: a fake NDI runtime fed
 * from a thread, a frame-sharing reader process, an OSC listener, or a backup stage-sync peer. The
 * bench calls the engine in this order: prepareProcess before the application exists, then the
 * constructor, isKnown, writeShow (which fills the cues that cueCount counts), setRunLength,
 * prepare once the show is open, afterGo once a cue is on air, tick at each look, and finally
 * finish and summary. All of this lives in one State. Which of its per-engine parts were set up
 * decides what finish checks and what summary reports.
 */
#include "app/SoakEngines.h"

#include "app/Application.h"
#include "control/ExternalControlManager.h"
#include "control/osc/OSCFeedbackManager.h"
#include "control/stagesync/StageSyncEngine.h"
#include "control/stagesync/StageSyncTransport.h"
#include "devices/NDIOutputManager.h"
#include "devices/frameshare/SyphonManager.h"
#include "model/AudioChannelMatrix.h"
#include "model/CanvasDisplayConfig.h"
#include "model/CompositionTimeline.h"
#include "model/Layer.h"
#include "model/OutputRoutingConfig.h"
#include "model/PlaylistItem.h"
#include "model/ProjectData.h"
#include "model/ProjectSettingsConfig.h"
#include "platform/DynamicLibrary.h"
#include "platform/FrameShare.h"
#include "platform/InMemorySecretStore.h"
#include "platform/SteadySeconds.h"
#include "platform/UserDefaults.h"
#include "playout/PlaylistService.h"

#include "FakeNDIRuntime.h"
#include "support/ProgramFolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSaveFile>
#include <QThread>
#include <QUdpSocket>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tv::bench {

namespace {

using model::MediaType;
using model::PlaylistItem;

// The transition length written into every show's project settings.
constexpr double kDissolveSeconds = 1.0;
// These are the names isKnown accepts. writeShow gives every name other than matrix-eq,
// composition and ndi the four-cue loop, so show, frameshare, osc and stagesync share it.
constexpr const char* kEngines[] = {"show", "matrix-eq", "composition", "ndi", "frameshare", "osc", "stagesync"};

// ---- the NDI engine ----
// The process is started again with the fake runtime first on the loader's
// path (as libndi.so), so that the application finds it as it would the
// real one; this variable marks the second start.
constexpr char kNdiRestartedVariable[] = "TV_SOAK_NDI_RUNTIME";
// The fake lists this source, and every NDI cue asks for it by the same name; the two must match
// for a take to find it.
constexpr char kNdiSourceName[] = "SOAK CAM";
constexpr int kNdiWidth = 1920;
constexpr int kNdiHeight = 1080;
constexpr std::chrono::milliseconds kNdiFrameInterval{40};  // 25 fps
// Frames the fake holds for the receiver at most; a slow receiver finds
// no more waiting, as with a real sender that drops.
constexpr std::size_t kNdiQueuedFrames = 2;

// ---- the frame-sharing engine ----
// Reading stops this long before the run ends, so that its count is in
// before the verdict.
constexpr int kReaderStopsBeforeEndSeconds = 60;
// How long finish waits for the reader process to exit and report.
constexpr int kReaderResultWaitMilliseconds = 120'000;

// ---- the stage-sync engine ----
const QString kStageSecret = QStringLiteral("soak stage secret");

// The default limit for each wait, in milliseconds.
constexpr int kStepMilliseconds = 120'000;

// Runs the event loop while polling, so the signals and socket reads that the condition depends on
// get delivered. Returns true at once if done already holds, and false once the deadline passes.
// Unlike the bench's own wait, it prints nothing; callers print their own message.
bool waitFor(const std::function<bool()>& done, int milliseconds = kStepMilliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

PlaylistItem cue(const QUrl& url, const QString& name, MediaType type, double duration)
{
    // Every cue starts linked to the next one; closeLoop then changes the last one.
    PlaylistItem item(url, name, type);
    item.duration = duration;
    item.isLinked = true;
    return item;
}

// The last cue of a loop goes back to the first.
void closeLoop(std::vector<PlaylistItem>& items)
{
    // Needs at least one cue; each caller passes two or four.
    items.back().isLinked = false;
    items.back().isLinkedToFirst = true;
}

// The four-cue loop: each cue follows on to the next, the wait back to the
// first.
std::vector<PlaylistItem> fourCueLoop(const QDir& media)
{
    std::vector<PlaylistItem> items;
    items.push_back(cue(QUrl::fromLocalFile(media.filePath(QStringLiteral("clip_1080p.mp4"))), QStringLiteral("Clip"),
                        MediaType::video, 6.0));
    items.push_back(cue(QUrl::fromLocalFile(media.filePath(QStringLiteral("still_1080p.png"))),
                        QStringLiteral("Still"), MediaType::image, 5.0));
    items.push_back(cue(QUrl::fromLocalFile(media.filePath(QStringLiteral("hap_1080p.mov"))), QStringLiteral("HAP"),
                        MediaType::video, 5.0));
    // The wait cue has an empty URL and only a duration.
    items.push_back(cue(QUrl::fromLocalFile(QString()), QStringLiteral("Wait"), MediaType::wait, 4.0));
    closeLoop(items);
    return items;
}

// Two 8 s tone cues in turn, each through a 64 x 64 direct matrix, the
// graphic equaliser and three parametric bands.
std::vector<PlaylistItem> matrixLoop(const QDir& media)
{
    std::vector<PlaylistItem> items;
    for (const QString& name : {QStringLiteral("Matrix A"), QStringLiteral("Matrix B")}) {
        PlaylistItem item = cue(QUrl::fromLocalFile(media.filePath(QStringLiteral("tone_8s.wav"))), name,
                                MediaType::audio, 8.0);
        item.audioChannelMatrix = model::AudioChannelMatrix::presetMatrix(model::AudioMatrixPreset::direct64);
        // The bands alternate, even ones +4 and odd ones -3, so bands 0, 1, 2 get 4, -3, 4.
        for (std::size_t band = 0; band < item.eqBands.size(); ++band)
            item.eqBands[band] = band % 2 == 0 ? 4.0F : -3.0F;
        item.isParametricEQEnabled = true;
        item.parametricEQBands = std::vector<model::ParametricEQBand>{
            {120.0F, 3.0F, 0.7F, true}, {1000.0F, -4.0F, 1.4F, true}, {8000.0F, 2.0F, 0.7F, true}};
        items.push_back(std::move(item));
    }
    closeLoop(items);
    return items;
}

// A layer filling one quarter of the canvas (or all of it).
model::Layer layer(PlaylistItem source, int quarter, double out, bool looping)
{
    model::Layer l;
    l.id = QUuid::createUuid();
    l.source = std::move(source);
    // A negative quarter leaves the layer's frame fields as Layer sets them. Otherwise quarter 0
    // gives x 0, y 0; quarter 1 gives x 0.5, y 0; quarter 2 gives x 0, y 0.5; quarter 3 gives x
    // 0.5, y 0.5, each half the width and height.
    if (quarter >= 0) {
        l.x = (quarter % 2) * 0.5;
        l.y = (quarter / 2) * 0.5;
        l.width = 0.5;
        l.height = 0.5;
    }
    l.timelineIn = 0.0;
    l.timelineOut = out;
    l.isLooping = looping;
    return l;
}

std::shared_ptr<const model::CompositionTimeline> timelineOf(const QString& name, std::vector<model::Layer> layers)
{
    model::CompositionTimeline timeline;
    timeline.id = QUuid::createUuid();
    timeline.name = name;
    // Each layer gets a track of its own, so a four-layer composition has four tracks. The layers
    // are moved out of the by-value vector.
    for (model::Layer& l : layers) {
        model::CompositionTrack track;
        track.id = QUuid::createUuid();
        track.layers.push_back(std::move(l));
        timeline.tracks.push_back(std::move(track));
    }
    return std::make_shared<const model::CompositionTimeline>(std::move(timeline));
}

PlaylistItem compositionCue(const QString& name, std::shared_ptr<const model::CompositionTimeline> timeline)
{
    // The cue's duration is whatever the timeline reports for itself.
    PlaylistItem item = cue(QUrl(), name, MediaType::composition, timeline->duration());
    item.compositionTimeline = std::move(timeline);
    return item;
}

// Two 12 s compositions in turn, each of four 4 s 720p clips, one per
// quarter; three loop, the fourth plays once and sets the length.
std::vector<PlaylistItem> compositionLoop(const QDir& media)
{
    constexpr double kLength = 12.0;
    const QUrl clip = QUrl::fromLocalFile(media.filePath(QStringLiteral("layer_720p.mp4")));
    std::vector<PlaylistItem> items;
    for (const QString& name : {QStringLiteral("Four Layers A"), QStringLiteral("Four Layers B")}) {
        std::vector<model::Layer> layers;
        for (int quarter = 0; quarter < 4; ++quarter) {
            PlaylistItem source(clip, QStringLiteral("Layer %1").arg(quarter + 1), MediaType::video);
            source.duration = 4.0;
            // quarter < 3 makes layers 1 to 3 loop, while layer 4 plays once to kLength.
            layers.push_back(layer(std::move(source), quarter, kLength, quarter < 3));
        }
        items.push_back(compositionCue(name, timelineOf(name, std::move(layers))));
    }
    closeLoop(items);
    return items;
}

// Two 10 s compositions in turn, each of one NDI input layer on the fake
// runtime's source: every take connects a receiver anew.
std::vector<PlaylistItem> ndiLoop()
{
    constexpr double kLength = 10.0;
    std::vector<PlaylistItem> items;
    for (const QString& name : {QStringLiteral("NDI A"), QStringLiteral("NDI B")}) {
        PlaylistItem source(QUrl(QStringLiteral("ndi://soak")), QStringLiteral("Camera"), MediaType::ndiInput);
        source.liveSourceName = QString::fromLatin1(kNdiSourceName);
        std::vector<model::Layer> layers;
        // Quarter -1 keeps the single layer's frame as Layer sets it.
        layers.push_back(layer(std::move(source), -1, kLength, false));
        items.push_back(compositionCue(name, timelineOf(name, std::move(layers))));
    }
    closeLoop(items);
    return items;
}

model::ProjectSettingsConfig dissolves()
{
    model::ProjectSettingsConfig settings;
    settings.appTheme = QStringLiteral("Dark Mode");
    settings.transitionDuration = kDissolveSeconds;
    settings.transitionType = QStringLiteral("dissolve");
    settings.defaultVideoGravity = QStringLiteral("fit");
    return settings;
}

// Two canvas outputs: the first goes to a destination without a window
// (frame sharing or NDI), the second is a virtual display whose preview
// window Project Output opens.
std::vector<model::CanvasDisplayConfig> sharedAndPreviewOutputs()
{
    std::vector<model::CanvasDisplayConfig> outputs;
    for (int number = 1; number <= 2; ++number) {
        model::CanvasDisplayConfig output;
        output.id = QUuid::createUuid();
        output.name = QStringLiteral("Output %1").arg(number);
        output.roleLabel = QStringLiteral("OUT %1").arg(number);
        output.resolution = QStringLiteral("1920 x 1080");
        // Only the second output is virtual; the routing in writeShow binds index 0, the
        // non-virtual one.
        if (number == 2)
            output.isVirtualDisplay = true;
        outputs.push_back(std::move(output));
    }
    return outputs;
}

// Keeps everything before the last slash. A path with no slash comes back whole, since substr with
// npos takes it all.
std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

}  // namespace

// Holds everything one engine needs, grouped by engine. Only the chosen engine's group is filled,
// and the checks in tick, finish and summary rely on that.
struct SoakEngine::State {
    QString name;
    QDir media;
    QDir showFolder;
    std::vector<PlaylistItem> items;
    std::chrono::seconds runLength{0};

    // ndi
    platform::DynamicLibrary ndiRuntime;
    // Set from the runtime's state function in an NDI run and null otherwise; tick, finish and
    // summary use this to tell an NDI run apart.
    test::FakeNDIRuntimeState* ndi = nullptr;
    // Each capture gets its own shared_ptr copy of these bytes, so one picture serves every frame.
    std::shared_ptr<const std::vector<std::uint8_t>> ndiPicture;
    // Atomic because the main thread clears it while the feeder thread reads it.
    std::atomic<bool> feeding{false};
    std::thread feeder;
    // Written by the feeder thread and read by summary on the main thread.
    std::atomic<long long> framesOffered{0};
    std::atomic<long long> framesNotQueued{0};
    // Counters read at start, so finish and summary count only this run's sends and frees.
    long long sendsAtStart = 0;
    long long freedAtStart = 0;

    // frameshare
    std::unique_ptr<QProcess> reader;
    QString readerResult;

    // osc
    std::unique_ptr<QUdpSocket> listener;
    long long datagrams = 0;
    long long datagramBytes = 0;

    // stagesync
    std::unique_ptr<platform::UserDefaults> peerDefaults;
    std::unique_ptr<platform::InMemorySecretStore> peerSecrets;
    std::unique_ptr<control::StageSyncEngine> peer;
    long long peerStates = 0;

    // A std::thread that is still joinable when destroyed ends the program through std::terminate.
    // So the feeder is stopped and joined here if finish has not already done it, and a reader
    // still running is killed and given up to 5 s to end.
    ~State()
    {
        feeding = false;
        if (feeder.joinable())
            feeder.join();
        if (reader) {
            reader->kill();
            reader->waitForFinished(5000);
        }
    }
};

bool SoakEngine::prepareProcess(const QString& name, char** argv)
{
    // Only an NDI run restarts, and only on its first start; the marker variable makes the second
    // start return true here.
    if (name != QLatin1String("ndi") || std::getenv(kNdiRestartedVariable) != nullptr)
        return true;
    // The fake runtime's folder goes ahead of any LD_LIBRARY_PATH already set, with a colon
    // between; an unset or empty earlier value is dropped.
    const std::string runtimeFolder = folderOf(tv::test::besideProgram(TV_SOAK_NDI_RUNTIME_FROM_PROGRAM));
    std::string path = runtimeFolder;
    if (const char* before = std::getenv("LD_LIBRARY_PATH"); before != nullptr && *before != '\0')
        path += ":" + std::string(before);
    setenv("LD_LIBRARY_PATH", path.c_str(), 1);
    setenv(kNdiRestartedVariable, "1", 1);
    // execv starts the same program with the same arguments, and returns only if that failed. main
    // calls this before any thread or QApplication exists.
    execv("/proc/self/exe", argv);
    std::perror("tv_bench_soak: the run could not be started again with the NDI runtime");
    return false;
}

SoakEngine::SoakEngine(QString name, QDir media, QDir showFolder) : state_(std::make_unique<State>())
{
    state_->name = std::move(name);
    state_->media = std::move(media);
    state_->showFolder = std::move(showFolder);
}

SoakEngine::~SoakEngine() = default;

bool SoakEngine::isKnown() const
{
    // The match is exact and case-sensitive.
    return std::any_of(std::begin(kEngines), std::end(kEngines),
                       [this](const char* name) { return state_->name == QLatin1String(name); });
}

model::Result<QUrl> SoakEngine::writeShow()
{
    const QString& name = state_->name;
    // For engines that set neither of these, they stay empty and the project is written without
    // outputs or routing.
    std::optional<model::OutputRoutingConfig> routing;
    std::optional<std::vector<model::CanvasDisplayConfig>> outputs;
    if (name == QLatin1String("matrix-eq")) {
        state_->items = matrixLoop(state_->media);
    } else if (name == QLatin1String("composition")) {
        state_->items = compositionLoop(state_->media);
    } else if (name == QLatin1String("ndi")) {
        state_->items = ndiLoop();
    } else {
        state_->items = fourCueLoop(state_->media);
    }
    if (name == QLatin1String("frameshare")) {
        // The first canvas output is shared.
        outputs = sharedAndPreviewOutputs();
        routing = model::OutputRoutingConfig();
        routing->syphonBoundOutputIndex = 0;
    } else if (name == QLatin1String("ndi")) {
        // The first canvas output goes out over NDI.
        outputs = sharedAndPreviewOutputs();
        routing = model::OutputRoutingConfig();
        routing->ndiBoundOutputIndex = 0;
    }
    const model::ProjectData project(model::ProjectData::kCurrentVersion, state_->items, outputs, std::nullopt,
                                     std::nullopt, std::nullopt, dissolves(), std::nullopt, routing);
    // An encoding failure is passed back as the result.
    const auto bytes = playout::PlaylistService::encodeProjectNow(project);
    if (!bytes)
        return bytes.failure();
    const QString path = state_->showFolder.filePath(QStringLiteral("soak.tsvq"));
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit, so a failed write leaves no partial document;
    // a short write also counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        return model::fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // The bench opens this URL and, at the end, compares the file's bytes with those read now.
    return QUrl::fromLocalFile(path);
}

// This is 0 until writeShow has filled the cues.
std::size_t SoakEngine::cueCount() const { return state_->items.size(); }

// startReader uses this length to set how long the reader counts.
void SoakEngine::setRunLength(std::chrono::seconds length) { state_->runLength = length; }

// Only ndi, osc and stagesync need anything before GO.
bool SoakEngine::prepare(app::Application& application)
{
    State& s = *state_;
    if (s.name == QLatin1String("ndi"))
        return prepareNdi(application);
    if (s.name == QLatin1String("osc"))
        return prepareOsc(application);
    if (s.name == QLatin1String("stagesync"))
        return prepareStageSync(application);
    return true;
}

bool SoakEngine::afterGo(app::Application& application)
{
    (void)application;
    // Only frameshare acts after GO: its reader starts once a cue is on air.
    if (state_->name == QLatin1String("frameshare"))
        return startReader();
    return true;
}

// The runtime the application opened, the source it will find, and 25
// frames a second from a thread of its own; the NDI output on.
bool SoakEngine::prepareNdi(app::Application& application)
{
    State& s = *state_;
    // Opened by name, so the loader's path set in prepareProcess decides which libndi.so this is.
    std::optional<platform::DynamicLibrary> runtime = platform::DynamicLibrary::open(QStringLiteral("libndi.so"));
    if (!runtime) {
        std::fprintf(stderr, "tv_bench_soak: the fake NDI runtime did not open\n");
        return false;
    }
    s.ndiRuntime = std::move(*runtime);
    // A library that lacks the fake's state symbol fails here.
    const auto stateOf = s.ndiRuntime.function<test::FakeNDIStateFn>(test::kFakeNDIStateSymbol);
    if (stateOf == nullptr) {
        std::fprintf(stderr, "tv_bench_soak: libndi.so on the path is not the fake runtime\n");
        return false;
    }
    s.ndi = stateOf();
    // 1920 x 1080 pixels of four BGRA bytes each, 8294400 bytes in all. Each pixel's four bytes
    // hold its index modulo 251.
    auto picture = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(kNdiWidth) * kNdiHeight * 4);
    for (std::size_t i = 0; i < picture->size(); ++i)
        (*picture)[i] = static_cast<std::uint8_t>((i / 4) % 251);
    s.ndiPicture = std::move(picture);
    {
        // These fields are changed under the fake's mutex. The start counts are read with them, so
        // the run's counts begin from this point.
        const std::lock_guard guard(s.ndi->mutex);
        s.ndi->recordSends = false;
        s.ndi->sources = {{kNdiSourceName, "127.0.0.1:5961"}};
        s.sendsAtStart = s.ndi->videoSendCount;
        s.freedAtStart = s.ndi->framesFreed;
    }
    // Notified after the lock is released, so a finder waiting on sourcesChanged wakes to find the
    // new source.
    s.ndi->sourcesChanged.notify_all();
    s.feeding = true;
    // The thread holds s by reference; finish or ~State joins it before State goes away.
    s.feeder = std::thread([&s] {
        auto next = std::chrono::steady_clock::now();
        while (s.feeding) {
            // Sleeping to absolute deadlines keeps the average at one frame per interval. After a
            // stall, sleep_until returns at once until the thread has caught up.
            next += kNdiFrameInterval;
            std::this_thread::sleep_until(next);
            test::FakeNDICapture capture;
            capture.type = static_cast<std::int32_t>(devices::NDIFrameType::video);
            capture.xres = kNdiWidth;
            capture.yres = kNdiHeight;
            capture.fourCC = static_cast<std::uint32_t>(devices::NDIFourCC::BGRA);
            capture.lineStride = kNdiWidth * 4;
            capture.lentBytes = s.ndiPicture;
            ++s.framesOffered;
            const std::lock_guard guard(s.ndi->mutex);
            // No more than kNdiQueuedFrames wait in the queue; an extra frame is counted and
            // dropped, and the guard unlocks when continue leaves the loop body.
            if (s.ndi->captures.size() >= kNdiQueuedFrames) {
                ++s.framesNotQueued;
                continue;
            }
            s.ndi->captures.push_back(std::move(capture));
        }
    });
    devices::NDIOutputManager* output = application.ndiOutput();
    if (output == nullptr) {
        std::fprintf(stderr, "tv_bench_soak: the application has no NDI output\n");
        return false;
    }
    // If the output is missing, false is returned with the feeder still running, and finish or
    // ~State joins it.
    output->setEnabled(true);
    return true;
}

// A listener on the loopback that counts what arrives; the feedback aimed
// at it.
bool SoakEngine::prepareOsc(app::Application& application)
{
    State& s = *state_;
    control::ExternalControlManager* control = application.externalControl();
    // Returns false with no message when the application has no external control.
    if (control == nullptr)
        return false;
    s.listener = std::make_unique<QUdpSocket>();
    // Port 0 lets the system choose a free port; localPort then reads it back for the feedback
    // target.
    if (!s.listener->bind(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "tv_bench_soak: the OSC listener could not bind: %s\n",
                     qUtf8Printable(s.listener->errorString()));
        return false;
    }
    // With the socket as the context object, the connection ends when the socket does. Each signal
    // drains every pending datagram; a negative size is clamped to 0, and a failed read stops the
    // loop.
    QObject::connect(s.listener.get(), &QUdpSocket::readyRead, s.listener.get(), [&s] {
        while (s.listener->hasPendingDatagrams()) {
            const qint64 size = s.listener->pendingDatagramSize();
            QByteArray datagram(static_cast<qsizetype>(std::max<qint64>(size, 0)), Qt::Uninitialized);
            if (s.listener->readDatagram(datagram.data(), datagram.size()) < 0)
                break;
            ++s.datagrams;
            s.datagramBytes += datagram.size();
        }
    });
    control::OSCFeedbackManager& feedback = control->oscFeedbackManager();
    feedback.setTargetIP(QStringLiteral("127.0.0.1"));
    feedback.setTargetPort(s.listener->localPort());
    feedback.setIsEnabled(true);
    return true;
}

// The application's engine as master on every IPv4 address of a free port,
// and a backup peer of this process on the IPv6 loopback following it.
bool SoakEngine::prepareStageSync(app::Application& application)
{
    State& s = *state_;
    control::StageSyncEngine* engine = application.stageSync();
    if (engine == nullptr)
        return false;
    quint16 port = 0;
    {
        QUdpSocket v4;
        QUdpSocket v6;
        // Looks for a port that binds both on every IPv4 address and on the IPv6 loopback, trying
        // up to 20 times. Both sockets are closed before the engines use the port.
        for (int attempt = 0; attempt < 20 && port == 0; ++attempt) {
            if (!v4.bind(QHostAddress::AnyIPv4, 0))
                continue;
            const quint16 candidate = v4.localPort();
            if (v6.bind(QHostAddress::LocalHostIPv6, candidate))
                port = candidate;
            v4.close();
            v6.close();
        }
    }
    if (port == 0) {
        std::fprintf(stderr, "tv_bench_soak: no free stage-sync port\n");
        return false;
    }
    // The peer gets temporary defaults of its own and the same secret the master receives, which
    // lets the two exchange states.
    s.peerDefaults = platform::UserDefaults::temporary();
    (void)s.peerDefaults->setString(QStringLiteral("stageSyncPeerIP"), QStringLiteral("127.0.0.1"));
    (void)s.peerDefaults->setInteger(QStringLiteral("stageSyncPort"), port);
    s.peerSecrets = std::make_unique<platform::InMemorySecretStore>(kStageSecret);
    control::StageSyncTransport::Options transport;
    transport.bindAddress = QHostAddress::LocalHostIPv6;
    control::StageSyncEngine::Options options;
    options.secrets = s.peerSecrets.get();
    options.channel = std::make_unique<control::StageSyncTransport>(transport);
    options.defaults = s.peerDefaults.get();
    options.machineName = QStringLiteral("soak backup");
    s.peer = std::make_unique<control::StageSyncEngine>(std::move(options));
    // The peer's state carries only its machine name and a timestamp.
    s.peer->setCurrentStateProvider([] {
        model::StageSyncState state;
        state.machineID = QStringLiteral("soak backup");
        state.timestamp = platform::steadySeconds();
        return state;
    });
    // Counts states from the master; finish needs at least one.
    s.peer->setOnPeerStateReceived([&s](const model::StageSyncState&) { ++s.peerStates; });

    engine->setSyncPort(port);
    engine->setPeerIPAddress(QStringLiteral("::1"));
    engine->setSharedSecret(kStageSecret);
    engine->setRole(model::SyncRedundancyRole::master);
    if (!waitFor([&] { return s.peer->isSecretLoaded() && engine->isSecretLoaded(); })) {
        std::fprintf(stderr, "tv_bench_soak: the stage-sync secrets did not load\n");
        return false;
    }
    // The backup role is set only after both secrets have loaded.
    s.peer->setRole(model::SyncRedundancyRole::backup);
    if (!waitFor([&] { return s.peer->isPeerConnected() && engine->isPeerConnected(); })) {
        std::fprintf(stderr, "tv_bench_soak: the stage-sync peers never connected\n");
        return false;
    }
    return true;
}

// A reader of the application's frame-sharing server in a process of its
// own, counting frames until shortly before the run ends.
bool SoakEngine::startReader()
{
    State& s = *state_;
    std::shared_ptr<platform::FrameShare> share = platform::FrameShare::system();
    QString uuid;
    // Polls the frame-sharing directory for a server whose name and app name are both kServerName,
    // and keeps its uuid.
    const bool found = waitFor([&] {
        for (const platform::FrameShareDescription& server : share->directory().servers()) {
            if (server.name == QLatin1String(devices::SyphonManager::kServerName) && server.appName == server.name) {
                uuid = server.uuid;
                return true;
            }
        }
        return false;
    });
    if (!found) {
        std::fprintf(stderr, "tv_bench_soak: the frame-sharing server never showed in the PipeWire registry\n");
        return false;
    }
    // For a 120-minute run this is 7200 - 60 = 7140 s. For a 3-minute run it is 120 s, and for a
    // 1-minute run it is held at 30 s.
    const auto seconds = std::max<long long>(30, s.runLength.count() - kReaderStopsBeforeEndSeconds);
    s.reader = std::make_unique<QProcess>();
    // The reader's stderr goes to this process's stderr, while its stdout is kept for finish to
    // read.
    s.reader->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s.reader->start(QString::fromStdString(tv::test::besideProgram(TV_FRAMESHARE_PROBE_FROM_PROGRAM)),
                    {QStringLiteral("count"), uuid, QString::number(seconds)});
    if (!s.reader->waitForStarted(30'000)) {
        std::fprintf(stderr, "tv_bench_soak: the frame-sharing reader did not start\n");
        return false;
    }
    return true;
}

void SoakEngine::tick(app::Application& application)
{
    (void)application;
    State& s = *state_;
    if (s.ndi != nullptr) {
        // The fake keeps a record of every call for its tests; here only
        // its counters matter.
        const std::lock_guard guard(s.ndi->mutex);
        // Clearing the fake's records at each look keeps them from growing over a long run; the
        // counters stay.
        s.ndi->calls.clear();
        s.ndi->finderWaitThreads.clear();
    }
}

bool SoakEngine::finish(app::Application& application)
{
    (void)application;
    State& s = *state_;
    if (s.ndi != nullptr) {
        // The feeder stops before the counters are read. The run passes only if sends and frees
        // both rose since prepareNdi.
        s.feeding = false;
        if (s.feeder.joinable())
            s.feeder.join();
        const std::lock_guard guard(s.ndi->mutex);
        return s.ndi->videoSendCount > s.sendsAtStart && s.ndi->framesFreed > s.freedAtStart;
    }
    if (s.reader) {
        // The reader was told to stop about a minute before the run ends; here it has up to 120 s
        // to exit.
        if (!waitFor([&] { return s.reader->state() == QProcess::NotRunning; }, kReaderResultWaitMilliseconds))
            return false;
        s.readerResult = QString::fromUtf8(s.reader->readAllStandardOutput()).trimmed();
        // Passes on a normal exit with code 0 and output that starts "frames " but not "frames 0
        // ".
        return s.reader->exitStatus() == QProcess::NormalExit && s.reader->exitCode() == 0 &&
               s.readerResult.startsWith(QLatin1String("frames ")) && !s.readerResult.startsWith(QLatin1String("frames 0 "));
    }
    // An OSC run passes once at least one feedback datagram has arrived.
    if (s.listener)
        return s.datagrams > 0;
    // A stage-sync run needs states received and the peer still connected at the end.
    if (s.peer)
        return s.peerStates > 0 && s.peer->isPeerConnected();
    // show, matrix-eq and composition check nothing here; the bench judges them on memory and the
    // document alone.
    return true;
}

std::string SoakEngine::summary() const
{
    const State& s = *state_;
    QString text = QStringLiteral("engine %1").arg(s.name);
    if (s.ndi != nullptr) {
        const std::lock_guard guard(s.ndi->mutex);
        // Frees and sends are counted from the values taken at the start.
        text += QStringLiteral(": NDI frames offered %1 (not queued, the receiver behind: %2), taken and freed by the "
                               "receiver %3, output frames sent %4")
                    .arg(s.framesOffered.load())
                    .arg(s.framesNotQueued.load())
                    .arg(s.ndi->framesFreed - s.freedAtStart)
                    .arg(s.ndi->videoSendCount - s.sendsAtStart);
    }
    if (s.reader)
        text += QStringLiteral(": reader in its own process: %1").arg(s.readerResult.isEmpty() ? QStringLiteral("no result")
                                                                                             : s.readerResult);
    if (s.listener)
        text += QStringLiteral(": feedback datagrams received %1 (%2 bytes)").arg(s.datagrams).arg(s.datagramBytes);
    if (s.peer) {
        // The refused count is the total received minus those accepted.
        const control::StageSyncStats stats = s.peer->stats();
        text += QStringLiteral(": backup peer received %1 states from the master (%2 datagrams accepted, %3 refused), "
                               "still connected: %4")
                    .arg(s.peerStates)
                    .arg(stats.count(control::StageSyncOutcome::accepted))
                    .arg(stats.totalReceived() - stats.count(control::StageSyncOutcome::accepted))
                    .arg(s.peer->isPeerConnected() ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    return text.toStdString();
}

}  // namespace tv::bench

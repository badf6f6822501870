/*
 * Keeps the interface-wide switches and test-card state, stores most assignments in the user
 * defaults, and announces every change to subscribed observers and through the changed signal. The
 * constructor reads the stored switches back; it replaces unknown card names and blank captions
 * with the defaults and starts with the test card off. The "Random" card cycles while it is
 * selected and the overlay is on. Each cycle carries a generation number, and a scheduled step
 * whose generation no longer matches stops. The controller is also the renderer's host, handed out
 * through a non-owning shared handle that the destructor resets.
 */
#include "app/UIStateController.h"

#include "platform/QTimerStepScheduler.h"
#include "platform/UserDefaults.h"
#include "playout/PlaylistManager.h"

#include <QRandomGenerator>

#include <algorithm>

namespace tv::app {

namespace {

// The controller is the host; the handle owns nothing.
struct NoDelete {
    // A deleter that does nothing, so the shared handle never deletes the controller it points to.
    void operator()(devices::ProgramRendererHost*) const {}
};

double steadySeconds()
{
    // Seconds since steady_clock's epoch; only differences between readings mean anything.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

const QStringList& UIStateController::validTestPatterns()
{
    // Function-local static, built once on the first call.
    static const QStringList names{
        QStringLiteral("ColorBars"),   QStringLiteral("EBUBars"),      QStringLiteral("ARIBBars"),
        QStringLiteral("Monoscope"),   QStringLiteral("Grid"),         QStringLiteral("Crosshair"),
        QStringLiteral("Staircase"),   QStringLiteral("PLUGE"),        QStringLiteral("Gradient"),
        QStringLiteral("SafeArea"),    QStringLiteral("WhiteField"),   QStringLiteral("BlackField"),
        QStringLiteral("ZonePlate"),   QStringLiteral("LinesV"),       QStringLiteral("LinesH"),
        QStringLiteral("Bowtie"),      QStringLiteral("Checkerboard"), QStringLiteral("VideoNoise"),
        QStringLiteral("RGBCircles"),  QStringLiteral("CMYCircles"),   QStringLiteral("RedField"),
        QStringLiteral("GreenField"),  QStringLiteral("BlueField"),    QStringLiteral("YellowField"),
        QStringLiteral("Random"),
    };
    return names;
}

UIStateController::UIStateController(Options options)
    : options_(std::move(options)),
      defaults_(options_.defaults ? *options_.defaults : platform::UserDefaults::standard()),
      writeFailures_(options_.errorManager),
      hostHandle_(static_cast<devices::ProgramRendererHost*>(this), NoDelete{}),
      currentRandomPattern_(QString::fromLatin1(kDefaultTestPattern)),
      previousRandomPattern_(QString::fromLatin1(kDefaultTestPattern))
{
    // The fallback scheduler exists before updateRandomPatternCycling can schedule through it.
    if (!options_.scheduler) {
        ownScheduler_ = std::make_unique<platform::QTimerStepScheduler>();
        options_.scheduler = ownScheduler_.get();
    }
    // A missing key reads as false.
    auto stored = [this](const char* key) { return defaults_.boolValue(QString::fromLatin1(key)).value_or(false); };
    showCueTimesOverlay_ = stored(kShowCueTimesOverlayKey);
    showSubtitlesOverlay_ = stored(kShowSubtitlesOverlayKey);
    showCalibrationGrid_ = stored(kShowCalibrationGridKey);
    showResolutionHUD_ = stored(kShowResolutionHUDKey);
    showFPS_ = stored(kShowFPSKey);
    const auto pattern = defaults_.stringValue(QString::fromLatin1(kSelectedTestPatternKey));
    // A stored name outside the list, e.g. "Foo", becomes "ColorBars".
    selectedTestPattern_ = pattern && validTestPatterns().contains(*pattern) ? *pattern
                                                                             : QString::fromLatin1(kDefaultTestPattern);
    animateTestPattern_ = stored(kAnimateTestPatternKey);
    const auto caption = defaults_.stringValue(QString::fromLatin1(kMonoscopeCustomTextKey));
    monoscopeCustomText_ = caption && !caption->trimmed().isEmpty() ? *caption
                                                                     : QString::fromLatin1(kDefaultMonoscopeText);
    // Never read back: the test card is off after every start.
    globalPatternOverlay_ = false;
    // With the overlay off, this only clears the generation, so no cycle starts at construction.
    updateRandomPatternCycling();
}

UIStateController::~UIStateController()
{
    // The renderer's weak hold on the host expires here, before the members go.
    hostHandle_.reset();
}

void UIStateController::attachHub(playout::PlaylistManager& hub) { manager_ = &hub; }

playout::Subscription UIStateController::observeChanges(std::function<void()> onChange)
{
    // Ids only grow, so a cancelled id is never given to a later observer.
    const quint64 id = nextObserver_++;
    observers_.emplace(id, std::move(onChange));
    // Lets a subscription outlive the controller; cancelling it afterwards does nothing.
    QPointer<UIStateController> self(this);
    return playout::Subscription([self, id] {
        if (self)
            self->observers_.erase(id);
    });
}

void UIStateController::announce()
{
    const auto observers = observers_;  // an observer may cancel itself
    for (const auto& [id, observer] : observers)
        observer();
    // The signal follows after every observer has run.
    Q_EMIT changed();
}

void UIStateController::writeBool(const char* key, bool value)
{
    // Each write's result goes to the reporter under its key.
    writeFailures_.note(QString::fromLatin1(key), defaults_.setBool(QString::fromLatin1(key), value));
}

void UIStateController::setMainOutputFPS(double framesPerSecond)
{
    mainOutputFPS_ = framesPerSecond;
    // Measured rates are only announced, never stored.
    announce();
}

void UIStateController::updatePatchBayTitle(qint64 width, qint64 height)
{
    // Without a sink, the retitle is dropped.
    if (patchBayTitleSink_)
        patchBayTitleSink_(width, height);
}

void UIStateController::setDisplayRefreshRateHz(qint64 hertz)
{
    displayRefreshRateHz_ = hertz;
    announce();
}

void UIStateController::setRenderEngineFPS(double framesPerSecond)
{
    renderEngineFPS_ = framesPerSecond;
    announce();
}

void UIStateController::setIsVisualMappingMode(bool on)
{
    isVisualMappingMode_ = on;
    announce();
}

void UIStateController::setActiveMappingAction(std::optional<model::MIDIActionType> action)
{
    activeMappingAction_ = action;
    announce();
}

void UIStateController::setActiveMappingTargetID(std::optional<QString> id)
{
    activeMappingTargetID_ = std::move(id);
    announce();
}

void UIStateController::clearActiveMapping()
{
    // Both parts are cleared before a single announcement, so observers never see half a mapping.
    activeMappingAction_.reset();
    activeMappingTargetID_.reset();
    announce();
}

void UIStateController::setShowCueTimesOverlay(bool on)
{
    showCueTimesOverlay_ = on;
    writeBool(kShowCueTimesOverlayKey, on);
    announce();
}

void UIStateController::setShowSubtitlesOverlay(bool on)
{
    showSubtitlesOverlay_ = on;
    writeBool(kShowSubtitlesOverlayKey, on);
    announce();
}

void UIStateController::setShowCalibrationGrid(bool on)
{
    showCalibrationGrid_ = on;
    writeBool(kShowCalibrationGridKey, on);
    announce();
}

void UIStateController::setShowResolutionHUD(bool on)
{
    showResolutionHUD_ = on;
    writeBool(kShowResolutionHUDKey, on);
    announce();
}

void UIStateController::setShowFPS(bool on)
{
    showFPS_ = on;
    writeBool(kShowFPSKey, on);
    announce();
}

void UIStateController::setSelectedTestPattern(const QString& name)
{
    // E.g. "Foo" becomes "ColorBars", and the replacement is what gets stored.
    selectedTestPattern_ = validTestPatterns().contains(name) ? name : QString::fromLatin1(kDefaultTestPattern);
    writeFailures_.note(QString::fromLatin1(kSelectedTestPatternKey),
                        defaults_.setString(QString::fromLatin1(kSelectedTestPatternKey), selectedTestPattern_));
    // Selecting "Random" or leaving it starts or stops the cycle.
    updateRandomPatternCycling();
    announce();
}

void UIStateController::setAnimateTestPattern(bool on)
{
    animateTestPattern_ = on;
    writeBool(kAnimateTestPatternKey, on);
    announce();
}

void UIStateController::setMonoscopeCustomText(const QString& text)
{
    // A caption of only spaces stores the default; any other text is stored untrimmed.
    monoscopeCustomText_ = text.trimmed().isEmpty() ? QString::fromLatin1(kDefaultMonoscopeText) : text;
    writeFailures_.note(QString::fromLatin1(kMonoscopeCustomTextKey),
                        defaults_.setString(QString::fromLatin1(kMonoscopeCustomTextKey), monoscopeCustomText_));
    announce();
}

void UIStateController::setGlobalPatternOverlay(bool on)
{
    globalPatternOverlay_ = on;
    writeBool(kGlobalPatternOverlayKey, on);
    updateRandomPatternCycling();
    announce();
}

void UIStateController::updateRandomPatternCycling()
{
    // Cycles only while "Random" is selected and the overlay is on.
    const bool wanted = selectedTestPattern_ == QLatin1String(kRandomTestPattern) && globalPatternOverlay_;
    if (!wanted) {
        // Clearing the generation makes any pending step of the old cycle return without acting.
        cyclingGeneration_.reset();
        return;
    }
    if (cyclingGeneration_)
        return;  // a running cycle keeps its phase
    // Each cycle gets a fresh number; e.g. turning the overlay off and on moves from 0 to 1, so a
    // still-pending step of cycle 0 is ignored.
    cyclingGeneration_ = nextCyclingGeneration_++;
    scheduleCyclingStep(*cyclingGeneration_);
}

void UIStateController::scheduleCyclingStep(quint64 generation)
{
    // Each step schedules the next, so a cycle is a chain of 5 s steps bound to this as its
    // context.
    options_.scheduler->schedule(kRandomPatternPeriod, this, [this, generation] {
        // A step of a stopped or replaced cycle ends the chain here.
        if (cyclingGeneration_ != generation)
            return;
        advanceRandomPattern();
        scheduleCyclingStep(generation);
    });
}

void UIStateController::advanceRandomPattern()
{
    QStringList pool = validTestPatterns();
    // The 25 names less "Random" leave 24 to draw from.
    pool.removeAll(QString::fromLatin1(kRandomTestPattern));
    previousRandomPattern_ = currentRandomPattern_;
    // Reached only if the list holds nothing but "Random".
    if (pool.isEmpty()) {
        currentRandomPattern_ = QString::fromLatin1(kDefaultTestPattern);
    } else {
        // An injected picker is clamped into range; e.g. 30 with 24 names gives the last one.
        const qsizetype index = options_.pickIndex ? options_.pickIndex(pool.size())
                                                   : QRandomGenerator::global()->bounded(pool.size());
        currentRandomPattern_ = pool.at(std::clamp<qsizetype>(index, 0, pool.size() - 1));
    }
    // The transition start comes from the host clock when one is given, so tests control it.
    randomPatternTransitionStartTime_ = options_.hostClock ? options_.hostClock() : steadySeconds();
    announce();
}

}  // namespace tv::app

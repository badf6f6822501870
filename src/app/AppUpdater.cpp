/*
 * Runs update checks. checkForUpdates refuses while show safety is active, while a fetch is
 * running or when there is no feed URL; otherwise it fetches the feed. feedArrived parses the
 * appcast, records a newly announced major upgrade, keeps an update only if it is newer than the
 * running build, and hands the outcome to the present option unless show safety became active
 * meanwhile. Failures are logged and reported to the error manager, and every finished or failed
 * check emits checkFinished.
 */
#include "app/AppUpdater.h"

#include "app/UpdateFeed.h"
#include "diagnostics/AppLogger.h"
#include "diagnostics/ErrorManager.h"
#include "platform/UserDefaults.h"

namespace tv::app {

namespace {

diagnostics::ErrorManager& errorsOr(diagnostics::ErrorManager* errors)
{
    return errors ? *errors : diagnostics::ErrorManager::shared();
}

}  // namespace

AppUpdater::AppUpdater(Options options, QObject* parent) : QObject(parent), options_(std::move(options))
{
    if (!options_.feed)
        ownFeed_ = std::make_unique<UpdateFeed>();
    // feed_ points at either the injected feed or the owned one, so the rest of the code uses only
    // feed_.
    feed_ = options_.feed ? options_.feed : ownFeed_.get();
}

AppUpdater::~AppUpdater() = default;

void AppUpdater::setShowActiveProvider(std::function<bool()> provider) { showActive_ = std::move(provider); }

bool AppUpdater::isShowSafetyActive() const
{
    // The provider, when set, takes precedence over the stored key; a missing key reads as not
    // active.
    if (showActive_)
        return showActive_();
    const platform::UserDefaults& defaults = options_.defaults ? *options_.defaults : platform::UserDefaults::standard();
    return defaults.boolValue(QString::fromLatin1(kShowModeLockedKey)).value_or(false);
}

// An empty feed URL disables checks entirely.
bool AppUpdater::canCheckForUpdates() const { return !options_.feedURL.isEmpty() && !feed_->isFetching(); }

void AppUpdater::checkForUpdates()
{
    if (isShowSafetyActive()) {
        qCCritical(diagnostics::AppLogger::render(),
                   "[AppUpdater] Manual update check blocked: Show mode is locked or program is playing.");
        return;
    }
    if (!canCheckForUpdates())
        return;
    qCInfo(diagnostics::AppLogger::render(), "[AppUpdater] %s check of %s", kFeedName,
           qUtf8Printable(options_.feedURL.toDisplayString()));
    (void)feed_->fetch(options_.feedURL, [this](model::Result<QByteArray> document) { feedArrived(std::move(document)); });
    // Emitted once the fetch has been requested, so that listeners read canCheckForUpdates again.
    Q_EMIT canCheckForUpdatesChanged();
}

void AppUpdater::feedArrived(model::Result<QByteArray> document)
{
    // Emitted first, so listeners can re-enable checking whatever the result turns out to be.
    Q_EMIT canCheckForUpdatesChanged();
    if (!document) {
        failed(document.error());
        return;
    }
    const model::Result<std::vector<appcast::Item>> items = appcast::parse(*document);
    if (!items) {
        failed(QStringLiteral("the feed does not read as an appcast (%1)").arg(items.error()));
        return;
    }
    const appcast::Choice choice = appcast::choose(*items, options_.runningVersion, options_.website);
    // Compared with the stored announcement so that the signal fires only when the announced
    // upgrade changes.
    if (choice.announcement && choice.announcement != availableMajorUpgrade_) {
        availableMajorUpgrade_ = choice.announcement;
        qCInfo(diagnostics::AppLogger::render(),
               "[AppUpdater] %s: Tessaro Vanta %s is available as a separate upgrade and is not offered as an update.",
               kFeedName, qUtf8Printable(choice.announcement->version));
        Q_EMIT availableMajorUpgradeChanged();
    }
    Outcome outcome;
    outcome.runningVersion = options_.runningVersion;
    // Strictly newer only: a feed whose best version equals the running build yields an outcome
    // with no update.
    if (choice.best && appcast::compareVersions(choice.best->version, options_.runningBuild) > 0)
        outcome.update = choice.best;
    // The show may have started while the feed was on its way.
    if (isShowSafetyActive()) {
        qCCritical(diagnostics::AppLogger::render(),
                   "[AppUpdater] %s update presentation blocked for version %s: Show safety active.", kFeedName,
                   qUtf8Printable(outcome.update ? outcome.update->shortVersion : options_.runningVersion));
        Q_EMIT checkFinished();
        return;
    }
    // Without a present option the outcome is dropped, but checkFinished still fires.
    if (options_.present)
        options_.present(outcome);
    Q_EMIT checkFinished();
}

void AppUpdater::failed(const QString& reason)
{
    qCWarning(diagnostics::AppLogger::render(), "[AppUpdater] %s check failed: %s", kFeedName, qUtf8Printable(reason));
    // Goes to the injected error manager when one was given, otherwise to the shared one.
    errorsOr(options_.errors)
        .log(diagnostics::ErrorSeverity::warning, diagnostics::KnownErrorCategory::general,
             QStringLiteral("Update Check Failed"),
             QStringLiteral("The update feed could not be read: %1").arg(reason));
    Q_EMIT checkFinished();
}

}  // namespace tv::app

/*
 * Keeps the starred file paths as a set in memory, read once from the defaults store at
 * construction and written back whole at every toggle. The store and the write reporter are
 * injected or defaulted. favoritePathsChanged lets views such as the file browser model filter
 * again.
 */
#include "ui/compositor/browser/MediaBrowserFavoritesManager.h"

#include "app/PreferenceWriteReporter.h"
#include "platform/MainThread.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>

#include <algorithm>

namespace tv::ui {

MediaBrowserFavoritesManager::MediaBrowserFavoritesManager(platform::UserDefaults* defaults,
                                                           app::PreferenceWriteReporter* reporter, QObject* parent)
    : QObject(parent),
      defaults_(defaults ? *defaults : platform::UserDefaults::standard()),
      ownReporter_(reporter ? nullptr : std::make_unique<app::PreferenceWriteReporter>(nullptr)),
      reporter_(reporter ? reporter : ownReporter_.get())
{
    const std::optional<QJsonArray> stored = defaults_.listValue(QString::fromLatin1(kDefaultsKey));
    if (!stored)
        return;
    const bool allTexts =
        std::all_of(stored->begin(), stored->end(), [](const QJsonValue& value) { return value.isString(); });
    // A single non-text entry discards the whole stored list, not just itself.
    if (!allTexts)
        return;
    for (const QJsonValue& value : *stored)
        favoritePaths_.insert(value.toString());
}

MediaBrowserFavoritesManager::~MediaBrowserFavoritesManager() = default;

MediaBrowserFavoritesManager& MediaBrowserFavoritesManager::shared()
{
    // Never deleted: the reference stays valid until the process ends.
    static auto* instance = new MediaBrowserFavoritesManager();
    return *instance;
}

bool MediaBrowserFavoritesManager::isFavorite(const QUrl& file) const
{
    return favoritePaths_.contains(file.toLocalFile());
}

void MediaBrowserFavoritesManager::toggleFavorite(const QUrl& file)
{
    platform::requireMainThread("toggleFavorite");
    const QString path = file.toLocalFile();
    // remove returns false when the path was absent, which turns this into a toggle.
    if (!favoritePaths_.remove(path))
        favoritePaths_.insert(path);
    QJsonArray list;
    // Rebuilt from the whole set each time. QSet order is unspecified, so the stored order can
    // differ between writes.
    for (const QString& member : std::as_const(favoritePaths_))
        list.append(member);
    const QString key = QString::fromLatin1(kDefaultsKey);
    // The write result goes only to the reporter. The set keeps the change and the signal fires
    // even when the write failed.
    reporter_->note(key, defaults_.setList(key, list));
    Q_EMIT favoritePathsChanged();
}

}  // namespace tv::ui

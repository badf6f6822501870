#pragma once
// The media files the operator starred, by path, kept in the user defaults
// under "mediaBrowserFavoritePaths" as a list of texts. A write that fails
// keeps the star in memory and gives the shell's one warning per key.
// Main thread only.

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>

namespace tv::app {
class PreferenceWriteReporter;
}
namespace tv::platform {
class UserDefaults;
}

namespace tv::ui {

class MediaBrowserFavoritesManager final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kDefaultsKey = "mediaBrowserFavoritePaths";

    // Reads the stored list; anything but a list of texts is no favourite.
    // None: the standard store; the shell's reporter over the shared errors.
    // Not owned.
    explicit MediaBrowserFavoritesManager(platform::UserDefaults* defaults = nullptr,
                                          app::PreferenceWriteReporter* reporter = nullptr,
                                          QObject* parent = nullptr);
    ~MediaBrowserFavoritesManager() override;

    // On the standard store, made at first use.
    [[nodiscard]] static MediaBrowserFavoritesManager& shared();

    [[nodiscard]] const QSet<QString>& favoritePaths() const { return favoritePaths_; }
    [[nodiscard]] bool isFavorite(const QUrl& file) const;
    // Adds the path when absent, removes it when present, then stores the set.
    void toggleFavorite(const QUrl& file);

Q_SIGNALS:
    void favoritePathsChanged();

private:
    platform::UserDefaults& defaults_;
    std::unique_ptr<app::PreferenceWriteReporter> ownReporter_;
    app::PreferenceWriteReporter* reporter_;
    QSet<QString> favoritePaths_;
};

}  // namespace tv::ui

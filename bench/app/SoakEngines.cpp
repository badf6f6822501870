#include "app/SoakEngines.h"

#include "app/Application.h"
#include "model/PlaylistItem.h"
#include "model/ProjectData.h"
#include "model/ProjectSettingsConfig.h"
#include "playout/PlaylistService.h"

#include <QFile>
#include <QSaveFile>

#include <utility>
#include <vector>

namespace tv::bench {

namespace {

using model::MediaType;
using model::PlaylistItem;

constexpr double kDissolveSeconds = 1.0;

PlaylistItem cue(const QUrl& url, const QString& name, MediaType type, double duration)
{
    PlaylistItem item(url, name, type);
    item.duration = duration;
    item.isLinked = true;
    return item;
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
    PlaylistItem wait = cue(QUrl::fromLocalFile(QString()), QStringLiteral("Wait"), MediaType::wait, 4.0);
    wait.isLinked = false;
    wait.isLinkedToFirst = true;
    items.push_back(std::move(wait));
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

}  // namespace

struct SoakEngine::State {
    QString name;
    QDir media;
    QDir showFolder;
    std::vector<PlaylistItem> items;
};

bool SoakEngine::prepareProcess(const QString& name, char** argv)
{
    (void)name;
    (void)argv;
    return true;
}

SoakEngine::SoakEngine(QString name, QDir media, QDir showFolder) : state_(std::make_unique<State>())
{
    state_->name = std::move(name);
    state_->media = std::move(media);
    state_->showFolder = std::move(showFolder);
}

SoakEngine::~SoakEngine() = default;

bool SoakEngine::isKnown() const { return state_->name == QLatin1String("show"); }

model::Result<QUrl> SoakEngine::writeShow()
{
    state_->items = fourCueLoop(state_->media);
    const model::ProjectData project(model::ProjectData::kCurrentVersion, state_->items, std::nullopt, std::nullopt,
                                     std::nullopt, std::nullopt, dissolves(), std::nullopt, std::nullopt);
    const auto bytes = playout::PlaylistService::encodeProjectNow(project);
    if (!bytes)
        return bytes.failure();
    const QString path = state_->showFolder.filePath(QStringLiteral("soak.tsvq"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        return model::fail(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return QUrl::fromLocalFile(path);
}

std::size_t SoakEngine::cueCount() const { return state_->items.size(); }

bool SoakEngine::prepare(app::Application& application)
{
    (void)application;
    return true;
}

void SoakEngine::tick(app::Application& application) { (void)application; }

bool SoakEngine::finish(app::Application& application)
{
    (void)application;
    return true;
}

std::string SoakEngine::summary() const { return "engine show"; }

}  // namespace tv::bench

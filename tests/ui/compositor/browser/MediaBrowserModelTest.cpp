// The media browser's Files model: what a folder lists and in which order,
// the category and search filters, the row texts, favourites across a
// restart, and navigation on the scan thread (restore, history, overlapping
// scans, links, unreadable folders).

#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/TestSupport.h"
#include "app/PreferenceWriteReporter.h"
#include "ui/compositor/browser/FileBrowserViewModel.h"
#include "ui/compositor/browser/MediaBrowserFavoritesManager.h"
#include "ui/compositor/browser/MediaBrowserItem.h"
#include "ui/compositor/browser/MediaDirectoryScan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace tv::ui {
namespace {

// Creates or empties the file at `path` and writes `bytes` copies of 'x'; the default of zero
// leaves an empty file, and the file closes when `file` goes out of scope. A failed ASSERT here
// returns only from this helper, so the calling test carries on.
void touchMediaFile(const QString& path, qsizetype bytes = 0)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    // The content is never a real picture or clip, so anything listed from these files comes from
    // the scan's name and type rules, not from decoding.
    file.write(QByteArray(bytes, 'x'));
}

// Collects the listed names in listing order, so one QStringList comparison checks both which
// entries are shown and their order.
QStringList itemNames(const std::vector<MediaBrowserItem>& items)
{
    QStringList list;
    for (const MediaBrowserItem& item : items)
        list << item.name;
    return list;
}

// Folders come first, Project.mov among them because it is a folder; then files in natural,
// case-blind order, so Clip2 comes before clip10 (2 < 10) and Intro after both. notes.txt has no
// known media type and is left out; .hidden.mov and .cache are hidden and left out.
TEST(MediaDirectoryScan, FoldersFirstThenNaturalOrderWithoutUnknownOrHiddenEntries)
{
    QTemporaryDir dir;
    touchMediaFile(dir.filePath(u"clip10.mov"_s));
    touchMediaFile(dir.filePath(u"Clip2.mov"_s));
    touchMediaFile(dir.filePath(u"notes.txt"_s));
    touchMediaFile(dir.filePath(u".hidden.mov"_s));
    touchMediaFile(dir.filePath(u"Intro.MOV"_s), 1500);
    QDir(dir.path()).mkdir(u"Music"_s);
    QDir(dir.path()).mkdir(u"Project.mov"_s);
    QDir(dir.path()).mkdir(u".cache"_s);
    // Empty lookups: no cached thumbnail or duration is offered to the scan.
    const MediaDirectoryListing listing = scanMediaDirectory(dir.path(), {});
    EXPECT_FALSE(listing.problem);
    // Names are shown without their extension, and a folder named like a clip keeps its whole
    // name.
    EXPECT_EQ(itemNames(listing.items), (QStringList{u"Music"_s, u"Project.mov"_s, u"Clip2"_s, u"clip10"_s, u"Intro"_s}));
    // Index 1 is the folder Project.mov: a folder is a group with no extension label, whatever its
    // name ends with.
    const MediaBrowserItem& project = listing.items[1];
    EXPECT_TRUE(project.isDirectory);
    EXPECT_EQ(project.mediaType, model::MediaType::group);
    EXPECT_EQ(project.fileExtension, u""_s);
    // Index 4 is Intro.MOV: the extension label keeps the file's own case, the type comes from the
    // extension whatever its case, and the size is the 1500 bytes written.
    const MediaBrowserItem& intro = listing.items[4];
    EXPECT_EQ(intro.fileExtension, u"MOV"_s);
    EXPECT_EQ(intro.mediaType, model::MediaType::video);
    EXPECT_EQ(intro.fileSizeBytes, 1500);
}

// Three numbered EXR frames collapse into one entry named with their first and last numbers; the
// two numbered GIFs stay two entries, and poster.png stays an image.
TEST(MediaDirectoryScan, NumberedFramesGroupIntoASequenceThatHandsOverItsFirstFrame)
{
    QTemporaryDir dir;
    for (const char* name : {"shot_0001.exr", "shot_0002.exr", "shot_0003.exr", "poster.png", "anim_01.gif",
                             "anim_02.gif"})
        touchMediaFile(dir.filePath(QString::fromLatin1(name)));
    // The sequence sorts by its shown name, after poster.
    const MediaDirectoryListing listing = scanMediaDirectory(dir.path(), {});
    ASSERT_EQ(itemNames(listing.items),
              (QStringList{u"anim_01"_s, u"anim_02"_s, u"poster"_s, u"shot_[0001-0003].exr"_s}));
    const MediaBrowserItem& sequence = listing.items[3];
    // A sequence's extension label adds SEQ to the frames' extension.
    EXPECT_EQ(sequence.fileExtension, u"EXR SEQ"_s);
    EXPECT_EQ(sequence.mediaType, model::MediaType::imageSequence);
    // Three frames divided by 24 gives a duration of 0.125 seconds.
    EXPECT_DOUBLE_EQ(*sequence.duration, 3.0 / 24.0);
    // The sequence's url is the folder holding the frames; cleanPath on both sides keeps a
    // trailing slash from failing the comparison.
    EXPECT_EQ(QDir::cleanPath(sequence.url.toLocalFile()), QDir::cleanPath(dir.path()));
    // A folder would be refused as a layer: adding and dragging take the first frame.
    EXPECT_EQ(sequence.sourceURL().toLocalFile(), dir.filePath(u"shot_0001.exr"_s));
    EXPECT_EQ(listing.items[2].fileExtension, u"PNG"_s);
    EXPECT_EQ(listing.items[2].mediaType, model::MediaType::image);
}

// QFile::link takes the target first and the link's name second.
TEST(MediaDirectoryScan, LinksCountAsTheirTargetAndBrokenOnesAreLeftOut)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"real"_s);
    touchMediaFile(dir.filePath(u"real/a.mp4"_s), 10);
    // toFolder links to a folder and is listed among the folders, as a folder.
    ASSERT_TRUE(QFile::link(dir.filePath(u"real"_s), dir.filePath(u"toFolder"_s)));
    ASSERT_TRUE(QFile::link(dir.filePath(u"real/a.mp4"_s), dir.filePath(u"toClip.mp4"_s)));
    // broken.mp4 points at gone.mp4, which was never written, so the link has no target and is
    // left out.
    ASSERT_TRUE(QFile::link(dir.filePath(u"gone.mp4"_s), dir.filePath(u"broken.mp4"_s)));
    const MediaDirectoryListing listing = scanMediaDirectory(dir.path(), {});
    // real and toFolder come first as folders, then toClip, without its extension.
    ASSERT_EQ(itemNames(listing.items), (QStringList{u"real"_s, u"toFolder"_s, u"toClip"_s}));
    EXPECT_TRUE(listing.items[1].isDirectory);
    // toClip reports the 10 bytes of its target, not the link's own size.
    EXPECT_EQ(listing.items[2].fileSizeBytes, 10);
}

// The three files are empty, so any decoding would fail: every thumbnail and duration in the
// listing must come from the lookups.
TEST(MediaDirectoryScan, CachedThumbnailsAndDurationsAreTakenAndNothingIsDecoded)
{
    QTemporaryDir dir;
    touchMediaFile(dir.filePath(u"a.mp4"_s));
    touchMediaFile(dir.filePath(u"b.wav"_s));
    touchMediaFile(dir.filePath(u"c.png"_s));
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    MediaScanLookups lookups;
    // Only a.mp4 gets a cached picture; every other url gets a null QImage, which stands for no
    // cached thumbnail.
    lookups.cachedThumbnail = [&](const QUrl& url) { return url.fileName() == u"a.mp4"_s ? picture : QImage(); };
    // Only b.wav has a cached duration of 12 seconds; every other url has none.
    lookups.cachedDuration = [](const QUrl& url) -> std::optional<double> {
        return url.fileName() == u"b.wav"_s ? std::optional(12.0) : std::nullopt;
    };
    // Entries sort a.mp4, b.wav, c.png, which fixes the indexes checked below.
    const MediaDirectoryListing listing = scanMediaDirectory(dir.path(), lookups);
    ASSERT_EQ(listing.items.size(), 3u);
    // a.mp4 takes the cached picture, but its duration stays empty because only b.wav has one
    // cached.
    EXPECT_FALSE(listing.items[0].thumbnail.isNull());
    EXPECT_FALSE(listing.items[0].duration);
    EXPECT_EQ(listing.items[1].duration, 12.0);
    // c.png is a still, yet it gets no thumbnail: the scan reads no file content.
    EXPECT_TRUE(listing.items[2].thumbnail.isNull());
}

// Each way a path can fail to list is named as a problem, and a listing with a problem has no
// items.
TEST(MediaDirectoryScan, AnUnlistableFolderSaysWhy)
{
    QTemporaryDir dir;
    touchMediaFile(dir.filePath(u"file.mov"_s));
    QDir(dir.path()).mkdir(u"locked"_s);
    // Empty permissions: nobody but a user who reads every folder can list it.
    QFile::setPermissions(dir.filePath(u"locked"_s), QFileDevice::Permissions());
    // A missing path, a path to a file, and the readable folder itself, which has no problem.
    const struct {
        QString path;
        std::optional<FolderProblem> problem;
    } cases[] = {
        {dir.filePath(u"missing"_s), FolderProblem::missing},
        {dir.filePath(u"file.mov"_s), FolderProblem::notFolder},
        {dir.path(), std::nullopt},
    };
    // The path is streamed with a failure so the failing case is named.
    for (const auto& c : cases) {
        const MediaDirectoryListing listing = scanMediaDirectory(c.path, {});
        EXPECT_EQ(listing.problem, c.problem) << c.path.toStdString();
        // Items are checked only when a problem is expected; the readable folder holds file.mov
        // and the locked folder.
        if (c.problem) {
            EXPECT_TRUE(listing.items.empty());
        }
    }
    // Root reads every folder whatever its permissions.
    if (QFileInfo(dir.filePath(u"locked"_s)).isReadable())
        GTEST_SKIP() << "running as a user who reads every folder";
    // Reached only when the folder really is unreadable to this user.
    EXPECT_EQ(scanMediaDirectory(dir.filePath(u"locked"_s), {}).problem, FolderProblem::noPermission);
}

// The third argument is the most entries one listing takes: 5 files with a limit of 3 give 3 items
// and the truncated flag, while a limit of 5 for 5 files is not truncated.
TEST(MediaDirectoryScan, AListingStopsAtTheEntryLimitAndSaysSo)
{
    QTemporaryDir dir;
    for (int i = 0; i < 5; ++i)
        touchMediaFile(dir.filePath(u"c%1.mp4"_s.arg(i)));
    // Which 3 of the 5 are kept is not checked, only the count.
    const MediaDirectoryListing cut = scanMediaDirectory(dir.path(), {}, 3);
    EXPECT_TRUE(cut.truncated);
    EXPECT_EQ(cut.items.size(), 3u);
    EXPECT_FALSE(scanMediaDirectory(dir.path(), {}, 5).truncated);
}

// Builds a listing entry by hand with a url under /m/, named from `name` plus the lowercased
// extension when there is one; a folder gets no extension, so Music is /m/Music and Song is
// /m/Song.wav.
MediaBrowserItem browserItem(const QString& name, const QString& extension, model::MediaType type, bool folder = false)
{
    MediaBrowserItem it;
    // The url is what favourites match against, so Song's url must equal the favourite path below.
    it.url = QUrl::fromLocalFile(u"/m/"_s + name + (extension.isEmpty() ? QString() : u"."_s + extension.toLower()));
    it.name = name;
    it.fileExtension = extension;
    it.mediaType = type;
    it.isDirectory = folder;
    return it;
}

// A category and the search both narrow the list: an entry shows only if both keep it.
TEST(MediaBrowserFilters, CategoriesTimesSearch)
{
    using model::MediaType;
    // One folder and one entry of each media type.
    std::vector<MediaBrowserItem> items = {
        browserItem(u"Music"_s, u""_s, MediaType::group, true),
        browserItem(u"Intro"_s, u"MOV"_s, MediaType::video),
        browserItem(u"Song"_s, u"WAV"_s, MediaType::audio),
        browserItem(u"Poster"_s, u"PNG"_s, MediaType::image),
        browserItem(u"shot_[1-3].exr"_s, u"EXR SEQ"_s, MediaType::imageSequence),
    };
    // Favourites are matched by path: /m/Song.wav is Song's url.
    const QSet<QString> favourites{u"/m/Song.wav"_s};
    // Folders stay under every category except favourites; the sequence shows under video, image
    // and sequence. The query is trimmed and compared without case against the name and the
    // extension label: seq and mov match only a label. A query of spaces counts as none, and a
    // non-empty query no longer keeps the folder.
    const struct {
        MediaCategoryFilter filter;
        QString query;
        QStringList expected;
    } cases[] = {
        {MediaCategoryFilter::all, u""_s, {u"Music"_s, u"Intro"_s, u"Song"_s, u"Poster"_s, u"shot_[1-3].exr"_s}},
        {MediaCategoryFilter::video, u""_s, {u"Music"_s, u"Intro"_s, u"shot_[1-3].exr"_s}},
        {MediaCategoryFilter::audio, u""_s, {u"Music"_s, u"Song"_s}},
        {MediaCategoryFilter::image, u""_s, {u"Music"_s, u"Poster"_s, u"shot_[1-3].exr"_s}},
        {MediaCategoryFilter::sequence, u""_s, {u"Music"_s, u"shot_[1-3].exr"_s}},
        {MediaCategoryFilter::favorites, u""_s, {u"Song"_s}},
        {MediaCategoryFilter::all, u"  EXR \n"_s, {u"shot_[1-3].exr"_s}},
        {MediaCategoryFilter::all, u"seq"_s, {u"shot_[1-3].exr"_s}},
        {MediaCategoryFilter::all, u"mov"_s, {u"Intro"_s}},
        {MediaCategoryFilter::audio, u"   "_s, {u"Music"_s, u"Song"_s}},
        {MediaCategoryFilter::video, u"song"_s, {}},
    };
    // The filter's raw value and the query are streamed with a failure so the case is named.
    for (const auto& c : cases) {
        EXPECT_EQ(itemNames(filterMediaItems(items, c.filter, c.query, favourites)), c.expected)
            << rawValue(c.filter).toStdString() << " / " << c.query.toStdString();
    }
}

// Every filter's raw value maps back to that filter.
TEST(MediaBrowserFilters, RawValuesRoundTrip)
{
    for (MediaCategoryFilter filter : kAllMediaCategoryFilters)
        EXPECT_EQ(mediaCategoryFromRawValue(rawValue(filter)), filter);
    // The raw value is the shown name, capitalised.
    EXPECT_EQ(rawValue(MediaCategoryFilter::image), u"Images"_s);
    // The lookup is case-sensitive: the lowercase form is not a filter.
    EXPECT_FALSE(mediaCategoryFromRawValue(u"images"_s));
}

// Durations drop their fraction: 59.9 gives 00:59 and 75.9 gives 01:15. From an hour on the hours
// lead with no zero, so 3725 seconds (1 h 2 min 5 s) gives 1:02:05. Zero, negative, NaN, huge and
// absent values give no text.
TEST(MediaBrowserTexts, DurationsSizesAndDetails)
{
    // NaN compares unequal to everything, so it must get no text rather than a garbled one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::optional<double> seconds;
        std::optional<QString> text;
    } durations[] = {
        {59.9, u"00:59"_s}, {75.9, u"01:15"_s}, {3600, u"1:00:00"_s}, {3725, u"1:02:05"_s},
        {0, std::nullopt},  {-3, std::nullopt}, {nan, std::nullopt},  {1e300, std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // An absent duration is streamed as -1 to name the failing case.
    for (const auto& d : durations)
        EXPECT_EQ(formatMediaDuration(d.seconds), d.text) << (d.seconds ? *d.seconds : -1);

    // A folder's size column reads Folder.
    MediaBrowserItem folder = browserItem(u"Music"_s, u""_s, model::MediaType::group, true);
    EXPECT_EQ(rowSizeText(folder), u"Folder"_s);
    MediaBrowserItem sequence = browserItem(u"s"_s, u"EXR SEQ"_s, model::MediaType::imageSequence);
    // A sequence's size column counts its frames; its detail adds the frame rate, so 240 frames at
    // 24 read 240 frames (24 fps).
    sequence.sequenceDescriptor.emplace();
    sequence.sequenceDescriptor->frameCount = 240;
    sequence.sequenceDescriptor->frameRate = 24;
    EXPECT_EQ(rowSizeText(sequence), u"240 frames"_s);
    EXPECT_EQ(sequence.detailText(), u"240 frames (24 fps)"_s);
    MediaBrowserItem clip = browserItem(u"c"_s, u"MOV"_s, model::MediaType::video);
    clip.fileSizeBytes = 1'500'000;
    // The size text follows the current locale with one decimal in SI units, so it is compared
    // with the same call rather than a fixed string.
    EXPECT_EQ(rowSizeText(clip), QLocale().formattedDataSize(1'500'000, 1, QLocale::DataSizeSIFormat));
    // With nothing loaded and no duration on the item there is no text.
    EXPECT_FALSE(rowDurationText(std::nullopt, clip));  // size only, no bullet
    clip.duration = 10;
    EXPECT_EQ(rowDurationText(std::nullopt, clip), u"00:10"_s);
    // A loaded duration wins over the item's own: 3725 is shown, not the 10 seconds set on the
    // item.
    EXPECT_EQ(rowDurationText(3725.0, clip), u"1:02:05"_s);
    // The footer counts media, not folders: the clip and the sequence make 2.
    EXPECT_EQ(mediaFileCount({folder, clip, sequence}), 2);
}

// The first manager lives only in the block: the second one, on the same store, must read the
// favourite back from what the first one wrote.
TEST(MediaBrowserFavorites, SurviveARestartAndToggleBack)
{
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    const QUrl clip = QUrl::fromLocalFile(u"/m/a.mov"_s);
    {
        // Each manager reads its starting favourites from `defaults` when it is made.
        MediaBrowserFavoritesManager favourites(defaults.get());
        QSignalSpy changed(&favourites, &MediaBrowserFavoritesManager::favoritePathsChanged);
        favourites.toggleFavorite(clip);
        EXPECT_TRUE(favourites.isFavorite(clip));
        // One toggle emits exactly one change signal.
        EXPECT_EQ(changed.count(), 1);
    }
    // Same store, new manager: this stands for the app after a restart.
    MediaBrowserFavoritesManager again(defaults.get());
    EXPECT_TRUE(again.isFavorite(clip));
    again.toggleFavorite(clip);
    EXPECT_TRUE(again.favoritePaths().isEmpty());
    // Toggling off the last favourite stores an empty array; the key itself stays.
    EXPECT_EQ(defaults->listValue(QString::fromLatin1(MediaBrowserFavoritesManager::kDefaultsKey)), QJsonArray());
}

// Each case overwrites the stored value and reads it through a fresh manager.
TEST(MediaBrowserFavorites, AMalformedStoredValueIsNoFavourite)
{
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    const QString key = QString::fromLatin1(MediaBrowserFavoritesManager::kDefaultsKey);
    // A string where a list belongs gives nothing, and so does a list with any non-string entry,
    // even though one of its entries is a path. A repeated path counts once.
    const struct {
        std::function<void()> store;
        qsizetype count;
    } cases[] = {
        {[&] { (void)defaults->setString(key, u"/m/a.mov"_s); }, 0},
        {[&] { (void)defaults->setList(key, QJsonArray{u"/m/a.mov"_s, 3}); }, 0},
        {[&] { (void)defaults->setList(key, QJsonArray{u"/m/a.mov"_s, u"/m/a.mov"_s}); }, 1},
    };
    // The store calls discard their nodiscard results through the void cast; the stored value is
    // what matters.
    for (const auto& c : cases) {
        c.store();
        // The temporary manager reads the value just stored and is gone after the check.
        EXPECT_EQ(MediaBrowserFavoritesManager(defaults.get()).favoritePaths().size(), c.count);
    }
}

// Two failing writes raise one warning, and the favourites stay set in memory although the store
// keeps none of them.
TEST(MediaBrowserFavorites, AFailedWriteWarnsOnceAndKeepsTheStar)
{
    QTemporaryDir dir;
    // A file where the store's folder should be: no user can write there.
    touchMediaFile(dir.filePath(u"blocker"_s));
    // blocker is a file, so the store cannot make a folder named blocker for defaults.json.
    platform::UserDefaults defaults(dir.filePath(u"blocker/defaults.json"_s));
    // An isolated error manager, so this warning does not reach the shared log and other tests'
    // warnings do not reach this count.
    tv::test::IsolatedErrorManager errors;
    app::PreferenceWriteReporter reporter(&errors.manager());
    // The reporter passes failed writes on to the isolated error manager.
    MediaBrowserFavoritesManager favourites(&defaults, &reporter);
    favourites.toggleFavorite(QUrl::fromLocalFile(u"/m/a.mov"_s));
    favourites.toggleFavorite(QUrl::fromLocalFile(u"/m/b.mov"_s));
    // The store records why its last write failed.
    ASSERT_FALSE(defaults.lastWriteError().isEmpty());
    // Both stars stay set although neither was stored.
    EXPECT_EQ(favourites.favoritePaths().size(), 2);
    // Two failures, one warning in the history.
    EXPECT_EQ(errors.history().size(), 1u);
}

// ---- the model on its scan thread ----

struct BrowserRig {
    // Declared before `favourites`: members are built in declaration order and destroyed in
    // reverse, so the store outlives the manager built on it.
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    // Reads the favourites from this rig's own temporary store, so no test sees another's.
    MediaBrowserFavoritesManager favourites{defaults.get()};
    // Limited to one thread in the constructor, so scans run one after another in the order they
    // were asked for.
    QThreadPool scanThread;
    // The folder a model shows when the stored one cannot be used.
    QString fallback;
    // Sets the one-thread limit before any model queues a scan.
    BrowserRig() { scanThread.setMaxThreadCount(1); }

    // Builds a model on this rig's store, favourites and scan pool, then waits out its first scan
    // so the model starts with a listing.
    std::unique_ptr<FileBrowserViewModel> make()
    {
        FileBrowserViewModel::Options options;
        options.defaults = defaults.get();
        options.favorites = &favourites;
        options.scanThread = &scanThread;
        options.fallbackFolder = [f = fallback] { return f; };
        auto model = std::make_unique<FileBrowserViewModel>(std::move(options));
        // Without this the model would still be loading its first folder when the caller looks.
        settle();
        return model;
    }
    // Scans post their answers to this thread: waiting for the pool first means every answer is
    // posted before the posted events are delivered.
    void settle()
    {
        scanThread.waitForDone();
        QCoreApplication::sendPostedEvents();
    }
    // The last folder as stored, or an empty string when none is stored.
    [[nodiscard]] QString stored() const
    {
        return defaults->stringValue(QString::fromLatin1(FileBrowserViewModel::kLastDirectoryKey)).value_or(QString());
    }
};

// A stored folder that exists is shown; one deleted, or a path to a file, falls back to the
// fallback folder.
TEST(FileBrowserViewModel, RestoresTheStoredFolderOrFallsBackWhenItIsGoneOrAFile)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"stored"_s);
    QDir(dir.path()).mkdir(u"videos"_s);
    touchMediaFile(dir.filePath(u"stored/a.mp4"_s));
    touchMediaFile(dir.filePath(u"aFile.mp4"_s));
    // Each case stores a path, then checks which folder the new model shows.
    const struct {
        QString stored;
        QString shown;
    } cases[] = {
        {dir.filePath(u"stored"_s), dir.filePath(u"stored"_s)},
        {dir.filePath(u"deleted"_s), dir.filePath(u"videos"_s)},
        {dir.filePath(u"aFile.mp4"_s), dir.filePath(u"videos"_s)},
    };
    // A fresh rig per case, so no case's stored folder or favourites reach the next.
    for (const auto& c : cases) {
        BrowserRig rig;
        rig.fallback = dir.filePath(u"videos"_s);
        (void)rig.defaults->setString(QString::fromLatin1(FileBrowserViewModel::kLastDirectoryKey), c.stored);
        // make() settles, so the restore has finished here.
        auto model = rig.make();
        EXPECT_EQ(model->currentDirectoryURL().toLocalFile(), c.shown);
        EXPECT_FALSE(model->isLoading());
        // Restoring stores nothing.
        EXPECT_EQ(rig.stored(), c.stored);
    }
}

// Navigating records the previous folder and stores the new one; a request for the folder shown, a
// file or a missing path changes nothing.
TEST(FileBrowserViewModel, NavigationGrowsTheHistoryStoresTheFolderAndIgnoresWhatIsNoFolder)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"a"_s);
    touchMediaFile(dir.filePath(u"a/x.mov"_s));
    touchMediaFile(dir.filePath(u"f.mov"_s));
    BrowserRig rig;
    rig.fallback = dir.path();
    // The fallback is the temporary folder, so the model starts there.
    auto model = rig.make();
    ASSERT_EQ(model->currentDirectoryURL().toLocalFile(), dir.path());

    // Navigation starts a scan on the scan pool and returns before it ends.
    model->navigate(QUrl::fromLocalFile(dir.filePath(u"a"_s)));
    // Loading is on at once, before the scan answers.
    EXPECT_TRUE(model->isLoading());
    rig.settle();
    EXPECT_EQ(model->currentDirectoryURL().toLocalFile(), dir.filePath(u"a"_s));
    EXPECT_EQ(itemNames(model->items()), QStringList{u"x"_s});
    // The history holds the folder left behind.
    EXPECT_EQ(model->directoryHistory(), std::vector<QUrl>{QUrl::fromLocalFile(dir.path())});
    EXPECT_EQ(rig.stored(), dir.filePath(u"a"_s));

    // Counts item changes from the three requests below, none of which may change anything.
    QSignalSpy items(model.get(), &FileBrowserViewModel::itemsChanged);
    // The folder shown, a file and a missing path: none is a new folder to go to.
    for (const QString& target : {dir.filePath(u"a"_s), dir.filePath(u"f.mov"_s), dir.filePath(u"nothing"_s)}) {
        model->navigate(QUrl::fromLocalFile(target));
        rig.settle();
    }
    // No request changed the items, so none of them listed anything.
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(model->directoryHistory().size(), 1u);
    EXPECT_FALSE(model->isLoading());

    // Going up leads back to the temporary folder.
    model->navigateUp();
    rig.settle();
    EXPECT_EQ(model->currentDirectoryURL().toLocalFile(), dir.path());
    // The history still holds one entry after going up.
    EXPECT_EQ(model->directoryHistory().size(), 1u);
}

// Two navigations before the first answers: the single scan thread runs a then b, a's answer comes
// first and is dropped, and only b's listing shows.
TEST(FileBrowserViewModel, TheNewestOfOverlappingRequestsIsWhatShows)
{
    QTemporaryDir dir;
    for (const char* name : {"a", "b"}) {
        QDir(dir.path()).mkdir(QString::fromLatin1(name));
        touchMediaFile(dir.filePath(QString::fromLatin1(name) + u"/"_s + QString::fromLatin1(name) + u".mov"_s));
    }
    BrowserRig rig;
    rig.fallback = dir.path();
    auto model = rig.make();
    // Counts every change of the loading flag from here on.
    QSignalSpy loading(model.get(), &FileBrowserViewModel::isLoadingChanged);
    model->navigate(QUrl::fromLocalFile(dir.filePath(u"a"_s)));
    // The second request is made while the first is queued or running.
    model->navigate(QUrl::fromLocalFile(dir.filePath(u"b"_s)));
    // The first answer arrives while the second still runs: loading stays on.
    rig.scanThread.waitForDone();
    // Both answers are delivered here, a's first.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model->currentDirectoryURL().toLocalFile(), dir.filePath(u"b"_s));
    EXPECT_EQ(itemNames(model->items()), QStringList{u"b"_s});
    // Loading ended with b's answer, the newest.
    EXPECT_FALSE(model->isLoading());
    // a's answer turned nothing off, and the second request turned nothing on again.
    EXPECT_EQ(loading.count(), 2);  // on once, off once
}

// The model waited for its scan when it went: switching the media
// browser's tab or closing it froze the interface while a folder on a dead
// network mount was read.
TEST(FileBrowserViewModel, GoingWhileAScanHangsReturnsAtOnceAndTheScanAnswersNoOne)
{
    // One file, so the scan reaches the blocking thumbnail lookup at least once.
    QTemporaryDir dir;
    touchMediaFile(dir.filePath(u"a.mov"_s));
    // The scan hangs in the folder until the model is gone, as on a mount
    // that does not answer; a helper opens it after a while all the same,
    // so that a model that waits is seen waiting rather than hanging.
    struct Gate {
        // Guards every flag below; `changed` is notified after each change.
        std::mutex lock;
        std::condition_variable changed;
        // Set by the scan when it reaches the lookup.
        bool scanning = false;
        // Set once the model's destructor has returned.
        bool modelGone = false;
        // Lets the blocked lookup return.
        bool open = false;
        // Set by the helper when it had to open the gate after its 2 s, meaning the model was not
        // gone by then.
        bool openedByTimeout = false;
    };
    // Shared, so the scan thread's lookup keeps the gate alive after this test has returned.
    const auto gate = std::make_shared<Gate>();
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    MediaBrowserFavoritesManager favourites(defaults.get());
    FileBrowserViewModel::Options options;  // no scan pool: the model's own choice
    options.defaults = defaults.get();
    options.favorites = &favourites;
    options.fallbackFolder = [path = dir.path()] { return path; };
    // Runs on the scan thread for each file: it says it is scanning, then blocks until the gate
    // opens, standing for a folder that never answers.
    options.lookups.cachedThumbnail = [gate](const QUrl&) {
        std::unique_lock held(gate->lock);
        gate->scanning = true;
        gate->changed.notify_all();
        // The predicate guards against spurious wake-ups: only `open` lets the scan go on.
        gate->changed.wait(held, [&] { return gate->open; });
        return QImage();
    };
    // No cached duration, and no waiting.
    options.lookups.cachedDuration = [](const QUrl&) { return std::optional<double>(); };
    // Building the model starts its first scan at once.
    auto model = std::make_unique<FileBrowserViewModel>(std::move(options));
    {
        std::unique_lock held(gate->lock);
        // Waits up to 30 s for the scan to block; if it never gets there the test fails rather
        // than hanging.
        ASSERT_TRUE(gate->changed.wait_for(held, std::chrono::seconds(30), [&] { return gate->scanning; }));
    }
    // If the model's destructor waits for the scan, the flag is set only after the helper has
    // opened the gate at 2 s, and the helper records that; if it returns at once, the helper sees
    // the flag first.
    std::thread opener([gate] {
        std::unique_lock held(gate->lock);
        // The predicate is checked under the lock, so a flag set before this wait starts is seen
        // too.
        if (!gate->changed.wait_for(held, std::chrono::seconds(2), [&] { return gate->modelGone; }))
            gate->openedByTimeout = true;
        // Opens the gate in both cases, so the scan always ends and no thread is left blocked.
        gate->open = true;
        gate->changed.notify_all();
    });
    // Destroying the model is what this test times.
    model.reset();
    {
        // Set under the lock and notified, so the helper's wait sees it.
        std::lock_guard held(gate->lock);
        gate->modelGone = true;
        gate->changed.notify_all();
    }
    // The join orders the helper's write of `openedByTimeout` before the read below.
    opener.join();
    EXPECT_FALSE(gate->openedByTimeout) << "the model waited for the hanging scan";
    // The scan ends on its own; its answer, posted later, reaches no model.
}

// A refresh of a folder that has gone empties the list and names the reason.
TEST(FileBrowserViewModel, AFolderThatBecomesUnreadableSaysWhyOnRefresh)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"a"_s);
    touchMediaFile(dir.filePath(u"a/x.mov"_s));
    BrowserRig rig;
    // The model starts in a, which holds one clip.
    rig.fallback = dir.filePath(u"a"_s);
    auto model = rig.make();
    ASSERT_EQ(model->items().size(), 1u);
    // The folder is deleted after it was listed.
    ASSERT_TRUE(QDir(dir.filePath(u"a"_s)).removeRecursively());
    // A refresh scans the folder shown again.
    model->refresh();
    rig.settle();
    EXPECT_TRUE(model->items().empty());
    // The missing-folder problem is what the empty state later shows as its reason.
    EXPECT_EQ(model->folderProblem(), FolderProblem::missing);
    EXPECT_EQ(folderProblemText(*model->folderProblem()), u"It no longer exists."_s);
}

// Links are followed to their target folder, so walking a loop of links leaves short paths. Each
// move records the folder left, and the history stops at its limit.
TEST(FileBrowserViewModel, LinkedFoldersWalkedInALoopKeepShortPathsAndABoundedHistory)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"a"_s);
    QDir(dir.path()).mkdir(u"b"_s);
    // a/toB and b/toA make a loop between a and b; a/self points back at a.
    ASSERT_TRUE(QFile::link(dir.filePath(u"b"_s), dir.filePath(u"a/toB"_s)));
    ASSERT_TRUE(QFile::link(dir.filePath(u"a"_s), dir.filePath(u"b/toA"_s)));
    ASSERT_TRUE(QFile::link(dir.filePath(u"a"_s), dir.filePath(u"a/self"_s)));
    BrowserRig rig;
    // The canonical path, so the shown path and the link targets compare as resolved paths.
    rig.fallback = QFileInfo(dir.filePath(u"a"_s)).canonicalFilePath();
    auto model = rig.make();
    // A link to the folder shown leads nowhere new.
    const auto self = std::find_if(model->items().begin(), model->items().end(),
                                   [](const MediaBrowserItem& item) { return item.name == u"self"_s; });
    // The self link is listed: a link to the folder shown is still a folder entry.
    ASSERT_NE(self, model->items().end());
    // Navigating to self resolves to a, the folder shown, so nothing happens.
    model->navigate(self->url);
    rig.settle();
    // Nothing was added to the history.
    EXPECT_TRUE(model->directoryHistory().empty());
    // Runs 50 steps past the history limit, so the cap must have dropped old entries.
    for (int i = 0; i < FileBrowserViewModel::kHistoryLimit + 50; ++i) {
        ASSERT_FALSE(model->items().empty()) << i;
        ASSERT_FALSE(model->folderProblem()) << i;
        // In a the first entry starting with "to" is toB, in b it is toA; self does not match, so
        // each step goes to the other folder.
        const auto link = std::find_if(model->items().begin(), model->items().end(), [](const MediaBrowserItem& item) {
            return item.name.startsWith(u"to"_s);
        });
        ASSERT_NE(link, model->items().end());
        model->navigate(link->url);
        rig.settle();
    }
    // A resolved path is the temporary folder plus a slash and one letter, 2 characters; a path
    // through the links would grow by a segment at every step.
    EXPECT_LT(model->currentDirectoryURL().toLocalFile().size(), dir.path().size() + 4);
    // The history holds exactly the limit, not one entry per step.
    EXPECT_EQ(static_cast<qsizetype>(model->directoryHistory().size()), FileBrowserViewModel::kHistoryLimit);
}

// Changing the category or the search filters the listing already held and starts no scan.
TEST(FileBrowserViewModel, SearchAndCategoryStartNoScan)
{
    QTemporaryDir dir;
    touchMediaFile(dir.filePath(u"a.mov"_s));
    touchMediaFile(dir.filePath(u"b.wav"_s));
    BrowserRig rig;
    rig.fallback = dir.path();
    auto model = rig.make();
    // Any scan would switch loading on and be counted here.
    QSignalSpy loading(model.get(), &FileBrowserViewModel::isLoadingChanged);
    // Only b.wav is audio.
    model->setSelectedCategory(MediaCategoryFilter::audio);
    EXPECT_EQ(itemNames(model->filteredItems()), QStringList{u"b"_s});
    model->setSearchQuery(u"zzz"_s);
    EXPECT_TRUE(model->filteredItems().empty());
    // Neither change started a scan.
    EXPECT_EQ(loading.count(), 0);
}

// An empty answer from the folder dialog stands for a cancel and changes nothing; a path navigates
// there.
TEST(FileBrowserViewModel, ChoosingAFolderNavigatesAndCancellingChangesNothing)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"chosen"_s);
    BrowserRig rig;
    rig.fallback = dir.path();
    QString answer;
    FileBrowserViewModel::Options options;
    options.defaults = rig.defaults.get();
    options.favorites = &rig.favourites;
    options.scanThread = &rig.scanThread;
    options.fallbackFolder = [&] { return dir.path(); };
    // Replaces the folder dialog, so the test chooses its answer without a window.
    options.askForFolder = [&](QWidget*, const QString&) { return answer; };
    FileBrowserViewModel model(std::move(options));
    rig.settle();
    model.chooseFolder(nullptr);
    rig.settle();
    // The cancelled choice left the folder as it was.
    EXPECT_EQ(model.currentDirectoryURL().toLocalFile(), dir.path());
    answer = dir.filePath(u"chosen"_s);
    // This time the dialog answers chosen.
    model.chooseFolder(nullptr);
    rig.settle();
    EXPECT_EQ(model.currentDirectoryURL().toLocalFile(), answer);
}

// Quick locations come from the user-dirs file: home and folders that do not exist are left out,
// and the default folder is the Videos location.
TEST(FileBrowserViewModel, QuickLocationsListOnlyExistingFoldersOtherThanHome)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"Vids"_s);
    QDir(dir.path()).mkdir(u"Desk"_s);
    QDir(dir.path()).mkdir(u"config"_s);
    QFile dirs(dir.filePath(u"config/user-dirs.dirs"_s));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // Videos and Desktop point at existing folders, Download at home, Documents at a folder never
    // made.
    dirs.write(u"XDG_VIDEOS_DIR=\"%1/Vids\"\nXDG_DOWNLOAD_DIR=\"$HOME\"\nXDG_DESKTOP_DIR=\"%1/Desk\"\n"
               "XDG_DOCUMENTS_DIR=\"%1/NoDocs\"\n"_s.arg(dir.path()).toUtf8());
    dirs.close();
    // Kept so the variable can be put back once the lookups are done.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    // The lookups read user-dirs.dirs from this folder.
    qputenv("XDG_CONFIG_HOME", dir.filePath(u"config"_s).toUtf8());
    // Both lookups run before the variable is put back, and no ASSERT in between can return early
    // and leave it changed.
    const std::vector<FileBrowserViewModel::QuickLocation> locations = FileBrowserViewModel::quickLocations();
    const QString fallback = FileBrowserViewModel::defaultFolder();
    // Put back before any assertion, so a failure below cannot leave it set for the tests that
    // follow.
    qputenv("XDG_CONFIG_HOME", previous);
    // Only the two existing folders other than home are listed, Videos first.
    ASSERT_EQ(locations.size(), 2u);
    EXPECT_EQ(locations[0].name, u"Videos"_s);
    EXPECT_EQ(locations[0].url.toLocalFile(), dir.filePath(u"Vids"_s));
    EXPECT_EQ(locations[1].name, u"Desktop"_s);
    // The default folder is the Videos location, Vids.
    EXPECT_EQ(fallback, dir.filePath(u"Vids"_s));
}

}  // namespace
}  // namespace tv::ui

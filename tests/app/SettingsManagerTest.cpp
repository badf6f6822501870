// The operator's preferences: what a fresh or edited user-defaults file
// loads as, what each assignment stores and which follow-up it runs (window
// level, colour depth, auto-save), and the project block that writes and
// applies them.

#include "app/ProjectFilesAssembly.h"
#include "app/SettingsManager.h"
#include "playout/PlaylistService.h"
#include "project/ProjectFakes.h"
#include "project/ProjectFileManager.h"
#include "platform/UserDefaults.h"
#include "playout/OutputWindows.h"
#include "playout/PlayoutFixture.h"
#include "support/IsolatedErrorManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace tv::app {
namespace {

// Fixture for a manager built straight on a temporary user-defaults store, with no hub. Each
// make() reads whatever the store holds at that moment, so a second make() after assignments shows
// what a fresh launch would load.
class SettingsLoad : public ::testing::Test {
protected:
    // Builds a new manager over the fixture's current store and its isolated error manager. A test
    // that replaces `defaults` must call this afterwards so the manager reads the new store.
    std::unique_ptr<SettingsManager> make()
    {
        SettingsManager::Options options;
        options.defaults = defaults.get();
        options.errorManager = &errors.manager();
        return std::make_unique<SettingsManager>(options);
    }

    // Reassigned at the start of each table case, so every case begins from an empty store.
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    tv::test::IsolatedErrorManager errors;
};

TEST_F(SettingsLoad, AnEmptyStoreGivesTheFactoryValues)
{
    auto settings = make();
    EXPECT_EQ(settings->appTheme(), model::AppTheme::darkMode);
    EXPECT_EQ(settings->themeBrightness(), 0.0);
    EXPECT_EQ(settings->transitionDuration(), 1.0);
    EXPECT_EQ(settings->transitionType(), u"fade"_s);
    EXPECT_FALSE(settings->isProjectOutputAlwaysOnTop());
    EXPECT_FALSE(settings->enable10BitRendering());
    EXPECT_EQ(settings->gotoPresets(), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(settings->defaultFadeInDuration(), 0.0);
    EXPECT_EQ(settings->defaultFadeOutDuration(), 0.0);
    EXPECT_FALSE(settings->defaultIsLooping());
    EXPECT_FALSE(settings->defaultAutoPlayFiresImmediately());
    EXPECT_EQ(settings->defaultVideoGravity(), u"fit"_s);
    EXPECT_EQ(settings->autoSaveInterval(), 5);
    // An empty key list after construction shows that loading only reads, so a factory value never
    // turns into a stored one.
    EXPECT_TRUE(defaults->keys().isEmpty()) << "loading writes nothing";
}

TEST_F(SettingsLoad, StoredValuesLoadAsTheyStandOrFallBack)
{
    // Each case writes raw values into a fresh store with `store`, then checks with `check` what a
    // manager built over that store reports.
    struct Case {
        const char* what;
        std::function<void(platform::UserDefaults&)> store;
        std::function<void(SettingsManager&)> check;
    };
    const Case cases[] = {
        {"a theme title in the wrong case is Dark Mode",
         [](auto& d) { (void)d.setString(u"appTheme"_s, u"dark mode"_s); },
         [](auto& s) { EXPECT_EQ(s.appTheme(), model::AppTheme::darkMode); }},
        {"an unknown theme is Dark Mode", [](auto& d) { (void)d.setString(u"appTheme"_s, u"Sepia"_s); },
         [](auto& s) { EXPECT_EQ(s.appTheme(), model::AppTheme::darkMode); }},
        {"a known theme loads", [](auto& d) { (void)d.setString(u"appTheme"_s, u"Light Mode"_s); },
         [](auto& s) { EXPECT_EQ(s.appTheme(), model::AppTheme::lightMode); }},
        {"a stored zero duration stays zero", [](auto& d) { (void)d.setDouble(u"transitionDuration"_s, 0); },
         [](auto& s) { EXPECT_EQ(s.transitionDuration(), 0.0); }},
        {"an integral duration reads as a number", [](auto& d) { (void)d.setInteger(u"transitionDuration"_s, 2); },
         [](auto& s) { EXPECT_EQ(s.transitionDuration(), 2.0); }},
        {"presets out of range are clamped",
         [](auto& d) { (void)d.setList(u"gotoPresets"_s, QJsonArray{0.5, 45, 9000}); },
         [](auto& s) { EXPECT_EQ(s.gotoPresets(), (std::vector<double>{1, 45, 3600})); }},
        {"empty presets fall back", [](auto& d) { (void)d.setList(u"gotoPresets"_s, QJsonArray{}); },
         [](auto& s) { EXPECT_EQ(s.gotoPresets(), (std::vector<double>{10, 20, 30})); }},
        {"presets holding a text fall back", [](auto& d) { (void)d.setList(u"gotoPresets"_s, QJsonArray{5, u"x"_s}); },
         [](auto& s) { EXPECT_EQ(s.gotoPresets(), (std::vector<double>{10, 20, 30})); }},
        {"auto-save 0 stays 0", [](auto& d) { (void)d.setInteger(u"autoSaveInterval"_s, 0); },
         [](auto& s) { EXPECT_EQ(s.autoSaveInterval(), 0); }},
        {"the brightness reaches the palette", [](auto& d) { (void)d.setDouble(u"themeBrightness"_s, 0.3); },
         [](auto& s) {
             EXPECT_EQ(s.themeBrightness(), 0.3);
             EXPECT_EQ(model::AppThemeBrightness::currentBrightness(), 0.3);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store per case keeps one case's keys out of the next.
        defaults = platform::UserDefaults::temporary();
        c.store(*defaults);
        // Snapshot of every stored key: lists as JSON arrays, other kinds as their string form
        // ("-" when a key has none). It lets the loop below show that loading rewrites nothing
        // even when it clamps or falls back. For example, the preset list {0.5, 45, 9000} loads as
        // {1, 45, 3600} but stays {0.5, 45, 9000} in the store.
        const QJsonObject before = [&] {
            QJsonObject all;
            for (const QString& key : defaults->keys())
                all.insert(key, defaults->kind(key) == platform::UserDefaults::Kind::list
                                    ? QJsonValue(*defaults->listValue(key))
                                    : QJsonValue(defaults->stringValue(key).value_or(u"-"_s)));
            return all;
        }();
        auto settings = make();
        c.check(*settings);
        // The store keeps what it held until the next assignment.
        for (const QString& key : before.keys())
            if (defaults->kind(key) == platform::UserDefaults::Kind::list)
                EXPECT_EQ(QJsonValue(*defaults->listValue(key)), before.value(key)) << key.toStdString();
            else
                EXPECT_EQ(defaults->stringValue(key).value_or(u"-"_s), before.value(key).toString());
    }
    // The brightness case writes through to the process-wide palette brightness; resetting it
    // keeps later tests from starting at 0.3.
    model::AppThemeBrightness::setCurrentBrightness(0);
}

TEST_F(SettingsLoad, PresetAssignmentsAreClampedInThePropertyAndTheStore)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Assigned lists and what they become: values below 1 rise to 1 and values above 3600 fall to
    // 3600. NaN is kept as 3600, so {nan, 3601, -4} becomes {3600, 3600, 1}.
    const struct {
        std::vector<double> assigned;
        std::vector<double> kept;
    } cases[] = {
        {{0, 10}, {1, 10}},
        {{nan, 3601, -4}, {3600, 3600, 1}},
        {{15, 25}, {15, 25}},
    };
    // One manager serves all cases, so each assignment also replaces the list the previous case
    // stored.
    auto settings = make();
    for (const auto& c : cases) {
        settings->setGotoPresets(c.assigned);
        EXPECT_EQ(settings->gotoPresets(), c.kept);
        // The store must hold the clamped list, not the assigned one, so the expected JSON array
        // is built from `kept`.
        QJsonArray stored;
        for (double v : c.kept)
            stored.append(v);
        EXPECT_EQ(defaults->listValue(u"gotoPresets"_s), stored);
    }
}

TEST_F(SettingsLoad, EveryAssignmentStoresAndAnnouncesEvenWhenUnchanged)
{
    auto settings = make();
    int announced = 0;
    // The counter grows by one per announcement, for as long as `subscription` is held.
    auto subscription = settings->observeChanges([&] { ++announced; });
    // "fade" is already the factory value, yet this assignment still counts and still writes the
    // key, which the empty store did not hold before.
    settings->setTransitionType(u"fade"_s);
    settings->setAppTheme(model::AppTheme::dusk);
    settings->setAutoSaveInterval(0);
    settings->setDefaultVideoGravity(u"fill"_s);
    // Four assignments give four announcements, whether or not the value changed.
    EXPECT_EQ(announced, 4);
    EXPECT_EQ(defaults->stringValue(u"transitionType"_s), u"fade"_s);
    EXPECT_EQ(defaults->stringValue(u"appTheme"_s), u"Dusk"_s);
    EXPECT_EQ(defaults->integerValue(u"autoSaveInterval"_s), 0);
    EXPECT_EQ(defaults->stringValue(u"defaultVideoGravity"_s), u"fill"_s);
    // A second manager over the same store shows the assignments survive a reload.
    auto reloaded = make();
    EXPECT_EQ(reloaded->appTheme(), model::AppTheme::dusk);
    EXPECT_EQ(reloaded->defaultVideoGravity(), u"fill"_s);
    // Releasing the handle unregisters the observer, so the next assignment leaves the count at 4.
    subscription.reset();
    settings->setDefaultIsLooping(true);
    EXPECT_EQ(announced, 4) << "a cancelled subscription is not told";
}

TEST_F(SettingsLoad, TransitionChangesMadeThroughThePlayoutInterfaceAreStored)
{
    auto settings = make();
    // The setters are reached through the manager's playout::PlayoutSettings base, and the reload
    // below shows they store just as the manager's own setters do.
    playout::PlayoutSettings& playout = *settings;  // as external control sets them
    playout.setTransitionType(u"dissolve"_s);
    playout.setTransitionDuration(2.5);
    EXPECT_EQ(playout.transitionType(), u"dissolve"_s);
    EXPECT_EQ(playout.transitionDuration(), 2.5);
    auto reloaded = make();
    EXPECT_EQ(reloaded->transitionType(), u"dissolve"_s);
    EXPECT_EQ(reloaded->transitionDuration(), 2.5);
}

TEST_F(SettingsLoad, AFailedWriteWarnsOncePerKey)
{
    auto settings = make();
    // Non-finite numbers cannot be stored in JSON: the write fails.
    const double inf = std::numeric_limits<double>::infinity();
    // Two failed writes of the same key give one warning, and the failed write of another key
    // gives its own, hence 2 below.
    settings->setThemeBrightness(inf);
    settings->setThemeBrightness(inf);
    settings->setTransitionDuration(inf);
    // Counts only the history entries carrying the write reporter's title; other reports do not
    // count.
    qsizetype warnings = 0;
    for (const auto& entry : errors.history())
        warnings += entry.title == QLatin1String(PreferenceWriteReporter::kTitle) ? 1 : 0;
    EXPECT_EQ(warnings, 2);
    settings->setThemeBrightness(0.1);  // a success re-arms the key
    // After the successful write re-armed the key, its next failure warns again, taking the count
    // to 3.
    settings->setThemeBrightness(inf);
    warnings = 0;
    for (const auto& entry : errors.history())
        warnings += entry.title == QLatin1String(PreferenceWriteReporter::kTitle) ? 1 : 0;
    EXPECT_EQ(warnings, 3);
    // The finite 0.1 reached the process-wide palette brightness, so it is reset here for later
    // tests.
    model::AppThemeBrightness::setCurrentBrightness(0);
}

TEST_F(SettingsLoad, ADraggedNumberIsOnDiskWhenTheApplicationQuitsRightAfter)
{
    // Two ways the process can end: the application's aboutToQuit signal, invoked by name, and the
    // manager being destroyed through its owning pointer.
    const struct {
        const char* quit;
        std::function<void(std::unique_ptr<SettingsManager>&)> run;
    } cases[] = {
        {"the application's quit signal",
         [](auto&) { ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit")); }},
        {"the settings going with the hub", [](auto& s) { s.reset(); }},
    };
    // Four numeric settings, each with the key it is stored under, the value where the drag stops
    // and the setter the drag uses.
    const struct {
        const char* key;
        double last;  // where the drag stops
        std::function<void(SettingsManager&, double)> set;
    } sliders[] = {
        {SettingsManager::kThemeBrightnessKey, 0.44, [](auto& s, double v) { s.setThemeBrightness(v); }},
        {SettingsManager::kTransitionDurationKey, 4.4, [](auto& s, double v) { s.setTransitionDuration(v); }},
        {SettingsManager::kDefaultFadeInKey, 4.4, [](auto& s, double v) { s.setDefaultFadeInDuration(v); }},
        {SettingsManager::kDefaultFadeOutKey, 4.4, [](auto& s, double v) { s.setDefaultFadeOutDuration(v); }},
    };
    // Each quit path is paired with each slider, eight runs in all, each on a fresh store and a
    // fresh manager.
    for (const auto& q : cases)
        for (const auto& slider : sliders) {
            SCOPED_TRACE(std::string(q.quit) + ", " + slider.key);
            defaults = platform::UserDefaults::temporary();
            auto settings = make();
            // Sixty assignments climb towards `last` (for 4.4: 0, then about 0.073, 0.147 and so
            // on), then `last` is assigned exactly. The check opens a new UserDefaults on the same
            // file, so it sees what reached disk rather than the manager's memory.
            for (int step = 0; step < 60; ++step)  // a second's drag
                slider.set(*settings, slider.last * step / 60);
            slider.set(*settings, slider.last);
            q.run(settings);
            EXPECT_EQ(platform::UserDefaults(defaults->filePath()).doubleValue(QString::fromLatin1(slider.key)),
                      slider.last);
        }
    model::AppThemeBrightness::setCurrentBrightness(0);
}

TEST_F(SettingsLoad, AChosenThemeIsOnDiskWhenTheApplicationQuitsRightAfter)
{
    // The theme's write is left to the store's writer thread, so that
    // the windows repaint without waiting for the disk.
    const struct {
        const char* quit;
        std::function<void(std::unique_ptr<SettingsManager>&)> run;
    } cases[] = {
        {"the application's quit signal",
         [](auto&) { ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit")); }},
        {"the settings going with the hub", [](auto& s) { s.reset(); }},
    };
    for (const auto& q : cases) {
        SCOPED_TRACE(q.quit);
        defaults = platform::UserDefaults::temporary();
        auto settings = make();
        // Two quick assignments in a row; only the last one must end up on disk.
        settings->setAppTheme(model::AppTheme::dusk);
        settings->setAppTheme(model::AppTheme::lightMode);
        EXPECT_EQ(defaults->stringValue(u"appTheme"_s), u"Light Mode"_s) << "memory has it at once";
        q.run(settings);
        // A new store on the same file shows that the writer thread's write is done by the time
        // the quit path has run.
        EXPECT_EQ(platform::UserDefaults(defaults->filePath()).stringValue(u"appTheme"_s), u"Light Mode"_s);
    }
}

// ---- follow-ups on the hub ----

class RecordingWindows final : public playout::OutputWindows {
public:
    // Opening and closing windows do nothing here; only the two follow-ups are recorded, in call
    // order, as "top:on/off" and "p3:on/off".
    void openOutputWindows() override {}
    void closeAllWindows() override {}
    void applyAlwaysOnTop(bool on) override { calls << (on ? u"top:on"_s : u"top:off"_s); }
    void applyColorSpace(bool wide) override { calls << (wide ? u"p3:on"_s : u"p3:off"_s); }
    QStringList calls;
};

// Fixture in which the playout hub builds the manager through its settings factory, wiring in the
// recording windows and an auto-save rearm counter. `manager` is a non-owning pointer that the
// factory fills in when the hub is first built.
class SettingsOnHub : public playout::test::PlayoutFixture {
protected:
    SettingsOnHub()
    {
        adjustServices = [this](playout::PlayoutServices& s) {
            // The hub is given no settings object up front; the last check of
            // AssignmentsRunTheirFollowUpsEachTime shows it then holds the factory's manager as
            // its playout settings.
            s.settings = nullptr;
            s.outputWindows = &windows;
            s.make.settings = [this](playout::PlaylistManager&) {
                SettingsManager::Options options;
                options.defaults = store.get();
                options.errorManager = &errors.manager();
                // Counts each rearm of auto-save that the manager requests.
                options.rescheduleAutoSave = [this] { ++autoSaveRearms; };
                auto made = std::make_unique<SettingsManager>(options);
                // The hub owns the manager through the returned pointer; this copy stays valid
                // only while the hub exists.
                manager = made.get();
                return made;
            };
        };
    }
    // The hub, and the manager with it, is destroyed in the body, before the members the manager
    // points at (store, windows, counter) are destroyed after it.
    ~SettingsOnHub() override { destroyHub(); }

    std::unique_ptr<platform::UserDefaults> store = platform::UserDefaults::temporary();
    RecordingWindows windows;
    SettingsManager* manager = nullptr;
    int autoSaveRearms = 0;
};

TEST_F(SettingsOnHub, AssignmentsRunTheirFollowUpsEachTime)
{
    (void)hub();
    // Building the hub must have run the factory, which sets `manager`.
    ASSERT_NE(manager, nullptr);
    manager->setIsProjectOutputAlwaysOnTop(true);
    manager->setIsProjectOutputAlwaysOnTop(true);
    manager->setEnable10BitRendering(false);
    manager->setAutoSaveInterval(0);
    manager->setAutoSaveInterval(0);
    // Follow-ups run even for repeated values. Two always-on-top assignments of true give two
    // "top:on", the 10-bit setting gives "p3:off", and two auto-save assignments of 0 give two
    // rearms.
    EXPECT_EQ(windows.calls, (QStringList{u"top:on"_s, u"top:on"_s, u"p3:off"_s}));
    EXPECT_EQ(autoSaveRearms, 2);
    EXPECT_EQ(hub().services().settings, manager) << "the hub reads the manager as its playout settings";
}

TEST_F(SettingsOnHub, WithoutTheHubAnAssignmentOnlyStores)
{
    SettingsManager::Options options;
    options.defaults = store.get();
    options.rescheduleAutoSave = [this] { ++autoSaveRearms; };
    // Made alone, with a rearm callback but no windows, the manager runs no follow-up: the counter
    // stays 0 and the recorder stays empty, while the value is still stored.
    SettingsManager alone(options);
    alone.setAutoSaveInterval(3);
    alone.setIsProjectOutputAlwaysOnTop(true);
    EXPECT_EQ(autoSaveRearms, 0);
    EXPECT_TRUE(windows.calls.isEmpty());
    EXPECT_EQ(store->integerValue(u"autoSaveInterval"_s), 3);
}

// The project's settings block, as the application assembles the project
// files: opening a document assigns every preference through the manager
// (storing it and running its follow-up), saving writes the manager's.
class SettingsInProjects : public SettingsOnHub {
protected:
    SettingsInProjects()
    {
        // The base fixture's adjustment is copied before being replaced, so the new lambda can
        // call it without calling itself.
        auto settingsFactory = adjustServices;
        // The settings factory is wired first; then the project files service is cleared and the
        // assembly installs its own.
        adjustServices = [this, settingsFactory](playout::PlayoutServices& s) {
            settingsFactory(s);
            s.projectFiles = nullptr;
            assembly.install(s);
        };
    }
    // Destroys the hub while the assembly, panels and folder still exist, since those are
    // destroyed after this body.
    ~SettingsInProjects() override { destroyHub(); }

    [[nodiscard]] ProjectFilesAssembly::Neighbours neighbours()
    {
        ProjectFilesAssembly::Neighbours n;
        n.panels = &panels;
        n.errorManager = &errors.manager();
        // A callback rather than a pointer: when `assembly` is built, `manager` is still null, and
        // it is filled in only once the hub runs the factory.
        n.settings = [this]() -> project::ProjectSettingsTarget* { return manager; };
        return n;
    }

    tv::test::TempFolder folder;
    tv::test::ScriptedPanels panels;
    // Declared after `folder` and `panels`, so both exist when neighbours() takes their addresses.
    ProjectFilesAssembly assembly{neighbours()};
};

TEST_F(SettingsInProjects, OpeningAProjectAssignsItsSettingsAndSavingWritesThem)
{
    (void)hub();
    // Values that differ from the factory ones, including a preset of 0 that loading must clamp to
    // 1.
    model::ProjectSettingsConfig block;
    block.appTheme = u"Sunset"_s;
    block.themeBrightness = 0.3;
    block.transitionDuration = 2.5;
    block.transitionType = u"dipBlack"_s;
    block.isProjectOutputAlwaysOnTop = true;
    block.gotoPresets = {0, 90};
    block.defaultVideoGravity = u"fill"_s;
    block.autoSaveInterval = 0;
    model::ProjectData data(1, {}, {}, {}, {}, {}, block, {}, {});
    // Encoded and written to a project file, which is then opened through the assembled file
    // manager.
    const auto bytes = tv::playout::PlaylistService::encodeProjectNow(data);
    ASSERT_TRUE(bytes.ok());
    const QString path = folder.filePath(u"show.tsvq"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*bytes);
    file.close();

    project::ProjectFileManager* files = assembly.projectFileManager();
    ASSERT_NE(files, nullptr);
    files->openProject(QUrl::fromLocalFile(path));
    // Opening finishes asynchronously, so the test waits for the theme before checking the rest.
    ASSERT_TRUE(tv::test::waitUntil([&] { return manager->appTheme() == model::AppTheme::sunset; }));
    EXPECT_EQ(manager->themeBrightness(), 0.3);
    EXPECT_EQ(model::AppThemeBrightness::currentBrightness(), 0.3);
    // Each value from the block is both applied and stored; 0.3 reaches the manager, the palette
    // and the store.
    EXPECT_EQ(store->doubleValue(u"themeBrightness"_s), 0.3);
    EXPECT_EQ(manager->transitionType(), u"dipBlack"_s);
    // Opening goes through the same clamp as assignment, so {0, 90} loads as {1, 90}.
    EXPECT_EQ(manager->gotoPresets(), (std::vector<double>{1, 90}));
    EXPECT_EQ(store->integerValue(u"autoSaveInterval"_s), 0);
    EXPECT_TRUE(windows.calls.contains(u"top:on"_s));
    // The check only requires that at least one rearm happened.
    EXPECT_GE(autoSaveRearms, 1);

    manager->setTransitionDuration(4);
    // After a later assignment, the block the file manager would save is read back from the
    // manager: it has the project's theme and the new duration of 4.
    const auto written = files->makeProjectSettingsConfig();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->appTheme, u"Sunset"_s);
    EXPECT_EQ(written->transitionDuration, 4.0);
    EXPECT_EQ(written->gotoPresets, (std::vector<double>{1, 90}));
    // Opening set the process-wide palette brightness to 0.3; it is reset for later tests.
    model::AppThemeBrightness::setCurrentBrightness(0);
}

}  // namespace
}  // namespace tv::app

/*
 * Tests OutputRoutingManager against fakes: a temporary user-defaults store, a manually stepped
 * scheduler, a screen provider whose screen list the test edits, an isolated error manager, and a
 * host that records each call it receives as a string. Every test builds its manager through
 * make(), which hands the fixture's objects to the manager's Options and then sets the host. Tests
 * then drive setters and layout operations and check three things: the values the manager holds,
 * the keys written to the store, and the host calls recorded. They cover defaults and read-back
 * with migration, signals on every set, debounced list saving, grid rebuilds, selection and
 * binding shifts on removal, physical screen assignment, keystone and edge-blend stashing, and
 * output presets.
 */
#include "output/OutputRoutingManager.h"

#include "output/ScreenProvider.h"
#include "output/StoredRoutingSettings.h"
#include "platform/UserDefaults.h"
#include "support/IsolatedErrorManager.h"
#include "support/ManualStepScheduler.h"
#include "output/RecordingOutputHost.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <chrono>
#include <functional>
#include <limits>

using namespace tv;
using namespace std::chrono_literals;
using output::OutputRoutingManager;
using Corner = OutputRoutingManager::WarpCorner;
namespace keys = output::routingKeys;

namespace {

// Screen provider whose list the tests edit directly between manager calls to simulate
// hot-plugging.
class FakeScreenProvider final : public output::ScreenProvider {
public:
    [[nodiscard]] QList<output::ScreenInfo> screens() const override { return list; }

    // Adds a screen at the origin whose geometry and available geometry both equal the given size.
    // The name is used as both identity name and display name, which lets the hot-plug test find a
    // replugged screen by name.
    void plug(quint32 number, const QString& name, QSize size, double ratio = 1.0)
    {
        output::ScreenInfo info;
        info.identity.name = name;
        info.displayName = name;
        info.geometry = QRect(QPoint(0, 0), size);
        info.availableGeometry = info.geometry;
        info.devicePixelRatio = ratio;
        info.displayNumber = number;
        list << info;
    }
    void unplug(quint32 number)
    {
        // Removes every screen with that display number, not only the first one.
        list.removeIf([number](const output::ScreenInfo& s) { return s.displayNumber == number; });
    }

    QList<output::ScreenInfo> list;
};

class OutputRoutingManagerTest : public ::testing::Test {
protected:
    // The Options take raw pointers to the fixture's members, so the manager must not outlive the
    // fixture. Each test's manager is a local that is destroyed first. The host is attached after
    // construction.
    std::unique_ptr<OutputRoutingManager> make()
    {
        OutputRoutingManager::Options o;
        // The store is read at the moment make() runs, so the presets test can swap in a fresh
        // store and then build a manager that sees only that store.
        o.defaults = defaults.get();
        o.scheduler = &scheduler;
        o.screens = &screens;
        o.errorManager = &errors.manager();
        auto manager = std::make_unique<OutputRoutingManager>(o);
        manager->setHost(host);
        return manager;
    }

    // A manager with `count` outputs laid out on a count x 1 grid, the host
    // calls of the setup forgotten.
    std::unique_ptr<OutputRoutingManager> makeWithOutputs(int count)
    {
        // Each output is appended one at a time. Clearing the recorded calls afterwards leaves
        // only the calls made by the test body for its checks.
        auto manager = make();
        for (int i = 0; i < count; ++i)
            manager->appendCanvasDisplay();
        host->calls.clear();
        return manager;
    }

    // Collects the output ids in list order so removal tests can compare which outputs survived,
    // independent of names.
    [[nodiscard]] QList<QUuid> ids(const OutputRoutingManager& manager) const
    {
        QList<QUuid> list;
        for (const auto& display : manager.canvasDisplays())
            list << display.id;
        return list;
    }

    // A temporary store that starts empty, which the fresh-installation test relies on when it
    // asserts that no keys exist.
    std::unique_ptr<platform::UserDefaults> defaults = platform::UserDefaults::temporary();
    test::ManualStepScheduler scheduler;
    FakeScreenProvider screens;
    test::IsolatedErrorManager errors;
    // Shared ownership stays in the fixture, so resetting this pointer destroys the host and shows
    // what the manager does without one.
    std::shared_ptr<test::RecordingOutputHost> host = std::make_shared<test::RecordingOutputHost>();
};

}  // namespace

// With an empty store, the manager must report the built-in defaults without writing any key,
// publish a default-constructed snapshot, and make no host calls.
TEST_F(OutputRoutingManagerTest, FreshInstallationStartsFromTheDefaultsAndWritesNothing)
{
    const auto manager = make();
    EXPECT_TRUE(manager->canvasDisplays().isEmpty());
    EXPECT_EQ(manager->canvasGridColumns(), 1);
    EXPECT_EQ(manager->canvasGridRows(), 1);
    EXPECT_EQ(manager->canvasResolutionPreset(), model::CanvasResolutionPreset::r1920x1080);
    EXPECT_EQ(manager->effectiveCanvasWidth(), 1920);
    EXPECT_EQ(manager->effectiveCanvasHeight(), 1080);
    EXPECT_EQ(manager->canvasDistributionMode(), model::CanvasDistributionMode::independentMatrix);
    EXPECT_EQ(manager->videoWallGravity(), model::VideoWallGravity::fit);
    EXPECT_EQ(manager->syphonBoundOutputIndex(), std::nullopt);
    EXPECT_EQ(manager->deckLinkBoundOutputIndex(), std::nullopt);
    EXPECT_EQ(manager->ndiBoundOutputIndex(), std::nullopt);
    EXPECT_EQ(manager->keystoneTL(), QPointF(0, 0));
    EXPECT_EQ(manager->keystoneTR(), QPointF(1, 0));
    EXPECT_EQ(manager->keystoneBL(), QPointF(0, 1));
    EXPECT_EQ(manager->keystoneBR(), QPointF(1, 1));
    EXPECT_EQ(manager->decklinkFormatPreset(), QStringLiteral("1080p59.94"));
    // Construction must not write its defaults back into the store.
    EXPECT_TRUE(defaults->keys().isEmpty());
    ASSERT_TRUE(manager->currentSnapshot());
    EXPECT_EQ(*manager->currentSnapshot(), output::OutputRoutingSnapshot{});
    EXPECT_TRUE(host->calls.isEmpty());
}

// Values stored before construction are read back and adjusted. The 40 columns are clamped to the
// maximum of 16. A keystone stored as an object (here with an "X" key), as an array of booleans,
// or as unparsable bytes is converted or replaced by its default, and each case is reported.
TEST_F(OutputRoutingManagerTest, StoredSettingsAreReadBackAndMigrationMessagesLogged)
{
    ASSERT_TRUE(defaults->setInteger(keys::canvasGridColumns, 40));
    ASSERT_TRUE(defaults->setInteger(keys::deckLinkBoundOutputIndex, 1));
    ASSERT_TRUE(defaults->setString(keys::canvasDistributionMode, QStringLiteral("Split / Tile (Video Wall)")));
    ASSERT_TRUE(defaults->setData(keys::keystoneTR, QByteArray(R"({"X":0.9,"y":0.1})")));
    ASSERT_TRUE(defaults->setData(keys::keystoneBL, QByteArray("[true,false]")));
    ASSERT_TRUE(defaults->setData(keys::keystoneBR, QByteArray("not json")));
    const QStringList keysBefore = defaults->keys();
    const auto manager = make();
    EXPECT_EQ(manager->canvasGridColumns(), 16);
    EXPECT_EQ(manager->deckLinkBoundOutputIndex(), 1);
    EXPECT_EQ(manager->currentSnapshot()->deckLinkBoundOutputIndex, 1);
    EXPECT_EQ(manager->canvasDistributionMode(), model::CanvasDistributionMode::videoWall);
    // The object form is read with X from "X" and Y from "y", giving (0.9, 0.1).
    EXPECT_EQ(manager->keystoneTR(), QPointF(0.9, 0.1));
    // The booleans true and false are read as 1 and 0.
    EXPECT_EQ(manager->keystoneBL(), QPointF(1, 0));
    EXPECT_EQ(manager->keystoneBR(), QPointF(1, 1));
    // Migration only reads: it neither rewrites converted values nor adds keys.
    EXPECT_EQ(defaults->keys(), keysBefore);

    QStringList messages;
    // Every logged entry, whatever its message, carries the preset error title.
    for (const auto& entry : errors.history()) {
        EXPECT_EQ(entry.title, OutputRoutingManager::kPresetErrorTitle);
        messages << entry.message;
    }
    EXPECT_TRUE(messages.contains(
        QStringLiteral("[OutputRoutingManager] Successfully migrated keystoneTR from dictionary schema.")));
    EXPECT_TRUE(messages.contains(
        QStringLiteral("[OutputRoutingManager] Successfully migrated keystoneBL from array schema.")));
    EXPECT_TRUE(messages.contains(
        QStringLiteral("[OutputRoutingManager] Could not migrate keystoneBR. Falling back to default (1.0, 1.0).")));
}

// Calls each setter twice with the same value. Both calls must emit the change signal and the key
// must hold the value, so a repeated assignment is never skipped as unchanged.
TEST_F(OutputRoutingManagerTest, EverySetterWritesItsKeyAndEmitsEvenWhenTheValueIsUnchanged)
{
    const auto manager = make();
    struct Case {
        const char* signal;
        std::function<void()> assign;
        QString key;
        std::function<bool()> stored;
    };
    OutputRoutingManager* m = manager.get();
    platform::UserDefaults* d = defaults.get();
    // Enums are stored as display strings ("Bezier", "fill", "Split / Tile (Video Wall)",
    // "1280x720"). Keystone points are stored as compact JSON array bytes such as "[0.75,0.25]".
    const QList<Case> cases{
        {SIGNAL(edgeBlendLeftWidthChanged()), [m] { m->setEdgeBlendLeftWidth(0); }, keys::edgeBlendLeftWidth,
         [d] { return d->integerValue(keys::edgeBlendLeftWidth) == 0; }},
        {SIGNAL(edgeBlendPowerChanged()), [m] { m->setEdgeBlendPower(2.5); }, keys::edgeBlendPower,
         [d] { return d->doubleValue(keys::edgeBlendPower) == 2.5; }},
        {SIGNAL(warpModeChanged()), [m] { m->setWarpMode(model::WarpMode::bezier); }, keys::warpMode,
         [d] { return d->stringValue(keys::warpMode) == QStringLiteral("Bezier"); }},
        {SIGNAL(showColorMatteChanged()), [m] { m->setShowColorMatte(false); }, keys::showColorMatte,
         [d] { return d->boolValue(keys::showColorMatte) == false; }},
        {SIGNAL(videoWallGravityChanged()), [m] { m->setVideoWallGravity(model::VideoWallGravity::fill); },
         keys::videoWallGravity, [d] { return d->stringValue(keys::videoWallGravity) == QStringLiteral("fill"); }},
        {SIGNAL(decklinkFormatPresetChanged()), [m] { m->setDecklinkFormatPreset(QStringLiteral("720p60")); },
         keys::decklinkFormatPreset,
         [d] { return d->stringValue(keys::decklinkFormatPreset) == QStringLiteral("720p60"); }},
        {SIGNAL(outputRotationChanged()), [m] { m->setOutputRotation(90.0); }, keys::outputRotation,
         [d] { return d->doubleValue(keys::outputRotation) == 90.0; }},
        {SIGNAL(canvasDistributionModeChanged()),
         [m] { m->setCanvasDistributionMode(model::CanvasDistributionMode::videoWall); }, keys::canvasDistributionMode,
         [d] { return d->stringValue(keys::canvasDistributionMode) == QStringLiteral("Split / Tile (Video Wall)"); }},
        {SIGNAL(keystoneTRChanged()), [m] { m->setKeystoneTR(QPointF(0.75, 0.25)); }, keys::keystoneTR,
         [d] { return d->dataValue(keys::keystoneTR) == QByteArray("[0.75,0.25]"); }},
        {SIGNAL(canvasResolutionPresetChanged()),
         [m] { m->setCanvasResolutionPreset(model::CanvasResolutionPreset::r1280x720); }, keys::canvasResolutionPreset,
         [d] { return d->stringValue(keys::canvasResolutionPreset) == QStringLiteral("1280x720"); }},
    };
    for (const Case& c : cases) {
        // A fresh spy for each case counts only that case's two assignments.
        QSignalSpy spy(manager.get(), c.signal);
        c.assign();
        c.assign();
        EXPECT_EQ(spy.count(), 2) << c.signal;
        EXPECT_TRUE(c.stored()) << qPrintable(c.key);
    }
}

// Every published property, one assignment each: the value held, its signal
// once, and what the user defaults then hold under its key (nothing for the
// properties that are not stored); the same value again announces again.
TEST_F(OutputRoutingManagerTest, EachPropertyHoldsAnnouncesAndStoresItsValue)
{
    // All cases run in order on a single manager, so each case starts from the state left by the
    // earlier ones.
    const auto manager = make();
    using Signal = void (OutputRoutingManager::*)();
    using D = const platform::UserDefaults&;
    using M = const OutputRoutingManager&;
    // Each case pairs a setter with its signal, a check on the held value, and, when the key is
    // non-empty, a check on the stored value.
    struct Case {
        const char* name;
        Signal signal;
        std::function<void(OutputRoutingManager&)> assign;
        std::function<bool(M)> holds;
        QString key;  // empty: not stored
        std::function<bool(D)> stored;
    };
    // The effective canvas size and the selected screen index have no key. For them the check is
    // only that the store's key list stays the same.
    const QList<Case> cases{
        {"syphonBoundOutputIndex", &OutputRoutingManager::syphonBoundOutputIndexChanged,
         [](auto& m) { m.setSyphonBoundOutputIndex(2); }, [](M m) { return m.syphonBoundOutputIndex() == 2; },
         keys::syphonBoundOutputIndex, [](D d) { return d.integerValue(keys::syphonBoundOutputIndex) == 2; }},
        {"deckLinkBoundOutputIndex", &OutputRoutingManager::deckLinkBoundOutputIndexChanged,
         [](auto& m) { m.setDeckLinkBoundOutputIndex(3); }, [](M m) { return m.deckLinkBoundOutputIndex() == 3; },
         keys::deckLinkBoundOutputIndex, [](D d) { return d.integerValue(keys::deckLinkBoundOutputIndex) == 3; }},
        {"ndiBoundOutputIndex", &OutputRoutingManager::ndiBoundOutputIndexChanged,
         [](auto& m) { m.setNdiBoundOutputIndex(4); }, [](M m) { return m.ndiBoundOutputIndex() == 4; },
         keys::ndiBoundOutputIndex, [](D d) { return d.integerValue(keys::ndiBoundOutputIndex) == 4; }},
        {"isKeystoneEnabled", &OutputRoutingManager::isKeystoneEnabledChanged,
         [](auto& m) { m.setKeystoneEnabled(true); }, [](M m) { return m.isKeystoneEnabled(); },
         keys::isKeystoneEnabled, [](D d) { return d.boolValue(keys::isKeystoneEnabled) == true; }},
        {"canvasResolutionPreset", &OutputRoutingManager::canvasResolutionPresetChanged,
         [](auto& m) { m.setCanvasResolutionPreset(model::CanvasResolutionPreset::r1280x720); },
         [](M m) { return m.canvasResolutionPreset() == model::CanvasResolutionPreset::r1280x720; },
         keys::canvasResolutionPreset,
         [](D d) { return d.stringValue(keys::canvasResolutionPreset) == QStringLiteral("1280x720"); }},
        {"customCanvasWidth", &OutputRoutingManager::customCanvasWidthChanged,
         [](auto& m) { m.setCustomCanvasWidth(1281); }, [](M m) { return m.customCanvasWidth() == 1281; },
         keys::customCanvasWidth, [](D d) { return d.integerValue(keys::customCanvasWidth) == 1281; }},
        {"customCanvasHeight", &OutputRoutingManager::customCanvasHeightChanged,
         [](auto& m) { m.setCustomCanvasHeight(721); }, [](M m) { return m.customCanvasHeight() == 721; },
         keys::customCanvasHeight, [](D d) { return d.integerValue(keys::customCanvasHeight) == 721; }},
        {"effectiveCanvasWidth", &OutputRoutingManager::effectiveCanvasWidthChanged,
         [](auto& m) { m.setEffectiveCanvasWidth(3000); }, [](M m) { return m.effectiveCanvasWidth() == 3000; },
         QString(), nullptr},
        {"effectiveCanvasHeight", &OutputRoutingManager::effectiveCanvasHeightChanged,
         [](auto& m) { m.setEffectiveCanvasHeight(2000); }, [](M m) { return m.effectiveCanvasHeight() == 2000; },
         QString(), nullptr},
        {"canvasGridColumns", &OutputRoutingManager::canvasGridColumnsChanged,
         [](auto& m) { m.setCanvasGridColumns(3); }, [](M m) { return m.canvasGridColumns() == 3; },
         keys::canvasGridColumns, [](D d) { return d.integerValue(keys::canvasGridColumns) == 3; }},
        {"canvasGridRows", &OutputRoutingManager::canvasGridRowsChanged, [](auto& m) { m.setCanvasGridRows(2); },
         [](M m) { return m.canvasGridRows() == 2; }, keys::canvasGridRows,
         [](D d) { return d.integerValue(keys::canvasGridRows) == 2; }},
        {"enableEdgeBlending", &OutputRoutingManager::enableEdgeBlendingChanged,
         [](auto& m) { m.setEnableEdgeBlending(true); }, [](M m) { return m.enableEdgeBlending(); },
         keys::enableEdgeBlending, [](D d) { return d.boolValue(keys::enableEdgeBlending) == true; }},
        {"edgeBlendLeftWidth", &OutputRoutingManager::edgeBlendLeftWidthChanged,
         [](auto& m) { m.setEdgeBlendLeftWidth(11); }, [](M m) { return m.edgeBlendLeftWidth() == 11; },
         keys::edgeBlendLeftWidth, [](D d) { return d.integerValue(keys::edgeBlendLeftWidth) == 11; }},
        {"edgeBlendRightWidth", &OutputRoutingManager::edgeBlendRightWidthChanged,
         [](auto& m) { m.setEdgeBlendRightWidth(12); }, [](M m) { return m.edgeBlendRightWidth() == 12; },
         keys::edgeBlendRightWidth, [](D d) { return d.integerValue(keys::edgeBlendRightWidth) == 12; }},
        {"edgeBlendTopWidth", &OutputRoutingManager::edgeBlendTopWidthChanged,
         [](auto& m) { m.setEdgeBlendTopWidth(13); }, [](M m) { return m.edgeBlendTopWidth() == 13; },
         keys::edgeBlendTopWidth, [](D d) { return d.integerValue(keys::edgeBlendTopWidth) == 13; }},
        {"edgeBlendBottomWidth", &OutputRoutingManager::edgeBlendBottomWidthChanged,
         [](auto& m) { m.setEdgeBlendBottomWidth(14); }, [](M m) { return m.edgeBlendBottomWidth() == 14; },
         keys::edgeBlendBottomWidth, [](D d) { return d.integerValue(keys::edgeBlendBottomWidth) == 14; }},
        {"edgeBlendPower", &OutputRoutingManager::edgeBlendPowerChanged, [](auto& m) { m.setEdgeBlendPower(1.5); },
         [](M m) { return m.edgeBlendPower() == 1.5; }, keys::edgeBlendPower,
         [](D d) { return d.doubleValue(keys::edgeBlendPower) == 1.5; }},
        {"warpMode", &OutputRoutingManager::warpModeChanged, [](auto& m) { m.setWarpMode(model::WarpMode::bezier); },
         [](M m) { return m.warpMode() == model::WarpMode::bezier; }, keys::warpMode,
         [](D d) { return d.stringValue(keys::warpMode) == QStringLiteral("Bezier"); }},
        {"canvasDistributionMode", &OutputRoutingManager::canvasDistributionModeChanged,
         [](auto& m) { m.setCanvasDistributionMode(model::CanvasDistributionMode::videoWall); },
         [](M m) { return m.canvasDistributionMode() == model::CanvasDistributionMode::videoWall; },
         keys::canvasDistributionMode,
         [](D d) {
             return d.stringValue(keys::canvasDistributionMode) == QStringLiteral("Split / Tile (Video Wall)");
         }},
        {"keystoneTL", &OutputRoutingManager::keystoneTLChanged, [](auto& m) { m.setKeystoneTL({0.125, 0.25}); },
         [](M m) { return m.keystoneTL() == QPointF(0.125, 0.25); }, keys::keystoneTL,
         [](D d) { return d.dataValue(keys::keystoneTL) == QByteArray("[0.125,0.25]"); }},
        {"keystoneTR", &OutputRoutingManager::keystoneTRChanged, [](auto& m) { m.setKeystoneTR({0.875, 0.25}); },
         [](M m) { return m.keystoneTR() == QPointF(0.875, 0.25); }, keys::keystoneTR,
         [](D d) { return d.dataValue(keys::keystoneTR) == QByteArray("[0.875,0.25]"); }},
        {"keystoneBL", &OutputRoutingManager::keystoneBLChanged, [](auto& m) { m.setKeystoneBL({0.125, 0.75}); },
         [](M m) { return m.keystoneBL() == QPointF(0.125, 0.75); }, keys::keystoneBL,
         [](D d) { return d.dataValue(keys::keystoneBL) == QByteArray("[0.125,0.75]"); }},
        {"keystoneBR", &OutputRoutingManager::keystoneBRChanged, [](auto& m) { m.setKeystoneBR({0.875, 0.75}); },
         [](M m) { return m.keystoneBR() == QPointF(0.875, 0.75); }, keys::keystoneBR,
         [](D d) { return d.dataValue(keys::keystoneBR) == QByteArray("[0.875,0.75]"); }},
        {"showColorMatte", &OutputRoutingManager::showColorMatteChanged, [](auto& m) { m.setShowColorMatte(true); },
         [](M m) { return m.showColorMatte(); }, keys::showColorMatte,
         [](D d) { return d.boolValue(keys::showColorMatte) == true; }},
        {"videoWallGravity", &OutputRoutingManager::videoWallGravityChanged,
         [](auto& m) { m.setVideoWallGravity(model::VideoWallGravity::stretch); },
         [](M m) { return m.videoWallGravity() == model::VideoWallGravity::stretch; }, keys::videoWallGravity,
         [](D d) { return d.stringValue(keys::videoWallGravity) == QStringLiteral("stretch"); }},
        {"videoWallCustomScaleX", &OutputRoutingManager::videoWallCustomScaleXChanged,
         [](auto& m) { m.setVideoWallCustomScaleX(1.25); }, [](M m) { return m.videoWallCustomScaleX() == 1.25; },
         keys::videoWallCustomScaleX, [](D d) { return d.doubleValue(keys::videoWallCustomScaleX) == 1.25; }},
        {"videoWallCustomScaleY", &OutputRoutingManager::videoWallCustomScaleYChanged,
         [](auto& m) { m.setVideoWallCustomScaleY(0.75); }, [](M m) { return m.videoWallCustomScaleY() == 0.75; },
         keys::videoWallCustomScaleY, [](D d) { return d.doubleValue(keys::videoWallCustomScaleY) == 0.75; }},
        {"decklinkFormatPreset", &OutputRoutingManager::decklinkFormatPresetChanged,
         [](auto& m) { m.setDecklinkFormatPreset(QStringLiteral("1080i50")); },
         [](M m) { return m.decklinkFormatPreset() == QStringLiteral("1080i50"); }, keys::decklinkFormatPreset,
         [](D d) { return d.stringValue(keys::decklinkFormatPreset) == QStringLiteral("1080i50"); }},
        {"selectedScreenIndex", &OutputRoutingManager::selectedScreenIndexChanged,
         [](auto& m) { m.setSelectedScreenIndex(5); }, [](M m) { return m.selectedScreenIndex() == 5; }, QString(),
         nullptr},
        {"outputRotation", &OutputRoutingManager::outputRotationChanged, [](auto& m) { m.setOutputRotation(180.0); },
         [](M m) { return m.outputRotation() == 180.0; }, keys::outputRotation,
         [](D d) { return d.doubleValue(keys::outputRotation) == 180.0; }},
    };
    for (const Case& c : cases) {
        // The key list is taken before each assignment so that any write to a property without a
        // key would show up as a difference.
        const QStringList keysBefore = defaults->keys();
        QSignalSpy spy(manager.get(), c.signal);
        c.assign(*manager);
        EXPECT_EQ(spy.count(), 1) << c.name;
        EXPECT_TRUE(c.holds(*manager)) << c.name;
        if (c.key.isEmpty()) {
            EXPECT_EQ(defaults->keys(), keysBefore) << c.name << " is not stored";
        } else {
            EXPECT_TRUE(c.stored(*defaults)) << c.name;
        }
        // The same value again must emit again and must leave the held value as it was.
        c.assign(*manager);
        EXPECT_EQ(spy.count(), 2) << c.name << ": the same value again announces again";
        EXPECT_TRUE(c.holds(*manager)) << c.name;
    }
}

// Grid sides are limited to 1 through 16: 0 becomes 1 and 99 becomes 16. The stored value is the
// limited one, not the requested one.
TEST_F(OutputRoutingManagerTest, GridSidesAreClampedAndTheClampedValueIsWritten)
{
    const auto manager = make();
    manager->setCanvasGridColumns(0);
    EXPECT_EQ(manager->canvasGridColumns(), 1);
    EXPECT_EQ(defaults->integerValue(keys::canvasGridColumns), 1);
    manager->setCanvasGridRows(99);
    EXPECT_EQ(manager->canvasGridRows(), 16);
    EXPECT_EQ(defaults->integerValue(keys::canvasGridRows), 16);
}

// Binding NDI to an output stores the index and updates the snapshot at once. Unbinding removes
// the key entirely rather than storing a blank. Each assignment makes one host call that switches
// NDI output on or off.
TEST_F(OutputRoutingManagerTest, NdiBindingIsStoredAndSwitchesNdiOutput)
{
    const auto manager = make();
    manager->setNdiBoundOutputIndex(2);
    EXPECT_EQ(defaults->integerValue(keys::ndiBoundOutputIndex), 2);
    EXPECT_EQ(manager->currentSnapshot()->ndiBoundOutputIndex, 2);
    manager->setNdiBoundOutputIndex(std::nullopt);
    EXPECT_FALSE(defaults->contains(keys::ndiBoundOutputIndex));
    EXPECT_EQ(manager->currentSnapshot()->ndiBoundOutputIndex, std::nullopt);
    EXPECT_EQ(host->calls, (QStringList{QStringLiteral("setNDIOutputEnabled true"),
                                        QStringLiteral("setNDIOutputEnabled false")}));
}

// With the host gone, setters still update state and the store. The appended output gets the plain
// "Display P3" colour space, whereas a host reporting ten-bit output gives the "(10-bit)" variant.
TEST_F(OutputRoutingManagerTest, WithoutAHostTheHubFollowUpsAreSkipped)
{
    const auto manager = make();
    host.reset();  // the manager held it weakly: the hub has gone
    manager->setNdiBoundOutputIndex(1);
    manager->appendCanvasDisplay();
    manager->setKeystoneTL(QPointF(0.1, 0.1));
    EXPECT_EQ(manager->canvasDisplays().size(), 1);
    EXPECT_EQ(manager->canvasDisplays()[0].colorSpace, QStringLiteral("Display P3"));
    EXPECT_EQ(defaults->integerValue(keys::ndiBoundOutputIndex), 1);
}

// Ten list changes are made 5 ms apart, at 0 through 45 ms. The snapshot follows each change at
// once, but the store is written only 100 ms after the last change: at 144 ms (99 ms after the
// last change) the key is still absent, and at 145 ms it holds all ten outputs.
TEST_F(OutputRoutingManagerTest, BurstOfListChangesIsSavedOnceAfterTheLast)
{
    const auto manager = make();
    QList<model::CanvasDisplayConfig> displays;
    for (int i = 0; i < 10; ++i) {
        model::CanvasDisplayConfig display;
        display.id = QUuid::createUuid();
        display.name = QStringLiteral("Output %1").arg(i + 1);
        displays << display;
        manager->setCanvasDisplays(displays);
        EXPECT_EQ(manager->currentSnapshot()->canvasDisplays.size(), i + 1);
        // Each change lands before the previous change's 100 ms delay has passed, so every change
        // pushes the save back again.
        scheduler.advance(5ms);
    }
    scheduler.advance(99ms - 5ms);
    EXPECT_FALSE(defaults->contains(keys::canvasDisplays)) << "saved before the burst settled";
    scheduler.advance(1ms);
    const std::optional<QByteArray> stored = defaults->dataValue(keys::canvasDisplays);
    ASSERT_TRUE(stored);
    EXPECT_EQ(QJsonDocument::fromJson(*stored).array().size(), 10);
    // The saved bytes equal the encoding of the final list, not of any list from the middle of the
    // burst.
    EXPECT_EQ(*stored, *output::encodeCanvasDisplays(displays));
}

// A save that is pending when the manager is destroyed must do nothing when its time comes, even
// one second later.
TEST_F(OutputRoutingManagerTest, PendingSaveDoesNothingOnceTheManagerHasGone)
{
    auto manager = make();
    manager->appendCanvasDisplay();
    manager.reset();
    scheduler.advance(1s);
    EXPECT_FALSE(defaults->contains(keys::canvasDisplays));
}

// A NaN slice width cannot be encoded. The save then leaves the previously stored "[]" in place
// and reports the failure through the error manager with a fixed message prefix.
TEST_F(OutputRoutingManagerTest, UnencodableOutputListKeepsThePreviousStoredData)
{
    const auto manager = make();
    ASSERT_TRUE(defaults->setData(keys::canvasDisplays, QByteArray("[]")));
    model::CanvasDisplayConfig display;
    display.id = QUuid::createUuid();
    display.sliceWidth = std::numeric_limits<double>::quiet_NaN();
    manager->setCanvasDisplays({display});
    scheduler.advance(200ms);
    EXPECT_EQ(defaults->dataValue(keys::canvasDisplays), QByteArray("[]"));
    test::pumpEvents();  // the report through the hub arrives on the main thread
    ASSERT_FALSE(errors.history().isEmpty());
    EXPECT_TRUE(errors.history().front().message.startsWith(
        QStringLiteral("[OutputRoutingManager] Error encoding canvasDisplays to UserDefaults: ")));
}

// While a project is being restored, changing the resolution preset still stores the key but does
// not rebuild the layout, so no resolution query reaches the host. Once restoring ends, the same
// preset rebuilds, and the outputs take "1280 x 720" as their resolution.
TEST_F(OutputRoutingManagerTest, RestoringProjectStoresWithoutRebuilding)
{
    const auto manager = makeWithOutputs(2);
    manager->setRestoringProject(true);
    manager->setCanvasResolutionPreset(model::CanvasResolutionPreset::r1280x720);
    EXPECT_EQ(defaults->stringValue(keys::canvasResolutionPreset), QStringLiteral("1280x720"));
    EXPECT_TRUE(host->callsStartingWith(QStringLiteral("resolutionForPreset")).isEmpty());
    manager->setRestoringProject(false);
    manager->setCanvasResolutionPreset(model::CanvasResolutionPreset::r1280x720);
    EXPECT_EQ(host->callsStartingWith(QStringLiteral("resolutionForPreset")),
              QStringList{QStringLiteral("resolutionForPreset 1280 720")});
    EXPECT_EQ(manager->canvasDisplays()[0].resolution, QStringLiteral("1280 x 720"));
}

// A custom width is stored at once but triggers no rebuild while the preset is not custom. Under
// the custom preset, the values are adjusted before use: 1281 yields an effective width of 1280,
// and 100 yields an effective height of 240.
TEST_F(OutputRoutingManagerTest, CustomWidthRebuildsOnlyUnderTheCustomPreset)
{
    const auto manager = makeWithOutputs(1);
    manager->setCustomCanvasWidth(1281);
    EXPECT_EQ(defaults->integerValue(keys::customCanvasWidth), 1281);
    EXPECT_TRUE(host->callsStartingWith(QStringLiteral("resolutionForPreset")).isEmpty());
    manager->setCustomCanvasHeight(100);
    manager->setCanvasResolutionPreset(model::CanvasResolutionPreset::custom);
    EXPECT_EQ(manager->effectiveCanvasWidth(), 1280);
    EXPECT_EQ(manager->effectiveCanvasHeight(), 240);
}

// A change of distribution mode lays the outputs out only when the scheduler runs its due tasks.
// Under video wall the second of two columns then starts at 0.5.
TEST_F(OutputRoutingManagerTest, DistributionChangeRelaysOutAfterTheCurrentTurn)
{
    const auto manager = makeWithOutputs(2);
    manager->setCanvasDistributionMode(model::CanvasDistributionMode::videoWall);
    EXPECT_EQ(manager->canvasDisplays()[1].sliceOriginX, 0.0) << "laid out before the turn ended";
    scheduler.runDue();
    EXPECT_EQ(manager->canvasDisplays()[1].sliceOriginX, 0.5);
}

// ---- canvas layout ----

TEST_F(OutputRoutingManagerTest, GridRebuildPlacesSlicesAndSizesTheCanvas)
{
    // Both modes give an effective canvas of 2 * 1920 = 3840 by 1080. Video wall gives each output
    // half the canvas, with the second starting at 0.5. The independent matrix gives each output
    // the whole canvas at origin 0.
    struct Case {
        model::CanvasDistributionMode mode;
        double secondSliceX;
        double sliceWidth;
    };
    for (const Case c : {Case{model::CanvasDistributionMode::videoWall, 0.5, 0.5},
                         Case{model::CanvasDistributionMode::independentMatrix, 0.0, 1.0}}) {
        const auto manager = makeWithOutputs(2);
        // Restoring is switched on around the setup setters so they cause no rebuild. The explicit
        // rebuild is then the only source of the host calls checked below.
        manager->setRestoringProject(true);
        manager->setCanvasDistributionMode(c.mode);
        manager->setCanvasGridColumns(2);
        manager->setRestoringProject(false);
        host->calls.clear();
        manager->rebuildCanvasLayout(2, 1);
        const auto& displays = manager->canvasDisplays();
        ASSERT_EQ(displays.size(), 2);
        EXPECT_EQ(displays[0].sliceOriginX, 0.0);
        EXPECT_EQ(displays[1].sliceOriginX, c.secondSliceX);
        EXPECT_EQ(displays[1].sliceWidth, c.sliceWidth);
        EXPECT_EQ(displays[1].sliceHeight, 1.0);
        EXPECT_EQ(displays[0].resolution, QStringLiteral("1920 x 1080"));
        EXPECT_EQ(manager->effectiveCanvasWidth(), 3840);
        EXPECT_EQ(manager->effectiveCanvasHeight(), 1080);
        // The resolution query for the final canvas size is the last host call of the rebuild. The
        // stage size and the patch-bay title are set earlier, in either order.
        EXPECT_EQ(host->calls.last(), QStringLiteral("resolutionForPreset 3840 1080"));
        EXPECT_TRUE(host->calls.contains(QStringLiteral("setStageCanvasSize 3840 1080")));
        EXPECT_TRUE(host->calls.contains(QStringLiteral("updatePatchBayTitle 3840 1080")));
    }
}

// Growing from one output to a 3 x 2 grid appends five outputs, named "Output N" and labelled "OUT
// N" by their 1-based position. Shrinking back to one output cuts from the end, so the first
// output keeps its id.
TEST_F(OutputRoutingManagerTest, GridGrowsByAppendingAndShrinksFromTheEnd)
{
    const auto manager = makeWithOutputs(1);
    manager->rebuildCanvasLayout(3, 2);
    ASSERT_EQ(manager->canvasDisplays().size(), 6);
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(manager->canvasDisplays()[i].name, QStringLiteral("Output %1").arg(i + 1));
        EXPECT_EQ(manager->canvasDisplays()[i].roleLabel, QStringLiteral("OUT %1").arg(i + 1));
    }
    const QUuid first = manager->canvasDisplays()[0].id;
    manager->rebuildCanvasLayout(1, 1);
    ASSERT_EQ(manager->canvasDisplays().size(), 1);
    EXPECT_EQ(manager->canvasDisplays()[0].id, first);
}

// With no outputs, a rebuild adds none and leaves the effective size at the preset's 1920 x 1080,
// not multiplied by the 4 x 4 grid.
TEST_F(OutputRoutingManagerTest, RebuildOfNoOutputsOnlyDerivesTheSize)
{
    const auto manager = make();
    manager->rebuildCanvasLayout(4, 4);
    EXPECT_TRUE(manager->canvasDisplays().isEmpty());
    EXPECT_EQ(manager->effectiveCanvasWidth(), 1920);
    EXPECT_EQ(manager->effectiveCanvasHeight(), 1080);
}

// An output bound to a physical display keeps its own resolution through a rebuild. An unbound
// output takes the canvas preset's resolution.
TEST_F(OutputRoutingManagerTest, BoundOutputsKeepTheirResolutionThroughARebuild)
{
    const auto manager = makeWithOutputs(2);
    auto displays = manager->canvasDisplays();
    displays[1].boundPhysicalDisplayID = 7;
    displays[1].resolution = QStringLiteral("1280 x 720");
    manager->setCanvasDisplays(displays);
    manager->rebuildCanvasLayout(2, 1);
    EXPECT_EQ(manager->canvasDisplays()[0].resolution, QStringLiteral("1920 x 1080"));
    EXPECT_EQ(manager->canvasDisplays()[1].resolution, QStringLiteral("1280 x 720"));
}

// Each output's share of a custom canvas is capped at 32768 pixels per side, so a qint64 maximum
// becomes 32768. Sixteen columns then give 16 * 32768 = 524288 without overflowing.
TEST_F(OutputRoutingManagerTest, HugeCustomCanvasIsCappedInsteadOfOverflowing)
{
    const auto manager = makeWithOutputs(1);
    manager->setCustomCanvasWidth(std::numeric_limits<qint64>::max());
    manager->setCustomCanvasHeight(std::numeric_limits<qint64>::max() - 1);
    manager->setCanvasResolutionPreset(model::CanvasResolutionPreset::custom);
    manager->rebuildCanvasLayout(16, 1);
    EXPECT_EQ(manager->effectiveCanvasWidth(), 16 * 32768);
    EXPECT_EQ(manager->effectiveCanvasHeight(), 32768);
}

// An appended output is named by its position, gets a new non-null id and the ten-bit colour space
// the host reports, and becomes the selection. The tone generator settings are applied once.
TEST_F(OutputRoutingManagerTest, AppendedOutputTakesTheCanvasSizeColourDepthAndSelection)
{
    host->tenBit = true;
    const auto manager = makeWithOutputs(1);
    manager->appendCanvasDisplay();
    const auto& added = manager->canvasDisplays()[1];
    EXPECT_EQ(added.name, QStringLiteral("Output 2"));
    EXPECT_EQ(added.roleLabel, QStringLiteral("OUT 2"));
    EXPECT_EQ(added.colorSpace, QStringLiteral("Display P3 (10-bit)"));
    EXPECT_FALSE(added.id.isNull());
    EXPECT_EQ(manager->selectedScreenIndex(), 1);
    EXPECT_EQ(host->callsStartingWith(QStringLiteral("applyToneGeneratorSettings")).size(), 1);
}

TEST_F(OutputRoutingManagerTest, RemovalMovesTheSelection)
{
    // The cases cover selecting the last output, the first output, an index past the end and a
    // negative index.
    struct Case {
        qint64 selection;
        int removed;
        qint64 selectionAfter;
    };
    // A negative selection (projects store it unchecked) counts as the first.
    for (const Case c : {Case{2, 2, 1}, Case{0, 0, 0}, Case{7, 2, 1}, Case{-3, 0, 0}}) {
        const auto manager = makeWithOutputs(3);
        const QList<QUuid> before = ids(*manager);
        manager->setSelectedScreenIndex(c.selection);
        manager->removeSelectedDisplay();
        QList<QUuid> expected = before;
        expected.removeAt(c.removed);
        EXPECT_EQ(ids(*manager), expected) << c.selection;
        EXPECT_EQ(manager->selectedScreenIndex(), c.selectionAfter) << c.selection;
    }
}

// Removing output 1 clears the binding that pointed at it, shifts a binding above it down by one
// (2 becomes 1), and leaves a binding below it (0) alone. A cleared binding loses its key, and the
// snapshot follows.
TEST_F(OutputRoutingManagerTest, RemovalKeepsEachDestinationOnItsOutput)
{
    // A binding to the removed output used to stay, so its feed switched to
    // whichever output moved into that position.
    const auto manager = makeWithOutputs(3);
    manager->setSyphonBoundOutputIndex(1);
    manager->setDeckLinkBoundOutputIndex(2);
    manager->setNdiBoundOutputIndex(0);
    host->calls.clear();
    manager->setSelectedScreenIndex(1);
    manager->removeSelectedDisplay();
    EXPECT_EQ(manager->syphonBoundOutputIndex(), std::nullopt);
    EXPECT_EQ(manager->deckLinkBoundOutputIndex(), 1);
    EXPECT_EQ(manager->ndiBoundOutputIndex(), 0);
    EXPECT_FALSE(defaults->contains(keys::syphonBoundOutputIndex));
    EXPECT_EQ(defaults->integerValue(keys::deckLinkBoundOutputIndex), 1);
    const auto snapshot = manager->currentSnapshot();
    EXPECT_EQ(snapshot->canvasDisplays.size(), 2);
    EXPECT_EQ(snapshot->deckLinkBoundOutputIndex, 1);
    EXPECT_EQ(snapshot->syphonBoundOutputIndex, std::nullopt);
    // The NDI binding did not change, so NDI output is not switched.
    EXPECT_TRUE(host->callsStartingWith(QStringLiteral("setNDIOutputEnabled")).isEmpty());

    // Removing output 0 now clears the NDI binding, which switches NDI output off exactly once,
    // while the DeckLink binding shifts from 1 to 0.
    manager->setSelectedScreenIndex(0);
    manager->removeSelectedDisplay();
    EXPECT_EQ(manager->ndiBoundOutputIndex(), std::nullopt);
    EXPECT_EQ(manager->deckLinkBoundOutputIndex(), 0);
    EXPECT_EQ(host->callsStartingWith(QStringLiteral("setNDIOutputEnabled")),
              QStringList{QStringLiteral("setNDIOutputEnabled false")});
}

// Trimming the grid from three outputs to two removes output 2 and clears the binding to it.
// Growing back to three leaves the binding cleared rather than giving the new output the old feed.
TEST_F(OutputRoutingManagerTest, TrimmingTheGridUnbindsTheOutputsItRemoves)
{
    const auto manager = makeWithOutputs(3);
    manager->setDeckLinkBoundOutputIndex(2);
    manager->rebuildCanvasLayout(2, 1);
    EXPECT_EQ(manager->deckLinkBoundOutputIndex(), std::nullopt);
    manager->rebuildCanvasLayout(3, 1);
    EXPECT_EQ(manager->currentSnapshot()->deckLinkBoundOutputIndex, std::nullopt)
        << "a new output took over the removed one's feed";
}

// A reset empties the outputs, clears the bindings, sets the selection to 0 and publishes a
// default snapshot. The effective size then follows the chosen preset, here 1280 x 720.
TEST_F(OutputRoutingManagerTest, ResetRoutingClearsOutputsBindingsAndSelection)
{
    const auto manager = makeWithOutputs(2);
    manager->setNdiBoundOutputIndex(1);
    manager->setCanvasResolutionPreset(model::CanvasResolutionPreset::r1280x720);
    manager->resetRouting();
    EXPECT_TRUE(manager->canvasDisplays().isEmpty());
    EXPECT_EQ(manager->ndiBoundOutputIndex(), std::nullopt);
    EXPECT_EQ(manager->selectedScreenIndex(), 0);
    EXPECT_EQ(manager->effectiveCanvasWidth(), 1280);
    EXPECT_EQ(manager->effectiveCanvasHeight(), 720);
    EXPECT_EQ(*manager->currentSnapshot(), output::OutputRoutingSnapshot{});
}

// In video wall mode the width is the sum of the outputs in the row, 1280 + 1280 = 2560. The
// height stays 1080 rather than taking the outputs' 720.
TEST_F(OutputRoutingManagerTest, RecomputeOfAVideoWallRowSumsTheWidths)
{
    const auto manager = make();
    manager->setCanvasDistributionMode(model::CanvasDistributionMode::videoWall);
    QList<model::CanvasDisplayConfig> displays(2);
    for (auto& display : displays) {
        display.id = QUuid::createUuid();
        display.resolution = QStringLiteral("1280 x 720");
    }
    manager->setCanvasDisplays(displays);
    manager->recomputeEffectiveCanvasSize();
    EXPECT_EQ(manager->effectiveCanvasWidth(), 2560);
    EXPECT_EQ(manager->effectiveCanvasHeight(), 1080);
}

// ---- physical displays ----

TEST_F(OutputRoutingManagerTest, RefreshMakesOneOutputPerScreenAndMovesTheSelection)
{
    // With two screens plugged in, four outputs become two, one per screen. The first output takes
    // the first screen's pixel size (1440 x 900 at ratio 2 gives 2880 x 1800) and its name as the
    // hardware model, and it keeps its keystone and blend settings. The selection at 3 moves to
    // the last remaining index, 1, and the layout is rebuilt.
    const auto manager = makeWithOutputs(4);
    auto displays = manager->canvasDisplays();
    displays[0].keystoneTLX = 0.1;
    displays[0].blendOverlapLeft = 40;
    manager->setCanvasDisplays(displays);
    manager->setSelectedScreenIndex(3);
    screens.plug(11, QStringLiteral("Left"), QSize(1440, 900), 2.0);
    screens.plug(12, QStringLiteral("Right"), QSize(1920, 1080));
    host->calls.clear();
    manager->refreshConnectedDisplays();
    const auto& after = manager->canvasDisplays();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[0].resolution, QStringLiteral("2880 x 1800"));
    EXPECT_EQ(after[0].hardwareModel, QStringLiteral("Left"));
    EXPECT_EQ(after[0].keystoneTLX, 0.1);
    EXPECT_EQ(after[0].blendOverlapLeft, 40);
    EXPECT_EQ(after[1].name, QStringLiteral("Output 2"));
    EXPECT_EQ(after[1].boundPhysicalDisplayID, std::nullopt);
    EXPECT_EQ(manager->selectedScreenIndex(), 1);
    EXPECT_FALSE(host->callsStartingWith(QStringLiteral("resolutionForPreset")).isEmpty());
}

// With no screens connected, a refresh leaves the list as it was and emits no list signal.
TEST_F(OutputRoutingManagerTest, RefreshWithNoScreensChangesNothing)
{
    const auto manager = makeWithOutputs(2);
    const auto before = manager->canvasDisplays();
    QSignalSpy spy(manager.get(), &OutputRoutingManager::canvasDisplaysChanged);
    manager->refreshConnectedDisplays();
    EXPECT_EQ(manager->canvasDisplays(), before);
    EXPECT_EQ(spy.count(), 0);
}

// Assignment first keeps each output on the screen with its bound number and copies that screen's
// name into the hardware model. When a bound number disappears, the output is matched again by
// hardware model against a screen with the same name. An output whose name matches no free screen
// is unbound.
TEST_F(OutputRoutingManagerTest, HotPlugKeepsBindingsByNumberAndFindsThemAgainByName)
{
    const auto manager = make();
    screens.plug(21, QStringLiteral("Projector"), QSize(1920, 1080));
    screens.plug(22, QStringLiteral("Monitor"), QSize(1280, 720));
    QList<model::CanvasDisplayConfig> displays(3);
    for (auto& display : displays)
        display.id = QUuid::createUuid();
    displays[0].boundPhysicalDisplayID = 21;
    displays[1].boundPhysicalDisplayID = 22;
    displays[1].hardwareModel = QStringLiteral("Monitor");
    manager->setCanvasDisplays(displays);

    // Output 0 is bound to screen 21 and now takes its name. Output 2 has no binding and stays
    // unbound.
    manager->autoAssignPhysicalDisplays();
    EXPECT_EQ(manager->canvasDisplays()[0].hardwareModel, QStringLiteral("Projector"));

    // The monitor comes back under another number: found again by its name.
    screens.unplug(22);
    screens.plug(23, QStringLiteral("Monitor"), QSize(1280, 720));
    manager->autoAssignPhysicalDisplays();
    // The monitor's new number replaces the old one both in the list and in the published
    // snapshot.
    EXPECT_EQ(manager->canvasDisplays()[1].boundPhysicalDisplayID, 23u);
    EXPECT_EQ(manager->currentSnapshot()->canvasDisplays[1].boundPhysicalDisplayID, 23u);

    // The projector goes and nothing of its name is free: it loses its screen.
    screens.unplug(21);
    manager->autoAssignPhysicalDisplays();
    EXPECT_EQ(manager->canvasDisplays()[0].boundPhysicalDisplayID, std::nullopt);
    EXPECT_EQ(manager->canvasDisplays()[2].boundPhysicalDisplayID, std::nullopt);
}

// ---- keystone and edge blend ----

TEST_F(OutputRoutingManagerTest, KeystoneSwitchStashesAndRestoresOnlyOnARealChange)
{
    // Keystone is stored as enabled before construction, so the manager starts with it on and
    // switching it off is a real change.
    ASSERT_TRUE(defaults->setBool(keys::isKeystoneEnabled, true));
    const auto manager = makeWithOutputs(2);
    manager->setKeystoneCorner(0, Corner::topLeft, 0.1, 0.05);
    // Switching off stashes the per-output corners and sets every coordinate of every output to
    // identity. For output 1 that makes bottom-right X exactly 1.0.
    manager->setKeystoneEnabled(false);
    EXPECT_EQ(manager->keystoneCorner(0, Corner::topLeft), QPointF(0, 0));
    EXPECT_EQ(manager->canvasDisplays()[1].keystoneBRX, 1.0) << "every coordinate is set to identity";
    EXPECT_EQ(defaults->boolValue(keys::isKeystoneEnabled), false);

    // Operator moves the corner while off; switching on twice restores once.
    manager->setKeystoneEnabled(true);
    // Switching on again restores the stashed corner.
    EXPECT_EQ(manager->keystoneCorner(0, Corner::topLeft), QPointF(0.1, 0.05));
    manager->setKeystoneCorner(0, Corner::topLeft, 0.3, 0.3);
    // Enabling while already enabled is not a change, so nothing is restored and the corner set
    // just before stays.
    manager->setKeystoneEnabled(true);
    EXPECT_EQ(manager->keystoneCorner(0, Corner::topLeft), QPointF(0.3, 0.3));
}

// Switching edge blending off stashes each output's four overlaps by output id and zeroes them.
// Switching it on restores them. An output added while blending was off has no stash entry, so its
// own overlap (top 9) is kept as it is.
TEST_F(OutputRoutingManagerTest, EdgeBlendSwitchStashesUnlessRestoringAProject)
{
    const auto manager = makeWithOutputs(1);
    auto displays = manager->canvasDisplays();
    displays[0].blendOverlapLeft = 120;
    manager->setCanvasDisplays(displays);
    manager->setEnableEdgeBlending(true);
    manager->setEnableEdgeBlending(false);
    // The stash records left, right, top and bottom for the output, here {120, 0, 0, 0}.
    EXPECT_EQ(manager->lastEdgeBlendValuesByID().value(displays[0].id), (output::EdgeBlendOverlaps{120, 0, 0, 0}));
    EXPECT_EQ(manager->canvasDisplays()[0].blendOverlapLeft, 0);
    EXPECT_EQ(manager->canvasDisplays()[0].blendOverlapRight, 0);
    manager->appendCanvasDisplay();  // added while off: no stash entry
    auto withSecond = manager->canvasDisplays();
    withSecond[1].blendOverlapTop = 9;
    manager->setCanvasDisplays(withSecond);
    manager->setEnableEdgeBlending(true);
    EXPECT_EQ(manager->canvasDisplays()[0].blendOverlapLeft, 120);
    EXPECT_EQ(manager->canvasDisplays()[0].blendOverlapBottom, 0);
    EXPECT_EQ(manager->canvasDisplays()[1].blendOverlapTop, 9);

    // While a project is being restored, switching off stores the flag but neither stashes nor
    // zeroes the overlaps, so left stays 120.
    manager->setRestoringProject(true);
    manager->setEnableEdgeBlending(false);
    EXPECT_EQ(manager->canvasDisplays()[0].blendOverlapLeft, 120);
    EXPECT_EQ(defaults->boolValue(keys::enableEdgeBlending), false);
}

// With three outputs, index 5 and index -1 both address the global corners. Each call sets and
// stores the global bottom-left, leaves every per-output bottom-left unset, and sends two
// render-state syncs to the host.
TEST_F(OutputRoutingManagerTest, KeystoneIndexPastTheOutputsOrNegativeAddressesTheGlobalCorners)
{
    const auto manager = makeWithOutputs(3);
    for (const qint64 index : {qint64{5}, qint64{-1}}) {
        host->calls.clear();
        manager->setKeystoneCorner(index, Corner::bottomLeft, 0.2, 0.8);
        EXPECT_EQ(manager->keystoneBL(), QPointF(0.2, 0.8)) << index;
        EXPECT_EQ(manager->keystoneCorner(index, Corner::bottomLeft), QPointF(0.2, 0.8)) << index;
        EXPECT_EQ(defaults->dataValue(keys::keystoneBL), QByteArray("[0.2,0.8]")) << index;
        EXPECT_EQ(host->calls, (QStringList{QStringLiteral("syncRenderState"), QStringLiteral("syncRenderState")}));
        // Resetting the global corner between the two indices makes the second pass start from the
        // default.
        manager->setKeystoneBL(QPointF(0, 1));
    }
    for (const auto& display : manager->canvasDisplays())
        EXPECT_EQ(display.keystoneBLX, std::nullopt);
}

// Resetting the keystone returns both the per-output and the global corners to identity and stores
// the global ones. It announces the list change first and the general change after it.
TEST_F(OutputRoutingManagerTest, ResetKeystoneStoresGlobalsAndAnnouncesOnceAfterTheOutputs)
{
    const auto manager = makeWithOutputs(2);
    manager->setKeystoneCorner(1, Corner::topRight, 0.9, 0.1);
    manager->setKeystoneTL(QPointF(0.2, 0.2));
    QList<QString> order;
    QObject::connect(manager.get(), &OutputRoutingManager::canvasDisplaysChanged,
                     [&] { order << QStringLiteral("list"); });
    QObject::connect(manager.get(), &OutputRoutingManager::changed, [&] { order << QStringLiteral("changed"); });
    manager->resetKeystone();
    EXPECT_EQ(order, (QList<QString>{QStringLiteral("list"), QStringLiteral("changed")}));
    EXPECT_EQ(defaults->dataValue(keys::keystoneTL), QByteArray("[0,0]"));
    EXPECT_EQ(defaults->dataValue(keys::keystoneBR), QByteArray("[1,1]"));
    // Each output gets explicit identity coordinates, for example top-right (1, 0), rather than
    // having them left unset.
    for (const auto& display : manager->canvasDisplays()) {
        EXPECT_EQ(display.keystoneTRX, 1.0);
        EXPECT_EQ(display.keystoneTRY, 0.0);
        EXPECT_EQ(display.keystoneBLY, 1.0);
    }
}

// Each corner's name converts back to the same corner. Matching is case-sensitive, so "TopLeft"
// and an empty text give no corner.
TEST(WarpCorner, NamesRoundTripAndOtherTextsFail)
{
    for (const Corner corner : {Corner::topLeft, Corner::topRight, Corner::bottomLeft, Corner::bottomRight})
        EXPECT_EQ(output::warpCornerFromName(output::warpCornerName(corner)), corner);
    EXPECT_EQ(output::warpCornerName(Corner::bottomRight), QStringLiteral("bottomRight"));
    EXPECT_EQ(output::warpCornerFromName(u"TopLeft"), std::nullopt);
    EXPECT_EQ(output::warpCornerFromName(u""), std::nullopt);
}

// The presets were never stored nor read: a fresh profile had none.
TEST_F(OutputRoutingManagerTest, OffersTheDefaultPresetsAndKeepsAStoredListAcrossStarts)
{
    // Each case swaps in a fresh store, with or without stored bytes, and lists the preset names
    // and icons the new manager offers.
    const struct {
        const char* name;
        std::optional<QByteArray> stored;  // none: the key is absent
        QStringList names;
        QStringList icons;
    } cases[] = {
        {"nothing stored", std::nullopt,
         {"Multi-Stage Triple", "Vertical Duplex", "Portrait Focus", "Edge Blending Master", "Default (Single)"},
         {"display.3", "rectangle.split.2x1", "rectangle.portrait", "squareshape.split.2x2", "display"}},
        {"an empty list", QByteArray("[]"),
         {"Multi-Stage Triple", "Vertical Duplex", "Portrait Focus", "Edge Blending Master", "Default (Single)"},
         {"display.3", "rectangle.split.2x1", "rectangle.portrait", "squareshape.split.2x2", "display"}},
        {"older entries", QByteArray(R"([{"presetName":"Left Wall","iconName":"display.2"},{"icon":"tv"}])"),
         {"Left Wall", "Custom Preset 2"},
         {"display.2", "tv"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults = platform::UserDefaults::temporary();
        if (c.stored) {
            ASSERT_TRUE(defaults->setData(keys::customOutputPresets, *c.stored).ok());
        }
        const auto manager = make();
        QStringList names;
        QStringList icons;
        for (const model::OutputPreset& preset : manager->outputPresets()) {
            names << preset.name;
            icons << preset.icon;
            // Every offered preset gets a non-null id, including the built-in ones.
            EXPECT_FALSE(preset.id.isNull());
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(icons, c.icons);
        // Offering writes nothing.
        EXPECT_EQ(defaults->dataValue(keys::customOutputPresets), c.stored);
    }

    // A list set is written as JSON and read back whole at the next start.
    defaults = platform::UserDefaults::temporary();
    // Two presets set in one assignment emit one change signal, are held as given, and are stored
    // as a JSON array whose entries use the "name" key.
    const std::vector<model::OutputPreset> mine = {
        {QUuid::createUuid(), QStringLiteral("Stage Left"), QStringLiteral("display")},
        {QUuid::createUuid(), QStringLiteral("Balcony"), QStringLiteral("rectangle.portrait")},
    };
    {
        const auto manager = make();
        QSignalSpy changed(manager.get(), &OutputRoutingManager::outputPresetsChanged);
        manager->setOutputPresets(mine);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(manager->outputPresets(), mine);
    }
    // The bytes are read after the manager is destroyed and without advancing the scheduler, so
    // this write does not wait on the scheduler's delay.
    const std::optional<QByteArray> written = defaults->dataValue(keys::customOutputPresets);
    ASSERT_TRUE(written);
    const QJsonArray list = QJsonDocument::fromJson(*written).array();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Stage Left"));
    // A manager built afterwards on the same store reads back the whole list, ids included.
    EXPECT_EQ(make()->outputPresets(), mine);
}

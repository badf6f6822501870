// The three settings blocks of a project, made from and applied to the
// managers that hold them.

#include "ProjectFakes.h"

#include "support/IsolatedErrorManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace tv::test {
namespace {

// Applies and makes the three settings blocks on the fakes and reads back the calls from the
// shared journal.
class ProjectSettingsBlocks : public ::testing::Test {
protected:
    ProjectSettingsBlocks() { world.settings.values.autoSaveInterval = 0; }
    std::unique_ptr<project::ProjectFileManager> make()
    {
        return std::make_unique<project::ProjectFileManager>(world.services(errors.manager()));
    }
    // The journal lines of one neighbour, in order.
    QStringList linesOf(const QString& prefix) const
    {
        QStringList lines;
        for (const auto& line : world.journal) {
            if (line.startsWith(prefix))
                lines << line;
        }
        return lines;
    }

    IsolatedErrorManager errors;
    ProjectWorld world;
};

TEST_F(ProjectSettingsBlocks, RoutingGridIsClampedAndUnknownTextsAreSkipped)
{
    auto manager = make();
    model::OutputRoutingConfig config;
    // Columns 0 comes out as 1 and rows 40 as 16 in the expected lines, so both are clamped rather
    // than passed on.
    config.canvasGridColumns = 0;
    config.canvasGridRows = 40;
    config.canvasDistributionMode = QStringLiteral("video wall");  // not a case's text
    config.warpMode = QStringLiteral("bezier");                     // differs in case only
    config.videoWallGravity = QStringLiteral("fill");
    config.edgeBlendPower = 2.2;
    // Bound indices left unset are written as "none". The unset screen index produces neither a
    // setSelectedScreenIndex nor an applyToneGeneratorSettings line, and both rejected texts are
    // missing from the list.
    manager->applyOutputRoutingConfig(config);
    EXPECT_EQ(linesOf(QStringLiteral("routing.")),
              (QStringList{"routing.setRestoringProject(1)", "routing.setSyphonBoundOutputIndex(none)",
                           "routing.setDeckLinkBoundOutputIndex(none)", "routing.setNdiBoundOutputIndex(none)",
                           "routing.setCanvasGridColumns(1)", "routing.setCanvasGridRows(16)",
                           "routing.setVideoWallGravity(fill)", "routing.setEdgeBlendPower(2.2)",
                           "routing.setRestoringProject(0)"}));
}

TEST_F(ProjectSettingsBlocks, RoutingApplyKeepsTheRestoringFlagItFound)
{
    auto manager = make();
    // In the grid test the apply opens and closes this flag itself; here it starts set, and the
    // apply is expected to leave it set.
    world.routing.restoring = true;
    manager->applyOutputRoutingConfig({});
    EXPECT_TRUE(world.routing.restoring) << "a second apply inside the open's window must not end it";
}

TEST_F(ProjectSettingsBlocks, RoutingAppliesEveryFieldInOrder)
{
    auto manager = make();
    model::OutputRoutingConfig config;
    config.syphonBoundOutputIndex = 0;
    config.deckLinkBoundOutputIndex = 1;
    config.ndiBoundOutputIndex = 2;
    config.selectedScreenIndex = 3;
    config.canvasDistributionMode = QStringLiteral("Split / Tile (Video Wall)");
    config.canvasResolutionPreset = QStringLiteral("Custom");
    config.customCanvasWidth = 3840;
    config.customCanvasHeight = 1080;
    config.canvasGridColumns = 2;
    config.canvasGridRows = 1;
    config.enableEdgeBlending = true;
    config.isKeystoneEnabled = true;
    config.warpMode = QStringLiteral("Bezier");
    config.showColorMatte = true;
    config.videoWallGravity = QStringLiteral("custom");
    config.videoWallCustomScaleX = 1.5;
    config.videoWallCustomScaleY = 0.5;
    config.edgeBlendLeftWidth = 10;
    config.edgeBlendRightWidth = 11;
    config.edgeBlendTopWidth = 12;
    config.edgeBlendBottomWidth = 13;
    // A power of 2.0 appears in the journal as "2".
    config.edgeBlendPower = 2.0;
    manager->applyOutputRoutingConfig(config);
    EXPECT_EQ(world.routing.settings, config) << "every field reached the routing";
    EXPECT_EQ(linesOf(QStringLiteral("routing.")),
              (QStringList{"routing.setRestoringProject(1)", "routing.setSyphonBoundOutputIndex(0)",
                           "routing.setDeckLinkBoundOutputIndex(1)", "routing.setNdiBoundOutputIndex(2)",
                           "routing.setSelectedScreenIndex(3)", "routing.applyToneGeneratorSettings",
                           "routing.setCanvasDistributionMode(Split / Tile (Video Wall))",
                           "routing.setCanvasResolutionPreset(Custom)", "routing.setCustomCanvasWidth(3840)",
                           "routing.setCustomCanvasHeight(1080)", "routing.setCanvasGridColumns(2)",
                           "routing.setCanvasGridRows(1)", "routing.setEnableEdgeBlending(1)",
                           "routing.setKeystoneEnabled(1)", "routing.setWarpMode(Bezier)",
                           "routing.setShowColorMatte(1)", "routing.setVideoWallGravity(custom)",
                           "routing.setVideoWallCustomScaleX(1.5)", "routing.setVideoWallCustomScaleY(0.5)",
                           "routing.setEdgeBlendLeftWidth(10)", "routing.setEdgeBlendRightWidth(11)",
                           "routing.setEdgeBlendTopWidth(12)", "routing.setEdgeBlendBottomWidth(13)",
                           "routing.setEdgeBlendPower(2)", "routing.setRestoringProject(0)"}));
}

TEST_F(ProjectSettingsBlocks, ControlIgnoresZeroPortsAndEmptyAddressAndSetsRoleLast)
{
    auto manager = make();
    model::ExternalControlConfig config;
    config.oscServerPort = 0;
    config.oscServerEnabled = true;
    // The empty peer address and zero ports produce no calls. The enabled switch, auto takeover
    // and role are still applied, with the role last.
    config.stageSyncPeerIPAddress = QString();
    config.stageSyncPort = 0;
    config.stageSyncAutoTakeoverEnabled = true;
    config.stageSyncRole = QStringLiteral("Master (Primary)");
    manager->applyExternalControlConfig(config);
    EXPECT_EQ(world.journal, (QStringList{"control.setOSCEnabled(1)", "sync.setAutoTakeoverEnabled(1)",
                                          "sync.setRole(Master (Primary))"}));
}

TEST_F(ProjectSettingsBlocks, ControlAppliesPortBeforeSwitchAndEveryStepInOrder)
{
    auto manager = make();
    model::ExternalControlConfig config;
    config.oscServerPort = 9001;
    config.oscServerEnabled = true;
    config.isTimecodeChaseEnabled = true;
    config.ltcEngineEnabled = false;
    config.artNetEnabled = true;
    config.artNetUniverse = 4;
    config.artNetMappings = std::vector<model::ArtNetDMXMapping>(2);
    config.midiEnabled = true;
    config.stageSyncPeerIPAddress = QStringLiteral("10.0.0.2");
    config.stageSyncPort = 7000;
    config.stageSyncAutoTakeoverEnabled = false;
    // The role matches a known text only when its case matches, so no sync.setRole line is
    // expected.
    config.stageSyncRole = QStringLiteral("backup (hot standby)");  // case differs: ignored
    manager->applyExternalControlConfig(config);
    // The whole journal is compared: control steps precede sync steps, and the port is set before
    // the server is switched on.
    EXPECT_EQ(world.journal,
              (QStringList{"control.setOSCServerPort(9001)", "control.setOSCEnabled(1)",
                           "control.setTimecodeChaseEnabled(1)", "control.setLTCEnabled(0)",
                           "control.setArtNetEnabled(1)", "control.setArtNetUniverse(4)",
                           "control.setArtNetMappings(2)", "control.setMIDIEnabled(1)",
                           "sync.setPeerIPAddress(10.0.0.2)", "sync.setSyncPort(7000)",
                           "sync.setAutoTakeoverEnabled(0)"}));
}

TEST_F(ProjectSettingsBlocks, ControlBlockSavesWhetherServersRunNotTheWish)
{
    auto manager = make();
    // The block records that the server is not running, not what was asked for.
    world.control.oscRunning = false;  // its port was taken
    world.control.oscPort = 8000;
    world.stageSync.currentRole = model::SyncRedundancyRole::backup;
    const auto block = manager->makeExternalControlConfig();
    ASSERT_TRUE(block);
    EXPECT_EQ(block->oscServerEnabled, std::optional<bool>(false));
    EXPECT_EQ(block->oscServerPort, std::optional<quint16>(8000));
    // The backup role is saved as its display text.
    EXPECT_EQ(block->stageSyncRole, std::optional<QString>(QStringLiteral("Backup (Hot Standby)")));
}

TEST_F(ProjectSettingsBlocks, ThemeDifferingInCaseIsIgnoredAndAutoSaveComesLast)
{
    auto manager = make();
    model::ProjectSettingsConfig config;
    // "dark mode" matches a known theme only when its case differs, so it is skipped.
    config.appTheme = QStringLiteral("dark mode");
    config.autoSaveInterval = 7;
    manager->applyProjectSettingsConfig(config);
    ASSERT_FALSE(world.journal.isEmpty());
    EXPECT_FALSE(world.journal.front().startsWith(QStringLiteral("settings.setAppTheme")));
    EXPECT_EQ(world.journal.back(), QStringLiteral("settings.setAutoSaveInterval(7)"));
    // Twelve lines are expected for this block, with the auto-save interval last.
    EXPECT_EQ(world.journal.size(), 12);
    // A nonzero restored interval, 7 here, leaves the manager with an auto-save timer.
    EXPECT_TRUE(manager->hasAutoSaveTimer()) << "the restored interval arms auto-save";

    config.appTheme = QStringLiteral("Sunset");
    world.journal.clear();
    manager->applyProjectSettingsConfig(config);
    // When the theme is accepted, it is the first step of the block.
    EXPECT_EQ(world.journal.front(), QStringLiteral("settings.setAppTheme(Sunset)"));
}

TEST_F(ProjectSettingsBlocks, WithoutTheHubMakeGivesNoBlockAndApplyDoesNothing)
{
    auto services = world.services(errors.manager());
    // With no hub, every make returns nothing and both applies leave the journal empty, even for a
    // block with a field set.
    services.hub = nullptr;
    project::ProjectFileManager manager(services);
    EXPECT_FALSE(manager.makeProjectSettingsConfig());
    EXPECT_FALSE(manager.makeExternalControlConfig());
    EXPECT_FALSE(manager.makeOutputRoutingConfig());
    manager.applyOutputRoutingConfig(model::OutputRoutingConfig{});
    model::ExternalControlConfig control;
    control.oscServerEnabled = true;
    manager.applyExternalControlConfig(control);
    EXPECT_TRUE(world.journal.isEmpty());
}

}  // namespace
}  // namespace tv::test

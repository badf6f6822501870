/*
 * Converts a whole project between its JSON object and ProjectData: a version number, the cue list
 * under "items", and seven optional sections such as canvas displays, watchfolders and routing
 * settings. fromJson reads every key through one reader and builds the value only if all reads
 * succeeded; toJson writes the version, the cues and each section that is present.
 */
#include "model/ProjectData.h"

namespace tv::model {

namespace {

constexpr QLatin1StringView kProjectDataVersion("version");
constexpr QLatin1StringView kItems("items");
constexpr QLatin1StringView kCanvasDisplays("canvasDisplays");
constexpr QLatin1StringView kWatchfolders("watchfolders");
constexpr QLatin1StringView kStageCompositorTimeline("stageCompositorTimeline");
constexpr QLatin1StringView kStageCompositorState("stageCompositorState");
constexpr QLatin1StringView kProjectSettings("projectSettings");
constexpr QLatin1StringView kExternalControlSettings("externalControlSettings");
constexpr QLatin1StringView kOutputRoutingSettings("outputRoutingSettings");

}  // namespace

ProjectData::ProjectData(qint64 version, std::vector<PlaylistItem> items,
                         std::optional<std::vector<CanvasDisplayConfig>> canvasDisplays,
                         std::optional<std::vector<WatchfolderConfig>> watchfolders,
                         std::optional<CompositionTimeline> stageCompositorTimeline,
                         std::optional<StageCompositorStateConfig> stageCompositorState,
                         std::optional<ProjectSettingsConfig> projectSettings,
                         std::optional<ExternalControlConfig> externalControlSettings,
                         std::optional<OutputRoutingConfig> outputRoutingSettings)
    : version_(version),
      items_(std::move(items)),
      canvasDisplays_(std::move(canvasDisplays)),
      watchfolders_(std::move(watchfolders)),
      stageCompositorTimeline_(std::move(stageCompositorTimeline)),
      stageCompositorState_(std::move(stageCompositorState)),
      projectSettings_(std::move(projectSettings)),
      externalControlSettings_(std::move(externalControlSettings)),
      outputRoutingSettings_(std::move(outputRoutingSettings))
{
}

Result<ProjectData> ProjectData::fromJson(const QJsonObject& object)
{
    json::ObjectReader reader(object);
    // A document without a version is treated as current. The number is only stored here, never
    // compared with kCurrentVersion.
    const qint64 version = reader.value<qint64>(kProjectDataVersion, kCurrentVersion);
    // A missing "items" key fails the load, while an empty array gives an empty playlist.
    auto items = reader.required<std::vector<PlaylistItem>>(kItems);
    auto canvasDisplays = reader.optional<std::vector<CanvasDisplayConfig>>(kCanvasDisplays);
    auto watchfolders = reader.optional<std::vector<WatchfolderConfig>>(kWatchfolders);
    // Held by value here, unlike a cue's composition, which sits behind a shared pointer.
    auto timeline = reader.optional<CompositionTimeline>(kStageCompositorTimeline);
    auto state = reader.optional<StageCompositorStateConfig>(kStageCompositorState);
    auto settings = reader.optional<ProjectSettingsConfig>(kProjectSettings);
    auto control = reader.optional<ExternalControlConfig>(kExternalControlSettings);
    auto routing = reader.optional<OutputRoutingConfig>(kOutputRoutingSettings);
    // No partial project is returned: either every section read cleanly or the first reported
    // failure comes back.
    if (!reader.ok())
        return reader.failure();
    return ProjectData(version, std::move(items), std::move(canvasDisplays), std::move(watchfolders),
                       std::move(timeline), std::move(state), std::move(settings), std::move(control),
                       std::move(routing));
}

Result<QJsonObject> ProjectData::toJson() const
{
    json::ObjectWriter writer;
    // Writes the stored version, not kCurrentVersion, so the number read from a document is saved
    // back unchanged.
    writer.put(kProjectDataVersion, version_);
    writer.put(kItems, items_);
    // An absent section is left out and reads back as absent, keeping "not set" apart from an
    // empty list or a default config.
    writer.putOptional(kCanvasDisplays, canvasDisplays_);
    writer.putOptional(kWatchfolders, watchfolders_);
    writer.putOptional(kStageCompositorTimeline, stageCompositorTimeline_);
    writer.putOptional(kStageCompositorState, stageCompositorState_);
    writer.putOptional(kProjectSettings, projectSettings_);
    writer.putOptional(kExternalControlSettings, externalControlSettings_);
    writer.putOptional(kOutputRoutingSettings, outputRoutingSettings_);
    return writer.finishObject();
}

}  // namespace tv::model

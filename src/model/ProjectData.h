#pragma once
// ProjectData: the root of a project document: the cue list and, as optional
// blocks, the canvas displays, watch folders, stage composition with the
// compositor's editing state, project settings, external-control settings
// and output-routing settings. Only `items` is required; a missing or null
// `version` reads as 1 and is never inspected. An absent block is left out
// when encoding and differs from an empty one. Any failure inside a present
// block fails the whole document. Immutable once built; any thread.

#include "model/CanvasDisplayConfig.h"
#include "model/CompositionTimeline.h"
#include "model/ExternalControlConfig.h"
#include "model/JsonCoding.h"
#include "model/OutputRoutingConfig.h"
#include "model/PlaylistItem.h"
#include "model/ProjectSettingsConfig.h"
#include "model/Result.h"
#include "model/StageCompositorStateConfig.h"
#include "model/WatchfolderConfig.h"

#include <QJsonObject>
#include <QJsonValue>

#include <optional>
#include <vector>

namespace tv::model {

class ProjectData {
public:
    // The version the document service writes.
    static constexpr qint64 kCurrentVersion = 1;

    // An empty project: version 1, no cues, every block absent.
    ProjectData() = default;
    ProjectData(qint64 version, std::vector<PlaylistItem> items,
                std::optional<std::vector<CanvasDisplayConfig>> canvasDisplays,
                std::optional<std::vector<WatchfolderConfig>> watchfolders,
                std::optional<CompositionTimeline> stageCompositorTimeline,
                std::optional<StageCompositorStateConfig> stageCompositorState,
                std::optional<ProjectSettingsConfig> projectSettings,
                std::optional<ExternalControlConfig> externalControlSettings,
                std::optional<OutputRoutingConfig> outputRoutingSettings);

    [[nodiscard]] qint64 version() const { return version_; }
    [[nodiscard]] const std::vector<PlaylistItem>& items() const { return items_; }  // cue-list order
    [[nodiscard]] const std::optional<std::vector<CanvasDisplayConfig>>& canvasDisplays() const
    {
        return canvasDisplays_;
    }
    [[nodiscard]] const std::optional<std::vector<WatchfolderConfig>>& watchfolders() const { return watchfolders_; }
    [[nodiscard]] const std::optional<CompositionTimeline>& stageCompositorTimeline() const
    {
        return stageCompositorTimeline_;
    }
    [[nodiscard]] const std::optional<StageCompositorStateConfig>& stageCompositorState() const
    {
        return stageCompositorState_;
    }
    [[nodiscard]] const std::optional<ProjectSettingsConfig>& projectSettings() const { return projectSettings_; }
    [[nodiscard]] const std::optional<ExternalControlConfig>& externalControlSettings() const
    {
        return externalControlSettings_;
    }
    [[nodiscard]] const std::optional<OutputRoutingConfig>& outputRoutingSettings() const
    {
        return outputRoutingSettings_;
    }

    friend bool operator==(const ProjectData&, const ProjectData&) = default;

    [[nodiscard]] static Result<ProjectData> fromJson(const QJsonObject& object);
    [[nodiscard]] Result<QJsonObject> toJson() const;

private:
    qint64 version_ = kCurrentVersion;
    std::vector<PlaylistItem> items_;
    std::optional<std::vector<CanvasDisplayConfig>> canvasDisplays_;
    std::optional<std::vector<WatchfolderConfig>> watchfolders_;
    std::optional<CompositionTimeline> stageCompositorTimeline_;
    std::optional<StageCompositorStateConfig> stageCompositorState_;
    std::optional<ProjectSettingsConfig> projectSettings_;
    std::optional<ExternalControlConfig> externalControlSettings_;
    std::optional<OutputRoutingConfig> outputRoutingSettings_;
};

}  // namespace tv::model

// A whole project embedded in another document (the session-recovery
// snapshot keeps one under "projectData").
template <>
struct tv::model::json::Coding<tv::model::ProjectData> {
    static Result<ProjectData> decode(const QJsonValue& value)
    {
        auto object = expectObject(value);
        if (!object)
            return object.failure();
        return ProjectData::fromJson(*object);
    }
    static Result<QJsonValue> encode(const ProjectData& project)
    {
        auto object = project.toJson();
        if (!object)
            return object.failure();
        return QJsonValue(*object);
    }
};

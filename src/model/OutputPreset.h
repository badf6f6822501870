#pragma once
// OutputPreset: one named preset of the output patch bay. All three keys are
// required in JSON. The routing manager keeps the list as JSON under the user
// default "customOutputPresets"; readStoredList turns whatever is stored
// there into a usable list, reading older entries key by key and falling
// back to the five default presets. Plain value, any thread.

#include "model/Result.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <vector>

namespace tv::model {

struct OutputPreset {
    QUuid id;  // a new preset gets a new random UUID
    QString name;
    QString icon;  // name of the symbol shown with it

    friend bool operator==(const OutputPreset&, const OutputPreset&) = default;

    [[nodiscard]] static Result<OutputPreset> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;

    // The five presets offered when none are stored, each with a new id.
    [[nodiscard]] static std::vector<OutputPreset> defaultPresets();

    // The stored list. When it does not decode as a list of presets, each
    // object entry is read on its own: name from "name" or "presetName", else
    // "Custom Preset " and the entry's 1-based position; icon from "icon" or
    // "iconName", else "display"; id from its UUID text, else a new one.
    // When nothing usable is stored (no value, not a list, no entries), the
    // default presets.
    [[nodiscard]] static std::vector<OutputPreset> readStoredList(const QJsonValue& stored);
    // The same for the stored JSON text; text that does not parse counts as
    // nothing stored.
    [[nodiscard]] static std::vector<OutputPreset> readStoredList(const QByteArray& storedJson);
};

}  // namespace tv::model

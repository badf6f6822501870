#pragma once
// ToneGeneratorSettingsCardView: the line-up tone: active or muted, eight
// tone types, four reference levels and four channel routings. Keeps no
// state: every chip reads and writes the audio engine's tone properties,
// whose setters store and re-apply the tone at once. Choosing a tone type
// also unmutes, after the type is set, so the tone starts with the new
// type. Main thread only.

#include "ui/outputsettings/CardButton.h"
#include "ui/outputsettings/CardLook.h"
#include "ui/outputsettings/RefreshGate.h"

#include <QList>

namespace tv::audio {
class AudioEngine;
}

namespace tv::ui {

class ToneGeneratorSettingsCardView final : public CardFrame {
    Q_OBJECT

public:
    explicit ToneGeneratorSettingsCardView(audio::AudioEngine& engine, QWidget* parent = nullptr);

    void refresh();

    [[nodiscard]] CardButton* activeSwitch() const { return active_; }
    // In table order: 8 types, 4 levels, 4 channels.
    [[nodiscard]] const QList<CardButton*>& typeChips() const { return types_; }
    [[nodiscard]] const QList<CardButton*>& levelChips() const { return levels_; }
    [[nodiscard]] const QList<CardButton*>& channelChips() const { return channels_; }
    [[nodiscard]] static bool isSelectedLook(const CardButton& chip);

private:
    audio::AudioEngine& engine_;
    RefreshGate gate_;
    CardHeader* header_ = nullptr;
    CardButton* active_ = nullptr;
    QList<CardButton*> types_;
    QList<CardButton*> levels_;
    QList<CardButton*> channels_;
};

}  // namespace tv::ui

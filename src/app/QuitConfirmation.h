#pragma once
// Whether quitting or closing the main window would lose something: unsaved
// changes of the show or the stage compositor, or a show on the air (a cue
// live, Show Mode locked, the output windows open). With the texts and
// buttons of the one alert that asks. Main thread only (evaluate); the
// rest are pure.

#include <QString>
#include <QStringList>

namespace tv::playout {
class PlaylistManager;
}

namespace tv::app {

enum class QuitChoice { save, discard, cancel };

struct QuitConfirmation {
    bool hasUnsavedChanges = false;
    bool isShowActive = false;

    // The compositor is asked only when the show itself is clean.
    [[nodiscard]] static QuitConfirmation evaluate(playout::PlaylistManager& manager);
    [[nodiscard]] bool needsQuestion() const { return hasUnsavedChanges || isShowActive; }

    friend bool operator==(const QuitConfirmation&, const QuitConfirmation&) = default;
};

struct QuitAlert {
    QString message;
    QString informativeText;
    QStringList buttons;    // left to right as they read
    int defaultButton = 0;  // what Return presses: Cancel while a show runs
};

// The alert for a confirmation that needs a question.
[[nodiscard]] QuitAlert quitAlert(const QuitConfirmation& confirmation);
// The choice a pressed button means; any other index cancels.
[[nodiscard]] QuitChoice quitChoice(const QuitConfirmation& confirmation, int buttonIndex);

}  // namespace tv::app

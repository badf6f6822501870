#pragma once
// PreviewVideoMonitorView: the preview monitor of the main window. The cue
// selected in the cue list (the one the next GO fires) on a 16:9 surface:
// the preview player's video, a still, the audio placeholder, the wait or
// composition placeholder, "MEDIA FILE MISSING" for a cue whose media was
// not found, or "NO CUE LOADED"; below it GOTO IN, SET IN,
// the preview transport, SET OUT, GOTO OUT, the scrub bar, and the cue's
// name with the preview time. It keeps no state: everything is read from
// the hub at each change, every action goes to the engine, the state
// machine or the cue-list controller. Main thread only.

#include "ui/PanelServices.h"
#include "ui/common/SymbolIcon.h"

#include <QColor>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <array>
#include <map>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QToolButton;

namespace tv::ui {

class MonitorsViewModel;
class PreviewProgressBar;
class PreviewTimecodeView;

class PreviewVideoMonitorView final : public QWidget {
    Q_OBJECT

public:
    // What the surface shows.
    enum class Content { noCue, video, image, audio, wait, composition, missing };

    // `viewModel` and the services it holds must outlive the view.
    explicit PreviewVideoMonitorView(MonitorsViewModel& viewModel, QWidget* parent = nullptr);
    ~PreviewVideoMonitorView() override;

    [[nodiscard]] Content content() const { return content_; }
    [[nodiscard]] QWidget* surface() const;
    [[nodiscard]] QWidget* contentWidget() const { return contentWidget_; }
    [[nodiscard]] QPushButton* gotoInButton() const { return gotoIn_; }
    [[nodiscard]] QPushButton* setInButton() const { return setIn_; }
    [[nodiscard]] QPushButton* setOutButton() const { return setOut_; }
    [[nodiscard]] QPushButton* gotoOutButton() const { return gotoOut_; }
    [[nodiscard]] QToolButton* muteButton() const { return mute_; }
    [[nodiscard]] QToolButton* playButton() const { return play_; }
    [[nodiscard]] QToolButton* pauseButton() const { return pause_; }
    [[nodiscard]] QWidget* pointsRow() const { return pointsRow_; }
    [[nodiscard]] PreviewProgressBar* progressBar() const { return bar_; }
    [[nodiscard]] QString nameText() const;

    // Reads the hub now (what the next turn would do).
    void refresh();

    // The buttons' actions.
    void gotoIn();
    void gotoOut();
    void setInPoint();
    void setOutPoint();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class Surface;
    class Header;
    class NameRow;

    void rebuildContent();
    void setSymbol(QToolButton* button, Symbol symbol, const QColor& colour);

    MonitorsViewModel& vm_;
    const PanelServices& services_;
    Header* header_ = nullptr;
    Surface* surface_ = nullptr;
    QWidget* contentWidget_ = nullptr;
    QWidget* pointsRow_ = nullptr;
    QPushButton* gotoIn_ = nullptr;
    QPushButton* setIn_ = nullptr;
    QPushButton* setOut_ = nullptr;
    QPushButton* gotoOut_ = nullptr;
    QWidget* transport_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* play_ = nullptr;
    QToolButton* pause_ = nullptr;
    QToolButton* mute_ = nullptr;
    QToolButton* forward_ = nullptr;
    PreviewProgressBar* bar_ = nullptr;
    QLabel* name_ = nullptr;
    PreviewTimecodeView* timecode_ = nullptr;
    Content content_ = Content::noCue;
    // What the surface was built for: another cue, kind, file or player rebuilds it.
    std::optional<QUuid> shownID_;
    QUrl shownURL_;
    const void* shownPlayer_ = nullptr;
    bool shownThumbnail_ = false;
    // What is drawn now: the panel's surface, plate and border colours, and
    // each transport button's symbol and colour.
    std::array<QColor, 3> paintedColours_;
    std::map<const QToolButton*, std::pair<Symbol, QRgb>> shownSymbols_;
};

}  // namespace tv::ui

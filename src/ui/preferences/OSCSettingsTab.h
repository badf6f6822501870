#pragma once
// The OSC settings tab: the command listener (switch, port, state, the
// senders admitted from routed networks), the reference of the addresses
// we answer, the controller profile export and the status feedback sender.
// It owns nothing but the two port texts being typed; a port is applied
// only by its button, and a text that does not read is never applied.
// Main thread only.

#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/SettingsTabKit.h"

#include <QPointer>

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace tv::control {
class ExternalControlManager;
}

namespace tv::ui {

// Both port texts from the live listener and sender.
void fillOSCPortTexts(OSCPortTexts& texts, control::ExternalControlManager& manager);

class OSCSettingsTab final : public SettingsTab {
    Q_OBJECT

public:
    static constexpr const char* kExportFileName = "TessaroVanta_Companion.companionconfig";
    // Asks for the file to export to and calls back with its path (empty:
    // cancelled), later or at once.
    using ExportFileChooser = std::function<void(QWidget* parent, std::function<void(const QString& path)> done)>;

    // `texts`: the window's, edited in place and outliving the tab; none:
    // the tab's own, filled from the server when it is first shown.
    OSCSettingsTab(const PanelServices& services, control::ExternalControlManager& manager,
                   OSCPortTexts* texts = nullptr, QWidget* parent = nullptr);

    void setExportFileChooser(ExportFileChooser chooser) { chooseExportFile_ = std::move(chooser); }
    // Fills both port fields from the server and the sender.
    void fillPortTexts();
    [[nodiscard]] NumberTextField* portField() const { return portField_; }
    [[nodiscard]] NumberTextField* feedbackPortField() const { return feedbackPortField_; }

    void applyPort();
    void applyFeedbackPort();
    void exportCompanionProfile(const QString& path);

protected:
    void refresh() override;
    void showEvent(QShowEvent* event) override;

private:
    void showCompanionExportPanel();
    void commitAllowedSenders();

    Guarded<control::ExternalControlManager> manager_;
    ExportFileChooser chooseExportFile_;
    QCheckBox* serverToggle_ = nullptr;
    NumberTextField* portField_ = nullptr;
    QLineEdit* allowedSenders_ = nullptr;
    QLabel* statusDot_ = nullptr;
    QLabel* statusText_ = nullptr;
    QCheckBox* feedbackToggle_ = nullptr;
    QLineEdit* feedbackIP_ = nullptr;
    NumberTextField* feedbackPortField_ = nullptr;
    OSCPortTexts* lentTexts_ = nullptr;
    bool filled_ = false;
};

}  // namespace tv::ui

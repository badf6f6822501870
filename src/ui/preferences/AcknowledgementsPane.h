#pragma once
// The Acknowledgements pane: the trademark and format credits, and one
// card per linked component with its licence badge; a filter; one card
// expanded at a time with its full notice and "Copy License", which reads
// "Copied" for two seconds after a copy. Its state (filter, expanded row,
// copied mark) lives as long as the pane. Main thread only.

#include "ui/preferences/PreferencesPane.h"
#include "ui/preferences/PreferencesRules.h"

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace tv::platform {
class StepScheduler;
}

namespace tv::ui {

class AcknowledgementsPane final : public PreferencesPane {
    Q_OBJECT

public:
    static constexpr const char* kCopyTitle = "Copy License";
    static constexpr const char* kCopiedTitle = "Copied";
    static constexpr std::chrono::seconds kCopiedFor{2};
    static constexpr const char* kNDIWebsite = "https://ndi.video";
    static constexpr const char* kOpenLicenseTitle = "Open libndi_licenses.txt";
    static constexpr const char* kRevealTitle = "Show in File Manager";
    static constexpr const char* kNoLicenseFileTip = "No libndi_licenses.txt lies beside the NDI runtime.";

    // `steps` (not owned) times the "Copied" mark; none: the event loop's timers.
    AcknowledgementsPane(PreferencesViewModel& model, platform::StepScheduler* steps, QWidget* parent = nullptr);
    ~AcknowledgementsPane() override;

    [[nodiscard]] QLineEdit* filterField() const { return filter_; }
    [[nodiscard]] QToolButton* clearFilterButton() const { return clearFilter_; }
    [[nodiscard]] QLabel* countPill() const { return count_; }
    // The ids of the rows shown, in order.
    [[nodiscard]] QStringList shownIds() const;
    [[nodiscard]] const std::optional<QString>& expandedId() const { return expandedId_; }
    [[nodiscard]] const std::optional<QString>& copiedId() const { return copiedId_; }
    // The header line of a row, which expands and collapses it.
    [[nodiscard]] QWidget* rowHeader(const QString& id) const;
    [[nodiscard]] QLabel* badge(const QString& id) const;
    [[nodiscard]] QPushButton* copyButton(const QString& id) const;
    [[nodiscard]] QPlainTextEdit* noticeView(const QString& id) const;
    // The NDI row's file buttons; null until the row is first expanded.
    [[nodiscard]] QPushButton* openLicenseButton() const;
    [[nodiscard]] QPushButton* revealButton() const;

    void toggleExpanded(const QString& id);
    void copyNotice(const QString& id);

private:
    struct Row;
    QWidget* makeTrademarkCard();
    QWidget* makeCreditsCard();
    QWidget* makeFilterBar();
    void makeRow(const preferences_rules::ThirdPartyComponent& component, QWidget* parent);
    void makeDetail(Row& row);
    void applyFilter();
    void showExpansion();
    void showCopied();
    [[nodiscard]] Row* find(const QString& id) const;

    platform::StepScheduler* steps_;
    std::unique_ptr<platform::StepScheduler> ownSteps_;
    QLineEdit* filter_ = nullptr;
    QToolButton* clearFilter_ = nullptr;
    QLabel* count_ = nullptr;
    std::vector<std::unique_ptr<Row>> rows_;
    std::optional<QString> expandedId_;
    std::optional<QString> copiedId_;
};

}  // namespace tv::ui

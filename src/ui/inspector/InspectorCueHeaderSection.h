#pragma once
// InspectorCueHeaderSection: the card at the top of the inspector: kind,
// format, duration, file name and size of one cue with the missing-media
// panel, or the summary of a multiple selection. The file size is read
// once per cue and URL, not at each redraw. Main thread only.

#include "ui/inspector/InspectorSection.h"

#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace tv::ui::inspector {

class WrappingValueLabel;

class InspectorCueHeaderSection final : public InspectorSection {
    Q_OBJECT

public:
    // `reachable`: the cached reachability of a cue's media, none without an entry.
    using Reachability = std::function<std::optional<bool>(const QUuid&)>;

    InspectorCueHeaderSection(Reachability reachable, QWidget* parent = nullptr);
    void refresh(const InspectorContext& context) override;

Q_SIGNALS:
    void relinkRequested(const QUuid& cue);
    void locateShowFolderRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showSingle(const InspectorContext& context);
    void showMulti(const InspectorContext& context);
    [[nodiscard]] std::optional<qint64> fileSize(const QUuid& cue, const QUrl& url);

    Reachability reachable_;
    QWidget* single_ = nullptr;
    QWidget* multi_ = nullptr;
    QLabel* type_ = nullptr;
    WrappingValueLabel* format_ = nullptr;
    QLabel* duration_ = nullptr;
    QLabel* fileName_ = nullptr;
    QLabel* size_ = nullptr;
    QWidget* missing_ = nullptr;
    QLabel* selection_ = nullptr;
    WrappingValueLabel* kinds_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* batchNotice_ = nullptr;
    QList<QWidget*> dividers_;
    QUuid shownCue_;
    bool isMulti_ = false;
    QColor outline_;
    QColor background_;
    // The size read for this cue and URL.
    QUuid sizeCue_;
    QUrl sizeUrl_;
    std::optional<qint64> sizeBytes_;
};

}  // namespace tv::ui::inspector

#include "project/PanelAdditions.h"

#include "media/ImageSequenceDetector.h"
#include "project/CueAdder.h"

#include <QFileInfo>

namespace tv::project {

namespace {

using media::ImageSequenceDetector;

void appendSequences(std::vector<PanelAddition>& additions, std::vector<model::ImageSequenceDescriptor> sequences)
{
    for (auto& sequence : sequences)
        additions.push_back(PanelAddition{std::move(sequence), {}});
}

bool isFolder(const QUrl& url) { return url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir(); }

}  // namespace

std::vector<PanelAddition> additionsFromMediaPanel(const std::vector<QUrl>& chosen)
{
    auto grouping = ImageSequenceDetector::groupSequences(chosen, CueAdder::kSequenceFrameRate);
    std::vector<PanelAddition> additions;
    appendSequences(additions, std::move(grouping.sequences));
    for (const QUrl& url : grouping.remainingFiles) {
        if (isFolder(url)) {
            auto inside = ImageSequenceDetector::scanDirectory(url, CueAdder::kSequenceFrameRate);
            if (!inside.empty()) {
                appendSequences(additions, std::move(inside));
                continue;
            }
        }
        additions.push_back(PanelAddition{std::nullopt, url});
    }
    return additions;
}

std::vector<PanelAddition> additionsFromSequencePanel(const std::vector<QUrl>& chosen)
{
    auto grouping = ImageSequenceDetector::groupSequences(chosen, CueAdder::kSequenceFrameRate);
    std::vector<PanelAddition> additions;
    if (!grouping.sequences.empty()) {
        appendSequences(additions, std::move(grouping.sequences));
        return additions;
    }
    for (const QUrl& url : chosen) {
        if (isFolder(url)) {
            appendSequences(additions, ImageSequenceDetector::scanDirectory(url, CueAdder::kSequenceFrameRate));
        } else if (auto sequence = ImageSequenceDetector::detectSequence(url, CueAdder::kSequenceFrameRate)) {
            additions.push_back(PanelAddition{std::move(sequence), {}});
        } else {
            additions.push_back(PanelAddition{std::nullopt, url});
        }
    }
    return additions;
}

}  // namespace tv::project

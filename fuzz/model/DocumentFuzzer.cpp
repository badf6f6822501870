// Feeds arbitrary bytes to the project and composition document decoders.
// A document that decodes must encode, and the encoded form must decode to
// an equal value: anything else is a finding.

#include "model/CompositionProjectData.h"
#include "model/ProjectData.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

template <typename Document>
void roundTrip(const QJsonObject& object, const char* what)
{
    auto decoded = Document::fromJson(object);
    if (!decoded)
        return;
    auto encoded = decoded->toJson();
    if (!encoded) {
        // Decoding accepted a value that encoding refuses: the saved show
        // could never be written back.
        std::fprintf(stderr, "%s decoded but cannot be encoded: %s\n", what, qPrintable(encoded.error()));
        std::abort();
    }
    // Through text, as a saved file would be.
    const QByteArray text = QJsonDocument(*encoded).toJson(QJsonDocument::Compact);
    auto again = Document::fromJson(QJsonDocument::fromJson(text).object());
    if (!again) {
        std::fprintf(stderr, "%s written by us does not read back: %s\n", what, qPrintable(again.error()));
        std::abort();
    }
    if (!(*again == *decoded)) {
        std::fprintf(stderr, "%s changed through a save and load\n", what);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    const QJsonObject object = document.object();
    roundTrip<tv::model::ProjectData>(object, "project");
    roundTrip<tv::model::CompositionProjectData>(object, "composition");
    return 0;
}

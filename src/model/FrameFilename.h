#pragma once
// FrameFilename: what the name of one frame file of a numbered image
// sequence says: base, separator, frame number, digit count and extension.
// The one reader of frame names: the sequence detector groups files by it
// and a sequence finds the file of a frame number by it, so the two always
// agree on which number a file holds. Plain value, any thread.

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

class QUrl;

namespace tv::model {

struct FrameFilename {
    QString baseName;               // before the separator and digits; may be empty
    QString separator;              // "_", "." or "-" directly before the digits, or empty
    std::int64_t frameNumber = 0;
    std::int64_t digitPadding = 0;  // number of digits, leading zeros included
    QString fileExtension;          // without the dot, case as in the name

    // A frame name is a stem that ends in decimal digits and an extension of
    // SupportedMediaFormats::imageSequenceExtensions (any case); digits
    // beyond the signed 64-bit range make no frame name.
    [[nodiscard]] static std::optional<FrameFilename> parse(QStringView name);
    // The name of the file `url` names: its last path component, a trailing
    // slash ignored.
    [[nodiscard]] static QString nameOf(const QUrl& url);

    friend bool operator==(const FrameFilename&, const FrameFilename&) = default;
};

}  // namespace tv::model

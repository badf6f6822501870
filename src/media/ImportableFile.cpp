/*
 * Checks a URL before import, in a fixed order: local, exists, not a folder, a regular file, a
 * supported extension, and openable for reading. It returns the phrase for the first check that
 * fails. stat runs before the extension test, so a missing or folder path is reported as such and
 * not as an unsupported type.
 */
#include "media/ImportableFile.h"

#include "model/SupportedMediaFormats.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tv::media {

namespace {

using namespace Qt::Literals::StringLiterals;

bool hasSupportedExtension(const QString& path)
{
    // suffix() is the text after the last dot, so "Show.Final.MOV" gives "mov".
    const QString extension = QFileInfo(path).suffix().toLower();
    return model::SupportedMediaFormats::videoExtensions().contains(extension) ||
           model::SupportedMediaFormats::audioExtensions().contains(extension) ||
           model::SupportedMediaFormats::imageExtensions().contains(extension);
}

}  // namespace

model::Result<void> checkImportableFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return model::fail(u"it is not a local file"_s);
    const QString path = url.toLocalFile();
    // stat and open take the path in the file system's 8-bit encoding.
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (::stat(encoded.constData(), &status) != 0)
        return model::fail(u"it cannot be found"_s);
    if (S_ISDIR(status.st_mode))
        return model::fail(u"it is a folder"_s);
    if (!S_ISREG(status.st_mode))
        return model::fail(u"it is not a regular file"_s);
    if (!hasSupportedExtension(path))
        return model::fail(u"its type is not supported"_s);
    // Non-blocking: the file was a regular file a moment ago, but it may have been replaced since.
    const int descriptor = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // The descriptor is closed at once; only whether the file opens is checked.
    if (descriptor < 0)
        return model::fail(u"it cannot be read"_s);
    ::close(descriptor);
    return {};
}

}  // namespace tv::media

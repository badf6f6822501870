/*
 * Holds each extension list in a function-local static set, which is built on the first call and
 * then returned by reference. The language runs that first construction once, even when several
 * threads make the first call together. Lookups are exact string matches, so each set lists every
 * spelling it accepts.
 */
#include "model/SupportedMediaFormats.h"

namespace tv::model {

const QSet<QString>& SupportedMediaFormats::videoExtensions()
{
    // Entries are lower case and have no dot, so "MP4" or ".mp4" misses unless the caller first
    // strips the dot and lower-cases it.
    static const QSet<QString> set{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v"),
                                   QStringLiteral("mpg"), QStringLiteral("mpeg")};
    return set;
}

const QSet<QString>& SupportedMediaFormats::audioExtensions()
{
    // Both "aif" and "aiff" are listed, because each spelling is matched literally.
    static const QSet<QString> set{QStringLiteral("mp3"), QStringLiteral("wav"),  QStringLiteral("m4a"),
                                   QStringLiteral("aac"), QStringLiteral("flac"), QStringLiteral("aif"),
                                   QStringLiteral("aiff")};
    return set;
}

const QSet<QString>& SupportedMediaFormats::imageExtensions()
{
    // dpx, exr and tga also appear in the sequence set, so such a file matches both sets.
    static const QSet<QString> set{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                   QStringLiteral("gif"),  QStringLiteral("tiff"), QStringLiteral("tif"),
                                   QStringLiteral("bmp"),  QStringLiteral("heic"), QStringLiteral("webp"),
                                   QStringLiteral("svg"),  QStringLiteral("dpx"),  QStringLiteral("exr"),
                                   QStringLiteral("tga")};
    return set;
}

const QSet<QString>& SupportedMediaFormats::imageSequenceExtensions()
{
    // Every entry here is also in imageExtensions; the two sets differ only by gif and svg.
    static const QSet<QString> set{QStringLiteral("dpx"), QStringLiteral("exr"),  QStringLiteral("png"),
                                   QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("tga"),
                                   QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                   QStringLiteral("heic"), QStringLiteral("webp")};
    return set;
}

}  // namespace tv::model

/*
 * Splits a resolution text into pieces at each separator character, trims spaces and tabs from
 * each piece, and reads both pieces as strict integers that must be at least 1. Text with anything
 * other than exactly two pieces gives none.
 */
#include "model/ResolutionSize.h"

#include "model/StrictInteger.h"

#include <array>

namespace tv::model {

namespace {

constexpr char16_t kMultiplicationSign = u'\u00D7';

bool isSeparator(QChar c)
{
    return c == u'x' || c == u'X' || c == QChar(kMultiplicationSign);
}

// Only spaces and tabs count as blanks here: QStringView::trimmed would also
// take line breaks and other Unicode spaces.
QStringView trimBlanks(QStringView piece)
{
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (!piece.isEmpty() && isBlank(piece.front()))
        piece = piece.sliced(1);
    while (!piece.isEmpty() && isBlank(piece.back()))
        piece.chop(1);
    return piece;
}

}  // namespace

std::optional<ResolutionSize> parseResolutionString(QStringView text)
{
    std::array<QStringView, 2> pieces;
    qsizetype count = 0;
    qsizetype start = 0;
    // The loop runs one step past the end (i == size) so the last piece is cut without needing a
    // trailing separator: "1920 x 1080" gives the pieces "1920" and "1080".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isSeparator(text[i]))
            continue;
        // Another separator after two pieces means a third piece, so "1x2x3" fails as soon as its
        // second separator is seen.
        if (count == 2)
            return std::nullopt;  // a third piece
        pieces[static_cast<size_t>(count++)] = trimBlanks(text.sliced(start, i - start));
        start = i + 1;
    }
    if (count != 2)
        return std::nullopt;
    const std::optional<qint64> width = parseStrictInteger(pieces[0]);
    const std::optional<qint64> height = parseStrictInteger(pieces[1]);
    // The strict parse accepts a sign, so zero and negative sizes are refused here: "-1x5" and
    // "0x5" give none.
    if (!width || !height || *width < 1 || *height < 1)
        return std::nullopt;
    return ResolutionSize{*width, *height};
}

}  // namespace tv::model

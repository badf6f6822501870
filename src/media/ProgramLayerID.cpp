/*
 * Hashes ProgramLayerID values for unordered-map keys and names them for logs.
 */
#include "media/ProgramLayerID.h"

namespace tv::media {

std::size_t ProgramLayerID::hash() const
{
    std::size_t seed = std::hash<int>()(static_cast<int>(kind_));
    // Only independent layers mix in their output index; the other kinds hash by kind alone, as
    // their index is always 0.
    if (kind_ == Kind::independent)
        seed ^= std::hash<std::int64_t>()(outputIndex_) + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
    return seed;
}

QString ProgramLayerID::description() const
{
    switch (kind_) {
    case Kind::programA: return QStringLiteral("programA");
    case Kind::programB: return QStringLiteral("programB");
    case Kind::independent: return QStringLiteral("independent(%1)").arg(outputIndex_);
    case Kind::masterCanvas: return QStringLiteral("masterCanvas");
    }
    // Reached only for a Kind value outside the enumerators; the name is then empty.
    return QString();
}

}  // namespace tv::media

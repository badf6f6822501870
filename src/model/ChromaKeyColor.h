#pragma once
// The colour that a layer's chroma key removes: standard green, standard
// blue, or a custom sRGB colour. Coded as an object with exactly one key
// naming the case ({"green": {}}, {"custom": {"r": 1, "g": 0, "b": 1}}).
// Plain value; any thread.

#include "model/Result.h"
#include "model/RgbaColor.h"

#include <QJsonValue>
#include <QString>

namespace tv::model {

class ChromaKeyColor {
public:
    enum class Kind {
        green,
        blue,
        custom,
    };

    // Green, the usual key.
    ChromaKeyColor() = default;
    [[nodiscard]] static ChromaKeyColor green() { return ChromaKeyColor(Kind::green, 0.0, 1.0, 0.0); }
    [[nodiscard]] static ChromaKeyColor blue() { return ChromaKeyColor(Kind::blue, 0.0, 0.0, 1.0); }
    // Components in 0...1.
    [[nodiscard]] static ChromaKeyColor custom(double r, double g, double b) { return ChromaKeyColor(Kind::custom, r, g, b); }

    [[nodiscard]] Kind kind() const { return kind_; }
    // "Green", "Blue" or "Custom".
    [[nodiscard]] QString displayName() const;
    // The key's red, green and blue components, opaque; what the keying filter reads.
    [[nodiscard]] RgbaColor rgb() const { return {r_, g_, b_, 1.0}; }
    // The swatch the inspector shows: the standard colours for green and
    // blue, the sRGB colour itself for custom.
    [[nodiscard]] RgbaColor swatchColor() const { return rgb(); }

    // Same case, and for custom the same three components.
    friend bool operator==(const ChromaKeyColor& a, const ChromaKeyColor& b)
    {
        if (a.kind_ != b.kind_)
            return false;
        return a.kind_ != Kind::custom || (a.r_ == b.r_ && a.g_ == b.g_ && a.b_ == b.b_);
    }

    [[nodiscard]] static Result<ChromaKeyColor> fromJson(const QJsonValue& value);
    [[nodiscard]] Result<QJsonValue> toJson() const;

private:
    ChromaKeyColor(Kind kind, double r, double g, double b) : kind_(kind), r_(r), g_(g), b_(b) {}

    Kind kind_ = Kind::green;
    double r_ = 0.0;
    double g_ = 1.0;
    double b_ = 0.0;
};

}  // namespace tv::model

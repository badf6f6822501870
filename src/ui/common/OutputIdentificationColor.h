#pragma once
// The colour that names an output wherever it is drawn (its chip, the
// inspector's swatch, the preview's outline and tag, the compositor's
// rows), chosen by the output's position alone. Any thread.

#include <QColor>
#include <QtGlobal>

namespace tv::ui {

// Eight fixed colours for positions 0-7; from 8 on, eight evenly spaced
// hues between the multiples of 45°, bright and dark in turn for every
// further eight. A negative position takes the first colour.
[[nodiscard]] QColor outputIdentificationColor(qint64 index);

}  // namespace tv::ui

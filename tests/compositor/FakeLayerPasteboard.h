#pragma once
// A clipboard for the compositor's copied layers that lives in the test:
// it holds the bytes of the layers' type (or none, for other content) and
// lets a test play another program putting something there.

#include "compositor/LayerPasteboard.h"

#include <optional>
#include <utility>

namespace tv::compositor {

class FakeLayerPasteboard final : public LayerPasteboard {
public:
    std::optional<QByteArray> held;  // none: the clipboard holds something else
    int writes = 0;

    // Another program puts `data` there (none: content of another type).
    void receiveFromAnotherProgram(std::optional<QByteArray> data)
    {
        held = std::move(data);
        announceForeignChange();
    }

protected:
    void putData(const QByteArray& data) override
    {
        held = data;
        ++writes;
    }
    [[nodiscard]] std::optional<QByteArray> layerData() const override { return held; }
};

}  // namespace tv::compositor

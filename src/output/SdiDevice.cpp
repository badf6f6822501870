/*
 * Supplies the default SDI provider, whose search returns an empty discovery: no driver, no card,
 * no output.
 */
#include "output/SdiDevice.h"

namespace tv::output {

namespace {

class DriverlessSdiDeviceProvider final : public SdiDeviceProvider {
public:
    [[nodiscard]] SdiDiscovery findFirstDevice() override { return {}; }
};

}  // namespace

std::unique_ptr<SdiDeviceProvider> makeDefaultSdiDeviceProvider()
{
    return std::make_unique<DriverlessSdiDeviceProvider>();
}

}  // namespace tv::output

#pragma once
// The NDI inputs alive in this process, so that the NDI runtime is ended
// only after every one of them has stopped capturing: each input registers
// how to disconnect it (stop its capture thread and wait for it) and
// withdraws when it goes. The runtime's end calls disconnectAll() first.
//
// Any thread. disconnectAll() runs the callbacks without holding the
// registry's lock; an input that withdraws meanwhile waits for its own
// callback to finish.

#include <cstdint>
#include <functional>

namespace tv::devices::NDIInputRegistry {

using Token = std::uint64_t;

// Registers `disconnect` (called at most once per disconnectAll, on the
// caller's thread). Never returns 0.
[[nodiscard]] Token add(std::function<void()> disconnect);
// Withdraws the input; returns after any disconnect of it in progress.
void remove(Token token);
// Disconnects every registered input and waits for each.
void disconnectAll();

}  // namespace tv::devices::NDIInputRegistry

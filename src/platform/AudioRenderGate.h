#pragma once
// Lets an output stream stop calling its render callback and know that no
// call is left running, whatever the audio API does on its side (libjack
// cancels its process thread, RtAudio may call once more while it stops).
// open() and close() on the owner's thread, under the stream's control
// lock; a Pass on the real-time thread, which takes no lock and allocates
// nothing.

#include <atomic>
#include <thread>

namespace tv::platform {

class AudioRenderGate {
public:
    // The render thread may call the callback from its next pass on.
    void open() { enabled_.store(true); }

    // No pass begun after this calls the callback; returns once every pass
    // that could have is over (it spins, yielding: a pass lasts one block).
    void close()
    {
        enabled_.store(false);
        while (inside_.load() != 0)
            std::this_thread::yield();
    }

    // One render block's stay inside the gate. It counts itself in before
    // it reads whether the gate is open (both sequentially consistent), so
    // that close() either sees it inside or it sees the gate closed.
    class Pass {
    public:
        explicit Pass(AudioRenderGate& gate)
            : gate_(gate)
        {
            gate_.inside_.fetch_add(1);
            open_ = gate_.enabled_.load();
        }
        ~Pass() { gate_.inside_.fetch_sub(1); }
        Pass(const Pass&) = delete;
        Pass& operator=(const Pass&) = delete;

        // Whether this block may call the render callback.
        [[nodiscard]] bool isOpen() const { return open_; }

    private:
        AudioRenderGate& gate_;
        bool open_ = false;
    };

private:
    std::atomic<bool> enabled_{false};
    std::atomic<int> inside_{0};
};

}  // namespace tv::platform

#pragma once
// Where the customised shortcuts are kept: the user defaults under
// "customKeyboardShortcuts", or memory under a test harness, so that tests
// never touch the operator's bindings. Main thread only.

#include <QByteArray>

#include <optional>

namespace tv::platform {
class UserDefaults;
}

namespace tv::app {

class KeyboardShortcutStore {
public:
    virtual ~KeyboardShortcutStore() = default;
    [[nodiscard]] virtual std::optional<QByteArray> load() = 0;
    // Nothing removes the stored value; reports whether it was stored.
    virtual bool save(const std::optional<QByteArray>& data) = 0;
};

class UserDefaultsShortcutStore final : public KeyboardShortcutStore {
public:
    static constexpr const char* kKey = "customKeyboardShortcuts";

    explicit UserDefaultsShortcutStore(platform::UserDefaults& defaults) : defaults_(defaults) {}
    std::optional<QByteArray> load() override;
    bool save(const std::optional<QByteArray>& data) override;

private:
    platform::UserDefaults& defaults_;
};

class InMemoryShortcutStore final : public KeyboardShortcutStore {
public:
    std::optional<QByteArray> load() override { return data_; }
    bool save(const std::optional<QByteArray>& data) override
    {
        data_ = data;
        return true;
    }

private:
    std::optional<QByteArray> data_;
};

}  // namespace tv::app

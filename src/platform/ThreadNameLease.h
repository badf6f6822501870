#pragma once
// ThreadNameLease: an OS thread name held for as long as the thread lives,
// numbered so that live threads of one name stay apart in a debugger and
// in `top -H`: the first holder of a name gets it as it is, the second live
// one "name-2", the third "name-3"; a number is free again once its lease
// ends, and the lowest free number is taken. Linux keeps 15 characters of a
// thread name, so the name is cut to leave room for its number.
// Any thread; a lease is owned by one thread at a time.

#include <QByteArray>

namespace tv::platform {

class ThreadNameLease {
public:
    // Characters of a thread name that Linux keeps.
    static constexpr qsizetype kMaximumLength = 15;

    // No name held.
    ThreadNameLease() = default;
    // Takes the first free numbered name for `base` (cut to kMaximumLength).
    explicit ThreadNameLease(const QByteArray& base);
    ~ThreadNameLease();

    ThreadNameLease(ThreadNameLease&& other) noexcept;
    ThreadNameLease& operator=(ThreadNameLease&& other) noexcept;
    ThreadNameLease(const ThreadNameLease&) = delete;
    ThreadNameLease& operator=(const ThreadNameLease&) = delete;

    // The name with its number ("outputRender-2"); empty without a lease.
    [[nodiscard]] const QByteArray& name() const { return name_; }

    // Gives the calling thread this name.
    void nameCurrentThread() const;

private:
    void release();

    QByteArray base_;
    int number_ = 0;  // 1 for the bare name; 0 without a lease
    QByteArray name_;
};

}  // namespace tv::platform

/*
 * Hands out numbered thread names. The constructor takes the lowest free number for the cut base
 * name from a process-wide registry and builds the name from it. release gives the number back on
 * destruction or move-assignment. A move leaves the source with number 0, so only one lease ever
 * returns a given number.
 */
#include "platform/ThreadNameLease.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include <pthread.h>

namespace tv::platform {

namespace {

// The numbers in use per base name. Made once and never destroyed: threads
// may end (and release their names) while static objects go at exit.
class LeasedThreadNumbers {
public:
    static LeasedThreadNumbers& instance()
    {
        static auto* const numbers = new LeasedThreadNumbers;
        return *numbers;
    }

    int take(const QByteArray& base)
    {
        const std::lock_guard lock(mutex_);
        // operator[] makes an empty set the first time a base is seen; give erases it again when
        // its last number comes back.
        std::set<int>& taken = inUse_[base];
        // Lowest free number: with 1 and 3 taken, the loop stops at 2.
        int number = 1;
        while (taken.count(number) != 0)
            ++number;
        taken.insert(number);
        return number;
    }

    void give(const QByteArray& base, int number)
    {
        const std::lock_guard lock(mutex_);
        const auto it = inUse_.find(base);
        if (it == inUse_.end())
            return;
        it->second.erase(number);
        if (it->second.empty())
            inUse_.erase(it);
    }

private:
    std::mutex mutex_;
    std::map<QByteArray, std::set<int>> inUse_;  // mutex_
};

QByteArray numberedName(const QByteArray& base, int number)
{
    if (number <= 1)
        return base;
    const QByteArray suffix = '-' + QByteArray::number(number);
    // Example: base "outputRenderer" (14 characters) with number 2 gets the suffix "-2", which
    // leaves 13 characters of the base: "outputRendere-2", 15 in all.
    return base.left(ThreadNameLease::kMaximumLength - suffix.size()) + suffix;
}

}  // namespace

ThreadNameLease::ThreadNameLease(const QByteArray& base)
    : base_(base.left(kMaximumLength))
    , number_(LeasedThreadNumbers::instance().take(base_))
    , name_(numberedName(base_, number_))
{
}

ThreadNameLease::~ThreadNameLease()
{
    release();
}

ThreadNameLease::ThreadNameLease(ThreadNameLease&& other) noexcept
    : base_(std::move(other.base_))
    , number_(std::exchange(other.number_, 0))
    , name_(std::move(other.name_))
{
}

ThreadNameLease& ThreadNameLease::operator=(ThreadNameLease&& other) noexcept
{
    if (this != &other) {
        release();
        base_ = std::move(other.base_);
        number_ = std::exchange(other.number_, 0);
        name_ = std::move(other.name_);
    }
    return *this;
}

void ThreadNameLease::nameCurrentThread() const
{
    if (!name_.isEmpty())
        pthread_setname_np(pthread_self(), name_.constData());
}

void ThreadNameLease::release()
{
    // Number 0 marks a lease that was never taken, was moved from or was already released, so
    // nothing is given back twice.
    if (number_ > 0)
        LeasedThreadNumbers::instance().give(base_, number_);
    number_ = 0;
    name_.clear();
}

}  // namespace tv::platform

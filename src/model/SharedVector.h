#pragma once
// SharedVector: a std::vector whose copies share their elements until one
// of them is changed (copy on write). A composition's undo snapshots, the
// copy mirrored into its cue and the copies other threads read then share
// every track that an edit did not touch, and comparing two copies skips
// what they share. Reads never copy; any non-const access first takes a
// copy of its own when the elements are shared. Plain value: one object is
// used by one thread at a time, copies by any.

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace tv::model {

template <typename T>
class SharedVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    SharedVector() = default;
    SharedVector(std::vector<T> elements)  // NOLINT(google-explicit-constructor): a vector's stand-in
        : d_(elements.empty() ? nullptr : std::make_shared<std::vector<T>>(std::move(elements)))
    {
    }
    SharedVector(std::initializer_list<T> elements) : SharedVector(std::vector<T>(elements)) {}
    template <typename Iterator>
    SharedVector(Iterator first, Iterator last) : SharedVector(std::vector<T>(first, last))
    {
    }

    // ---- reads: never copy ----
    [[nodiscard]] const std::vector<T>& vector() const { return d_ ? *d_ : empty_(); }
    operator const std::vector<T>&() const { return vector(); }  // NOLINT(google-explicit-constructor)
    [[nodiscard]] const_iterator begin() const { return vector().begin(); }
    [[nodiscard]] const_iterator end() const { return vector().end(); }
    [[nodiscard]] const_iterator cbegin() const { return vector().begin(); }
    [[nodiscard]] const_iterator cend() const { return vector().end(); }
    [[nodiscard]] size_type size() const { return vector().size(); }
    [[nodiscard]] bool empty() const { return vector().empty(); }
    [[nodiscard]] const T& operator[](size_type i) const { return vector()[i]; }
    [[nodiscard]] const T& at(size_type i) const { return vector().at(i); }
    [[nodiscard]] const T& front() const { return vector().front(); }
    [[nodiscard]] const T& back() const { return vector().back(); }
    // Whether the two share their elements (then they are equal).
    [[nodiscard]] bool sharesWith(const SharedVector& other) const { return d_ == other.d_; }

    // ---- changes: a shared vector is copied first ----
    [[nodiscard]] std::vector<T>& edit()
    {
        if (!d_)
            d_ = std::make_shared<std::vector<T>>();
        else if (d_.use_count() > 1)
            d_ = std::make_shared<std::vector<T>>(*d_);
        return *d_;
    }
    [[nodiscard]] iterator begin() { return edit().begin(); }
    [[nodiscard]] iterator end() { return edit().end(); }
    [[nodiscard]] T& operator[](size_type i) { return edit()[i]; }
    [[nodiscard]] T& at(size_type i) { return edit().at(i); }
    [[nodiscard]] T& front() { return edit().front(); }
    [[nodiscard]] T& back() { return edit().back(); }
    void push_back(const T& value) { edit().push_back(value); }
    void push_back(T&& value) { edit().push_back(std::move(value)); }
    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        return edit().emplace_back(std::forward<Args>(args)...);
    }
    void pop_back() { edit().pop_back(); }
    void reserve(size_type count) { edit().reserve(count); }
    void resize(size_type count) { edit().resize(count); }
    void clear() { d_.reset(); }
    // Positions may come from either begin().
    iterator insert(const_iterator position, T value)
    {
        const auto index = indexOf(position);
        return edit().insert(edit().begin() + index, std::move(value));
    }
    iterator erase(const_iterator position)
    {
        const auto index = indexOf(position);
        return edit().erase(edit().begin() + index);
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        const auto from = indexOf(first);
        const auto to = indexOf(last);
        return edit().erase(edit().begin() + from, edit().begin() + to);
    }
    template <typename Predicate>
    size_type eraseIf(Predicate predicate)
    {
        if (std::none_of(cbegin(), cend(), predicate))
            return 0;
        return std::erase_if(edit(), predicate);
    }

    friend bool operator==(const SharedVector& a, const SharedVector& b)
    {
        return a.d_ == b.d_ || a.vector() == b.vector();
    }
    friend bool operator==(const SharedVector& a, const std::vector<T>& b) { return a.vector() == b; }

private:
    static const std::vector<T>& empty_()
    {
        static const std::vector<T> none;
        return none;
    }
    // Positions point into the current elements (as with std::vector, a
    // change invalidates earlier positions).
    [[nodiscard]] difference_type indexOf(const_iterator position) const { return position - vector().begin(); }

    std::shared_ptr<std::vector<T>> d_;  // none while empty
};

}  // namespace tv::model

#pragma once
// SharedVector: a list whose copies share both the list and each element
// until one of them is changed (copy on write, at two levels). A
// composition's undo snapshots, the copy mirrored into its cue and the
// copies other threads read then share every track that an edit did not
// touch, and in the edited track every clip but the edited one: a change of
// one element copies the list of element pointers and that element only.
// Comparing two copies skips what they share.
//
// Reads never copy. Non-const access takes a list of its own first when the
// list is shared; an element is copied when it is reached for writing
// (non-const operator[], at, front, back, or dereferencing a non-const
// iterator) while another copy holds it. So read through a const view
// (std::as_const) where nothing is written: a non-const loop copies every
// shared element it visits. Plain value: one object is used by one thread
// at a time, copies by any.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

namespace tv::model {

template <typename T>
class SharedVector {
    using Cell = std::shared_ptr<T>;
    using Cells = std::vector<Cell>;

public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;

    // Random access over the elements: Base is the cell list's iterator,
    // Derived the concrete iterator (CRTP), Ref what a dereference gives.
    template <typename Derived, typename Base>
    class IteratorBase {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;

        IteratorBase() = default;
        explicit IteratorBase(Base at) : at_(at) {}

        Derived& operator++() { return ++at_, self(); }
        Derived operator++(int) { return Derived(at_++); }
        Derived& operator--() { return --at_, self(); }
        Derived operator--(int) { return Derived(at_--); }
        Derived& operator+=(difference_type n) { return at_ += n, self(); }
        Derived& operator-=(difference_type n) { return at_ -= n, self(); }
        friend Derived operator+(Derived it, difference_type n) { return it += n; }
        friend Derived operator+(difference_type n, Derived it) { return it += n; }
        friend Derived operator-(Derived it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Derived& a, const Derived& b) { return a.at_ - b.at_; }
        friend bool operator==(const Derived& a, const Derived& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const Derived& a, const Derived& b) { return a.at_ <=> b.at_; }

        [[nodiscard]] Base cell() const { return at_; }

    protected:
        Base at_{};

    private:
        Derived& self() { return static_cast<Derived&>(*this); }
    };

    class const_iterator : public IteratorBase<const_iterator, typename Cells::const_iterator> {
    public:
        using pointer = const T*;
        using reference = const T&;
        using IteratorBase<const_iterator, typename Cells::const_iterator>::IteratorBase;
        const T& operator*() const { return **this->at_; }
        const T* operator->() const { return this->at_->get(); }
        const T& operator[](std::ptrdiff_t n) const { return *this->at_[n]; }
    };

    // Dereferencing copies the element first when another copy holds it.
    class iterator : public IteratorBase<iterator, typename Cells::iterator> {
    public:
        using pointer = T*;
        using reference = T&;
        using IteratorBase<iterator, typename Cells::iterator>::IteratorBase;
        T& operator*() const { return ownElement(*this->at_); }
        T* operator->() const { return &ownElement(*this->at_); }
        T& operator[](std::ptrdiff_t n) const { return ownElement(this->at_[n]); }
        operator const_iterator() const { return const_iterator(this->at_); }  // NOLINT(google-explicit-constructor)
        friend bool operator==(const iterator& a, const const_iterator& b) { return const_iterator(a) == b; }
    };

    SharedVector() = default;
    SharedVector(std::vector<T> elements)  // NOLINT(google-explicit-constructor): a vector's stand-in
    {
        if (elements.empty())
            return;
        auto cells = std::make_shared<Cells>();
        cells->reserve(elements.size());
        for (T& element : elements)
            cells->push_back(std::make_shared<T>(std::move(element)));
        d_ = std::move(cells);
    }
    SharedVector(std::initializer_list<T> elements) : SharedVector(std::vector<T>(elements)) {}
    template <typename Iterator>
    SharedVector(Iterator first, Iterator last) : SharedVector(std::vector<T>(first, last))
    {
    }

    // ---- reads: never copy ----
    [[nodiscard]] const_iterator begin() const { return const_iterator(cells().begin()); }
    [[nodiscard]] const_iterator end() const { return const_iterator(cells().end()); }
    [[nodiscard]] const_iterator cbegin() const { return begin(); }
    [[nodiscard]] const_iterator cend() const { return end(); }
    [[nodiscard]] size_type size() const { return cells().size(); }
    [[nodiscard]] bool empty() const { return cells().empty(); }
    [[nodiscard]] const T& operator[](size_type i) const { return *cells()[i]; }
    [[nodiscard]] const T& at(size_type i) const { return *cells().at(i); }
    [[nodiscard]] const T& front() const { return *cells().front(); }
    [[nodiscard]] const T& back() const { return *cells().back(); }
    // A plain vector of copies of the elements.
    [[nodiscard]] std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }
    // Whether the two share their list (then they are equal).
    [[nodiscard]] bool sharesWith(const SharedVector& other) const { return d_ == other.d_; }

    // ---- changes: a shared list, and a shared element reached, are copied first ----
    [[nodiscard]] iterator begin() { return iterator(ownCells().begin()); }
    [[nodiscard]] iterator end() { return iterator(ownCells().end()); }
    [[nodiscard]] T& operator[](size_type i) { return ownElement(ownCells()[i]); }
    [[nodiscard]] T& at(size_type i) { return ownElement(ownCells().at(i)); }
    [[nodiscard]] T& front() { return ownElement(ownCells().front()); }
    [[nodiscard]] T& back() { return ownElement(ownCells().back()); }
    void push_back(const T& value) { ownCells().push_back(std::make_shared<T>(value)); }
    void push_back(T&& value) { ownCells().push_back(std::make_shared<T>(std::move(value))); }
    template <typename... Args>
    T& emplace_back(Args&&... args)
    {
        return *ownCells().emplace_back(std::make_shared<T>(std::forward<Args>(args)...));
    }
    void pop_back() { ownCells().pop_back(); }
    void reserve(size_type count) { ownCells().reserve(count); }
    void resize(size_type count)
    {
        Cells& own = ownCells();
        const size_type had = own.size();
        own.resize(count);
        for (size_type i = had; i < count; ++i)
            own[i] = std::make_shared<T>();
    }
    void clear() { d_.reset(); }
    // Positions may come from either begin(). The elements keep being shared.
    iterator insert(const_iterator position, T value)
    {
        const auto index = indexOf(position);
        Cells& own = ownCells();
        return iterator(own.insert(own.begin() + index, std::make_shared<T>(std::move(value))));
    }
    iterator erase(const_iterator position)
    {
        const auto index = indexOf(position);
        Cells& own = ownCells();
        return iterator(own.erase(own.begin() + index));
    }
    iterator erase(const_iterator first, const_iterator last)
    {
        const auto from = indexOf(first);
        const auto to = indexOf(last);
        Cells& own = ownCells();
        return iterator(own.erase(own.begin() + from, own.begin() + to));
    }
    template <typename Predicate>
    size_type eraseIf(Predicate predicate)
    {
        const auto matches = [&](const Cell& cell) { return predicate(std::as_const(*cell)); };
        if (std::none_of(cells().begin(), cells().end(), matches))
            return 0;
        return std::erase_if(ownCells(), matches);
    }

    friend bool operator==(const SharedVector& a, const SharedVector& b)
    {
        if (a.d_ == b.d_)
            return true;
        return std::equal(a.cells().begin(), a.cells().end(), b.cells().begin(), b.cells().end(),
                          [](const Cell& x, const Cell& y) { return x == y || *x == *y; });
    }
    friend bool operator==(const SharedVector& a, const std::vector<T>& b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    static const Cells& noCells()
    {
        static const Cells none;
        return none;
    }
    [[nodiscard]] const Cells& cells() const { return d_ ? *d_ : noCells(); }
    [[nodiscard]] Cells& ownCells()
    {
        if (!d_)
            d_ = std::make_shared<Cells>();
        else if (d_.use_count() > 1)
            d_ = std::make_shared<Cells>(*d_);  // shares every element
        return *d_;
    }
    static T& ownElement(Cell& cell)
    {
        if (cell.use_count() > 1)
            cell = std::make_shared<T>(std::as_const(*cell));
        return *cell;
    }
    // Positions point into the current list (as with std::vector, a change
    // invalidates earlier positions).
    [[nodiscard]] difference_type indexOf(const_iterator position) const { return position.cell() - cells().begin(); }

    std::shared_ptr<Cells> d_;  // none while empty
};

}  // namespace tv::model

#pragma once
// A parsed OSC datagram that points into its own bytes instead of copying
// each element: addresses, strings and blobs stay where they arrived, and
// one flat index (a record per bundle, message and argument, depth first)
// says where. The bytes are held (shared, never written), so the views a
// datagram hands out stay valid as long as that datagram object lives;
// the accessors refuse a temporary datagram, and a handler that keeps a
// value converts it (toOwned, address, stringValue). Plain values; any
// thread, one thread at a time per object.

#include "control/osc/OSCMessage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <vector>

namespace tv::control {

namespace osc_detail {

// One element of the index: a bundle, a message or an argument. Sixteen
// bytes, so a bundle's index stays a few cache lines.
struct Record {
    enum Type : std::uint8_t { argument, message, bundle };

    std::uint32_t offset = 0;  // argument: its payload; message: its address; bundle: its header
    std::uint32_t length = 0;  // string, symbol, blob: payload bytes; message: address bytes; boolean: 0 or 1
    std::uint32_t span = 0;    // records inside it (array elements, message arguments, bundle contents)
    Type type = argument;
    std::uint8_t kind = 0;     // OSCArgument::Kind, for an argument

    [[nodiscard]] OSCArgument::Kind argumentKind() const { return static_cast<OSCArgument::Kind>(kind); }
};

}  // namespace osc_detail

class OSCArgumentView;

// The arguments of a message or the elements of an array, in order.
class OSCArgumentsView {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = OSCArgumentView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = OSCArgumentView;

        iterator() = default;
        iterator(const char* bytes, const osc_detail::Record* record) : bytes_(bytes), record_(record) {}
        [[nodiscard]] OSCArgumentView operator*() const;
        iterator& operator++()
        {
            record_ += 1 + record_->span;
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.record_ == b.record_; }

    private:
        const char* bytes_ = nullptr;
        const osc_detail::Record* record_ = nullptr;
    };

    OSCArgumentsView() = default;
    OSCArgumentsView(const char* bytes, const osc_detail::Record* first, const osc_detail::Record* end)
        : bytes_(bytes), first_(first), end_(end)
    {
    }

    [[nodiscard]] iterator begin() const { return {bytes_, first_}; }
    [[nodiscard]] iterator end() const { return {bytes_, end_}; }
    [[nodiscard]] bool empty() const { return first_ == end_; }
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] OSCArgumentView front() const;
    [[nodiscard]] std::vector<OSCArgument> toOwned() const;

private:
    const char* bytes_ = nullptr;
    const osc_detail::Record* first_ = nullptr;
    const osc_detail::Record* end_ = nullptr;
};

// One argument where it lies in the datagram. Reads as OSCArgument does.
class OSCArgumentView {
public:
    OSCArgumentView(const char* bytes, const osc_detail::Record* record) : bytes_(bytes), record_(record) {}

    [[nodiscard]] OSCArgument::Kind kind() const { return record_->argumentKind(); }
    // string, symbol: the UTF-8 bytes (checked); blob: its bytes; otherwise empty.
    [[nodiscard]] QByteArrayView payload() const;
    [[nodiscard]] OSCArgumentsView elements() const { return {bytes_, record_ + 1, record_ + 1 + record_->span}; }

    [[nodiscard]] QString stringValue() const;
    [[nodiscard]] std::optional<std::int64_t> intValue() const;
    [[nodiscard]] std::optional<float> floatValue() const;
    [[nodiscard]] QString description() const;
    [[nodiscard]] OSCArgument toOwned() const;

private:
    [[nodiscard]] const uchar* at() const { return reinterpret_cast<const uchar*>(bytes_) + record_->offset; }

    const char* bytes_;
    const osc_detail::Record* record_;
};

class OSCMessageView {
public:
    OSCMessageView(const char* bytes, const osc_detail::Record* record) : bytes_(bytes), record_(record) {}

    // UTF-8, checked.
    [[nodiscard]] QByteArrayView addressBytes() const { return {bytes_ + record_->offset, record_->length}; }
    [[nodiscard]] QString address() const { return QString::fromUtf8(addressBytes()); }
    [[nodiscard]] OSCArgumentsView arguments() const
    {
        return {bytes_, record_ + 1, record_ + 1 + record_->span};
    }
    [[nodiscard]] QString description() const;
    [[nodiscard]] OSCMessage toOwned() const;

private:
    const char* bytes_;
    const osc_detail::Record* record_;
};

// Every message of a datagram, nested bundles included, depth first in order.
class OSCMessagesView {
public:
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = OSCMessageView;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = OSCMessageView;

        iterator() = default;
        iterator(const char* bytes, const osc_detail::Record* record, const osc_detail::Record* end)
            : bytes_(bytes), record_(record), end_(end)
        {
            skipBundles();
        }
        [[nodiscard]] OSCMessageView operator*() const { return {bytes_, record_}; }
        iterator& operator++()
        {
            record_ += 1 + record_->span;
            skipBundles();
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.record_ == b.record_; }

    private:
        // A bundle's contents follow its record.
        void skipBundles()
        {
            while (record_ != end_ && record_->type == osc_detail::Record::bundle)
                ++record_;
        }

        const char* bytes_ = nullptr;
        const osc_detail::Record* record_ = nullptr;
        const osc_detail::Record* end_ = nullptr;
    };

    OSCMessagesView(const char* bytes, const osc_detail::Record* first, const osc_detail::Record* end)
        : bytes_(bytes), first_(first), end_(end)
    {
    }
    [[nodiscard]] iterator begin() const { return {bytes_, first_, end_}; }
    [[nodiscard]] iterator end() const { return {bytes_, end_, end_}; }

private:
    const char* bytes_;
    const osc_detail::Record* first_;
    const osc_detail::Record* end_;
};

class OSCDatagram {
public:
    // Made by OSCParser::read.
    OSCDatagram(QByteArray bytes, std::vector<osc_detail::Record> records)
        : bytes_(std::move(bytes)), records_(std::move(records))
    {
    }

    [[nodiscard]] const QByteArray& bytes() const { return bytes_; }
    [[nodiscard]] bool isMessage() const { return records_.front().type == osc_detail::Record::message; }
    // The outermost bundle's time tag; 0 for a message.
    [[nodiscard]] std::uint64_t timeTag() const;
    // As OSCPacket::description.
    [[nodiscard]] QString description() const;
    // The messages of messages(), nested bundles included.
    [[nodiscard]] std::size_t messageCount() const;

    // The views point into this object: none is taken from a temporary.
    [[nodiscard]] OSCMessagesView messages() const&
    {
        return {bytes_.constData(), records_.data(), records_.data() + records_.size()};
    }
    OSCMessagesView messages() const&& = delete;
    [[nodiscard]] OSCPacket toOwned() const;

private:
    QByteArray bytes_;
    std::vector<osc_detail::Record> records_;
};

inline OSCArgumentView OSCArgumentsView::iterator::operator*() const { return {bytes_, record_}; }
inline OSCArgumentView OSCArgumentsView::front() const { return {bytes_, first_}; }

}  // namespace tv::control

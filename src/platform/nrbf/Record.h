#pragma once
// The C++ objects a Registry builds from payloads.
#include <cstdint>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/base/Export.h"
#include "platform/nrbf/Value.h"

namespace Nrbf {

class Payload;

// The base of every built object, so that a table can hold objects of any type and test "is a T" by a
// cast. The game's record types derive from it.
class KX_API Record {
public:
    virtual ~Record() = default;
};

// A member that refers to another record of the same payload. It does not own what it points at: every
// record built from one payload belongs to a Graph, which lives while anything holds one of its records
// (a table, or a pointer a lookup returned). So cycles of links free with their graph.
template <class T> class Link {
public:
    using element_type = T;

    Link() = default;
    Link(std::nullptr_t) {}
    explicit Link(T* record) : record_(record) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> Link(const Link<U>& other) : record_(other.get()) {}

    T* get() const noexcept { return record_; }
    T* operator->() const noexcept { return record_; }
    T& operator*() const noexcept { return *record_; }
    explicit operator bool() const noexcept { return record_ != nullptr; }
    friend bool operator==(const Link& a, const Link& b) noexcept { return a.record_ == b.record_; }
    friend bool operator==(const Link& a, std::nullptr_t) noexcept { return a.record_ == nullptr; }
    friend bool operator==(const Link& a, const T* b) noexcept { return a.record_ == b; }

private:
    T* record_ = nullptr;
};

// Owns the records built from one payload, or from the record payloads of one lazy table group, in
// storage of its own: a record takes no heap block of its own, and all free together, last made first.
// Records copy what they read, and a DecodedValue holds its own payload, so a payload is freed once its
// records are built: its arena block is reused by the next decode instead of staying alive, some
// kilobytes per record, for the records' lifetime.
class KX_API Graph {
public:
    // Room for about that many records of a few hundred bytes at first: a small graph takes one small
    // block, a group's graph few large ones.
    explicit Graph(std::size_t records = 2) : storage_(records * 256) { records_.reserve(records * 2); }
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;
    ~Graph();

    // A record made in the graph's storage; it lives as long as the graph.
    template <class T, class... Args> T* Make(Args&&... args) {
        static_assert(std::is_base_of_v<Record, T>);
        records_.push_back(nullptr);
        try {
            T* record = new (storage_.allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
            records_.back() = record;
            return record;
        } catch (...) {
            records_.pop_back();
            throw;
        }
    }

    std::size_t Size() const { return records_.size(); }

private:
    std::pmr::monotonic_buffer_resource storage_;
    std::vector<Record*> records_;
};

// A value the registry has no C++ type for (a string, a boxed primitive, an array, a system object, an
// object of a class registered without a type), kept as decoded together with the payload it lives in.
class KX_API DecodedValue final : public Record {
public:
    DecodedValue() = default;
    DecodedValue(std::shared_ptr<const Payload> payload, Value value)
        : payload_(std::move(payload)), value_(value) {}

    const Value& Get() const { return value_; }
    const std::shared_ptr<const Payload>& Owner() const { return payload_; }

private:
    std::shared_ptr<const Payload> payload_;
    Value value_;
};

// A Dictionary<int, object>, the root of an eager config table: its entries in stored order.
class KX_API IntObjectDictionary final : public Record {
public:
    std::vector<std::pair<std::int32_t, Link<Record>>> entries;
};

} // namespace Nrbf

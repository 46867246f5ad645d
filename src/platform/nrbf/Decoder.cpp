/*
 * Turns the bytes of an NRBF stream into a Payload of linked values. Decode builds one Impl per
 * payload, whose Run walks the records in stream order; ReadObject, ReadMembers, ReadElements and
 * ReadInto call one another for nested values, and each object is registered under its id.
 * References stay pending until Finish, when the ids of the whole payload are known. Values and
 * strings live in the payload's arena, class metadata there or in the memo, while the lookup
 * tables go when Impl does. A failed check throws, so no partly read payload is returned.
 */
#include "platform/nrbf/Decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/Errors.h"
#include "platform/base/Format.h"
#include "platform/base/Utf8.h"
#include "platform/nrbf/ClassMemo.h"
#include "platform/nrbf/Registry.h"
#include "platform/nrbf/SystemClasses.h"
#include "platform/nrbf/UnknownClassException.h"

static_assert(std::endian::native == std::endian::little, "the decoder reads little-endian numbers in place");

namespace Nrbf {

namespace {

constexpr std::int32_t MaxRank = 32; // the runtime's own limit

// The flags of a MethodCall or MethodReturn record.
enum MessageFlag : std::int32_t {
    NoArgs = 0x1,
    ArgsInline = 0x2,
    ArgsIsArray = 0x4,
    ArgsInArray = 0x8,
    NoContext = 0x10,
    ContextInline = 0x20,
    ContextInArray = 0x40,
    MethodSignatureInArray = 0x80,
    PropertiesInArray = 0x100,
    NoReturnValue = 0x200,
    ReturnValueVoid = 0x400,
    ReturnValueInline = 0x800,
    ReturnValueInArray = 0x1000,
    ExceptionInArray = 0x2000,
    GenericMethod = 0x8000,
};
// 0x3FFF covers the fourteen bits from NoArgs to ExceptionInArray; 0x4000 has no name here, so
// CheckFlags rejects it along with the bits above GenericMethod.
constexpr std::int32_t KnownFlags = 0x3FFF | GenericMethod;
// At most one bit of each of these three groups may be set, which CheckFlags tests by counting
// bits; a group with no bit set is accepted too.
constexpr std::int32_t ArgsFlags = NoArgs | ArgsInline | ArgsIsArray | ArgsInArray;
constexpr std::int32_t ContextFlags = NoContext | ContextInline | ContextInArray;
constexpr std::int32_t ReturnFlags = NoReturnValue | ReturnValueVoid | ReturnValueInline | ReturnValueInArray;
// Values kept in a separate array record after the message: not read.
constexpr std::int32_t ArrayFlags = ArgsIsArray | ArgsInArray | ContextInArray | MethodSignatureInArray |
                                    PropertiesInArray | ReturnValueInArray | ExceptionInArray | GenericMethod;

// 4 is a gap in the numbering. The codes for Null and String are not accepted here;
// ReadValueWithCode, where both may occur, tests for them first.
bool IsValidPrimitive(std::uint8_t b) {
    return b >= 1 && b <= 16 && b != 4;
}

// Serves the wording of errors alone: a known record in the wrong place is reported by name,
// another byte as an unknown type.
bool IsKnownRecordType(std::uint8_t b) {
    return b <= 17 || b == 21 || b == 22;
}

// The records ReadObject has a case for. Run and ReadInto test this before calling it, so a new
// object record has to be added in both places.
bool IsObjectRecord(std::uint8_t b) {
    return (b >= 1 && b <= 7) || (b >= 15 && b <= 17);
}

// The fewest bytes one value of the type can take in the stream, by which ReadPrimitives refuses
// an oversized array. The default of 1 is exact for the one-byte types and a lower bound for Char
// and Decimal, whose length varies.
std::size_t MinSize(PrimitiveType type) {
    switch (type) {
    case PrimitiveType::Int16:
    case PrimitiveType::UInt16:
        return 2;
    case PrimitiveType::Int32:
    case PrimitiveType::UInt32:
    case PrimitiveType::Single:
        return 4;
    case PrimitiveType::Double:
    case PrimitiveType::Int64:
    case PrimitiveType::UInt64:
    case PrimitiveType::TimeSpan:
    case PrimitiveType::DateTime:
        return 8;
    default:
        return 1;
    }
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The invariant text the serializer writes for a decimal: an optional sign, digits, an optional fraction.
bool IsDecimalText(std::string_view s) {
    // Accepts "-12.50", "5." and ".5"; rejects "-", "." and "1e5", since at least one digit is
    // needed and nothing may follow the number.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false;
    while (i < s.size() && IsDigit(s[i]))
        ++i, digits = true;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i]))
            ++i, digits = true;
    }
    return digits && i == s.size();
}

// Ids to what they stand for, for the few libraries and classes of a payload: a short list searched in
// order, which costs far less than a hash map at that size, and a hash map once there are many.
template <class T> class IdTable {
public:
    // Pointers from Find stay good through later calls of Add: the list does not outgrow what is
    // reserved here and is kept after the move to the map, whose nodes stay in place on a rehash.
    explicit IdTable(std::pmr::memory_resource* memory) : list_(memory), map_(memory) { list_.reserve(Few); }

    // False, and the earlier value kept, for an id already there.
    bool Add(std::int32_t id, T value) {
        if (map_.empty()) {
            if (Find(id)) return false;
            if (list_.size() < Few) {
                list_.emplace_back(id, value);
                return true;
            }
            // The seventeenth distinct id copies the list into the map. From then on a non-empty
            // map_ is what tells Add and Find to use it, and emplace refuses a repeated id.
            map_.insert(list_.begin(), list_.end());
        }
        return map_.emplace(id, value).second;
    }

    const T* Find(std::int32_t id) const {
        if (map_.empty()) {
            for (const auto& [key, value] : list_)
                if (key == id) return &value;
            return nullptr;
        }
        const auto it = map_.find(id);
        return it == map_.end() ? nullptr : &it->second;
    }

private:
    static constexpr std::size_t Few = 16;
    std::pmr::vector<std::pair<std::int32_t, T>> list_;
    std::pmr::unordered_map<std::int32_t, T> map_;
};

} // namespace

struct Decoder::Impl {
    using Kind = Value::Kind;

    // A slot that holds the id of its target until Finish overwrites it. The slot lies in the
    // arena, so its address stays good while decoding goes on; offset is that of the reference
    // record, for the error message.
    struct Pending {
        Value* slot;
        std::size_t offset;
    };

    Payload& payload;
    std::pmr::memory_resource& arena;
    const Settings& settings;
    const Registry* registry;
    ClassMemo* memo;
    // Holds the memo's mutex from construction until Impl is destroyed, also when the decode
    // throws; without a memo it holds nothing.
    std::unique_lock<std::mutex> memoHeld;
    // Slots this payload may still use, counted down by NewValues for members, array elements and
    // message arguments together.
    std::size_t valuesLeft;
    // Nested records open at the moment, kept by Nested. A record that Run reads directly is not
    // counted.
    int depth = 0;
    const std::uint8_t* begin = nullptr;
    const std::uint8_t* pos = nullptr;
    const std::uint8_t* end = nullptr;

    // Lookup tables of the decode only, kept out of the payload's arena.
    std::array<std::byte, 8192> scratchBuffer;
    // Declared ahead of the tables that allocate from it, so that they are destroyed before it.
    std::pmr::monotonic_buffer_resource scratch{scratchBuffer.data(), scratchBuffer.size()};
    IdTable<std::string_view> libraries{&scratch};
    IdTable<const ClassInfo*> classes{&scratch};
    struct Registered {
        std::int32_t id;
        std::size_t offset;
        Value value;
    };
    // Indexed by id, or sorted by it, when the payload ends; ids are checked for repeats then.
    std::pmr::vector<Registered> objects{&scratch};
    std::pmr::vector<std::int32_t> byId{&scratch}; // id - lowestId -> index in objects, -1 for none
    std::int64_t lowestId = 0;
    std::pmr::vector<Pending> pending{&scratch};
    // The library ids the class record being read resolves, while a memo is kept.
    std::pmr::vector<std::pair<std::int32_t, std::string_view>> classLibraries{&scratch};
    // Set just while ReadClass reads metadata, so that Library notes the ids it resolves for the
    // memo's entry.
    bool trackLibraries = false;

    Impl(std::span<const std::uint8_t> bytes, const Settings& s, const Registry* r, ClassMemo* m, Payload& p)
        : payload(p), arena(p.arena_), settings(s), registry(r), memo(m),
          memoHeld(m ? m->Hold() : std::unique_lock<std::mutex>()), valuesLeft(s.maxValues) {
        payload.registry_ = registry;
        // A record payload holds some dozen objects: their lists start at that room in the scratch buffer
        // instead of growing through every power of two.
        objects.reserve(32);
        pending.reserve(16);
        classLibraries.reserve(4);
        // The payload keeps its own copy of the bytes: its strings are views into it.
        auto* copy = static_cast<std::uint8_t*>(arena.allocate(bytes.size() + 1, 1));
        // The extra byte keeps the allocation non-empty for empty input, and the copy is skipped
        // then because memcpy may not be given a null pointer even for zero bytes. An empty
        // payload thus gets as far as Run, whose first U8 reports a truncated stream.
        if (!bytes.empty()) std::memcpy(copy, bytes.data(), bytes.size());
        begin = pos = copy;
        end = copy + bytes.size();
    }

    // --- errors

    std::size_t Offset() const { return static_cast<std::size_t>(pos - begin); }

    // Callers note the offset before they read the item in question, since pos has moved past it
    // by the time a check fails.
    [[noreturn]] void Fail(std::size_t at, const std::string& what) const {
        throw Base::FormatException(Base::Format("NRBF: {} at offset {}", what, at));
    }

    [[noreturn]] void Truncated(std::size_t need) const {
        throw Base::FormatException(
            Base::Format("NRBF: truncated stream at offset {}: {} bytes needed, {} left", Offset(), need,
                         static_cast<std::size_t>(end - pos)));
    }

    // --- reading

    std::size_t Left() const { return static_cast<std::size_t>(end - pos); }

    // Compares sizes instead of forming pos + n, which for a large n would be a pointer outside
    // the buffer.
    void Need(std::size_t n) const {
        if (Left() < n) Truncated(n);
    }

    // Records have no padding, so a number can start at an unaligned address; memcpy allows that
    // where a cast pointer would not. When bytes are lacking, Need throws before pos moves.
    template <class T> T Read() {
        Need(sizeof(T));
        T v;
        std::memcpy(&v, pos, sizeof(T));
        pos += sizeof(T);
        return v;
    }

    std::uint8_t U8() { return Read<std::uint8_t>(); }
    std::int32_t I32() { return Read<std::int32_t>(); }

    // A count that must not be negative; with minBytes, each counted item takes at least that many bytes.
    std::int32_t Count(const char* what, std::size_t minBytes) {
        const std::size_t at = Offset();
        const std::int32_t n = I32();
        if (n < 0) Fail(at, Base::Format("negative {} {}", what, n));
        // Dividing the bytes left avoids a product that could overflow. With 10 bytes left and
        // minBytes 1, a count of 11 fails before an array is allocated for it. A minBytes of 0
        // skips the check, for callers that cannot tell the item size yet.
        if (minBytes > 0 && static_cast<std::size_t>(n) > Left() / minBytes)
            Fail(at, Base::Format("{} {} runs past the end of the payload", what, n));
        return n;
    }

    // A length-prefixed UTF-8 string, 7 bits of length per byte.
    std::string_view ReadString(const char* what) {
        const std::size_t at = Offset();
        std::uint32_t length = 0;
        for (int shift = 0;; shift += 7) {
            const std::uint8_t b = U8();
            // The fifth byte may supply bits 28 to 30 alone; more than 0x07 means a higher bit or
            // a sixth byte. This check also ends the loop after five bytes at the latest.
            if (shift == 28 && b > 0x07) Fail(at, Base::Format("length of the {} exceeds 2147483647", what));
            // The low groups come first: the bytes 0xAC 0x02 give 0x2C + (0x02 << 7) = 44 + 256 =
            // 300.
            length |= static_cast<std::uint32_t>(b & 0x7F) << shift;
            if ((b & 0x80) == 0) break;
        }
        Need(length);
        const std::string_view text(reinterpret_cast<const char*>(pos), length);
        pos += length;
        // Valid text stays a view into the payload's copy of the bytes; repaired text differs from
        // those bytes and needs storage of its own in the arena.
        if (Base::IsValidUtf8(text)) return text;
        return Keep(Base::RepairedUtf8(text));
    }

    std::string_view Keep(const std::string& text) {
        auto* p = static_cast<char*>(Allocate(text.size() + 1, 1));
        std::memcpy(p, text.data(), text.size());
        return {p, text.size()};
    }

    // One character from the unread bytes, of which there is at least one.
    Base::Utf8Char DecodeHere() const {
        return Base::DecodeUtf8({reinterpret_cast<const char*>(pos), Left()}, 0);
    }

    char16_t ReadChar() {
        const std::size_t at = Offset();
        Need(1);
        const auto d = DecodeHere();
        // A sequence cut off by the end of the payload counts as missing bytes, at least one more
        // than it has.
        if (d.cut) Truncated(d.length + 1);
        // The result is a single UTF-16 unit, which cannot hold a code point that needs a
        // surrogate pair; ReadChars can spread one over two elements.
        if (d.codePoint > 0xFFFF) Fail(at, "Char outside the basic multilingual plane");
        pos += d.length;
        return static_cast<char16_t>(d.codePoint);
    }

    // A char[] is one run of UTF-8 holding the array's UTF-16 units.
    void ReadChars(std::span<Value> out) {
        for (std::size_t i = 0; i < out.size();) {
            const std::size_t at = Offset();
            Need(1);
            const auto d = DecodeHere();
            if (d.cut) Truncated(d.length + 1);
            pos += d.length;
            if (d.codePoint <= 0xFFFF) {
                out[i++] = Value(static_cast<char16_t>(d.codePoint));
                continue;
            }
            // The pair below fills two elements, so it may not begin in the last one; without this
            // check the second write would land past the array.
            if (i + 1 == out.size()) Fail(at, "surrogate pair cut by the end of a Char array");
            // U+1F600 leaves 0xF600 here: its upper bits 0x3D give 0xD83D and its low ten bits
            // 0x200 give 0xDE00.
            const char32_t cp = d.codePoint - 0x10000;
            out[i++] = Value(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out[i++] = Value(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }

    PrimitiveType ReadPrimitiveType() {
        const std::size_t at = Offset();
        const std::uint8_t b = U8();
        if (!IsValidPrimitive(b)) Fail(at, Base::Format("invalid primitive type {}", b));
        return static_cast<PrimitiveType>(b);
    }

    Value ReadPrimitive(PrimitiveType type) {
        switch (type) {
        case PrimitiveType::Boolean:
            return Value(U8() != 0);
        case PrimitiveType::Byte:
            return Value(U8());
        case PrimitiveType::Char:
            return Value(ReadChar());
        case PrimitiveType::Decimal: {
            const std::size_t at = Offset();
            const auto text = ReadString("decimal");
            // A decimal travels as text and is kept as text, so its form is checked here and not
            // when the value is used.
            if (!IsDecimalText(text)) Fail(at, "decimal text that is not a number");
            return Value::DecimalText(text);
        }
        case PrimitiveType::Double:
            return Value(Read<double>());
        case PrimitiveType::Int16:
            return Value(Read<std::int16_t>());
        case PrimitiveType::Int32:
            return Value(Read<std::int32_t>());
        case PrimitiveType::Int64:
            return Value(Read<std::int64_t>());
        case PrimitiveType::SByte:
            return Value(Read<std::int8_t>());
        case PrimitiveType::Single:
            return Value(Read<float>());
        case PrimitiveType::TimeSpan:
            return Value(TimeSpan{Read<std::int64_t>()});
        case PrimitiveType::DateTime:
            return Value(DateTime{Read<std::uint64_t>()});
        case PrimitiveType::UInt16:
            return Value(Read<std::uint16_t>());
        case PrimitiveType::UInt32:
            return Value(Read<std::uint32_t>());
        case PrimitiveType::UInt64:
            return Value(Read<std::uint64_t>());
        case PrimitiveType::Null:
        case PrimitiveType::String:
            break;
        }
        Fail(Offset(), Base::Format("{} where a primitive value was expected", Name(type)));
    }

    void ReadPrimitives(PrimitiveType type, std::span<Value> out) {
        // Refuses an array that the rest of the payload cannot hold, before its first element is
        // read: with 799 bytes left, 799 / 8 = 99, so 100 doubles fail. For Char the size counts
        // UTF-16 units, and UTF-8 takes at least one byte for each of them, four for a pair.
        if (out.size() > Left() / MinSize(type)) Truncated(out.size() * MinSize(type));
        if (type == PrimitiveType::Char) return ReadChars(out);
        for (auto& v : out)
            if (!ReadFixed(type, v)) v = ReadPrimitive(type);
    }

    // --- arena

    // The payload's many small objects are cut from chunks of the arena here, in line: a call into the
    // arena for each costs more than the object.
    static constexpr std::size_t ChunkSize = 1024;
    std::byte* chunk = nullptr;
    std::byte* chunkEnd = nullptr;

    void* Allocate(std::size_t bytes, std::size_t alignment) {
        const auto at = reinterpret_cast<std::uintptr_t>(chunk);
        // The distance to the next aligned address: with alignment 8 and at % 8 = 5 it is 3. The
        // outer modulo turns 8 into 0 for an address that is aligned already.
        const std::size_t pad = (alignment - at % alignment) % alignment;
        if (chunk && pad + bytes <= static_cast<std::size_t>(chunkEnd - chunk)) {
            void* p = chunk + pad;
            chunk += pad + bytes;
            return p;
        }
        // A request above 256 bytes that does not fit goes to the arena by itself, so the rest of
        // the current chunk stays in use for small objects. A smaller one starts a new chunk and
        // gives up the old tail.
        if (bytes > ChunkSize / 4) return arena.allocate(bytes, alignment);
        chunk = static_cast<std::byte*>(arena.allocate(ChunkSize, alignof(std::max_align_t)));
        chunkEnd = chunk + ChunkSize;
        // Ends after this one retry, since a fresh chunk of 1024 bytes has room for the 256 at
        // most that get here.
        return Allocate(bytes, alignment);
    }

    // Charges n slots to the payload's budget before allocating them, so a short record that
    // claims a huge array fails without taking memory for it. The message names the whole budget,
    // not what was left of it.
    std::span<Value> NewValues(std::size_t n, std::size_t at) {
        if (n > valuesLeft) Fail(at, Base::Format("more than {} values in the payload", settings.maxValues));
        valuesLeft -= n;
        if (n == 0) return {};
        auto* p = static_cast<Value*>(Allocate(n * sizeof(Value), alignof(Value)));
        std::uninitialized_default_construct_n(p, n);
        return {p, n};
    }

    // Not charged to the value budget: callers bound n themselves, through Count, through MaxRank
    // or by passing 1. Elements of a type such as int32_t start out indeterminate, so they must be
    // written before they are read.
    template <class T> std::span<T> NewArray(std::size_t n) {
        if (n == 0) return {};
        auto* p = static_cast<T*>(Allocate(n * sizeof(T), alignof(T)));
        std::uninitialized_default_construct_n(p, n);
        return {p, n};
    }

    // The object's memory belongs to the arena, and nothing here runs its destructor.
    template <class T, class... Args> T* New(Args&&... args) {
        return new (Allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }

    // --- records

    void Register(std::int32_t id, Value value, std::size_t at) { objects.push_back({id, at, value}); }

    // Usable only once Finish has built the table or sorted the list. Before that the objects
    // stand in the order they were registered, where a binary search could miss an id that is
    // there. Null means the payload holds no such object.
    const Value* Object(std::int32_t id) const {
        if (!byId.empty()) {
            const std::int64_t slot = static_cast<std::int64_t>(id) - lowestId;
            if (slot < 0 || slot >= static_cast<std::int64_t>(byId.size()) || byId[slot] < 0) return nullptr;
            return &objects[static_cast<std::size_t>(byId[slot])].value;
        }
        auto it = std::lower_bound(objects.begin(), objects.end(), id,
                                   [](const Registered& r, std::int32_t key) { return r.id < key; });
        return it != objects.end() && it->id == id ? &it->value : nullptr;
    }

    // Ids are mostly numbered without gaps, from 1 up for objects and from -1 down for the values inside
    // them: a table indexed by id then takes the place of sorting.
    // False, with no table, for sparse ids or a repeated one (sorting then finds and reports it).
    bool IndexDensely() {
        if (objects.empty()) return false;
        // 64 bits wide, because the distance between two 32-bit ids can exceed the 32-bit range.
        std::int64_t low = objects.front().id, high = low;
        for (const auto& o : objects) {
            low = std::min<std::int64_t>(low, o.id);
            high = std::max<std::int64_t>(high, o.id);
        }
        // Keeps the table to roughly four entries per object plus 64. Ten objects allow a distance
        // below 104: ids -3 to 6 get a table of 10 entries, while ids 1 to 9 and 1000, with a
        // distance of 999, are left to sorting.
        if (high - low >= static_cast<std::int64_t>(objects.size()) * 4 + 64) return false;
        byId.assign(static_cast<std::size_t>(high - low + 1), -1);
        lowestId = low;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            auto& slot = byId[static_cast<std::size_t>(objects[i].id - low)];
            if (slot >= 0) {
                // The table has to be emptied, as Object takes a non-empty byId for a complete
                // one.
                byId.clear();
                return false;
            }
            // The index fits in 32 bits: an object record takes at least 6 bytes and Decode keeps
            // the input below 4 GiB, which leaves well under 2^31 objects.
            slot = static_cast<std::int32_t>(i);
        }
        return true;
    }

    // Limits the recursion from ReadInto through ReadObject and back, which uses call stack at
    // each level. With maxDepth 2, an object read by Run may hold a child with a child of its own,
    // and one level more fails. A throw in the constructor skips the destructor and leaves depth
    // raised, but it also ends the decode.
    struct Nested {
        Impl& impl;
        Nested(Impl& i, std::size_t at) : impl(i) {
            if (++impl.depth > impl.settings.maxDepth)
                impl.Fail(at, Base::Format("records nested deeper than {}", impl.settings.maxDepth));
        }
        ~Nested() { --impl.depth; }
    };

    void Run() {
        const std::size_t headerAt = Offset();
        const std::uint8_t first = U8();
        if (first != static_cast<std::uint8_t>(RecordType::SerializedStreamHeader))
            Fail(headerAt, Base::Format("not an NRBF payload: first record type {}", first));
        const std::int32_t rootId = I32();
        I32(); // header id
        const std::int32_t major = I32();
        const std::int32_t minor = I32();
        if (major != 1 || minor != 0)
            Fail(headerAt, Base::Format("unsupported format version {}.{}", major, minor));
        // This loop sees top-level records; those nested in an object are consumed by the calls
        // made from here. A stream without an end record fails as truncated once U8 finds no byte.
        for (;;) {
            const std::size_t at = Offset();
            const std::uint8_t type = U8();
            // Bytes behind the end record are not read and are no error; Finish stores in length_
            // how many were used.
            if (type == static_cast<std::uint8_t>(RecordType::MessageEnd)) return Finish(rootId, headerAt);
            if (type == static_cast<std::uint8_t>(RecordType::BinaryLibrary)) {
                ReadLibrary(at);
            } else if (type == static_cast<std::uint8_t>(RecordType::MethodCall) ||
                       type == static_cast<std::uint8_t>(RecordType::MethodReturn)) {
                ReadMessage(static_cast<RecordType>(type), at);
            } else if (IsObjectRecord(type)) {
                ReadObject(static_cast<RecordType>(type), at);
            } else if (IsKnownRecordType(type)) {
                Fail(at, Base::Format("{} record outside an object", Name(static_cast<RecordType>(type))));
            } else {
                Fail(at, Base::Format("unknown record type {}", type));
            }
        }
    }

    void Finish(std::int32_t rootId, std::size_t headerAt) {
        if (!IndexDensely()) {
            // Equal ids are ordered by offset, so the error below points at the later of the two
            // records.
            std::sort(objects.begin(), objects.end(), [](const Registered& a, const Registered& b) {
                return a.id != b.id ? a.id < b.id : a.offset < b.offset;
            });
            for (std::size_t i = 1; i < objects.size(); ++i)
                if (objects[i].id == objects[i - 1].id)
                    Fail(objects[i].offset, Base::Format("object id {} used twice", objects[i].id));
        }
        for (const auto& p : pending) {
            // The slot still holds the target's id. What Register was given are objects, arrays
            // and strings, not pending values, so a single pass settles forward references and
            // cycles alike.
            const std::int32_t id = p.slot->data_.i32;
            const Value* target = Object(id);
            if (!target)
                Fail(p.offset, Base::Format("reference to object {}, which the payload does not hold", id));
            *p.slot = *target;
        }
        payload.length_ = Offset();
        // A payload with a message record may lack its root object; without a message, a missing
        // root is an error.
        if (const Value* root = Object(rootId))
            payload.root_ = *root;
        else if (!payload.message_)
            Fail(headerAt, Base::Format("root object {} is not in the payload", rootId));
    }

    void ReadLibrary(std::size_t at) {
        const std::int32_t id = I32();
        const auto name = ReadString("library name");
        if (!libraries.Add(id, name)) Fail(at, Base::Format("library id {} defined twice", id));
    }

    std::string_view Library(std::int32_t id, std::size_t at) {
        const std::string_view* name = libraries.Find(id);
        if (!name) Fail(at, Base::Format("library {} not defined before its use", id));
        // Library ids have a meaning within one payload only, so the memo must compare the names
        // behind them; the pairs for that are collected here.
        if (trackLibraries) classLibraries.emplace_back(id, *name);
        return *name;
    }

    // The class written here as an earlier payload of the memo wrote it, skipped over; or null.
    const ClassInfo* Remembered() {
        // The memo's entries are tied to a registry generation, so without a registry it is
        // neither searched here nor filled by ReadClass.
        if (!memo || !registry) return nullptr;
        std::size_t length = 0;
        const ClassInfo* info = memo->Find(
            {pos, Left()}, registry->Generation(),
            [this](std::int32_t id) -> std::optional<std::string_view> {
                const std::string_view* name = libraries.Find(id);
                return name ? std::optional(*name) : std::nullopt;
            },
            length, memoHeld);
        // Leaves pos where reading the metadata would have left it, at the first member value.
        if (info) pos += length;
        return info;
    }

    Value ReadObject(RecordType type, std::size_t at) {
        switch (type) {
        case RecordType::ClassWithId: {
            const std::int32_t id = I32();
            const std::size_t metadataAt = Offset();
            const std::int32_t metadataId = I32();
            const ClassInfo* const* info = classes.Find(metadataId);
            if (!info) Fail(metadataAt, Base::Format("class metadata {} not defined before its use", metadataId));
            // Passes the ClassInfo itself, not the table's entry for it, so classes added to the
            // table while the members are read do not disturb it.
            return ReadMembers(id, at, **info);
        }
        case RecordType::SystemClassWithMembers:
            return ReadClass(at, true, false);
        case RecordType::ClassWithMembers:
            return ReadClass(at, false, false);
        case RecordType::SystemClassWithMembersAndTypes:
            return ReadClass(at, true, true);
        case RecordType::ClassWithMembersAndTypes:
            return ReadClass(at, false, true);
        case RecordType::BinaryObjectString: {
            const std::int32_t id = I32();
            const Value v = Value::String(ReadString("string"));
            Register(id, v, at);
            return v;
        }
        case RecordType::BinaryArray:
            return ReadBinaryArray(at);
        case RecordType::ArraySinglePrimitive: {
            const std::int32_t id = I32();
            // The element type follows the length, so the length cannot be held against the bytes
            // left yet; ReadPrimitives does that, and until then NewValues limits the allocation.
            const std::int32_t length = Count("array length", 0);
            const PrimitiveType primitive = ReadPrimitiveType();
            auto values = NewValues(static_cast<std::size_t>(length), at);
            const Value v =
                NewArrayObject(id, at, ArrayKind::Single, {BinaryType::Primitive, primitive, {}, {}},
                               Single(length), {}, values);
            ReadPrimitives(primitive, values);
            return v;
        }
        case RecordType::ArraySingleObject:
        case RecordType::ArraySingleString: {
            const std::int32_t id = I32();
            // Elements have no minimum size, as one null run of five bytes can stand for thousands
            // of them; the value budget in NewValues is what limits the length.
            const std::int32_t length = Count("array length", 0);
            const TypeInfo element{
                type == RecordType::ArraySingleString ? BinaryType::String : BinaryType::Object, {}, {}, {}};
            auto values = NewValues(static_cast<std::size_t>(length), at);
            const Value v = NewArrayObject(id, at, ArrayKind::Single, element, Single(length), {}, values);
            ReadElements(values);
            return v;
        }
        default:
            break;
        }
        Fail(at, Base::Format("{} record where an object was expected", Name(type)));
    }

    // The length goes into the arena because a span over the parameter would dangle once this
    // returns.
    std::span<const std::int32_t> Single(std::int32_t length) {
        auto lengths = NewArray<std::int32_t>(1);
        lengths[0] = length;
        return lengths;
    }

    Value NewArrayObject(std::int32_t id, std::size_t at, ArrayKind kind, TypeInfo element,
                         std::span<const std::int32_t> lengths, std::span<const std::int32_t> lowerBounds,
                         std::span<Value> values) {
        auto* array =
            New<ArrayObject>(id, static_cast<std::uint32_t>(at), kind, element, lengths, lowerBounds, values);
        const Value v(*array);
        Register(id, v, at);
        return v;
    }

    // Reads a class record that brings its own metadata, then its member values. After the id come
    // the class name, the member count and names, the member types if typed, and the library id
    // unless system. The reads below must keep that order, as nothing in the stream marks the
    // parts.
    Value ReadClass(std::size_t at, bool system, bool typed) {
        const std::int32_t id = I32();
        if (const ClassInfo* known = Remembered()) {
            // The result of Add can be ignored: ReadMembers registers the same id as an object, so
            // a repeated one is reported by Finish.
            classes.Add(id, known);
            return ReadMembers(id, at, *known);
        }
        // The memo compares bytes from here on; the object id in front is left out, as it may
        // differ for the same class.
        const std::uint8_t* const nameAt = pos;
        classLibraries.clear();
        trackLibraries = memo != nullptr && registry != nullptr;
        auto* info = New<ClassInfo>();
        info->system = system;
        info->typed = typed;
        info->name = ReadString("class name");
        // A name takes at least its length byte, so the count can be checked against the bytes
        // left before two arrays of that size are allocated.
        const auto count = static_cast<std::size_t>(Count("member count", 1));
        auto names = NewArray<std::string_view>(count);
        for (auto& name : names)
            name = ReadString("member name");
        info->memberNames = names;
        auto types = NewArray<TypeInfo>(count);
        if (typed) {
            // The stream lists the type codes of all members first and their extra data after
            // that, so the two loops cannot be merged.
            for (auto& t : types)
                t.binaryType = ReadBinaryType();
            for (auto& t : types)
                ReadAdditionalInfo(t);
        }
        if (!system) {
            const std::size_t libraryAt = Offset();
            info->library = Library(I32(), libraryAt);
            // With a registry, a class it does not know stops the decode before its members are
            // read. Without one the class is accepted, provided the stream gives its member types.
            if (registry && !(info->registered = registry->Find(info->name)))
                throw UnknownClassException(std::string(info->name), std::string(info->library), at);
        }
        // Without types in the stream they have to come from elsewhere: SystemClasses for a system
        // class, the registered class for another. If neither knows them, nothing tells where one
        // member value ends and the next begins, so the decode must fail.
        if (!typed) {
            bool known = info->registered != nullptr;
            if (system)
                known = SystemClasses::MemberTypes(info->name, names, types);
            else if (known)
                info->registered->MemberTypes(names, types);
            if (!known)
                Fail(at, Base::Format("class {} written without member types the reader knows", info->name));
        }
        info->memberTypes = types;
        if (trackLibraries) {
            // The memo is filled before ReadMembers runs: pos still marks the end of the metadata,
            // and a nested class would clear classLibraries.
            trackLibraries = false;
            memo->Add({{nameAt, static_cast<std::size_t>(pos - nameAt)}, classLibraries, registry->Generation()},
                      *info, memoHeld);
        }
        classes.Add(id, info);
        return ReadMembers(id, at, *info);
    }

    BinaryType ReadBinaryType() {
        const std::size_t at = Offset();
        const std::uint8_t b = U8();
        if (b > static_cast<std::uint8_t>(BinaryType::PrimitiveArray))
            Fail(at, Base::Format("invalid binary type {}", b));
        return static_cast<BinaryType>(b);
    }

    void ReadAdditionalInfo(TypeInfo& type) {
        switch (type.binaryType) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            type.primitive = ReadPrimitiveType();
            break;
        case BinaryType::SystemClass:
            type.className = ReadString("class name");
            break;
        case BinaryType::Class: {
            type.className = ReadString("class name");
            const std::size_t at = Offset();
            type.library = Library(I32(), at);
            break;
        }
        default:
            // The other types are complete with their code and have no further bytes.
            break;
        }
    }

    Value ReadMembers(std::int32_t id, std::size_t at, const ClassInfo& info) {
        // The names decide how many slots there are; memberTypes runs parallel to them and is
        // indexed alike.
        auto values = NewValues(info.memberNames.size(), at);
        auto* object = New<ClassObject>(id, static_cast<std::uint32_t>(at), info, values);
        const Value v(*object);
        Register(id, v, at);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const TypeInfo& type = info.memberTypes[i];
            // A primitive member is written as its bare value, with no record type in front, so
            // its type must come from the metadata. Other members arrive as records, where a null
            // takes an ObjectNull record of its own and a run is refused.
            if (type.binaryType != BinaryType::Primitive)
                ReadInto(values[i], false);
            else if (!ReadFixed(type.primitive, values[i]))
                values[i] = ReadPrimitive(type.primitive);
        }
        return v;
    }

    // The fixed-size primitives most members are, read in line; false, nothing read, for the others.
    bool ReadFixed(PrimitiveType type, Value& out) {
        // These cases must read the same bytes as their counterparts in ReadPrimitive, which
        // handles the same types for typed primitive records and message values.
        switch (type) {
        case PrimitiveType::Int32:
            out = Value(Read<std::int32_t>());
            return true;
        case PrimitiveType::Int64:
            out = Value(Read<std::int64_t>());
            return true;
        case PrimitiveType::Double:
            out = Value(Read<double>());
            return true;
        case PrimitiveType::Single:
            out = Value(Read<float>());
            return true;
        case PrimitiveType::Boolean:
            out = Value(U8() != 0);
            return true;
        case PrimitiveType::Byte:
            out = Value(U8());
            return true;
        default:
            return false;
        }
    }

    Value ReadBinaryArray(std::size_t at) {
        const std::int32_t id = I32();
        const std::size_t kindAt = Offset();
        const std::uint8_t kindByte = U8();
        if (kindByte > static_cast<std::uint8_t>(ArrayKind::RectangularOffset))
            Fail(kindAt, Base::Format("invalid array kind {}", kindByte));
        const auto kind = static_cast<ArrayKind>(kindByte);
        const std::size_t rankAt = Offset();
        const std::int32_t rank = I32();
        const bool rectangular = kind == ArrayKind::Rectangular || kind == ArrayKind::RectangularOffset;
        // Only the rectangular kinds may have several dimensions; a jagged array has rank 1 and
        // holds its inner arrays as elements.
        if (rank < 1 || rank > MaxRank || (!rectangular && rank != 1))
            Fail(rankAt, Base::Format("rank {} for a {} array", rank, Name(kind)));
        auto lengths = NewArray<std::int32_t>(static_cast<std::size_t>(rank));
        std::size_t count = 1;
        for (auto& length : lengths) {
            const std::size_t lengthAt = Offset();
            length = I32();
            if (length < 0) Fail(lengthAt, Base::Format("negative array length {}", length));
            // The elements form one flat list: lengths 3 and 4 give 12 slots. The budget is
            // checked after each factor, so with 1000 values left, lengths 2000 and 0 fail at the
            // first although the product would be 0, while 0 and 2000 pass as an empty array.
            count *= static_cast<std::size_t>(length);
            if (count > valuesLeft)
                Fail(lengthAt, Base::Format("more than {} values in the payload", settings.maxValues));
        }
        std::span<const std::int32_t> lowerBounds;
        if (kind == ArrayKind::SingleOffset || kind == ArrayKind::JaggedOffset ||
            kind == ArrayKind::RectangularOffset) {
            auto bounds = NewArray<std::int32_t>(static_cast<std::size_t>(rank));
            bool allZero = true;
            // The &= evaluates its right side even when allZero is false already, so each bound is
            // read; a short-circuiting && would leave pos in the middle of them. Bounds that are
            // all zero are dropped, and lowerBounds stays empty as for the kinds without offsets.
            for (auto& bound : bounds)
                allZero &= (bound = I32()) == 0;
            if (!allZero) lowerBounds = bounds;
        }
        TypeInfo element{ReadBinaryType(), {}, {}, {}};
        ReadAdditionalInfo(element);
        auto values = NewValues(count, at);
        const Value v = NewArrayObject(id, at, kind, element, lengths, lowerBounds, values);
        if (element.binaryType == BinaryType::Primitive)
            ReadPrimitives(element.primitive, values);
        else
            ReadElements(values);
        return v;
    }

    // One value record into slot. A null run (allowed only among array elements) leaves the slot null and
    // returns how many slots it covers; every other record returns 0.
    std::size_t ReadInto(Value& slot, bool runsAllowed) {
        for (;;) {
            const std::size_t at = Offset();
            const std::uint8_t type = U8();
            switch (static_cast<RecordType>(type)) {
            case RecordType::BinaryLibrary:
                // A library record may stand in front of a value; it is stored and the loop goes
                // on to the record behind it, with the slot still to be filled.
                ReadLibrary(at);
                continue;
            case RecordType::ObjectNull:
                slot = Value();
                return 0;
            case RecordType::ObjectNullMultiple256:
            case RecordType::ObjectNullMultiple: {
                if (!runsAllowed) Fail(at, "null run in a member");
                const std::int32_t run = type == static_cast<std::uint8_t>(RecordType::ObjectNullMultiple256)
                                             ? std::int32_t{U8()}
                                             : I32();
                // A run of 0 has to fail: 0 is the return value for a single record, so
                // ReadElements would step over one slot that the run does not cover.
                if (run <= 0) Fail(at, Base::Format("null run of {}", run));
                return static_cast<std::size_t>(run);
            }
            case RecordType::MemberReference:
                // The target may follow later in the stream or still be in the middle of being
                // read, so the slot keeps its id for now and is noted for Finish.
                slot = Value::Pending(I32());
                pending.push_back({&slot, at});
                return 0;
            case RecordType::MemberPrimitiveTyped:
                slot = ReadPrimitive(ReadPrimitiveType());
                return 0;
            default:
                break;
            }
            if (!IsObjectRecord(type)) {
                if (IsKnownRecordType(type))
                    Fail(at, Base::Format("{} record where a value was expected",
                                          Name(static_cast<RecordType>(type))));
                Fail(at, Base::Format("unknown record type {}", type));
            }
            Nested nested(*this, at);
            slot = ReadObject(static_cast<RecordType>(type), at);
            return 0;
        }
    }

    void ReadElements(std::span<Value> values) {
        for (std::size_t i = 0; i < values.size();) {
            const std::size_t at = Offset();
            // The run is compared with the slots left: of 5 elements with i at 2, a run of 3 ends
            // the array and a run of 4 fails. Slots that a run passes over keep the default value
            // NewValues gave them.
            const std::size_t run = ReadInto(values[i], true);
            if (run == 0) {
                ++i;
            } else if (run > values.size() - i) {
                Fail(at, Base::Format("run of {} nulls where {} elements are left", run, values.size() - i));
            } else {
                i += run;
            }
        }
    }

    // --- remoting messages

    void ReadMessage(RecordType type, std::size_t at) {
        // message_ is set at the end of this method; besides refusing a second message, it tells
        // Finish that the root object may be missing.
        if (payload.message_) Fail(at, "a second message record");
        MethodMessage message;
        message.record = type;
        const std::size_t flagsAt = Offset();
        const std::int32_t flags = message.messageEnum = I32();
        CheckFlags(type, flags, flagsAt);
        // A call continues with its two names and a return with its value, then both with the
        // context and the arguments. A part whose flag is not set takes no bytes, so these tests
        // must stay in stream order.
        if (type == RecordType::MethodCall) {
            message.methodName = ReadStringWithCode("method name");
            message.typeName = ReadStringWithCode("type name");
        } else if (flags & ReturnValueInline) {
            message.returnValue.emplace();
            ReadValueWithCode(*message.returnValue);
        }
        if (flags & ContextInline) message.callContext = ReadStringWithCode("call context");
        if (flags & ArgsInline) {
            const std::size_t argsAt = Offset();
            // An argument takes at least its code byte, so an impossible count fails before slots
            // are allocated for it.
            auto args = NewValues(static_cast<std::size_t>(Count("argument count", 1)), argsAt);
            for (auto& arg : args)
                ReadValueWithCode(arg);
            message.args = args;
        }
        payload.message_ = message;
    }

    void CheckFlags(RecordType type, std::int32_t flags, std::size_t at) const {
        const auto many = [&](std::int32_t group) {
            // NoArgs with ArgsInline is 0x3, two bits of one group, and fails; NoArgs with
            // NoContext is 0x11, one bit in each of two groups, and passes.
            return std::popcount(static_cast<std::uint32_t>(flags & group)) > 1;
        };
        const bool call = type == RecordType::MethodCall;
        if ((flags & ~KnownFlags) != 0 || many(ArgsFlags) || many(ContextFlags) || many(ReturnFlags) ||
            (call && (flags & (ReturnFlags | ExceptionInArray)) != 0))
            Fail(at, Base::Format("invalid {} flags 0x{:X}", Name(type), static_cast<std::uint32_t>(flags)));
        // Tested after the check above, so contradictory flags are reported as a format error, and
        // only a consistent combination as one that is not supported.
        if (flags & ArrayFlags)
            throw Base::NotImplementedException(
                Base::Format("NRBF: {} with values in a separate array (flags 0x{:X}) at offset {}",
                             Name(type), static_cast<std::uint32_t>(flags), at));
    }

    // Strings in a message carry a type code in front of their length, unlike those in object
    // records.
    std::string_view ReadStringWithCode(const char* what) {
        const std::size_t at = Offset();
        const std::uint8_t code = U8();
        if (code != static_cast<std::uint8_t>(PrimitiveType::String))
            Fail(at, Base::Format("{} coded as type {}, not as a string", what, code));
        return ReadString(what);
    }

    // A message value starts with a type code, not a record type, so objects and references cannot
    // occur here and the slot is complete at once, with nothing pending.
    void ReadValueWithCode(Value& slot) {
        const std::size_t at = Offset();
        const std::uint8_t code = U8();
        if (code == static_cast<std::uint8_t>(PrimitiveType::Null))
            slot = Value();
        else if (code == static_cast<std::uint8_t>(PrimitiveType::String))
            slot = Value::String(ReadString("string value"));
        else if (IsValidPrimitive(code))
            slot = ReadPrimitive(static_cast<PrimitiveType>(code));
        else
            Fail(at, Base::Format("invalid primitive type {}", code));
    }
};

std::shared_ptr<const Payload> Decoder::Decode(std::span<const std::uint8_t> bytes, const Settings& settings,
                                               const Registry* registry, std::shared_ptr<ClassMemo> memo) {
    // The objects store their offsets in 32 bits, which would wrap in a larger payload.
    if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
        throw Base::ArgumentOutOfRangeException("NRBF: a payload is limited to 4 GiB");
    auto payload = std::make_shared<Payload>(Payload::Key(), bytes.size());
    // The temporary Impl ends with this statement, which releases the memo's lock and the scratch
    // tables before the payload takes over the memo pointer. If Run throws, the unfinished payload
    // is dropped as well.
    Impl(bytes, settings, registry, memo.get(), *payload).Run();
    payload->memo_ = std::move(memo);
    return payload;
}

} // namespace Nrbf

/*
 * Appends records to one public byte vector through calls that return the writer, so that they
 * chain. Calls for classes and arrays write just the head of a record; the caller adds the member
 * values or elements next, in the declared order and number. Ids, lengths and references go out as
 * given. Raw numbers keep the machine's byte order, which fits the little-endian format on a
 * little-endian machine.
 */
#pragma once
// Writes MS-NRBF records byte by byte, for test data only: small payloads that show one fault, and the
// generated records of the benchmark. It checks nothing, so that it can write broken payloads too.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/nrbf/Enums.h"

namespace NrbfTest {

class PayloadWriter {
public:
    using RecordType = Nrbf::RecordType;
    using BinaryType = Nrbf::BinaryType;
    using PrimitiveType = Nrbf::PrimitiveType;

    // The type decides which other fields TypeInfo writes; the rest are ignored. It also describes
    // the element of a BinaryArray, where the name is not written.
    struct Member {
        std::string name;
        BinaryType type = BinaryType::Object;
        PrimitiveType primitive = PrimitiveType::Null; // Primitive, PrimitiveArray
        std::string className;                         // SystemClass, Class
        std::int32_t library = 0;                      // Class

        static Member Of(std::string name, BinaryType type) {
            return {std::move(name), type, PrimitiveType::Null, {}, 0};
        }
        static Member Primitive(std::string name, PrimitiveType p) {
            return {std::move(name), BinaryType::Primitive, p, {}, 0};
        }
    };

    std::vector<std::uint8_t> bytes;

    PayloadWriter& Byte(std::uint8_t b) {
        bytes.push_back(b);
        return *this;
    }

    // The C++ type of the argument sets the number of bytes: a plain int literal writes four, a
    // std::uint8_t one. Cast at the call when the record needs another width.
    template <class T> PayloadWriter& Raw(T value) {
        std::uint8_t b[sizeof(T)];
        std::memcpy(b, &value, sizeof(T));
        bytes.insert(bytes.end(), b, b + sizeof(T));
        return *this;
    }

    PayloadWriter& Int(std::int32_t v) { return Raw(v); }

    // A length-prefixed string, 7 bits of length per byte.
    PayloadWriter& Text(std::string_view s) {
        auto n = static_cast<std::uint32_t>(s.size());
        // Low bits go first, and the high bit says that more follow. A length of 300 gives 44 with
        // the high bit set (0xAC), then 2 (0x02). The test at the end lets an empty string still
        // write its single zero byte.
        do {
            std::uint8_t b = n & 0x7F;
            n >>= 7;
            if (n) b |= 0x80;
            Byte(b);
        } while (n);
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }

    PayloadWriter& Record(RecordType type) { return Byte(static_cast<std::uint8_t>(type)); }

    PayloadWriter& Header(std::int32_t rootId) {
        return Record(RecordType::SerializedStreamHeader).Int(rootId).Int(-1).Int(1).Int(0);
    }

    PayloadWriter& Library(std::int32_t id, std::string_view name) {
        return Record(RecordType::BinaryLibrary).Int(id).Text(name);
    }

    // ClassWithMembersAndTypes, or SystemClassWithMembersAndTypes for library 0. Member values follow.
    PayloadWriter& Class(std::int32_t id, std::string_view name, const std::vector<Member>& members,
                         std::int32_t library) {
        Record(library ? RecordType::ClassWithMembersAndTypes : RecordType::SystemClassWithMembersAndTypes);
        Int(id).Text(name).Int(static_cast<std::int32_t>(members.size()));
        // Three passes, because the format groups names, type bytes and type details instead of
        // keeping each member together. For a Primitive member a and an Object member b: both
        // names, both type bytes, then the primitive byte of a alone.
        for (const auto& m : members)
            Text(m.name);
        for (const auto& m : members)
            Byte(static_cast<std::uint8_t>(m.type));
        for (const auto& m : members)
            TypeInfo(m);
        // The system class record has no library field, so a zero must not be written here.
        if (library) Int(library);
        return *this;
    }

    PayloadWriter& TypeInfo(const Member& m) {
        switch (m.type) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            return Byte(static_cast<std::uint8_t>(m.primitive));
        case BinaryType::SystemClass:
            return Text(m.className);
        case BinaryType::Class:
            return Text(m.className).Int(m.library);
        default:
            return *this;
        }
    }

    // Takes names and types from the earlier class record whose id is metadataId, so just the
    // member values follow.
    PayloadWriter& ClassWithId(std::int32_t id, std::int32_t metadataId) {
        return Record(RecordType::ClassWithId).Int(id).Int(metadataId);
    }

    PayloadWriter& String(std::int32_t id, std::string_view text) {
        return Record(RecordType::BinaryObjectString).Int(id).Text(text);
    }

    PayloadWriter& Reference(std::int32_t id) { return Record(RecordType::MemberReference).Int(id); }
    PayloadWriter& Null() { return Record(RecordType::ObjectNull); }

    PayloadWriter& NullRun(std::int32_t count) {
        // A count of 255 still fits the one-byte form; 256 needs the record with a four-byte
        // count.
        if (count < 256)
            return Record(RecordType::ObjectNullMultiple256).Byte(static_cast<std::uint8_t>(count));
        return Record(RecordType::ObjectNullMultiple).Int(count);
    }

    // The width comes from T and is not compared with the type byte, so the caller must make the
    // two agree.
    template <class T> PayloadWriter& Boxed(PrimitiveType type, T value) {
        return Record(RecordType::MemberPrimitiveTyped).Byte(static_cast<std::uint8_t>(type)).Raw(value);
    }

    // The raw values follow.
    PayloadWriter& PrimitiveArray(std::int32_t id, std::int32_t length, PrimitiveType type) {
        return Record(RecordType::ArraySinglePrimitive)
            .Int(id)
            .Int(length)
            .Byte(static_cast<std::uint8_t>(type));
    }

    // The element records follow.
    PayloadWriter& ObjectArray(std::int32_t id, std::int32_t length) {
        return Record(RecordType::ArraySingleObject).Int(id).Int(length);
    }
    PayloadWriter& StringArray(std::int32_t id, std::int32_t length) {
        return Record(RecordType::ArraySingleString).Int(id).Int(length);
    }

    // The rank is the size of lengths: {2, 3} writes 2, then 2 and 3. The lower bounds have no
    // count of their own, so pass one per dimension for a kind with offsets and an empty list
    // otherwise. The elements follow.
    PayloadWriter& BinaryArray(std::int32_t id, Nrbf::ArrayKind kind,
                               const std::vector<std::int32_t>& lengths,
                               const std::vector<std::int32_t>& lowerBounds, const Member& element) {
        Record(RecordType::BinaryArray).Int(id).Byte(static_cast<std::uint8_t>(kind));
        Int(static_cast<std::int32_t>(lengths.size()));
        for (auto l : lengths)
            Int(l);
        for (auto b : lowerBounds)
            Int(b);
        Byte(static_cast<std::uint8_t>(element.type));
        return TypeInfo(element);
    }

    PayloadWriter& End() { return Record(RecordType::MessageEnd); }
};

} // namespace NrbfTest

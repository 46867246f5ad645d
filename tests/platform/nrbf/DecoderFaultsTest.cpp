// Broken and hostile payloads fail cleanly, naming what is wrong and where.
#include <gtest/gtest.h>

#include "platform/nrbf/Decoder.h"
#include "support/GraphJson.h"
#include "support/PayloadWriter.h"
#include "platform/nrbf/UnknownClassException.h"

using namespace NrbfTest;
using Nrbf::ArrayKind;
using Nrbf::Decoder;
using B = Nrbf::BinaryType;
using P = Nrbf::PrimitiveType;
using R = Nrbf::RecordType;

namespace {

using Member = PayloadWriter::Member;

// A payload whose root (id 1) is a system class "T" with one member "v" of the given type; the member's
// value follows.
PayloadWriter Holder(const Member& member) {
    // The member is copied and renamed to "v", so the name the caller gave it does not matter. The
    // writer is returned open: the caller appends the value and then End(). With ObjectMember the
    // class record takes 14 bytes (type 1, id 4, "T" 2, count 4, "v" 2, member type 1) after the
    // 17-byte header, so the value starts at offset 31.
    PayloadWriter w;
    Member m = member;
    m.name = "v";
    w.Header(1).Class(1, "T", {m}, 0);
    return w;
}

// An Object member takes its value from a whole record, so one holder can be followed by a null, a
// reference, a nested class or a record that does not belong there.
const Member ObjectMember = Member::Of("v", B::Object);

// Each ClassWithId reuses the metadata of class 1, so it has one Object member too, which the next
// record fills; the Null fills the innermost. The result is depth + 1 class records inside one
// another: Nested(2) holds ids 1, -2 and -3. Counting down from -2 keeps the ids distinct from the
// root's.
PayloadWriter Nested(int depth) {
    PayloadWriter w;
    w.Header(1).Class(1, "T", {ObjectMember}, 0);
    for (int i = 0; i < depth; ++i)
        w.ClassWithId(-2 - i, 1);
    w.Null().End();
    return w;
}

struct Fault {
    // Only identifies the case in a failure message.
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message; // a part of what() that names the fault
};

// Expected offsets count from the first byte. The header fills 0 to 16, so the first record after
// it starts at 17. Where truncation is not the fault itself, a payload without End() must be
// refused before the decoder runs out of bytes, or the message would be about truncation instead.
std::vector<Fault> Faults() {
    std::vector<Fault> f;
    f.push_back({"empty input", {}, "truncated stream at offset 0"});
    f.push_back(
        {"no header", PayloadWriter().End().bytes, "not an NRBF payload: first record type 11 at offset 0"});
    // The header is written field by field (root id 1, header id -1, major 2, minor 0) because
    // Header() writes a version the decoder accepts.
    f.push_back({"other version",
                 PayloadWriter().Record(R::SerializedStreamHeader).Int(1).Int(-1).Int(2).Int(0).End().bytes,
                 "unsupported format version 2.0"});
    f.push_back({"unknown record type", PayloadWriter().Header(1).Byte(19).bytes,
                 "unknown record type 19 at offset 17"});
    f.push_back({"value record at the top", PayloadWriter().Header(1).Null().bytes,
                 "ObjectNull record outside an object"});
    // The string record takes 7 bytes (type 1, id 4, length 1, text 1), so the next record is
    // looked for at 17 + 7 = 24, where the payload ends.
    f.push_back(
        {"no MessageEnd", PayloadWriter().Header(1).String(1, "a").bytes, "truncated stream at offset 24"});
    f.push_back({"reference to nothing", Holder(ObjectMember).Reference(9).End().bytes,
                 "reference to object 9, which the payload does not hold at offset 31"});
    f.push_back({"root missing", PayloadWriter().Header(5).String(1, "a").End().bytes,
                 "root object 5 is not in the payload"});
    // The offset is that of the second record using the id, not of the first: 17 + 7 = 24.
    f.push_back({"id used twice", PayloadWriter().Header(1).String(1, "a").String(1, "b").End().bytes,
                 "object id 1 used twice at offset 24"});
    // The gap between 1 and 1000000 leads to the lookup that sorts the ids, so a duplicate has to
    // be noticed there as well as in the table used for ids without gaps.
    f.push_back({"id used twice among sparse ids",
                 PayloadWriter().Header(1).String(1, "a").String(1000000, "b").String(1000000, "c").End().bytes,
                 "object id 1000000 used twice"});
    // The only object id is 1. An index taken as the distance from the lowest id would be -1000001
    // here, so the lookup has to treat ids below the range as absent.
    f.push_back({"reference far below every id",
                 Holder(ObjectMember).Reference(-1000000).End().bytes,
                 "reference to object -1000000, which the payload does not hold"});
    // One element is already filled when the run starts, so its count is compared with the 2 that
    // are left and not with the array's length of 3, which it would fit.
    f.push_back({"null run past the array",
                 PayloadWriter().Header(1).ObjectArray(1, 3).Null().NullRun(3).End().bytes,
                 "run of 3 nulls where 2 elements are left"});
    f.push_back(
        {"null run in a member", Holder(ObjectMember).NullRun(2).End().bytes, "null run in a member"});
    f.push_back({"empty null run", PayloadWriter().Header(1).ObjectArray(1, 3).NullRun(0).End().bytes,
                 "null run of 0"});
    // The record with the 32-bit count is written directly, because a count held in a single byte
    // could not be negative.
    f.push_back({"negative null run",
                 PayloadWriter().Header(1).ObjectArray(1, 3).Record(R::ObjectNullMultiple).Int(-1).bytes,
                 "null run of -1"});
    // Offset 23 is just behind the length byte: 17 + type 1 + id 4 + length 1.
    f.push_back({"string past the end",
                 PayloadWriter().Header(1).Record(R::BinaryObjectString).Int(1).Byte(100).bytes,
                 "truncated stream at offset 23: 100 bytes needed"});
    // The length is stored seven bits to a byte, lowest first. Four bytes of 0xFF give 28 set bits
    // and 0x0F adds four more above them, which makes 4294967295.
    f.push_back({"string length over 31 bits",
                 PayloadWriter()
                     .Header(1)
                     .Record(R::BinaryObjectString)
                     .Int(1)
                     .Raw<std::uint32_t>(0xFFFFFFFF)
                     .Byte(0x0F)
                     .bytes,
                 "length of the string exceeds 2147483647"});
    f.push_back({"negative array length", PayloadWriter().Header(1).PrimitiveArray(1, -1, P::Int32).bytes,
                 "negative array length -1"});
    // The array record takes 10 bytes (type 1, id 4, length 4, element type 1), so its elements
    // start at 27. They would need 1000000 * 4 bytes, and only the 4 of Int(7) follow.
    f.push_back({"array longer than the payload",
                 PayloadWriter().Header(1).PrimitiveArray(1, 1000000, P::Int32).Int(7).bytes,
                 "truncated stream at offset 27: 4000000 bytes needed, 4 left"});
    // A null run takes a few bytes whatever its count, so the bytes left cannot bound such an
    // array; the budget of values does. The offset is that of the array record, not of the run.
    f.push_back({"array beyond the value budget",
                 PayloadWriter().Header(1).ObjectArray(1, 0x7FFFFFFF).NullRun(0x7FFFFFFF).End().bytes,
                 "more than 8388608 values in the payload at offset 17"});
    // Each length alone is within the budget, but the product is 10000000000, more than 32 bits
    // can hold, so it must not be formed in 32 bits.
    f.push_back({"lengths whose product is beyond the budget",
                 PayloadWriter()
                     .Header(1)
                     .BinaryArray(1, ArrayKind::Rectangular, {100000, 100000}, {}, ObjectMember)
                     .bytes,
                 "more than 8388608 values in the payload"});
    f.push_back({"rank 0",
                 PayloadWriter().Header(1).BinaryArray(1, ArrayKind::Rectangular, {}, {}, ObjectMember).bytes,
                 "rank 0 for a Rectangular array"});
    // The kind decides which rank is allowed. The lengths 1 and 1 describe just one element, yet
    // two lengths do not fit a Single array.
    f.push_back({"single array of rank 2",
                 PayloadWriter().Header(1).BinaryArray(1, ArrayKind::Single, {1, 1}, {}, ObjectMember).bytes,
                 "rank 2 for a Single array"});
    f.push_back({"array kind 6", PayloadWriter().Header(1).Record(R::BinaryArray).Int(1).Byte(6).bytes,
                 "invalid array kind 6"});
    f.push_back({"binary type 8",
                 PayloadWriter()
                     .Header(1)
                     .Record(R::SystemClassWithMembersAndTypes)
                     .Int(1)
                     .Text("T")
                     .Int(1)
                     .Text("v")
                     .Byte(8)
                     .bytes,
                 "invalid binary type 8"});
    f.push_back({"primitive type 4", Holder(ObjectMember).Record(R::MemberPrimitiveTyped).Byte(4).bytes,
                 "invalid primitive type 4"});
    // String has a number of its own in the enumeration but is refused as the type of a primitive
    // member, so a check that the number belongs to the enumeration would not be enough.
    f.push_back({"primitive type String", Holder(Member::Primitive("v", P::String)).bytes,
                 "invalid primitive type 18"});
    // Offset 22 is the position of the metadata id inside the record: 17 + type 1 + object id 4.
    f.push_back({"metadata not defined", PayloadWriter().Header(1).ClassWithId(1, 7).bytes,
                 "class metadata 7 not defined before its use at offset 22"});
    f.push_back({"library not defined", PayloadWriter().Header(1).Class(1, "G.T", {}, 3).bytes,
                 "library 3 not defined before its use"});
    f.push_back({"library defined twice", PayloadWriter().Header(1).Library(2, "A").Library(2, "B").bytes,
                 "library id 2 defined twice at offset 24"});
    // The payload ends right behind the count, so the count has to be checked against the bytes
    // left before it is used to read or reserve member names.
    f.push_back({"member count past the end",
                 PayloadWriter()
                     .Header(1)
                     .Record(R::SystemClassWithMembersAndTypes)
                     .Int(1)
                     .Text("T")
                     .Int(1000000)
                     .bytes,
                 "member count 1000000 runs past the end of the payload"});
    // Nested(70) makes 71 class records, above the default bound of 64.
    f.push_back({"nesting deeper than the bound", Nested(70).bytes, "records nested deeper than 64"});
    f.push_back({"decimal that is no number",
                 Holder(Member::Primitive("v", P::Decimal)).Text("1e5").End().bytes,
                 "decimal text that is not a number"});
    // The number is written lowest byte first, as F0 9F A0 80, the UTF-8 form of U+1F800. That
    // character needs two UTF-16 units, and a single Char holds one.
    f.push_back({"Char outside the basic plane",
                 Holder(Member::Primitive("v", P::Char)).Raw<std::uint32_t>(0x80A09FF0).bytes,
                 "Char outside the basic multilingual plane"});
    // The same four bytes in an array of length 1: the first unit of the pair would fill the array
    // and the second has no element to go to.
    f.push_back(
        {"surrogate pair cut by the array end",
         PayloadWriter().Header(1).PrimitiveArray(1, 1, P::Char).Raw<std::uint32_t>(0x80A09FF0).End().bytes,
         "surrogate pair cut by the end of a Char array"});
    f.push_back({"MessageEnd inside an object", Holder(ObjectMember).End().bytes,
                 "MessageEnd record where a value was expected"});
    // This kind of record lists the member names without their types, so the decoder cannot tell
    // how to read the values unless it already knows the class.
    f.push_back({"untyped class the reader does not know",
                 PayloadWriter()
                     .Header(1)
                     .Record(R::SystemClassWithMembers)
                     .Int(1)
                     .Text("System.Foo")
                     .Int(1)
                     .Text("v")
                     .bytes,
                 "class System.Foo written without member types the reader knows"});
    // With flags 0x211 no values follow the record, so the decoder goes straight on to the second
    // MethodReturn.
    f.push_back({"two messages",
                 PayloadWriter()
                     .Header(0)
                     .Record(R::MethodReturn)
                     .Int(0x211)
                     .Record(R::MethodReturn)
                     .Int(0x211)
                     .End()
                     .bytes,
                 "a second message record"});
    // 0x3 sets two flags that exclude each other.
    f.push_back({"contradicting message flags",
                 PayloadWriter().Header(0).Record(R::MethodCall).Int(0x3).bytes,
                 "invalid MethodCall flags 0x3"});
    return f;
}

// Only FormatException is caught, so an exception outside that type leaves the loop and fails the
// test. The offset is checked just for the cases whose expected text contains one.
TEST(DecoderFaults, EachFaultIsAFormatErrorNamingItAndItsOffset) {
    for (const auto& fault : Faults()) {
        try {
            Decoder::Decode(fault.bytes);
            // ADD_FAILURE records the failure and lets the loop go on, while FAIL would return and
            // leave the later cases untried.
            ADD_FAILURE() << fault.name << ": decoded";
        } catch (const Base::FormatException& e) {
            EXPECT_NE(std::string(e.what()).find(fault.message), std::string::npos)
                << fault.name << ": " << e.what();
        }
    }
}

// The payload is well formed but uses a feature the decoder does not support, so the error has a
// type of its own and callers can tell it from broken data.
TEST(DecoderFaults, MessagesWithValuesInASeparateArrayAreNotImplemented) {
    const auto call =
        PayloadWriter().Header(0).Record(R::MethodCall).Int(0x18).bytes; // ArgsInArray | NoContext
    EXPECT_THROW(Decoder::Decode(call), Base::NotImplementedException);
}

// The class record starts at 26: the header's 17 bytes plus 9 for the library record (type 1, id
// 4, length 1, "Mod" 3).
TEST(DecoderFaults, UnknownClassNamesTheClassTheLibraryAndTheOffset) {
    Nrbf::Registry registry;
    registry.RegisterClass("G.Known");
    const auto bytes = PayloadWriter().Header(1).Library(2, "Mod").Class(1, "G.Other", {}, 2).End().bytes;
    try {
        Decoder::Decode(bytes, {}, &registry);
        FAIL();
    } catch (const Nrbf::UnknownClassException& e) {
        EXPECT_EQ(e.ClassName(), "G.Other");
        EXPECT_EQ(e.Library(), "Mod");
        EXPECT_EQ(e.Offset(), 26u);
        EXPECT_STREQ(e.what(), "NRBF: unknown class G.Other of library Mod at offset 26");
    }
}

TEST(DecoderFaults, SettingsBoundDepthAndValues) {
    // 61 class records pass under the default bound, and 11 fail once it is lowered to 8. The
    // fixture is likewise decoded with and without a limit on values, so the setting alone makes
    // the difference.
    EXPECT_NO_THROW(Decoder::Decode(Nested(60).bytes));
    EXPECT_THROW(Decoder::Decode(Nested(10).bytes, {.maxDepth = 8}), Base::FormatException);
    const auto small = ReadFixture("eager-small");
    EXPECT_NO_THROW(Decoder::Decode(small));
    EXPECT_THROW(Decoder::Decode(small, {.maxValues = 50}), Base::FormatException);
}

// This needs a fixture whose last byte is its MessageEnd record: with further bytes behind it, a
// cut there would still decode and the test would fail.
TEST(DecoderFaults, EveryCutOfAPayloadFails) {
    const auto bytes = ReadFixture("eager-small");
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(Decoder::Decode(std::span(bytes).first(n)), Base::FormatException) << "cut at " << n;
}

// Changed bytes either still decode or fail with one of the system's errors; nothing else happens.
TEST(DecoderFaults, ChangedBytesNeverEscapeTheErrorHierarchy) {
    Nrbf::Registry registry;
    RegisterGameDataClasses(registry);
    const auto bytes = ReadFixture("eager-small");
    // Every second byte is changed, one at a time on a fresh copy. The three masks flip the lowest
    // bit, the highest bit and all bits. On a length byte of 5, for instance, 0x80 gives 0x85,
    // which makes the next byte part of the length.
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        for (std::uint8_t change : {0x01, 0x80, 0xFF}) {
            auto mutated = bytes;
            mutated[i] ^= change;
            try {
                Decoder::Decode(mutated, {}, &registry);
            } catch (const Base::Exception&) {
            }
        }
    }
}

// 0xFF can never start a character, and E4 B8 is a three-byte sequence without its last byte; each
// becomes one U+FFFD (EF BF BD). The literals are split before "b" because b is a hex digit and
// would otherwise be read as part of the escape.
TEST(Decoder, IllFormedUtf8BecomesReplacementCharacters) {
    const auto payload = Decoder::Decode(PayloadWriter()
                                             .Header(1)
                                             .String(1, "a\xFF"
                                                        "b\xE4\xB8")
                                             .End()
                                             .bytes);
    EXPECT_EQ(payload->Root().AsString(), "a\xEF\xBF\xBD"
                                          "b\xEF\xBF\xBD");
}

// The array's length counts UTF-16 units, not characters or bytes: five bytes hold two characters,
// which fill three elements. For U+1F800 the rest above 0x10000 is 0xF800, so the units are 0xD800
// + 0x3E and 0xDC00 + 0.
TEST(Decoder, CharArraysHoldUtf16UnitsSurrogatePairsIncluded) {
    const auto payload = Decoder::Decode(PayloadWriter()
                                             .Header(1)
                                             .PrimitiveArray(1, 3, P::Char)
                                             .Byte('a')
                                             .Raw<std::uint32_t>(0x80A09FF0)
                                             .End()
                                             .bytes);
    const auto values = payload->Root().AsArray().Values();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].AsChar(), u'a');
    EXPECT_EQ(values[1].AsChar(), 0xD83E); // U+1F800
    EXPECT_EQ(values[2].AsChar(), 0xDC00);
}

// The member refers to the object that is still being read. Comparing addresses shows that the
// reference leads to the root itself and not to a copy.
TEST(Decoder, ReferenceCyclesResolveToTheSameObject) {
    const auto payload = Decoder::Decode(Holder(ObjectMember).Reference(1).End().bytes);
    const Nrbf::ClassObject& root = payload->Root().AsObject();
    EXPECT_EQ(&root.Find("v")->AsObject(), &root);
}

// Ids without gaps are looked up in a table, others after sorting: both find every object.
TEST(Decoder, ReferencesResolveWhetherIdsAreDenseOrSparse) {
    // Beside the root's id 1, 2 leaves no gap, while -1 (0 is unused) and 1 << 30 do. Member "a"
    // refers to the string before its record has been read, and member "b" is that record, so
    // forward references are covered too.
    for (const std::int32_t second : {2, -1, 1 << 30}) {
        PayloadWriter w;
        w.Header(1).Class(1, "T", {Member::Of("a", B::Object), Member::Of("b", B::Object)}, 0);
        w.Reference(second).String(second, "s").End();
        const auto payload = Decoder::Decode(w.bytes);
        const Nrbf::ClassObject& root = payload->Root().AsObject();
        EXPECT_EQ(root.Find("a")->AsString(), "s") << second;
        EXPECT_EQ(root.Find("b")->AsString(), "s") << second;
    }
}

// The payload is 17 + 7 + 1 = 25 bytes long. The two bytes added behind it must be neither decoded
// nor counted, so that a caller can tell where the payload ended.
TEST(Decoder, StopsAtMessageEndAndReportsTheLength) {
    auto bytes = PayloadWriter().Header(1).String(1, "x").End().bytes;
    const std::size_t length = bytes.size();
    bytes.insert(bytes.end(), {0xDE, 0xAD});
    const auto payload = Decoder::Decode(bytes);
    EXPECT_EQ(payload->Root().AsString(), "x");
    EXPECT_EQ(payload->Length(), length);
}

// A lower bound of 0 is the ordinary case and is reported as an empty list, so code that reads
// LowerBounds() must check for that before indexing. A bound of -3 is kept.
TEST(Decoder, LowerBoundsOfZeroAreNotKept) {
    const Member element = Member::Primitive("", P::Int32);
    const auto zero = Decoder::Decode(PayloadWriter()
                                          .Header(1)
                                          .BinaryArray(1, ArrayKind::SingleOffset, {1}, {0}, element)
                                          .Int(5)
                                          .End()
                                          .bytes);
    EXPECT_TRUE(zero->Root().AsArray().LowerBounds().empty());
    const auto offset = Decoder::Decode(PayloadWriter()
                                            .Header(1)
                                            .BinaryArray(1, ArrayKind::SingleOffset, {1}, {-3}, element)
                                            .Int(5)
                                            .End()
                                            .bytes);
    EXPECT_EQ(offset->Root().AsArray().LowerBounds()[0], -3);
}

// Asking a value for the wrong kind is a mistake of the caller, not of the payload, hence
// InvalidOperationException and not FormatException. A default-constructed value holds no object
// either.
TEST(Value, AccessorOfAnotherKindIsAMisuse) {
    const Nrbf::Value v(std::int32_t{5});
    EXPECT_EQ(v.AsInt32(), 5);
    EXPECT_THROW(v.AsString(), Base::InvalidOperationException);
    EXPECT_THROW(Nrbf::Value().AsObject(), Base::InvalidOperationException);
}

} // namespace

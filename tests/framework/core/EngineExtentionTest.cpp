/*
 * Checks the conversions from configuration text to numbers, lists, vectors, maps and colours, and
 * the small vector helpers beside them. Text is cut at bars into items, at colons into vector
 * components and at equals signs into keys and values. Two families differ in how they fail: the
 * strict parsers raise a typed error and log nothing, while the lenient single-number readers log
 * an error and return zero. The colour reader mixes both, being lenient about each number but
 * raising when pieces are missing.
 */
#include "framework/core/EngineExtention.h"
#include "platform/base/Errors.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>

using namespace KX;
using namespace KX::EngineExtention;
using Engine::Vector2;
using Engine::Vector3;

namespace {

// The error type a call raises, or "none".
std::string ErrorOf(const std::function<void()>& call) {
    // Catches the platform's own exception base and nothing else, so an exception of another kind
    // escapes and fails the calling test instead of passing as "none".
    try {
        call();
    } catch (const Base::Exception& e) {
        return e.TypeName();
    }
    return "none";
}

// Copies into an ordered map, so expectations can be written in key order whatever order the
// source iterates in.
template <class Map> std::map<typename Map::key_type, typename Map::mapped_type> Sorted(const Map& map) {
    return {map.begin(), map.end()};
}

} // namespace

TEST(EngineExtention, ListsSplitAtBarsAndKeepEmptyPieces) {
    EXPECT_EQ(ToIntArray("1|2|3"), (std::vector<int32_t>{1, 2, 3}));
    // Blanks around a number are dropped, while the string lists below keep them, as in " b".
    EXPECT_EQ(ToIntArray(" 1 |\t2"), (std::vector<int32_t>{1, 2}));
    // For integer lists "0" is one element. The vector lists treat the same text as empty.
    EXPECT_EQ(ToIntArray("0"), (std::vector<int32_t>{0}));
    EXPECT_EQ(ToIntList("-4|5"), (std::vector<int32_t>{-4, 5}));
    // A trailing bar produces a last, empty piece. Strings keep it; for integers such a piece is a
    // format error, as the strict cases show.
    EXPECT_EQ(ToStringArray("a| b|"), (std::vector<std::string>{"a", " b", ""}));
    EXPECT_EQ(ToStringArray("|"), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(ToFloatArray("1.5|-2|1e3"), (std::vector<float>{1.5f, -2, 1000}));
    // The largest 64-bit value must get through unharmed, so the text cannot take a detour through
    // floating point.
    EXPECT_EQ(ToLongArray("9223372036854775807|-1"), (std::vector<int64_t>{9223372036854775807, -1}));
}

TEST(EngineExtention, EmptyListTextYieldsTheSharedEmptyArrayWithoutAllocating) {
    const std::vector<int32_t> ints = ToIntArray("");
    EXPECT_EQ(ints, zeroIntArray);
    // Zero capacity shows that no buffer was allocated for the result, which comparing contents
    // alone would not reveal.
    EXPECT_EQ(ints.capacity(), 0u);
    // A default string_view has a null data pointer as well as zero length, and must act like "".
    EXPECT_EQ(ToIntArray(std::string_view()), zeroIntArray);
    EXPECT_EQ(ToIntList("").capacity(), 0u);
    EXPECT_EQ(ToStringArray(""), zeroStringArray);
    EXPECT_EQ(ToFloatArray(""), zeroFloatArray);
    EXPECT_EQ(ToLongArray(""), zeroLongArray);
    // For vector lists the empty form is "0". Empty text is an error there, as the strict cases
    // show.
    EXPECT_EQ(ToVector2Array("0"), zeroVector2Array);
    EXPECT_EQ(ToVector3Array("0"), zeroVector3Array);
    EXPECT_EQ(ToVector2IntArray("0"), zeroVectorInt2Array);
    EXPECT_EQ(ToGVector3Array("0"), zeroGVector3Array);
    EXPECT_TRUE(ToGVector2Array("0").empty());
    EXPECT_EQ(ToVector3Array("0").capacity(), 0u);
}

TEST(EngineExtention, VectorsReadTheirFirstComponents) {
    EXPECT_EQ(ToVector2("0"), Vector2(0, 0));
    // Components after the ones needed are ignored: the 9 is dropped here, and so is the 4 in the
    // three-component case below.
    EXPECT_EQ(ToVector2("1:2:9"), Vector2(1, 2));
    EXPECT_EQ(ToVector2(" 1.5 : -2 "), Vector2(1.5f, -2));
    EXPECT_EQ(ToVector3("1:2:3:4"), Vector3(1, 2, 3));
    EXPECT_EQ(ToVector2Int("3:-4"), Engine::Vector2Int(3, -4));
    EXPECT_EQ(ToGVector2("0"), GVector2(0, 0));
    EXPECT_EQ(ToGVector2("5:6"), GVector2(5, 6));
    EXPECT_EQ(ToGVector3("5:6:7"), GVector3(5, 6, 7));
    // "0" stands for an empty list only when it is the whole text. As one item among others it is
    // a zero vector and keeps its place.
    EXPECT_EQ(ToVector3Array("0|1:2:3"), (std::vector<Vector3>{{0, 0, 0}, {1, 2, 3}}));
    EXPECT_EQ(ToVector2Array("1:2|0|3:4"), (std::vector<Vector2>{{1, 2}, {0, 0}, {3, 4}}));
    EXPECT_EQ(ToVector2IntArray("1:2|0"), (std::vector<Engine::Vector2Int>{{1, 2}, {0, 0}}));
    EXPECT_EQ(ToGVector2Array("1:2"), (std::vector<GVector2>{{1, 2}}));
    EXPECT_EQ(ToGVector3Array("1:2:3|0"), (std::vector<GVector3>{{1, 2, 3}, {0, 0, 0}}));
}

TEST(EngineExtention, MapsSplitEntriesAndLaterKeysWin) {
    // Key 1 appears twice and ends with 30: a repeated key overwrites the earlier value and raises
    // nothing.
    EXPECT_EQ(Sorted(ToIntDictionary("1=10|2=20|1=30")), (std::map<int32_t, int32_t>{{1, 30}, {2, 20}}));
    EXPECT_TRUE(ToIntDictionary("0").empty());
    // Only the first two parts of an entry count, so "1=2=3" maps 1 to 2 and drops the 3.
    EXPECT_EQ(Sorted(ToIntDictionary("1=2=3")), (std::map<int32_t, int32_t>{{1, 2}}));
    EXPECT_EQ(Sorted(ToStringDictionary("1=x|2= y")), (std::map<int32_t, std::string>{{1, "x"}, {2, " y"}}));
    EXPECT_EQ(Sorted(ToString2IntDictionary("a=1|b=-2")),
              (std::map<std::string, int32_t>{{"a", 1}, {"b", -2}}));
    EXPECT_EQ(Sorted(ToString2StringDictionary("a=b=c")), (std::map<std::string, std::string>{{"a", "b"}}));
    // A lone equals sign splits into two empty parts, which is a valid entry with an empty key and
    // an empty value.
    EXPECT_EQ(Sorted(ToString2StringDictionary("=")), (std::map<std::string, std::string>{{"", ""}}));
    EXPECT_EQ(Sorted(ToFloatDictionary("1=0.5|2=1e2")), (std::map<int32_t, float>{{1, 0.5f}, {2, 100}}));
    // The lowest 64-bit value has no positive counterpart, so a parser that read the digits first
    // and negated them afterwards would overflow here.
    EXPECT_EQ(Sorted(ToLongDictionary("7=-9223372036854775808")),
              (std::map<int32_t, int64_t>{{7, std::numeric_limits<int64_t>::min()}}));
    // Three separators nest: bars between entries, an equals sign after the key, commas inside the
    // value.
    EXPECT_EQ(Sorted(ToListIntDictionary("1=2,3|4=5")),
              (std::map<int32_t, std::vector<int32_t>>{{1, {2, 3}}, {4, {5}}}));
}

TEST(EngineExtention, StrictParsersRaiseAndLogNothing) {
    KXTest::LogCapture log;
    // Each row holds a label for the failure message, the call and the expected error type. The
    // order of work decides the type: "1" parses and then lacks a second piece, giving a range
    // error, while "x" fails as a number before the missing piece is noticed. Likewise an empty
    // integer map fails on its key, but an empty string map has nothing to parse and fails on the
    // missing value.
    const struct {
        const char* call;
        std::function<void()> run;
        const char* error;
    } cases[] = {
        {"ToIntArray 1||2", [] { ToIntArray("1||2"); }, "FormatException"},
        {"ToIntArray trailing bar", [] { ToIntArray("1|2|"); }, "FormatException"},
        {"ToIntArray too big", [] { ToIntArray("1|2147483648"); }, "OverflowException"},
        {"ToFloatArray x", [] { ToFloatArray("1|x"); }, "FormatException"},
        {"ToLongArray too big", [] { ToLongArray("9223372036854775808"); }, "OverflowException"},
        {"ToVector2 one piece", [] { ToVector2("1"); }, "IndexOutOfRangeException"},
        {"ToVector2 empty", [] { ToVector2(""); }, "FormatException"},
        {"ToVector2 bad first", [] { ToVector2("x"); }, "FormatException"},
        {"ToVector2 bad second", [] { ToVector2("1:y"); }, "FormatException"},
        {"ToVector2 too big", [] { ToVector2("1:1e39"); }, "OverflowException"},
        {"ToVector3 two pieces", [] { ToVector3("1:2"); }, "IndexOutOfRangeException"},
        {"ToVector2Int float", [] { ToVector2Int("1.5:2"); }, "FormatException"},
        {"ToVector3Array empty", [] { ToVector3Array(""); }, "FormatException"},
        {"ToGVector2Array short", [] { ToGVector2Array("1:2|3"); }, "IndexOutOfRangeException"},
        {"ToIntDictionary no =", [] { ToIntDictionary("5"); }, "IndexOutOfRangeException"},
        {"ToIntDictionary empty", [] { ToIntDictionary(""); }, "FormatException"},
        {"ToIntDictionary bad key", [] { ToIntDictionary("x=1"); }, "FormatException"},
        {"ToIntDictionary bad value", [] { ToIntDictionary("1=x"); }, "FormatException"},
        {"ToIntDictionary trailing bar", [] { ToIntDictionary("1=2|"); }, "FormatException"},
        {"ToString2StringDictionary empty", [] { ToString2StringDictionary(""); },
         "IndexOutOfRangeException"},
        {"ToString2IntDictionary no =", [] { ToString2IntDictionary("a"); }, "IndexOutOfRangeException"},
        {"ToListIntDictionary empty list", [] { ToListIntDictionary("1="); }, "FormatException"},
        {"ToListIntDictionary empty item", [] { ToListIntDictionary("1=2,,3"); }, "FormatException"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf(c.run), c.error) << c.call;
    EXPECT_TRUE(log.Lines().empty());
}

TEST(EngineExtention, LenientReadersLogAndYieldZero) {
    KXTest::LogCapture log;
    EXPECT_EQ(ToInt("x"), 0);
    // Twenty nines exceed 64 bits. Overflow is handled like malformed text: one log line and zero.
    EXPECT_EQ(ToLong("99999999999999999999"), 0);
    EXPECT_EQ(ToFloat("1.5.1"), 0);
    EXPECT_EQ(log.Messages(Engine::LogType::Error),
              (std::vector<std::string>{"转成Int出错  x", "转成Long出错  99999999999999999999",
                                        "转成Float出错  1.5.1"}));
    // Cleared so that the final check covers just the successful reads, which must stay silent.
    log.Clear();
    EXPECT_EQ(ToInt(" -12 "), -12);
    EXPECT_EQ(ToLong("9223372036854775807"), 9223372036854775807);
    EXPECT_EQ(ToFloat("2.5"), 2.5f);
    EXPECT_TRUE(log.Lines().empty());
}

TEST(EngineExtention, ColorsReadFourFloatsLeniently) {
    KXTest::LogCapture log;
    EXPECT_EQ(ToColor("1|0.5|0|1"), Engine::Color(1, 0.5f, 0, 1));
    // Values outside 0 to 1 are kept as they are, and a fifth piece is ignored without a message.
    // The components are compared one by one to see the raw numbers.
    const Engine::Color unclamped = ToColor("2|-1|0|1|9");
    EXPECT_EQ(unclamped.r, 2);
    EXPECT_EQ(unclamped.g, -1);
    EXPECT_TRUE(log.Lines().empty());

    // A bad component turns into 0 and is logged, while the other three are still used.
    EXPECT_EQ(ToColor("1|x|0|1"), Engine::Color(1, 0, 0, 1));
    EXPECT_EQ(log.Messages(Engine::LogType::Error), (std::vector<std::string>{"转成Float出错  x"}));
    log.Clear();

    // Too few pieces are logged first and then raise, so both effects have to be checked.
    EXPECT_EQ(ErrorOf([] { ToColor("1|0"); }), "IndexOutOfRangeException");
    EXPECT_EQ(log.Messages(Engine::LogType::Error), (std::vector<std::string>{"颜色长度错误  1|0"}));
    log.Clear();
    // Three pieces are not enough either: a missing alpha gets no default.
    EXPECT_EQ(ErrorOf([] { ToColor("1|0|0"); }), "IndexOutOfRangeException");
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"颜色长度错误  1|0|0"}));
}

TEST(EngineExtention, Vector2TextReadsBack) {
    EXPECT_EQ(GetVector2String(Vector2(1.5f, -2)), "1.5:-2");
    // 0.1f is written in its short form, not as 0.100000001, and large values use an exponent.
    EXPECT_EQ(GetGVector2String(GVector2(0.1f, 1e20f)), "0.1:1e+20");
    // The values stress the text form: a third needs many digits, 3.4e38 lies near the float
    // maximum and 1e-45 is the smallest subnormal. Each must read back to exactly the same float,
    // with no tolerance.
    for (const Vector2 v : {Vector2(0.1f, 1.0f / 3), Vector2(-1e-7f, 123456.78f), Vector2(3.4e38f, 1e-45f)}) {
        const Vector2 back = ToVector2(GetVector2String(v));
        EXPECT_EQ(back.x, v.x);
        EXPECT_EQ(back.y, v.y);
    }
}

TEST(EngineExtention, VectorOperationsWorkComponentWise) {
    // The overload taking a vector drops z instead of parsing text.
    EXPECT_EQ(EngineExtention::ToVector2(Vector3(1, 2, 3)), Vector2(1, 2));
    EXPECT_EQ(Add(Vector2(1, 2), Vector3(10, 20, 30)), Vector2(11, 22));
    // The result has the shape of the first operand. A two-component addend changes x and y and
    // leaves z at 3.
    EXPECT_EQ(Add(Vector3(1, 2, 3), Vector2(10, 20)), Vector3(11, 22, 3));
    EXPECT_EQ(Add(Vector3(1, 2, 3), GVector2(10, 20)), Vector3(11, 22, 3));
    EXPECT_EQ(GVector2(2, 3) * Vector2(4, 5), Vector2(8, 15));
    EXPECT_EQ(GVector2(2, 3) * GVector2(4, 5), Vector2(8, 15));
    EXPECT_EQ(GVector3(2, 3, 4) * Vector3(1, 2, 3), Vector3(2, 6, 12));
    EXPECT_EQ(GVector3(2, 3, 4) * GVector3(1, 2, 3), Vector3(2, 6, 12));
    EXPECT_EQ(GVector3(Vector3(1, 2, 3)).ToVector2(), Vector2(1, 2));
    EXPECT_EQ(GVector3(1, 2, 3).ToVector3(), Vector3(1, 2, 3));
}

TEST(EngineExtention, GVectorsSerializeAsJson) {
    EXPECT_EQ(nlohmann::json(GVector2(1.5f, -2)).dump(), R"({"x":1.5,"y":-2.0})");
    EXPECT_EQ(nlohmann::json(GVector3(1, 2, 3)).dump(), R"({"x":1.0,"y":2.0,"z":3.0})");
    // A component missing from the JSON reads as 0, so {"y":3} gives (0, 3).
    EXPECT_EQ(nlohmann::json::parse(R"({"y":3})").get<GVector2>(), GVector2(0, 3));
    EXPECT_EQ(nlohmann::json::parse(R"({"x":1,"y":2,"z":3})").get<GVector3>(), GVector3(1, 2, 3));
    const std::vector<GVector3> list{{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(nlohmann::json(list).get<std::vector<GVector3>>(), list);
}

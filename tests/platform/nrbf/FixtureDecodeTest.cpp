// Every payload fixture written by the .NET serializer decodes to exactly what its expected file says.
#include <gtest/gtest.h>

#include "platform/nrbf/Decoder.h"
#include "support/GraphJson.h"
#include "platform/nrbf/SystemClasses.h"
#include "platform/nrbf/UnknownClassException.h"

using namespace NrbfTest;
using Nrbf::Decoder;

namespace {

// Decodes stored payloads with Decoder::Decode and compares the outcome with the JSON that
// ExpectedFor gives for the same fixture name. An eager fixture takes one of three paths: an
// expected error, a root compared whole through GraphJson, or a dictionary compared by header, key
// list and values. Payload fixtures carry a method message instead of a root, and the untyped
// fixture checks the member types that SystemClasses and the registry report. The registry is
// built on the first call here and shared read-only by the tests after that.
const Nrbf::Registry& GameData() {
    static const auto registry = [] {
        auto r = std::make_unique<Nrbf::Registry>();
        RegisterGameDataClasses(*r);
        return r;
    }();
    return *registry;
}

// gtest takes just letters, digits and underscores in parameter names, so "eager-untyped-members"
// becomes "eager_untyped_members". Two fixtures that differ in nothing but '-' against '_' would
// end up with the same name.
std::string TestName(const testing::TestParamInfo<std::string>& param) {
    std::string name = param.param;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

Json ClassSummary(const Nrbf::ClassObject& o) {
    return {{"$type", std::string(o.ClassName())}, {"$assembly", std::string(o.LibraryName())}};
}

// An array root is described by its element type alone. Other roots are read as class objects, so
// a null or primitive root has no summary here.
Json RootSummary(const Nrbf::Value& root) {
    if (root.GetKind() == Nrbf::Value::Kind::Array)
        return {{"$array", GraphJson::ElementName(root.AsArray().ElementType())}};
    return ClassSummary(root.AsObject());
}

class EagerFixture : public testing::TestWithParam<std::string> {};

TEST_P(EagerFixture, DecodesToTheExpectedTable) {
    const Json expected = ExpectedFor(GetParam());
    const auto bytes = ReadFixture(GetParam());
    // Checked before decoding, so a fixture and an expected file that have drifted apart show up
    // as a length difference and not as a confusing decode result.
    ASSERT_EQ(bytes.size(), expected["blobLength"].get<std::size_t>());
    const Json& table = expected["table"];

    if (table.is_object() && table.contains("error")) {
        if (table["error"] == "unknown-class") {
            try {
                Decoder::Decode(bytes, {}, &GameData());
                FAIL() << "decoded a payload naming an unknown class";
            } catch (const Nrbf::UnknownClassException& e) {
                EXPECT_EQ(e.ClassName(), table["$type"]);
                EXPECT_EQ(e.Library(), table["$assembly"]);
            }
            // Without a registry nothing is unknown: the payload itself is sound.
            EXPECT_NO_THROW(Decoder::Decode(bytes));
        } else {
            ASSERT_EQ(table["error"], "format");
            // Handlers are tried in order. The unknown-class handler stands first so that such an
            // exception is reported as the wrong kind of error, whatever its relation to
            // FormatException.
            try {
                Decoder::Decode(bytes, {}, &GameData());
                FAIL() << "decoded a broken payload";
            } catch (const Nrbf::UnknownClassException&) {
                FAIL() << "a format error reported as an unknown class";
            } catch (const Base::FormatException& e) {
                EXPECT_NE(std::string(e.what()).find("truncated stream"), std::string::npos) << e.what();
            }
        }
        return;
    }

    const auto payload = Decoder::Decode(bytes, {}, &GameData());
    const Nrbf::Value& root = payload->Root();
    EXPECT_EQ(RootSummary(root), expected["root"]);
    // A null table marks a root that is not an int-to-object dictionary. The check keeps a
    // dictionary from slipping through this branch without its keys being compared.
    if (table.is_null()) {
        EXPECT_FALSE(root.GetKind() == Nrbf::Value::Kind::Object &&
                     Nrbf::SystemClasses::IsIntObjectDictionary(root.AsObject().ClassName()));
        EXPECT_EQ(WithoutFloatTexts(GraphJson(std::span(&root, 1)).Of(root)),
                  WithoutFloatTexts(expected["rootValue"]));
        return;
    }

    const Nrbf::ClassObject& dictionary = root.AsObject();
    ASSERT_TRUE(Nrbf::SystemClasses::IsIntObjectDictionary(dictionary.ClassName()));
    const Json& summary = expected["dictionary"];
    EXPECT_EQ(dictionary.Find("Version")->AsInt32(), summary["Version"]);
    EXPECT_EQ(ClassSummary(dictionary.Find("Comparer")->AsObject()), summary["Comparer"]);
    EXPECT_EQ(dictionary.Find("HashSize")->AsInt32(), summary["HashSize"]);

    // Parallel lists: values[i] belongs to keys[i], and both are filled in the order of the stored
    // pairs.
    std::vector<std::int32_t> keys;
    std::vector<Nrbf::Value> values;
    // The member may be missing. The expected file then says "(member absent)", and the key list
    // below is compared as an empty one.
    if (const auto* pairs = dictionary.Find("KeyValuePairs")) {
        const auto& array = pairs->AsArray();
        EXPECT_EQ(summary["KeyValuePairs"], (Json{{"$array", GraphJson::ElementName(array.ElementType())},
                                                  {"length", array.Values().size()}}));
        for (const auto& pair : array.Values()) {
            keys.push_back(pair.AsObject().Find("key")->AsInt32());
            values.push_back(*pair.AsObject().Find("value"));
        }
    } else {
        EXPECT_EQ(summary["KeyValuePairs"], "(member absent)");
    }
    // Compared as a list, so order and repeated keys count. The object built below would hide a
    // repeated key, because the second value overwrites the first under the same text.
    EXPECT_EQ(Json(keys), expected["keys"]);

    GraphJson graph(values);
    Json actual = Json::object();
    for (std::size_t i = 0; i < keys.size(); ++i)
        actual[std::to_string(keys[i])] = graph.Of(values[i]);
    EXPECT_EQ(WithoutFloatTexts(actual), WithoutFloatTexts(table));
}

INSTANTIATE_TEST_SUITE_P(ConfigTables, EagerFixture, testing::ValuesIn(FixtureNames("eager")), TestName);

TEST(UntypedFixture, BuiltInSystemLayoutsAndTheGameRegistryAgreeWithTheSerializer) {
    const Json expected = ExpectedFor("eager-untyped-members");
    for (const auto& [className, members] : expected["untypedClasses"].items()) {
        std::vector<std::string> names;
        for (const auto& m : members)
            names.push_back(m["name"]);
        // The views point into the strings of names, so they are made after the last push_back; a
        // growing vector would move the strings and leave the views dangling.
        std::vector<std::string_view> views(names.begin(), names.end());
        std::vector<Nrbf::TypeInfo> types(names.size());
        // Names that start with "System." are answered by the built-in layouts, the others by the
        // registry. Both fill types by position, so types[i] describes names[i].
        if (className.starts_with("System.")) {
            ASSERT_TRUE(Nrbf::SystemClasses::MemberTypes(className, views, types)) << className;
        } else {
            const auto* registered = GameData().Find(className);
            ASSERT_TRUE(registered) << className;
            registered->MemberTypes(views, types);
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            const bool primitive = members[i]["binaryType"] == "Primitive";
            // Compares whether a member is primitive, and for a primitive also which one. Two
            // different non-primitive kinds count as equal here.
            EXPECT_EQ(types[i].binaryType == Nrbf::BinaryType::Primitive, primitive)
                << className << "." << names[i];
            if (primitive) {
                EXPECT_EQ(Nrbf::Name(types[i].primitive), members[i]["primitive"])
                    << className << "." << names[i];
            }
        }
    }
}

// No registry is passed, so the member types the payload leaves out cannot be looked up and
// decoding has to stop with a format error.
TEST(UntypedFixture, IsRejectedWithoutTheMemberTypesOfTheGameClasses) {
    EXPECT_THROW(Decoder::Decode(ReadFixture("eager-untyped-members")), Base::FormatException);
}

class MessageFixture : public testing::TestWithParam<std::string> {};

TEST_P(MessageFixture, ReadsTheInlineMessage) {
    const Json expected = ExpectedFor(GetParam());
    const auto payload = Decoder::Decode(ReadFixture(GetParam()));
    const Nrbf::MethodMessage* message = payload->Message();
    ASSERT_NE(message, nullptr);
    // A message payload has a null root; its content is reached through Message() alone.
    EXPECT_TRUE(payload->Root().IsNull());
    Json actual{{"record", std::string(Nrbf::Name(message->record))}, {"MessageEnum", message->messageEnum}};
    GraphJson graph({});
    // A call carries the method name, type name and arguments. The other branch takes the record
    // as a return and needs a return value to be present before it is read.
    if (message->record == Nrbf::RecordType::MethodCall) {
        actual["MethodName"] = std::string(message->methodName);
        actual["TypeName"] = std::string(message->typeName);
        Json args = Json::array();
        for (const auto& arg : message->args)
            args.push_back(graph.Of(arg));
        actual["Args"] = {{"$array", "Object"}, {"$values", args}};
    } else {
        ASSERT_TRUE(message->returnValue.has_value());
        actual["ReturnValue"] = graph.Of(*message->returnValue);
    }
    EXPECT_EQ(WithoutFloatTexts(actual), WithoutFloatTexts(expected["message"]));
}

INSTANTIATE_TEST_SUITE_P(ConfigTables, MessageFixture, testing::ValuesIn(FixtureNames("payload")), TestName);

} // namespace

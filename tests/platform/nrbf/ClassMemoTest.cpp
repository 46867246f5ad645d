// A deserializer reads each class of a stream of payloads once; what a later payload means must not
// change for it: its own libraries, the registry as it is now, metadata that outlives the deserializer.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/nrbf/Builder.h"
#include "platform/nrbf/Deserializer.h"
#include "platform/nrbf/Registry.h"
#include "platform/nrbf/UnknownClassException.h"
#include "support/PayloadWriter.h"

using namespace NrbfTest;
using B = Nrbf::BinaryType;
using P = Nrbf::PrimitiveType;
using Member = PayloadWriter::Member;

namespace {

// Registered in one test only; the others know the class by name alone and get decoded values.
struct Probe : Nrbf::Record {
    std::int32_t value = 0;
};

// The same class record every time; only the library it names through id 2 changes.
std::vector<std::uint8_t> ProbePayload(const std::string& library, std::int32_t value) {
    // Object 1 names its library by id, not by text. Its class record is therefore byte for byte
    // the same for LibA and LibB, and only the value after it varies.
    PayloadWriter w;
    w.Header(1).Library(2, library).Class(1, "G.Probe", {Member::Primitive("value", P::Int32)}, 2).Int(value);
    return w.End().bytes;
}

std::string LibraryOf(const std::shared_ptr<Nrbf::Record>& record) {
    // An object whose class is registered by name alone arrives as a DecodedValue, from which the
    // library can be read. The fallback text makes another result visible in the failed
    // comparison.
    const auto decoded = std::dynamic_pointer_cast<Nrbf::DecodedValue>(record);
    return decoded ? std::string(decoded->Get().AsObject().LibraryName()) : "(not a decoded value)";
}

} // namespace

TEST(ClassMemo, AClassRepeatedWithAnotherLibraryNamesItsOwn) {
    Nrbf::Registry registry;
    registry.RegisterClass("G.Probe");
    const Nrbf::Deserializer deserializer(registry);
    EXPECT_EQ(LibraryOf(deserializer.Deserialize(ProbePayload("LibA", 1))), "LibA");
    EXPECT_EQ(LibraryOf(deserializer.Deserialize(ProbePayload("LibA", 2))), "LibA");
    // A class remembered together with its library would still answer LibA here.
    EXPECT_EQ(LibraryOf(deserializer.Deserialize(ProbePayload("LibB", 3))), "LibB");
}

TEST(ClassMemo, ARegistrationBetweenPayloadsIsHonoured) {
    Nrbf::Registry registry;
    registry.RegisterClass("G.Probe");
    const Nrbf::Deserializer deserializer(registry);
    EXPECT_EQ(LibraryOf(deserializer.Deserialize(ProbePayload("G", 1))), "G");
    // Comes after the class was already read as a decoded value. The next payload must be built as
    // a Probe, so what the deserializer remembered has to give way to the registry.
    registry.Register<Probe>("G.Probe", [](const Nrbf::Fields& f, Probe& p) { f.Read("value", p.value); },
                             {{"value", P::Int32}});
    const auto probe = std::dynamic_pointer_cast<Probe>(deserializer.Deserialize(ProbePayload("G", 7)));
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->value, 7);
}

TEST(ClassMemo, DecodedValuesKeepTheirClassesAfterTheDeserializerIsGone) {
    Nrbf::Registry registry;
    registry.RegisterClass("G.Probe");
    std::vector<std::shared_ptr<Nrbf::Record>> kept;
    {
        // Dies at the end of this block, before the kept values are looked at; the class and
        // member names they share must live on with them.
        const Nrbf::Deserializer deserializer(registry);
        for (int i = 0; i < 3; ++i)
            kept.push_back(deserializer.Deserialize(ProbePayload("G", i)));
    }
    for (int i = 0; i < 3; ++i) {
        const auto decoded = std::dynamic_pointer_cast<Nrbf::DecodedValue>(kept[i]);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->Get().AsObject().ClassName(), "G.Probe");
        EXPECT_EQ(decoded->Get().AsObject().MemberName(0), "value");
        // The payloads share a class but not their values: 0, 1 and 2 must each still be in their
        // own record.
        EXPECT_EQ(decoded->Get().AsObject().MemberValue(0).AsInt32(), i);
    }
}

TEST(ClassMemo, AnUnknownClassFailsEveryTime) {
    Nrbf::Registry registry;
    const Nrbf::Deserializer deserializer(registry);
    // The second round checks that a failed lookup is not remembered as a class already read,
    // which would let the payload through.
    for (int i = 0; i < 2; ++i)
        EXPECT_THROW(deserializer.Deserialize(ProbePayload("G", i)), Nrbf::UnknownClassException) << i;
}

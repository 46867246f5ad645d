#include "platform/nrbf/Builder.h"

#include <unordered_set>

#include "platform/base/Format.h"
#include "platform/nrbf/SystemClasses.h"
#include "platform/nrbf/UnknownClassException.h"

namespace Nrbf {

namespace {

std::string Describe(const Value& value) {
    switch (value.GetKind()) {
    case Value::Kind::Object:
        return Base::Format("an object of class {}", value.AsObject().ClassName());
    case Value::Kind::Array:
        return Base::Format("a {} array", Name(value.AsArray().Kind()));
    default:
        return std::string(value.KindName());
    }
}

} // namespace

Builder::Builder(const Registry& registry, std::shared_ptr<const Payload> payload, const Settings& settings)
    : registry_(registry), payload_(std::move(payload)), settings_(settings),
      valuesLeft_(settings.maxValues) {}

Builder::Nest::Nest(Builder& builder, const Where& where) : builder_(builder) {
    if (++builder_.depth_ > builder_.settings_.maxDepth) {
        --builder_.depth_;
        builder_.Fail(where, Base::Format("objects nested deeper than {}", builder_.settings_.maxDepth));
    }
}

std::shared_ptr<Record> Builder::BuildObject(const Value& value, const Where& where) {
    if (value.IsNull()) return nullptr;
    if (value.GetKind() == Value::Kind::Object) return Build(value.AsObject(), where);
    return std::make_shared<DecodedValue>(payload_, value);
}

std::shared_ptr<Record> Builder::Build(const ClassObject& object, const Where& where) {
    if (auto it = built_.find(&object); it != built_.end()) return it->second;
    const ClassInfo& info = object.Info();
    if (info.system && SystemClasses::IsIntObjectDictionary(info.name)) return BuildDictionary(object);
    const RegisteredClass* entry = nullptr;
    if (!info.system) {
        entry = payload_->DecodedWith() == &registry_ ? info.registered : registry_.Find(info.name);
        if (!entry)
            throw UnknownClassException(std::string(info.name), std::string(info.library), object.Offset());
    }
    if (!entry || !entry->make) {
        auto decoded = std::make_shared<DecodedValue>(payload_, Value(object));
        built_.emplace(&object, decoded);
        return decoded;
    }
    auto record = entry->make();
    built_.emplace(&object, record);
    Spend(object.MemberCount(), where);
    Nest nest(*this, where);
    entry->fill(Fields(*this, object), entry->target(*record));
    return record;
}

std::shared_ptr<Record> Builder::BuildDictionary(const ClassObject& object) {
    auto dictionary = std::make_shared<IntObjectDictionary>();
    built_.emplace(&object, dictionary);
    const Value* pairs = object.Find("KeyValuePairs");
    if (!pairs || pairs->IsNull()) return dictionary; // a dictionary that never held an entry
    const Where where{&object, "KeyValuePairs"};
    const auto elements = Pairs(Value(object), where);
    Spend(elements.size(), where);
    Nest nest(*this, where);
    std::unordered_set<std::int32_t> seen;
    dictionary->entries.reserve(elements.size());
    for (const Value& element : elements) {
        const ClassObject& pair = element.AsObject();
        const Value* key = pair.Find("key");
        const Value* value = pair.Find("value");
        if (!key || !value) Fail({&pair, "key"}, "a key/value pair without its key or value");
        std::int32_t k = 0;
        Convert(*key, k, {&pair, "key"});
        if (!seen.insert(k).second) Fail({&pair, "key"}, Base::Format("key {} twice in one dictionary", k));
        dictionary->entries.emplace_back(k, BuildObject(*value, {&pair, "value"}));
    }
    return dictionary;
}

const Value& Builder::Unboxed(const Value& value) {
    if (value.GetKind() == Value::Kind::Object && SystemClasses::IsBoxedPrimitive(value.AsObject()))
        return value.AsObject().MemberValue(0);
    return value;
}

std::span<const Value> Builder::Sequence(const Value& value, const Where& where) const {
    if (value.GetKind() == Value::Kind::Array) {
        const ArrayObject& array = value.AsArray();
        if (array.Rank() != 1) Mismatch(where, "a one-dimensional array", value);
        return array.Values();
    }
    if (value.GetKind() != Value::Kind::Object || !SystemClasses::IsList(value.AsObject().ClassName()))
        Mismatch(where, "an array or a List", value);
    const ClassObject& list = value.AsObject();
    const Value* items = list.Find("_items");
    const Value* size = list.Find("_size");
    if (!items || !size || size->GetKind() != Value::Kind::Int32)
        Fail(where, "a List without _items or _size");
    const std::int32_t count = size->AsInt32();
    if (items->IsNull() && count == 0) return {};
    if (items->GetKind() != Value::Kind::Array || items->AsArray().Rank() != 1)
        Fail(where, "a List whose _items is not a one-dimensional array");
    const auto all = items->AsArray().Values();
    if (count < 0 || static_cast<std::size_t>(count) > all.size())
        Fail(where, Base::Format("a List of size {} with {} items", count, all.size()));
    return all.first(static_cast<std::size_t>(count));
}

std::span<const Value> Builder::Pairs(const Value& value, const Where& where) const {
    if (value.GetKind() != Value::Kind::Object || !SystemClasses::IsDictionary(value.AsObject().ClassName()))
        Mismatch(where, "a Dictionary", value);
    const ClassObject& dictionary = value.AsObject();
    const Value* pairs = dictionary.Find("KeyValuePairs");
    if (!pairs || pairs->IsNull()) return {};
    const Where inner{&dictionary, "KeyValuePairs"};
    if (pairs->GetKind() != Value::Kind::Array || pairs->AsArray().Rank() != 1)
        Mismatch(inner, "an array of key/value pairs", *pairs);
    const auto elements = pairs->AsArray().Values();
    for (const Value& element : elements)
        if (element.GetKind() != Value::Kind::Object) Mismatch(inner, "a key/value pair", element);
    return elements;
}

const RegisteredClass& Builder::EntryFor(std::type_index type, const char* what) const {
    const RegisteredClass* entry = registry_.Find(type);
    if (!entry || (std::string_view(what) == "enum") != entry->isEnum || (!entry->isEnum && !entry->fill))
        throw Base::InvalidOperationException(
            Base::Format("NRBF: no registered {} is read as the C++ type {}", what, type.name()));
    return *entry;
}

void Builder::Spend(std::size_t values, const Where& where) {
    if (values > valuesLeft_) Fail(where, Base::Format("more than {} values built", settings_.maxValues));
    valuesLeft_ -= values;
}

void Builder::MissingMember(const ClassObject& object, std::string_view member) const {
    throw Base::FormatException(Base::Format("NRBF: class {} of the object at offset {} has no member {}",
                                             object.ClassName(), object.Offset(), member));
}

void Builder::Mismatch(const Where& where, std::string_view expected, const Value& found) const {
    Fail(where, Base::Format("expected {}, found {}", expected, Describe(found)));
}

void Builder::Fail(const Where& where, const std::string& what) const {
    if (!where.owner) throw Base::FormatException(Base::Format("NRBF: {}: {}", where.member, what));
    throw Base::FormatException(Base::Format("NRBF: member {} of {} (object at offset {}): {}", where.member,
                                             where.owner->ClassName(), where.owner->Offset(), what));
}

} // namespace Nrbf

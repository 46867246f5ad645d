/*
 * Turns decoded class objects into C++ records in two steps: a record is made empty and remembered
 * under its source object's address, then queued, and its members are read when FillPending
 * reaches it. Since remembering comes before filling, a cycle or a second reference finds the
 * record already made. Resolve is the way in for references, FillPending the loop that drains what
 * they queue, and filling calls back into Resolve. A depth counter and a budget of values, both
 * kept by the builder, bound the work, and payload errors are thrown through Fail with the place
 * they occurred.
 */
#include "platform/nrbf/Builder.h"

#include <array>
#include <memory_resource>
#include <unordered_set>

#include "platform/base/Format.h"
#include "platform/nrbf/SystemClasses.h"
#include "platform/nrbf/UnknownClassException.h"

namespace Nrbf {

namespace {

// Serves mismatch messages: objects and arrays add their class name or element kind, as the bare
// kind would not tell two classes apart.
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

// The registry's entry of a C++ type, from those this thread asked for lately: a table builds one record
// payload after another, each reading the same few types, where a registry lookup takes its lock and
// hashes the type's name. A remembered entry counts only for the same registry in the same generation.
const RegisteredClass* RecentEntry(const Registry& registry, std::type_index type) {
    struct Recent {
        std::uint64_t serial = 0;
        std::uint64_t generation = 0;
        std::type_index type = typeid(void);
        const RegisteredClass* entry = nullptr;
    };
    // Shared by all builders on the thread, whatever their registry, so each entry carries its
    // registry's serial. Being per thread, it needs no lock.
    thread_local std::array<Recent, 8> recent;
    thread_local std::size_t next = 0;
    // Both are read before the lookup below: if the registry moves on in between, the entry is
    // filed under the older generation and simply stops matching.
    const std::uint64_t serial = registry.Serial();
    const std::uint64_t generation = registry.Generation();
    for (const Recent& r : recent)
        if (r.entry && r.serial == serial && r.generation == generation && r.type == type) return r.entry;
    const RegisteredClass* entry = registry.Find(type);
    // Slots are reused in turn: the ninth entry stored lands on 8 % 8 = 0, replacing the first. A
    // failed lookup is not remembered, so it asks the registry again next time.
    if (entry) recent[next++ % recent.size()] = {serial, generation, type, entry};
    return entry;
}

} // namespace

Builder::Builder(const Registry& registry, std::shared_ptr<const Payload> payload, const Settings& settings)
    : Builder(registry, std::move(payload), std::make_shared<Graph>(), settings) {}

Builder::Builder(const Registry& registry, std::shared_ptr<const Payload> payload, std::shared_ptr<Graph> graph,
                 const Settings& settings)
    : registry_(registry), payload_(std::move(payload)), graph_(std::move(graph)), settings_(settings),
      valuesLeft_(settings.maxValues) {
    // A monotonic resource does not reuse a block the vector outgrows, so one reservation up front
    // keeps growth from using up the buffer.
    fewBuilt_.reserve(FewBuilt);
}

// The fallback when the member expected next does not match. It moves the expectation behind the
// hit: found at 3, the next read tries 4 first. A miss leaves the expectation where it was.
const Value* Fields::Search(std::string_view member) const {
    const int i = object_.Info().IndexOf(member);
    if (i < 0) return nullptr;
    next_ = static_cast<std::size_t>(i) + 1;
    return &object_.MemberValue(static_cast<std::size_t>(i));
}

Builder::Nest::Nest(Builder& builder, const Where& where) : builder_(builder) {
    if (++builder_.depth_ > builder_.settings_.maxDepth) {
        // The destructor does not run for a constructor that throws, so the count is taken back
        // here by hand.
        --builder_.depth_;
        builder_.Fail(where, Base::Format("objects nested deeper than {}", builder_.settings_.maxDepth));
    }
}

std::shared_ptr<Record> Builder::BuildObject(const Value& value) {
    Record* root = value.IsNull() ? nullptr : Resolve(value, {nullptr, "root"});
    FillPending();
    if (!root) return nullptr;
    return Shared(root);
}

// Callers handle null first. Only class objects are remembered: any other value, an array
// included, gets a new DecodedValue at each call.
Record* Builder::Resolve(const Value& value, const Where& where) {
    if (value.GetKind() != Value::Kind::Object)
        return graph_->Make<DecodedValue>(payload_, value);
    const ClassObject& object = value.AsObject();
    if (Record* built = Built(object)) return built;
    return Make(object, where);
}

// Objects are matched by address, not content. An empty map means the short list still holds
// everything.
Record* Builder::Built(const ClassObject& object) const {
    if (built_.empty()) {
        for (const auto& [known, record] : fewBuilt_)
            if (known == &object) return record;
        return nullptr;
    }
    const auto it = built_.find(&object);
    return it == built_.end() ? nullptr : it->second;
}

void Builder::AddBuilt(const ClassObject& object, Record* record) {
    if (built_.empty()) {
        if (fewBuilt_.size() < FewBuilt) {
            fewBuilt_.emplace_back(&object, record);
            return;
        }
        // The 17th object ends the short list: its 16 entries are copied into the map, which Built
        // consults alone from then on.
        built_.insert(fewBuilt_.begin(), fewBuilt_.end());
    }
    built_.emplace(&object, record);
}

Record* Builder::Make(const ClassObject& object, const Where& where) {
    const ClassInfo& info = object.Info();
    if (info.system && SystemClasses::IsIntObjectDictionary(info.name)) {
        Record* dictionary = Keep(graph_->Make<IntObjectDictionary>(), object);
        // The null entry is what tells FillPending to treat the record as a dictionary.
        pending_.push_back({&object, dictionary, nullptr, where});
        return dictionary;
    }
    const RegisteredClass* entry = nullptr;
    if (!info.system) {
        // The entry noted in the class info belongs to the registry the payload was decoded with;
        // under another registry the class is looked up by name.
        entry = payload_->DecodedWith() == &registry_ ? info.registered : registry_.Find(info.name);
        if (!entry)
            throw UnknownClassException(std::string(info.name), std::string(info.library), object.Offset());
    }
    // Takes system classes, which need no registration, and registered ones without a make
    // function. Nothing is queued, as the DecodedValue holds the value itself.
    if (!entry || !entry->make) return Keep(graph_->Make<DecodedValue>(payload_, Value(object)), object);
    Spend(object.MemberCount(), where);
    Record* record = Keep(entry->make(*graph_), object);
    pending_.push_back({&object, record, entry, where});
    return record;
}

Record* Builder::Keep(Record* record, const ClassObject& object) {
    AddBuilt(object, record);
    return record;
}

void Builder::FillPending() {
    // Filling may queue more; indices stay valid where references would not.
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        const Pending next = pending_[i];
        // The depth is released at the end of each round, so a chain of 10,000 linked records
        // stays at one level here; only values read by value inside a fill go deeper.
        Nest nest(*this, next.where);
        if (next.entry)
            next.entry->fill(Fields(*this, *next.object), next.entry->target(*next.record));
        else
            FillDictionary(static_cast<IntObjectDictionary&>(*next.record), *next.object);
    }
    pending_.clear();
}

void Builder::FillDictionary(IntObjectDictionary& dictionary, const ClassObject& object) {
    const Value* pairs = object.Find("KeyValuePairs");
    if (!pairs || pairs->IsNull()) return; // a dictionary that never held an entry
    const Where where{&object, "KeyValuePairs"};
    // Pairs has checked that each element is a class object, which the AsObject call in the loop
    // relies on.
    const auto elements = Pairs(Value(object), where);
    Spend(elements.size(), where);
    // A table's dictionary holds thousands of keys: their set lives in one pool, not a block per key.
    std::pmr::monotonic_buffer_resource pool;
    std::pmr::unordered_set<std::int32_t> seen{&pool};
    seen.reserve(elements.size());
    dictionary.entries.reserve(elements.size());
    for (const Value& element : elements) {
        const ClassObject& pair = element.AsObject();
        const Value* key = pair.Find("key");
        const Value* value = pair.Find("value");
        if (!key || !value) Fail({&pair, "key"}, "a key/value pair without its key or value");
        std::int32_t k = 0;
        Convert(*key, k, {&pair, "key"});
        if (!seen.insert(k).second) Fail({&pair, "key"}, Base::Format("key {} twice in one dictionary", k));
        // A null value keeps its key, with an empty link. Other values are only made and queued
        // here, so a dictionary reachable from its own values does not recurse.
        Record* record = value->IsNull() ? nullptr : Resolve(*value, {&pair, "value"});
        dictionary.entries.emplace_back(k, Link<Record>(record));
    }
}

const Value& Builder::UnboxedObject(const Value& value) {
    if (SystemClasses::IsBoxedPrimitive(value.AsObject()))
        return value.AsObject().MemberValue(0);
    return value;
}

// The result is a view into the payload, not a copy. For a List it covers just the used part of
// the backing array: _size 3 over 4 items yields the first 3.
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
    // Null items pass only with size 0; with any other size the next check rejects them.
    if (items->IsNull() && count == 0) return {};
    if (items->GetKind() != Value::Kind::Array || items->AsArray().Rank() != 1)
        Fail(where, "a List whose _items is not a one-dimensional array");
    const auto all = items->AsArray().Values();
    if (count < 0 || static_cast<std::size_t>(count) > all.size())
        Fail(where, Base::Format("a List of size {} with {} items", count, all.size()));
    return all.first(static_cast<std::size_t>(count));
}

// A missing or null pair array reads as empty. Elements are all checked before returning, so
// callers may take each as an object.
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

const RegisteredClass& Builder::EntryFor(std::type_index type, const char* what) {
    const RegisteredClass* entry = RecentEntry(registry_, type);
    // An enum must be asked for as "enum" and a class as anything else, and a class also needs a
    // fill function. Failure is an InvalidOperationException, since it depends on what is
    // registered, not on the payload's data.
    if (!entry || (std::string_view(what) == "enum") != entry->isEnum || (!entry->isEnum && !entry->fill))
        throw Base::InvalidOperationException(
            Base::Format("NRBF: no registered {} is read as the C++ type {}", what, type.name()));
    return *entry;
}

// The budget covers the builder's whole life and is not refunded. Comparing before subtracting
// keeps the unsigned count from wrapping: with 2 left, asking for 3 fails and asking for 2 leaves
// 0.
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
    // No owner means the value was not read from a member, so the text has only the place's name:
    // "NRBF: root: objects nested deeper than 64" for a limit of 64.
    if (!where.owner) throw Base::FormatException(Base::Format("NRBF: {}: {}", where.member, what));
    throw Base::FormatException(Base::Format("NRBF: member {} of {} (object at offset {}): {}", where.member,
                                             where.owner->ClassName(), where.owner->Offset(), what));
}

} // namespace Nrbf

#include "platform/hotupdate/Assembly.h"

#include <dlfcn.h>

#include <fmt/format.h>

#include <cstring>
#include <mutex>

#include "platform/base/StackTrace.h"
#include "platform/hotupdate/Errors.h"
#include "platform/hotupdate/Registration.h"
#include "platform/hotupdate/internal/DebugSymbols.h"
#include "platform/hotupdate/internal/ElfImage.h"
#include "platform/hotupdate/internal/SharedObject.h"

namespace HotUpdate {

namespace {

std::mutex gLoadedMutex;
// These references keep an assembly alive after its callers let go, so the plain pointer returned
// by Type::Of does not dangle.
std::vector<std::shared_ptr<const Assembly>> gLoaded;

using Entry = void (*)(TypeRegistry&);

// Frames of the image by function and line from its debug file, else by offset into the image.
void NameFrames(const std::string& name, const detail::SharedObject& object, std::span<const uint8_t> image,
                std::span<const uint8_t> symbols) {
    std::shared_ptr<detail::DebugSymbols> debug =
        detail::DebugSymbols::Open(name, symbols, object.loadBias(), detail::BuildId(image));
    const uintptr_t bias = object.loadBias();
    // The namer outlives this call, so it captures copies. With a bias of 0x7000, address 0x7010
    // reads as the name followed by +0x10.
    Base::StackTrace::AddFrameNamer(object.begin(), object.end(), [name, bias, debug](uintptr_t address) {
        if (debug)
            if (std::string text = debug->Describe(address); !text.empty()) return text + " [" + name + "]";
        return fmt::format("{}+{:#x}", name, address - bias);
    });
}

// The interface version the image was built against, from its note, refused unless it is this library's.
// Read from the bytes: the loader would run the image's constructors before any symbol could be asked.
void CheckInterfaceVersion(const std::string& name, std::span<const uint8_t> image) {
    if (std::string problem = detail::CheckSharedObject(image); !problem.empty())
        throw BadImageFormatException(name + ": " + problem);
    const auto note = detail::FindNote(image, InterfaceNoteOwner, InterfaceNoteType);
    if (!note || note->size() != sizeof(uint32_t))
        throw BadImageFormatException(
            fmt::format("{}: the image has no registration entry {} with its libkx interface version (this "
                        "libkx has interface {}); declare it with KX_HOTUPDATE_ENTRY",
                        name, RegistrationEntryName, KX_INTERFACE_VERSION));
    uint32_t version = 0;
    std::memcpy(&version, note->data(), sizeof version);
    if (version != KX_INTERFACE_VERSION)
        throw BadImageFormatException(fmt::format(
            "{}: the image is built against libkx interface {}, this libkx has interface {}; rebuild it "
            "against this libkx",
            name, version, KX_INTERFACE_VERSION));
}

} // namespace

struct Assembly::Image {
    detail::SharedObject object;
};

class Assembly::Registry final : public TypeRegistry {
public:
    explicit Registry(Assembly& assembly) : assembly_(assembly) {}

protected:
    Type& NewType(std::string nameSpace, std::string name, std::type_index objectType) override {
        // Each Type has its own allocation, so the returned reference stays valid while types_
        // grows.
        assembly_.types_.push_back(std::make_unique<Type>(std::move(nameSpace), std::move(name), objectType));
        return *assembly_.types_.back();
    }

private:
    Assembly& assembly_;
};

Assembly::Assembly(std::string name) : name_(std::move(name)) {}

// Defined here because destroying image_ needs the complete Image type.
Assembly::~Assembly() = default;

std::shared_ptr<const Assembly> Assembly::Load(std::string name, std::span<const uint8_t> image,
                                               std::span<const uint8_t> symbols) {
    CheckInterfaceVersion(name, image);
    std::shared_ptr<Assembly> assembly(new Assembly(name));
    assembly->image_.reset(new Image{detail::SharedObject(name, image, RTLD_LOCAL)});
    const auto& object = assembly->image_->object;
    NameFrames(name, object, image, symbols);
    auto entry = reinterpret_cast<Entry>(dlsym(object.handle(), RegistrationEntryName));
    if (!entry)
        throw BadImageFormatException(name + ": the image has no registration entry " +
                                      RegistrationEntryName);
    Registry registry(*assembly);
    entry(registry);
    std::lock_guard lock(gLoadedMutex);
    gLoaded.push_back(assembly);
    return assembly;
}

const Type& Assembly::GetType(std::string_view fullName) const {
    for (const auto& type : types_)
        if (type->FullName() == fullName) return *type;
    throw TypeLoadException("Could not load type '" + std::string(fullName) + "' from the code image " + name_ +
                            ".");
}

std::vector<std::shared_ptr<const Assembly>> Assembly::Loaded() {
    std::lock_guard lock(gLoadedMutex);
    return gLoaded;
}

const Type* Type::Of(const Value& object) {
    if (!object.has_value()) return nullptr;
    const std::type_index held(object.type());
    // If several images registered the same C++ type, the one loaded first wins.
    for (const auto& assembly : Assembly::Loaded())
        for (const auto& type : assembly->Types())
            if (type->ObjectType() == held) return type.get();
    return nullptr;
}

} // namespace HotUpdate

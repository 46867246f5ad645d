/*
 * Turns metadata bytes into a library that stays loaded. An image that passes the ELF check is
 * opened by SharedObject, and ownership moves into a process-wide list from which nothing here
 * removes entries. A refusal is logged and reported through the result code.
 */
#include "platform/hotupdate/RuntimeApi.h"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/engine/log/Debug.h"
#include "platform/hotupdate/Errors.h"
#include "platform/hotupdate/internal/ElfImage.h"
#include "platform/hotupdate/internal/SharedObject.h"

namespace HotUpdate {

namespace {
std::mutex gMetadataMutex;
std::vector<std::unique_ptr<detail::SharedObject>> gMetadata;
} // namespace

LoadImageErrorCode RuntimeApi::LoadMetadataForAOTAssembly(std::span<const uint8_t> image, HomologousImageMode) {
    // Callers need not look at the code, so a refused image at least leaves a line in the log.
    if (std::string problem = detail::CheckSharedObject(image); !problem.empty()) {
        Engine::Debug::LogWarning("metadata image refused: " + problem);
        return LoadImageErrorCode::BadImage;
    }
    try {
        // Loading happens before the lock is taken, so the mutex covers only the list and the
        // image's own initialisers run without it held.
        auto object = std::make_unique<detail::SharedObject>("metadata", image, RTLD_GLOBAL);
        std::lock_guard lock(gMetadataMutex);
        gMetadata.push_back(std::move(object));
        return LoadImageErrorCode::Ok;
    } catch (const Base::Exception& e) {
        Engine::Debug::LogWarning(std::string("metadata image refused: ") + e.what());
        return LoadImageErrorCode::LoadFailed;
    }
}

} // namespace HotUpdate

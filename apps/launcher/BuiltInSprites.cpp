/*
 * Walks a folder tree and turns each PNG into a texture, then a sprite, then a named resource. The
 * first picture that fails ends the walk, and sprites added before it stay registered.
 */
#include "BuiltInSprites.h"

#include "platform/engine/render/Resources.h"
#include "platform/engine/render/Sprite.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/packages/FileIO.h"

bool LoadBuiltInSprites(const std::filesystem::path& folder, std::string& error) {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // The comparison is case-sensitive: "a.PNG" is skipped.
        if (!entry.is_regular_file() || entry.path().extension() != ".png") continue;
        const auto bytes = PackSys::ReadWholeFile(entry.path());
        auto texture = std::make_shared<Engine::Texture2D>(0, 0);
        std::string reason;
        // `reason` is filled by a failed decode; a failed read has its own text.
        if (!bytes || !texture->LoadImage(*bytes, &reason)) {
            error = entry.path().string() + ": " + (bytes ? reason : "cannot be read");
            return false;
        }
        const std::string name = entry.path().lexically_relative(folder).replace_extension().generic_string();
        // The sprite covers the whole picture, so its size is known only after LoadImage.
        auto sprite = Engine::Sprite::Create(texture, Engine::Rect(0, 0, static_cast<float>(texture->width()),
                                                                   static_cast<float>(texture->height())));
        sprite->SetName(name);
        Engine::Resources::Add<Engine::Sprite>(name, sprite);
    }
    return true;
}

/*
 * Wraps a single texture request that is built on construction, awaited through Send and used up
 * by Take.
 */
#include "launcher/internal/StreamingPicture.h"

#include "platform/engine/io/Application.h"
#include "platform/engine/log/Debug.h"

StreamingPicture::StreamingPicture(const std::string& fileName)
    : request_(Engine::WebRequest::GetTexture(Engine::Application::streamingAssetsPath() + fileName)) {}

std::shared_ptr<Engine::Texture2D> StreamingPicture::Take() {
    // Moving the request out leaves request_ null, so neither Send nor a second Take may follow.
    auto request = std::move(request_);
    if (request->result() == Engine::WebRequestResult::Success && request->downloadHandler().texture())
        return request->downloadHandler().texture();
    Engine::Debug::LogWarning("加载图片失败: " + request->url() + " " + request->error());
    return nullptr;
}

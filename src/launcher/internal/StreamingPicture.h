#pragma once
// A picture shipped in the app's streaming assets ("/loading.jpg"), read with the engine's texture
// request. A file that is missing or cannot be decoded is logged once as a warning and gives no texture,
// so the screen keeps what its scene shows.
#include <memory>
#include <string>

#include "platform/engine/io/WebRequest.h"

class StreamingPicture {
public:
    explicit StreamingPicture(const std::string& fileName);

    std::shared_ptr<Engine::WebRequestAsyncOperation> Send() { return request_->SendWebRequest(); }
    // Once the request is done: the texture, or null after the warning. Releases the request.
    std::shared_ptr<Engine::Texture2D> Take();

private:
    std::shared_ptr<Engine::WebRequest> request_;
};

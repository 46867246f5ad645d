#include "platform/json/Document.h"

#include "platform/json/internal/Arena.h"

namespace Json {

Document::Document(std::unique_ptr<Arena> arena, Node root) : arena_(std::move(arena)), root_(root) {}
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

} // namespace Json

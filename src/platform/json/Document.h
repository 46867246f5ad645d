#pragma once
// A parsed JSON text: its root Node and the arena that holds every part of it, taken back in one piece
// when the document goes. Nodes read from a document are valid while the document lives (moving the
// document keeps them valid).
#include <memory>

#include "platform/base/Export.h"
#include "platform/json/Node.h"

namespace Json {

class Arena;

class KX_API Document {
public:
    Document(std::unique_ptr<Arena> arena, Node root);
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    ~Document();

    const Node& Root() const { return root_; }

private:
    std::unique_ptr<Arena> arena_;
    Node root_;
};

} // namespace Json

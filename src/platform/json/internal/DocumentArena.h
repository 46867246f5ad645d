#pragma once
// While a DocumentArena lives, the documents its thread builds take their storage from one arena (see
// Allocator.h). The arena outlives the scope until its last block is freed.
#include <cstddef>

namespace Json {

class Arena;

class DocumentArena {
public:
    // `expectedBytes` sizes the first piece of memory (the text's size is a good guess).
    explicit DocumentArena(std::size_t expectedBytes);
    ~DocumentArena();
    DocumentArena(const DocumentArena&) = delete;
    DocumentArena& operator=(const DocumentArena&) = delete;

private:
    Arena* arena_;
    Arena* outer_;
};

} // namespace Json

#include "platform/nrbf/Payload.h"

#include <array>
#include <bit>
#include <mutex>
#include <new>

namespace Nrbf {

namespace {

// The first blocks of payload arenas, kept for reuse: a table decodes one small payload after another,
// and a fresh heap block of some kilobytes for each costs a good part of a decode.
class BlockCache final : public std::pmr::memory_resource {
public:
    // Never destroyed: payloads may outlive every other static.
    static BlockCache& Instance() {
        static auto* cache = new BlockCache;
        return *cache;
    }

    static constexpr std::size_t MaxBlock = 64 * 1024;

private:
    static constexpr std::size_t MaxKept = 8;
    struct Kept {
        void* block;
        std::size_t bytes;
    };

    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        if (bytes <= MaxBlock) {
            std::lock_guard lock(mutex_);
            for (std::size_t i = 0; i < count_; ++i) {
                if (kept_[i].bytes != bytes) continue;
                void* block = kept_[i].block;
                kept_[i] = kept_[--count_];
                return block;
            }
        }
        return ::operator new(bytes, std::align_val_t(alignment));
    }

    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        if (bytes <= MaxBlock) {
            std::lock_guard lock(mutex_);
            if (count_ < MaxKept) {
                kept_[count_++] = {block, bytes};
                return;
            }
        }
        ::operator delete(block, std::align_val_t(alignment));
    }

    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }

    std::mutex mutex_;
    std::array<Kept, MaxKept> kept_{};
    std::size_t count_ = 0;
};

} // namespace

// The arena starts at about what a payload of this size needs (its bytes, copied, its values and its
// class metadata) so that a small payload takes one block; a power of two, so that blocks are reused
// across payloads of different sizes.
Payload::Payload(Key, std::size_t inputSize)
    : arena_(std::bit_ceil(inputSize * 4 + 2048), &BlockCache::Instance()) {}

} // namespace Nrbf

#include "FreedMemoryWatch.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace rq7150::test {
namespace {

// Every block carries its size and origin in front of it, so that a free can look at all of
// it. 32 bytes keep the caller's part aligned as malloc's own blocks are.
struct alignas(16) BlockHeader {
    std::size_t size;
    const char* file;  // null: the C++ heap
    int line;
};
static_assert(sizeof(BlockHeader) == 32);

struct RecordedHit {
    std::size_t blockSize;
    const char* file;
    int line;
};

// Fixed storage: the hooks run inside allocations and must not allocate themselves.
constexpr std::size_t maximumHits = 64;

struct WatchState {
    std::mutex lock;
    std::atomic<bool> watching{false};
    std::vector<std::vector<std::uint8_t>> patterns;
    std::array<RecordedHit, maximumHits> hits{};
    std::size_t hitCount = 0;
    std::size_t missedHits = 0;
};

WatchState& state() {
    // Never destroyed: frees may come after the end of main.
    static WatchState* const instance = new (std::malloc(sizeof(WatchState))) WatchState();
    return *instance;
}

void* allocate(std::size_t size, const char* file, int line) {
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (header == nullptr) return nullptr;
    header->size = size;
    header->file = file;
    header->line = line;
    // A block starts from a fixed fill, never from what an earlier owner left in it: without it,
    // a block that the C library hands out again could carry an old copy into a new hit.
    std::memset(header + 1, 0xA5, size);
    return header + 1;
}

BlockHeader* headerOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

void inspect(const BlockHeader* header) {
    WatchState& watch = state();
    if (!watch.watching.load(std::memory_order_acquire)) return;
    const auto* begin = reinterpret_cast<const std::uint8_t*>(header + 1);
    const std::uint8_t* end = begin + header->size;
    std::lock_guard<std::mutex> guard(watch.lock);
    for (const auto& pattern : watch.patterns) {
        if (header->size < pattern.size() || std::search(begin, end, pattern.begin(), pattern.end()) == end) continue;
        if (watch.hitCount < maximumHits) {
            watch.hits[watch.hitCount++] = {header->size, header->file, header->line};
        } else {
            ++watch.missedHits;
        }
        return;
    }
}

void release(void* block) {
    if (block == nullptr) return;
    BlockHeader* header = headerOf(block);
    inspect(header);
    std::free(header);
}

void* openSslMalloc(std::size_t size, const char* file, int line) { return allocate(size, file, line); }

// Always moves the block: a realloc that moves leaves the old content behind in freed memory,
// and that is what the watch looks for.
void* openSslRealloc(void* block, std::size_t size, const char* file, int line) {
    if (block == nullptr) return allocate(size, file, line);
    if (size == 0) {
        release(block);
        return nullptr;
    }
    void* moved = allocate(size, file, line);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, std::min(size, headerOf(block)->size));
    release(block);
    return moved;
}

void openSslFree(void* block, const char*, int) { release(block); }

void* cxxAllocate(std::size_t size) {
    void* block = allocate(size, nullptr, 0);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

}  // namespace

bool FreedMemoryWatch::installIntoOpenSsl() {
    return CRYPTO_set_mem_functions(openSslMalloc, openSslRealloc, openSslFree) == 1;
}

void FreedMemoryWatch::start(std::vector<std::vector<std::uint8_t>> patterns) {
    WatchState& watch = state();
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        watch.patterns = std::move(patterns);
        watch.hitCount = 0;
        watch.missedHits = 0;
    }
    watch.watching.store(true, std::memory_order_release);
}

std::vector<FreedMemoryWatch::Hit> FreedMemoryWatch::stop() {
    WatchState& watch = state();
    watch.watching.store(false, std::memory_order_release);
    std::vector<RecordedHit> recorded;
    std::size_t missed = 0;
    {
        std::lock_guard<std::mutex> guard(watch.lock);
        recorded.assign(watch.hits.begin(), watch.hits.begin() + static_cast<std::ptrdiff_t>(watch.hitCount));
        missed = watch.missedHits;
    }
    std::vector<Hit> hits;
    for (const RecordedHit& hit : recorded) {
        hits.push_back({hit.blockSize, hit.file == nullptr
                                           ? std::string("C++ heap")
                                           : "OpenSSL " + std::string(hit.file) + ":" + std::to_string(hit.line)});
    }
    if (missed > 0) hits.push_back({0, std::to_string(missed) + " more"});
    return hits;
}

}  // namespace rq7150::test

// The C++ heap through the same blocks. The aligned forms are left to the library: they pair
// with their own deletes.
void* operator new(std::size_t size) { return rq7150::test::cxxAllocate(size); }
void* operator new[](std::size_t size) { return rq7150::test::cxxAllocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return rq7150::test::allocate(size, nullptr, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return rq7150::test::allocate(size, nullptr, 0);
}
void operator delete(void* block) noexcept { rq7150::test::release(block); }
void operator delete[](void* block) noexcept { rq7150::test::release(block); }
void operator delete(void* block, std::size_t) noexcept { rq7150::test::release(block); }
void operator delete[](void* block, std::size_t) noexcept { rq7150::test::release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { rq7150::test::release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { rq7150::test::release(block); }

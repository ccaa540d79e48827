/*
 * Routes the program's heap calls through a few shared helpers to glibc's allocator, and can make
 * one chosen call fail. Each allocation asks mayAllocate() first; when that refuses, glibc is not
 * called and the caller sees an out-of-memory result. Blocks obtained while numbering applies go
 * into a fixed hash set, and releases take them out whether armed or not. A caller arms, runs the
 * code under test, disarms, then reads the results, which stay until the next arm().
 */
#include "tests/alloc/CountingAllocator.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "os/Machine.h"

// glibc's own allocator, which the replacements forward to.
extern "C" {
// Calling these names keeps the replacements below from calling themselves.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace kelpra::test::alloc {
namespace {

bool armed = false;
bool belowToo = false;
uint64_t numbered = 0;
uint64_t failing = 0;
bool failedOne = false;

// The blocks allocated while armed: an open-addressing set that needs no allocation itself.
constexpr std::size_t kSlots = 1u << 16;
// Marks a released slot. Address 1 cannot be a real block, since malloc's blocks are aligned.
void* const kTombstone = reinterpret_cast<void*>(1);
// Static storage starts zeroed, so the set is ready even for allocations made before main.
void* slots[kSlots];
std::size_t live = 0;

// The low four bits are dropped because malloc's alignment leaves them zero. Block 0x1000 lands in
// slot 45312 and 0x1010 in slot 10929.
std::size_t slotOf(const void* block) { return (reinterpret_cast<uintptr_t>(block) >> 4) * 2654435761u % kSlots; }

void track(void* block) {
    for (std::size_t i = slotOf(block), n = 0; n < kSlots; i = (i + 1) % kSlots, ++n) {
        if (slots[i] == nullptr || slots[i] == kTombstone) {
            slots[i] = block;
            ++live;
            return;
        }
    }
    // A block left out would make liveBlocks() wrong, so the program stops.
    std::fputs("counting allocator: tracking table full\n", stderr);
    std::abort();
}

void untrack(void* block) {
    if (block == nullptr || live == 0)
        return;
    // An empty slot ends the search: track() would have used it before probing further. Blocks
    // allocated while disarmed are not found and change nothing.
    for (std::size_t i = slotOf(block), n = 0; n < kSlots && slots[i] != nullptr; i = (i + 1) % kSlots, ++n) {
        if (slots[i] == block) {
            // Emptying the slot instead would cut off blocks that had probed past it.
            slots[i] = kTombstone;
            --live;
            return;
        }
    }
}

// Whether this allocation is the library's own, to be numbered.
bool numbers() { return armed && (belowToo || !kelpra::os::inSystemCall()); }

// Numbers one allocation; false when it is the one to fail.
bool mayAllocate() {
    if (!numbers())
        return true;
    // Counting comes before comparing, so with failing at 3, calls 1 and 2 pass, 3 fails and 4
    // passes again. Zero matches none.
    if (++numbered != failing)
        return true;
    failedOne = true;
    return false;
}

void* allocate(std::size_t size, std::size_t alignment) {
    if (!mayAllocate())
        return nullptr;
    // operator new must give a non-null pointer even for size zero.
    if (size == 0)
        size = 1;
    void* block = alignment > alignof(std::max_align_t) ? __libc_memalign(alignment, size) : __libc_malloc(size);
    if (block != nullptr && numbers())
        track(block);
    return block;
}

void* allocateOrThrow(std::size_t size, std::size_t alignment) {
    void* block = allocate(size, alignment);
    if (block == nullptr)
        throw std::bad_alloc();
    return block;
}

void release(void* block) {
    untrack(block);
    __libc_free(block);
}

}  // namespace

// The set and its count are not reset, so unreleased blocks from an earlier stretch still show in
// liveBlocks().
void arm(uint64_t failAt, bool belowTheLibrary) {
    belowToo = belowTheLibrary;
    numbered = 0;
    failing = failAt;
    failedOne = false;
    armed = true;
}

uint64_t disarm() {
    armed = false;
    return numbered;
}

bool injected() { return failedOne; }

std::size_t liveBlocks() { return live; }

}  // namespace kelpra::test::alloc

namespace alloc = kelpra::test::alloc;

extern "C" {

void* malloc(std::size_t size) {
    void* block = alloc::allocate(size, 0);
    if (block == nullptr)
        errno = ENOMEM;
    return block;
}

void* calloc(std::size_t count, std::size_t size) {
    // Asked here rather than through allocate(), so that glibc does the zeroing and the check of
    // count times size.
    if (!alloc::mayAllocate()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* block = __libc_calloc(count, size);
    if (block != nullptr && alloc::numbers())
        alloc::track(block);
    return block;
}

void* realloc(void* block, std::size_t size) {
    // Refusing before glibc is called leaves the old block valid and still tracked.
    if (!alloc::mayAllocate()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* moved = __libc_realloc(block, size);
    // A real failure also keeps the old block. With size 0, glibc frees it and answers null, so it
    // must still be untracked.
    if (moved == nullptr && size != 0)
        return nullptr;
    alloc::untrack(block);
    if (moved != nullptr && alloc::numbers())
        alloc::track(moved);
    return moved;
}

void free(void* block) { alloc::release(block); }

}  // extern "C"

void* operator new(std::size_t size) { return alloc::allocateOrThrow(size, 0); }
void* operator new[](std::size_t size) { return alloc::allocateOrThrow(size, 0); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return alloc::allocate(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return alloc::allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
    return alloc::allocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
    return alloc::allocateOrThrow(size, static_cast<std::size_t>(a));
}
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return alloc::allocate(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return alloc::allocate(size, static_cast<std::size_t>(a));
}

// Size and alignment can be ignored: glibc's free takes blocks from both malloc and memalign.
void operator delete(void* block) noexcept { alloc::release(block); }
void operator delete[](void* block) noexcept { alloc::release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { alloc::release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { alloc::release(block); }
void operator delete(void* block, std::size_t) noexcept { alloc::release(block); }
void operator delete[](void* block, std::size_t) noexcept { alloc::release(block); }
void operator delete(void* block, std::align_val_t) noexcept { alloc::release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { alloc::release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { alloc::release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { alloc::release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { alloc::release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { alloc::release(block); }

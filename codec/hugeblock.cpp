#include "codec/hugeblock.h"

#include <cstdint>

#include <sys/mman.h>
#include <unistd.h>

namespace rq {

namespace {

// The block's mapped length travels as the buffer's opaque value.
void unmapBlock(void *length, uint8_t *data)
{
    munmap(data, reinterpret_cast<size_t>(length));
}

}

AVBufferRef *allocHugeBlock(void *, size_t size)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t length = (size + page - 1) / page * page;
    if (length < size)
        return nullptr;
    // Mapped a huge page longer than needed, then cut down to a block that starts on a huge page.
    const size_t mapped = length + kHugePage;
    void *area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const auto begin = reinterpret_cast<uintptr_t>(area);
    const uintptr_t start = (begin + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (start > begin)
        munmap(area, start - begin);
    const uintptr_t end = start + length;
    if (begin + mapped > end)
        munmap(reinterpret_cast<void *>(end), begin + mapped - end);
    auto *data = reinterpret_cast<uint8_t *>(start);
#if defined(MADV_HUGEPAGE)
    if (length >= kHugePage)
        madvise(data, length / kHugePage * kHugePage, MADV_HUGEPAGE);
#endif
    AVBufferRef *ref = av_buffer_create(data, size, &unmapBlock, reinterpret_cast<void *>(length), 0);
    if (!ref)
        munmap(data, length);
    return ref;
}

}

#ifndef RQ_HUGEBLOCK_H
#define RQ_HUGEBLOCK_H

#include <cstddef>

extern "C" {
#include <libavutil/buffer.h>
}

namespace rq {

// The size of a huge page, where the system has them.
constexpr size_t kHugePage = size_t(2) << 20;

// A picture-sized buffer mapped from the system, for av_buffer_pool_init2: it starts on a huge page and asks
// for huge pages, so faulting it in costs a few faults instead of one per 4 KiB page, and it is not zeroed
// (a fresh mapping reads as zeros). The part past its last whole huge page stays in small pages, so the
// memory it holds is its size. Null when the system has no memory for it.
AVBufferRef *allocHugeBlock(void *opaque, size_t size);

}

#endif

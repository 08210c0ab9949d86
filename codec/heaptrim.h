#ifndef RQ_HEAPTRIM_H
#define RQ_HEAPTRIM_H

namespace rq {

// Gives the memory the C library's heap holds free back to the system, where the program allocates from that
// heap: not where a sanitizer or another malloc stands in for it, whose memory that heap does not hold. One
// caller at a time; a call while another runs returns at once.
void trimHeap();

}

#endif

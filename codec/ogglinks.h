#ifndef RQ_OGGLINKS_H
#define RQ_OGGLINKS_H

#include "codec/packetreader.h"

#include <vector>

namespace rq {

// Where each link of a chained Ogg file but the first starts: at the first of the pages that begin its streams,
// which come after a page of the link before. Read from the pages' own headers, page by page; past a damaged
// page, from the next capture pattern on.
std::vector<int64_t> findOggLinks(PacketReader &reader);

}

#endif

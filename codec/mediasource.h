#ifndef RQ_MEDIASOURCE_H
#define RQ_MEDIASOURCE_H

#include "codec/ffptr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rq {

// A run of bytes of a custom input that plays for a known time: a DVD cell.
struct SourceCell {
    int64_t byte = 0;
    int64_t micros = 0;
};

// What a player or a probe opens: a path, or bytes read through a custom AVIOContext.
// A disc title is fed as an AVIOContext whose read (and seek) callbacks walk the title's cells, with the
// demuxer named ("mpeg" for VOBs) and the title's length as the duration hint; `owner` keeps the reader
// behind the context's opaque pointer alive until the input is closed. Player::open takes either kind.
class MediaSource
{
public:
    static MediaSource fromPath(const std::string &path);
    // cells: where each cell of the input starts and how long it plays, in playing order; may be empty.
    static MediaSource fromIO(IOContextPtr io, std::shared_ptr<void> owner, const std::string &formatName,
                              int64_t durationHint, std::vector<SourceCell> cells = {});

    bool isCustomIO() const { return bool(m_io); }
    const std::string &path() const { return m_path; }
    const std::string &formatName() const { return m_formatName; }
    int64_t durationHint() const { return m_durationHint; }
    const std::vector<SourceCell> &cells() const { return m_cells; }
    IOContextPtr takeIO() { return std::move(m_io); }
    std::shared_ptr<void> owner() const { return m_owner; }

private:
    std::string m_path;
    IOContextPtr m_io;
    std::shared_ptr<void> m_owner;
    std::string m_formatName;
    int64_t m_durationHint = 0;  // microseconds, 0 when the container must say
    std::vector<SourceCell> m_cells;
};

}

#endif

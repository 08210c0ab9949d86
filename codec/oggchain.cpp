#include "codec/oggchain.h"

#include "codec/mediainput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

namespace rq {

namespace {
constexpr int kLinkBuffer = 64 << 10;
// How far outside its link's time a packet's stamp may lie, microseconds.
constexpr int64_t kMostOutside = 1000000;

void freeParameters(void *, uint8_t *data)
{
    auto *parameters = reinterpret_cast<AVCodecParameters *>(data);
    avcodec_parameters_free(&parameters);
}

// A stamp of a stream in microseconds; nullopt for none, or one past any chain's length either way.
std::optional<int64_t> microsOf(int64_t ts, AVRational timeBase)
{
    if (ts == AV_NOPTS_VALUE)
        return std::nullopt;
    // av_rescale_q answers INT64_MIN when the result does not fit.
    const int64_t micros = av_rescale_q(ts, timeBase, AV_TIME_BASE_Q);
    if (micros == INT64_MIN || std::abs(micros) > kMostOggLength)
        return std::nullopt;
    return micros;
}

// The stream's codec parameters as a buffer a packet can carry; null when there is no stream or no memory.
BufferRefPtr parametersOf(const AVStream *stream)
{
    if (!stream)
        return nullptr;
    AVCodecParameters *parameters = avcodec_parameters_alloc();
    if (!parameters || avcodec_parameters_copy(parameters, stream->codecpar) < 0) {
        avcodec_parameters_free(&parameters);
        return nullptr;
    }
    BufferRefPtr buffer(av_buffer_create(reinterpret_cast<uint8_t *>(parameters), sizeof *parameters, freeParameters,
                                         nullptr, AV_BUFFER_FLAG_READONLY));
    if (!buffer)
        avcodec_parameters_free(&parameters);
    return buffer;
}
}

std::unique_ptr<OggChain> OggChain::open(const OggLinkWalk &walk, const AVFormatContext *first, int video, int sound,
                                         int64_t start, const std::atomic<bool> *abort)
{
    if ((video < 0 && sound < 0) || walk.file() < 0)
        return nullptr;
    std::unique_ptr<OggChain> chain(new OggChain);
    chain->m_file = ::fcntl(walk.file(), F_DUPFD_CLOEXEC, 0);
    if (chain->m_file < 0)
        return nullptr;
    chain->m_size = chain->m_dataSize = walk.size();
    chain->m_abort = abort;
    chain->m_walk = &walk;
    chain->m_start = start;
    chain->m_video = video >= 0 ? first->streams[video] : nullptr;
    chain->m_sound = sound >= 0 ? first->streams[sound] : nullptr;
    chain->m_bytes.file = chain->m_file;
    chain->m_bytes.chain = chain.get();
    chain->catchUp();
    return chain;
}

OggChain::~OggChain()
{
    // The demuxer goes before the I/O it reads through, and that before the file.
    m_context.reset();
    m_io.reset();
    if (m_file >= 0)
        ::close(m_file);
}

int64_t OggChain::duration() const
{
    return m_links.empty() ? 0 : std::min(m_starts.back() + m_links.back().length, kMostOggLength);
}

void OggChain::catchUp()
{
    if (!m_walk)
        return;
    // The link being walked is taken again as far as it is walked now, or as found.
    if (m_walking) {
        m_links.pop_back();
        m_starts.pop_back();
    }
    const size_t known = m_links.size();
    std::optional<OggLink> walking;
    const bool all = m_walk->linksFrom(known, m_links, &walking);
    // A link whose clock its pages do not tell is read once its own demuxer has told it, at its end.
    m_walking = !all && walking && walking->clocked;
    if (m_walking)
        m_links.push_back(std::move(*walking));
    for (size_t i = m_starts.size(); i < m_links.size(); ++i)
        m_starts.push_back(i == 0 ? 0 : std::min(m_starts[i - 1] + m_links[i - 1].length, kMostOggLength));
    if (all)
        m_walk = nullptr;
    // The link being read goes on to where it is walked now, or to its end.
    if (m_entered && m_link < m_links.size()) {
        m_bytes.link = m_links[m_link];
        m_bytes.walking = m_walking && m_link + 1 == m_links.size();
    }
}

bool OggChain::waitForWalk(const LinkBytes &bytes)
{
    if (!m_walk || !m_walk->waitPast(bytes.link.end, m_abort))
        return false;
    catchUp();
    return true;
}

bool OggChain::cutShort()
{
    struct stat info;
    if (::fstat(m_file, &info) != 0 || int64_t(info.st_size) >= m_dataSize)
        return m_cutLength >= 0;
    m_dataSize = info.st_size;
    catchUp();
    // A walk that has not read past the cut finds where the data end itself.
    if (m_walk && m_walk->found().walked <= m_dataSize)
        return m_cutLength >= 0;
    m_walk = nullptr;
    m_walking = false;
    m_bytes.walking = false;
    if (m_links.empty())
        return false;
    // The links from the first whose pages start past the data on are gone; the one the cut lies in lasts as long as
    // the packets left of it: read from near its end (its bytes as they are now), or from its start.
    size_t last = size_t(std::upper_bound(m_links.begin(), m_links.end(), m_dataSize,
                                          [](int64_t byte, const OggLink &link) { return byte < link.byte; })
                         - m_links.begin());
    last = std::max<size_t>(last, 1) - 1;
    m_links.resize(last + 1);
    m_starts.resize(last + 1);
    OggLink &cut = m_links[last];
    cut.end = std::min(cut.end, m_dataSize);
    const int64_t most = cut.origin + cut.length;
    // Where the packets read from where the link's demuxer stands end on the link's clock, at most its old end.
    const auto lastEnd = [&]() -> std::optional<int64_t> {
        std::optional<int64_t> end;
        PacketPtr packet = makePacket();
        while (packet && m_context && av_read_frame(m_context.get(), packet.get()) >= 0) {
            const AVStream *stream = m_context->streams[packet->stream_index];
            const std::optional<int64_t> from =
                microsOf(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts, stream->time_base);
            if ((packet->stream_index == m_linkVideo || packet->stream_index == m_linkSound) && from) {
                const int64_t until = std::min(*from + microsOf(packet->duration, stream->time_base).value_or(0), most);
                end = std::max(end.value_or(until), until);
            }
            av_packet_unref(packet.get());
        }
        return end;
    };
    std::optional<int64_t> end;
    if (enter(last) && avformat_seek_file(m_context.get(), -1, INT64_MIN, most, most, 0) >= 0)
        end = lastEnd();
    if (!end && enter(last))
        end = lastEnd();
    cut.length = std::clamp<int64_t>(end.value_or(cut.origin) - cut.origin, 0, cut.length);
    // What was read stays: the timeline never ends before it.
    m_cutLength = std::max(duration(), m_readTo);
    return true;
}

void OggChain::clock(int file, OggLink &link, const std::atomic<bool> *abort)
{
    link.origin = link.length = 0;
    // The demuxer goes before the I/O it reads through, and that before the bytes.
    LinkBytes bytes{file, link, 0};
    IOContextPtr io;
    FormatContextPtr context;
    const auto [video, sound] = openLink(bytes, io, context, abort);
    if (!context)
        return;
    std::optional<int64_t> last;
    for (const int stream : {video, sound}) {
        if (stream < 0)
            continue;
        const AVStream *st = context->streams[stream];
        const int64_t start = microsOf(st->start_time, st->time_base).value_or(0);
        const std::optional<int64_t> length = microsOf(st->duration, st->time_base);
        if (!length)
            continue;
        link.origin = last ? std::min(link.origin, start) : start;
        last = std::max(last.value_or(start + *length), start + *length);
    }
    if (last)
        link.length = std::clamp<int64_t>(*last - link.origin, 0, link.mostLength);
}

std::pair<int, int> OggChain::openLink(LinkBytes &bytes, IOContextPtr &io, FormatContextPtr &context,
                                       const std::atomic<bool> *abort)
{
    auto *buffer = static_cast<unsigned char *>(av_malloc(kLinkBuffer));
    if (!buffer)
        return {-1, -1};
    io.reset(avio_alloc_context(buffer, kLinkBuffer, 0, &bytes, readBytes, nullptr, seekBytes));
    if (!io) {
        av_free(buffer);
        return {-1, -1};
    }
    AVFormatContext *opened = avformat_alloc_context();
    if (!opened)
        return {-1, -1};
    opened->pb = io.get();
    opened->flags |= AVFMT_FLAG_CUSTOM_IO;
    MediaInput::setInterrupt(opened, abort);
    // avformat_open_input frees the context when it fails.
    if (avformat_open_input(&opened, "", av_find_input_format("ogg"), nullptr) < 0)
        return {-1, -1};
    context.reset(opened);
    // Some mappings (FLAC) give the channels only once a packet was read. The streams of a link being walked are
    // learnt from its pages walked: the packets past them are read once the walk goes on.
    bytes.atWalkedEnd = AtWalkedEnd::End;
    const int learnt = MediaInput::findStreamInfo(opened);
    bytes.atWalkedEnd = AtWalkedEnd::Wait;
    if (learnt < 0) {
        context.reset();
        return {-1, -1};
    }
    if (bytes.walking) {
        opened->pb->eof_reached = 0;
        opened->pb->error = 0;
    }
    return MediaInput::playedStreams(opened, -1);
}

bool OggChain::enter(size_t link)
{
    m_context.reset();
    m_io.reset();
    m_videoParameters.reset();
    m_soundParameters.reset();
    m_landed.reset();
    m_link = link;
    m_entered = true;
    m_linkVideo = m_linkSound = -1;
    m_picturesRead = false;
    m_nextSound = m_links[link].origin;
    m_nextVideo = INT64_MIN;
    m_bytes.link = m_links[link];
    m_bytes.walking = m_walking && link + 1 == m_links.size();
    m_bytes.position = 0;
    const auto [video, sound] = openLink(m_bytes, m_io, m_context, m_abort);
    if (!m_context)
        return false;
    AVFormatContext *context = m_context.get();
    m_linkVideo = m_video ? video : -1;
    m_linkSound = m_sound ? sound : -1;
    for (unsigned i = 0; i < context->nb_streams; ++i)
        context->streams[i]->discard = int(i) == m_linkVideo || int(i) == m_linkSound ? AVDISCARD_DEFAULT
                                                                                      : AVDISCARD_ALL;
    m_videoParameters = parametersOf(m_linkVideo >= 0 ? context->streams[m_linkVideo] : nullptr);
    m_soundParameters = parametersOf(m_linkSound >= 0 ? context->streams[m_linkSound] : nullptr);
    return true;
}

int OggChain::playAlso(AVFormatContext *context, AVMediaType type)
{
    const bool pictures = type == AVMEDIA_TYPE_VIDEO;
    const AVStream *&played = pictures ? m_video : m_sound;
    size_t &looked = pictures ? m_lookedForPictures : m_lookedForSound;
    catchUp();
    // Each link found opened by a demuxer of its own, the link being read left as it is; the link being walked on its
    // pages walked, looked at again while its headers are still to be walked.
    const size_t whole = m_links.size() - (m_walking ? 1 : 0);
    for (; looked < m_links.size() && !played; ++looked) {
        if (!(pictures ? m_links[looked].pictures : m_links[looked].sound))
            continue;
        LinkBytes bytes{m_file, m_links[looked]};
        IOContextPtr io;
        FormatContextPtr link;
        const auto [video, sound] = openLink(bytes, io, link, m_abort);
        const int stream = pictures ? video : sound;
        if (stream < 0 && looked >= whole)
            break;
        if (stream < 0)
            continue;
        const AVStream *from = link->streams[stream];
        AVStream *added = avformat_new_stream(context, nullptr);
        if (!added || avcodec_parameters_copy(added->codecpar, from->codecpar) < 0)
            break;
        added->time_base = from->time_base;
        added->avg_frame_rate = from->avg_frame_rate;
        added->r_frame_rate = from->r_frame_rate;
        added->sample_aspect_ratio = from->sample_aspect_ratio;
        played = added;
    }
    // The link being read takes the stream added from its next entry on.
    return played ? played->index : -1;
}

int OggChain::read(AVPacket *packet)
{
    for (;;) {
        int result = 0;
        if (m_landed) {
            av_packet_move_ref(packet, m_landed.get());
            m_landed.reset();
        } else if (!m_entered) {
            // The next link, once found; a link the demuxer cannot open (one of headers alone) is passed over.
            catchUp();
            if (m_link >= m_links.size())
                return m_walk ? AVERROR(EAGAIN) : AVERROR_EOF;
            enter(m_link);
            continue;
        } else {
            m_bytes.atWalkedEnd = AtWalkedEnd::Again;
            result = m_context ? av_read_frame(m_context.get(), packet) : AVERROR_EOF;
            m_bytes.atWalkedEnd = AtWalkedEnd::Wait;
        }
        // At the end of the pages walked of the link being walked, what its demuxer held is read: it reads on from
        // there once the walk goes on. (An end there is one met within damage, whose bytes are passed over anyway.)
        if (m_bytes.walking && m_context && (result == AVERROR(EAGAIN) || result == AVERROR_EOF)) {
            m_context->pb->eof_reached = 0;
            m_context->pb->error = 0;
            return AVERROR(EAGAIN);
        }
        if (result == AVERROR(EAGAIN) || result == AVERROR_EXIT)
            return result;
        if (result < 0) {
            // The end of a link, or a damage it cannot read past: the next link goes on, once found; after the links
            // left of a file cut short, none does.
            const size_t ended = m_link;
            cutShort();
            m_context.reset();
            m_io.reset();
            m_link = ended + 1;
            m_entered = false;
            continue;
        }
        const bool video = packet->stream_index == m_linkVideo;
        const bool sound = packet->stream_index == m_linkSound;
        AVBufferRef *parameters = video ? m_videoParameters.get() : m_soundParameters.get();
        if ((!video && !sound) || !parameters) {
            av_packet_unref(packet);
            continue;
        }
        m_picturesRead = m_picturesRead || video;
        const AVStream *from = m_context->streams[packet->stream_index];
        const AVStream *to = video ? m_video : m_sound;
        const OggLink &link = m_links[m_link];
        // Stamps on the link's own clock, microseconds. A stamp outside the link's own time is a false one (a
        // damaged granule position, which the demuxer carries on to the packets after it): the packet plays
        // where the one before it ends.
        const auto inLink = [&](int64_t ts) -> std::optional<int64_t> {
            const std::optional<int64_t> micros = microsOf(ts, from->time_base);
            if (!micros || *micros < link.origin - kMostOutside || *micros > link.origin + link.length + kMostOutside)
                return std::nullopt;
            return micros;
        };
        int64_t &next = video ? m_nextVideo : m_nextSound;
        std::optional<int64_t> pts = inLink(packet->pts);
        std::optional<int64_t> dts = inLink(packet->dts);
        // The stamp it plays at: its presentation time, or its decoding time when it has none.
        if (const std::optional<int64_t> at = packet->pts != AV_NOPTS_VALUE ? pts : dts) {
            next = *at;
            if (!dts && !video)
                dts = pts;
        } else {
            dts = next == INT64_MIN ? std::nullopt : std::optional<int64_t>(next);
            pts = video ? std::nullopt : dts;
        }
        const std::optional<int64_t> duration = microsOf(packet->duration, from->time_base);
        if (next != INT64_MIN && duration && *duration > 0)
            next = std::min(next + *duration, link.origin + link.length + kMostOutside);
        // Sound stamped past the link's end would play over the next link's: the demuxer's guess of the stamps
        // of a page read first after a seek, ahead of the granule positions.
        if (sound && dts && *dts >= link.origin + link.length) {
            av_packet_unref(packet);
            continue;
        }
        // Onto the timeline, in the time base of the stream the player opened.
        const auto placed = [&](const std::optional<int64_t> &micros) {
            return micros ? av_rescale_q(*micros - link.origin + m_starts[m_link] + m_start, AV_TIME_BASE_Q,
                                         to->time_base)
                          : AV_NOPTS_VALUE;
        };
        packet->pts = placed(pts);
        packet->dts = placed(dts);
        // A duration past the link's end is false too: the demuxer's reading of a false last granule position.
        const int64_t end = link.origin + link.length + kMostOutside;
        const bool falseDuration = !duration || (dts && *duration > end - *dts);
        const int64_t lasts = falseDuration ? (dts ? std::max<int64_t>(0, end - *dts) : 0) : *duration;
        packet->duration = falseDuration ? av_rescale_q(lasts, AV_TIME_BASE_Q, to->time_base)
                                         : av_rescale_q(packet->duration, from->time_base, to->time_base);
        if (const std::optional<int64_t> at = dts ? dts : pts)
            m_readTo = std::max(m_readTo, *at - link.origin + m_starts[m_link] + lasts);
        if (packet->pos >= 0)
            packet->pos += link.byte;
        packet->stream_index = to->index;
        av_buffer_unref(&packet->opaque_ref);
        packet->opaque_ref = av_buffer_ref(parameters);
        if (!packet->opaque_ref) {
            av_packet_unref(packet);
            return AVERROR(ENOMEM);
        }
        return 0;
    }
}

int OggChain::seek(int64_t micros)
{
    micros -= m_start;
    const bool cut = cutShort();
    catchUp();
    if (m_walk && micros >= duration())
        return AVERROR(EAGAIN);
    m_readTo = 0;
    m_landed.reset();
    // Past the data of a file cut short: nothing more is read.
    if (m_links.empty() || (cut && micros >= duration())) {
        m_context.reset();
        m_io.reset();
        m_link = m_links.size();
        m_entered = false;
        return 0;
    }
    const size_t link = size_t(std::upper_bound(m_starts.begin() + 1, m_starts.end(), micros) - m_starts.begin()) - 1;
    if (!enter(link))
        return AVERROR(EIO);
    const int64_t at = micros - m_starts[link] + m_links[link].origin;
    // A new demuxer already stands at the link's start.
    if (at <= m_links[link].origin)
        return 0;
    // A link being walked is sought among the pages walked.
    m_bytes.atWalkedEnd = AtWalkedEnd::End;
    const bool sought = avformat_seek_file(m_context.get(), -1, INT64_MIN, at, at, 0) >= 0
                        || avformat_seek_file(m_context.get(), -1, INT64_MIN, at, INT64_MAX, 0) >= 0;
    m_bytes.atWalkedEnd = AtWalkedEnd::Wait;
    if (!sought)
        return enter(link) ? 0 : AVERROR(EIO);
    // A seek by granule positions that some page states falsely may land anywhere, or nowhere: the link is then
    // read from its start, whose sound before the target the decoders drop.
    PacketPtr landed = makePacket();
    if (!landed)
        return AVERROR(ENOMEM);
    while (av_read_frame(m_context.get(), landed.get()) >= 0) {
        if (landed->stream_index != m_linkSound && landed->stream_index != m_linkVideo) {
            av_packet_unref(landed.get());
            continue;
        }
        const AVStream *stream = m_context->streams[landed->stream_index];
        const int64_t ts = landed->pts != AV_NOPTS_VALUE ? landed->pts : landed->dts;
        const int64_t micros = ts != AV_NOPTS_VALUE ? av_rescale_q(ts, stream->time_base, AV_TIME_BASE_Q) : INT64_MAX;
        if (micros >= m_links[link].origin - kMostOutside && micros <= at + kMostOutside) {
            m_landed = std::move(landed);
            m_nextSound = m_nextVideo = INT64_MIN;
            return 0;
        }
        break;
    }
    return enter(link) ? 0 : AVERROR(EIO);
}

int OggChain::readBytes(void *opaque, uint8_t *buffer, int size)
{
    auto *bytes = static_cast<LinkBytes *>(opaque);
    const OggLink &link = bytes->link;
    int64_t left = link.end - link.byte - bytes->position;
    // A link being walked goes on as the walk goes on.
    if (left <= 0 && bytes->walking && bytes->atWalkedEnd == AtWalkedEnd::Again) {
        bytes->chain->catchUp();
        left = link.end - link.byte - bytes->position;
        if (left <= 0 && bytes->walking)
            return AVERROR(EAGAIN);
    }
    while (left <= 0 && bytes->walking && bytes->atWalkedEnd == AtWalkedEnd::Wait) {
        if (!bytes->chain->waitForWalk(*bytes))
            return AVERROR_EXIT;
        left = link.end - link.byte - bytes->position;
    }
    if (left <= 0)
        return AVERROR_EOF;
    ssize_t read;
    do
        read = ::pread(bytes->file, buffer, size_t(std::min<int64_t>(size, left)), link.byte + bytes->position);
    while (read < 0 && errno == EINTR);
    if (read < 0)
        return AVERROR(errno);
    if (read == 0)
        return AVERROR_EOF;
    // The pages whose granule position is false are read as the walk believes them.
    const int64_t at = link.byte + bytes->position;
    static const std::vector<OggPageFields> kNone;
    const std::vector<OggPageFields> &pages = link.truePositions ? *link.truePositions : kNone;
    auto fields = std::lower_bound(pages.begin(), pages.end(), at, [](const OggPageFields &f, int64_t byte) {
        return f.byte + int64_t(f.bytes.size()) <= byte;
    });
    for (; fields != pages.end() && fields->byte < at + read; ++fields) {
        const int64_t from = std::max(at, fields->byte);
        const int64_t to = std::min<int64_t>(at + read, fields->byte + int64_t(fields->bytes.size()));
        std::copy(fields->bytes.begin() + (from - fields->byte), fields->bytes.begin() + (to - fields->byte),
                  buffer + (from - at));
    }
    bytes->position += read;
    return int(read);
}

int64_t OggChain::seekBytes(void *opaque, int64_t offset, int whence)
{
    auto *bytes = static_cast<LinkBytes *>(opaque);
    const int64_t size = bytes->link.end - bytes->link.byte;
    int64_t to = offset;
    // A link being walked has no end yet but for a seek among its pages walked: its demuxer does not look for it at
    // the open.
    const bool endless = bytes->walking && bytes->atWalkedEnd != AtWalkedEnd::End;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return endless ? AVERROR(ENOSYS) : size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        to += bytes->position;
        break;
    case SEEK_END:
        if (endless)
            return AVERROR(ENOSYS);
        to += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (to < 0 || to > size)
        return AVERROR(EINVAL);
    bytes->position = to;
    return to;
}

}

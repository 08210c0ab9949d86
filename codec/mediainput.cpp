#include "codec/mediainput.h"

#include "codec/numeric.h"
#include "codec/oggchain.h"
#include "codec/timelinescanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <tuple>

namespace rq {

namespace {

// How long the open of an Ogg file whose first link lacks pictures or sound looks for a link that has them as the walk
// finds its links, at most, and how long the walk may spend on its reads meanwhile: a slow disk or share ends the
// look after a read or two.
constexpr std::chrono::milliseconds kMostLook(400);
constexpr std::chrono::milliseconds kMostLookRead(200);

// How much of a stream without headers is read to learn its streams, in microseconds.
constexpr int64_t kMostAnalysis = int64_t(600) * AV_TIME_BASE;
// How many packets from the start are read for the first picture. A container stores its pictures and sound in the
// order of their times, and the first picture looked for comes before the sound FFmpeg took the start from.
constexpr int kMostStartPackets = 1024;

int interruptRequested(void *opaque)
{
    return static_cast<const std::atomic<bool> *>(opaque)->load() ? 1 : 0;
}

// Whether a decoder opens with the parameters: one of a stream of headers cut short (a capture that lost the rest)
// does not.
bool decoderOpens(const AVCodecParameters *parameters)
{
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    CodecContextPtr context(codec ? avcodec_alloc_context3(codec) : nullptr);
    return context && avcodec_parameters_to_context(context.get(), parameters) >= 0
           && avcodec_open2(context.get(), codec, nullptr) >= 0;
}

bool decodable(const AVStream *st)
{
    const AVCodecParameters *par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO)
        return !(st->disposition & AV_DISPOSITION_ATTACHED_PIC) && par->width > 0 && par->height > 0
               && decoderOpens(par);
    if (par->codec_type == AVMEDIA_TYPE_AUDIO)
        return par->sample_rate >= MediaInput::kLeastSampleRate && par->sample_rate <= MediaInput::kMostSampleRate
               && par->ch_layout.nb_channels > 0 && decoderOpens(par);
    return false;
}

}

MediaInput::~MediaInput()
{
    // The walk, which may be making the chain, tells it nothing more first; it stops once no one else holds it. A
    // custom AVIOContext outlives the demuxer that reads it.
    if (m_walk)
        m_walk->forget(m_listener);
    m_chain.reset();
    m_walk.reset();
    m_context.reset();
    m_io.reset();
}

bool MediaInput::open(MediaSource source, const std::atomic<bool> *abort, LengthFound lengthFound)
{
    const AVInputFormat *format = nullptr;
    if (!source.formatName().empty())
        format = av_find_input_format(source.formatName().c_str());
    AVFormatContext *ctx = avformat_alloc_context();
    if (!ctx)
        return false;
    setInterrupt(ctx, abort);
    if (source.isCustomIO()) {
        m_io = source.takeIO();
        m_owner = source.owner();
        ctx->pb = m_io.get();
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else {
        struct stat info;
        if (stat(source.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
            avformat_free_context(ctx);
            return false;
        }
    }
    m_durationHint = source.durationHint();
    m_cells = source.cells();
    // avformat_open_input frees the context when it fails.
    if (avformat_open_input(&ctx, source.isCustomIO() ? "" : source.path().c_str(), format, nullptr) < 0)
        return false;
    m_context.reset(ctx);
    m_reader = PacketReader(ctx, &m_reading);
    if (!source.isCustomIO())
        m_path = source.path();
    if (findStreamInfo(ctx) < 0)
        return false;
    m_startTime = ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time;
    m_programs = programsWithStreams(ctx);
    m_program = m_programs.empty() ? -1 : m_programs.front();
    pickStreams();
    // A disc title's times, and its chapters, count from its first picture.
    const AVStream *video = stream(m_video);
    if (!m_cells.empty() && video && video->start_time != AV_NOPTS_VALUE)
        m_startTime = av_rescale_q(video->start_time, video->time_base, AV_TIME_BASE_Q);
    else if (m_cells.empty())
        m_startTime = findStart(m_reader, ctx, m_video);
    m_containerDuration = ctx->duration > 0 ? ctx->duration : 0;
    m_lengthFound = std::move(lengthFound);
    if (m_video < 0 && m_audio < 0)
        return false;
    if (std::string(ctx->iformat->name) == "ogg" && !m_path.empty()) {
        // Read link by link as the walk of its pages finds them, from its start: no seek, which in a chain searches
        // back from its end.
        m_abort = abort;
        m_walk = OggLinkWalk::of(m_path);
        m_chain = OggChain::open(*m_walk, ctx, m_video, m_audio, m_startTime, abort);
        m_listener = m_walk->listen([this](const OggLinkWalk &walk) { walked(walk); });
        // What was found before: links kept from a walk of the file, all at once, or those of a walk running.
        walked(*m_walk);
        if (m_chain && (m_video < 0 || m_audio < 0))
            playAlso();
        return true;
    }
    findTimeline();
    if (m_lengthFound)
        m_lengthFound(m_duration, true, false);
    return true;
}

void MediaInput::walked(const OggLinkWalk &walk)
{
    const std::lock_guard<std::mutex> telling(m_telling);
    OggLinkWalk::Found found = walk.found();
    // A file the walk cannot read is read by the demuxer alone, as long as it says; a chain of a file cut short since
    // its links were found, as long as its data.
    if (!m_chain) {
        found.length = m_containerDuration;
        found.all = true;
    } else if (m_chain->cutLength() >= 0) {
        found.length = m_chain->cutLength();
        found.all = true;
    }
    m_duration = found.length;
    if (m_lengthFound)
        m_lengthFound(found.length, found.all, bool(m_chain));
}

void MediaInput::playAlso()
{
    // The streams played are those the links would give were they all known at the open: the first link of the kind
    // lacking that decodes, looked for as the walk finds them, until one is found, or all links are, for a while.
    const auto began = std::chrono::steady_clock::now();
    const std::chrono::nanoseconds readBefore = m_walk->timeReading();
    for (;;) {
        // Taken first: the chain looks among at least these links.
        const OggLinkWalk::Found found = m_walk->found();
        if (m_video < 0)
            m_video = m_chain->playAlso(m_context.get(), AVMEDIA_TYPE_VIDEO);
        if (m_audio < 0)
            m_audio = m_chain->playAlso(m_context.get(), AVMEDIA_TYPE_AUDIO);
        applyDiscard();
        const auto now = std::chrono::steady_clock::now();
        if ((m_video >= 0 && m_audio >= 0) || found.all || now >= began + kMostLook
            || m_walk->timeReading() - readBefore >= kMostLookRead || (m_abort && *m_abort))
            return;
        // Looked at again a little later whatever comes, for the time the walk reads.
        m_walk->waitFor(found.links + 1, m_abort, std::min(began + kMostLook, now + kMostLookRead / 10));
    }
}

void MediaInput::setInterrupt(AVFormatContext *context, const std::atomic<bool> *abort)
{
    if (!abort)
        return;
    context->interrupt_callback.callback = interruptRequested;
    context->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(abort);
}

std::vector<int> MediaInput::programsWithStreams(const AVFormatContext *context)
{
    std::vector<int> programs;
    for (unsigned p = 0; p < context->nb_programs; ++p) {
        const AVProgram *program = context->programs[p];
        for (unsigned i = 0; i < program->nb_stream_indexes; ++i) {
            const unsigned index = program->stream_index[i];
            const AVMediaType type = index < context->nb_streams ? context->streams[index]->codecpar->codec_type
                                                                 : AVMEDIA_TYPE_UNKNOWN;
            if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) {
                programs.push_back(int(p));
                break;
            }
        }
    }
    return programs;
}

int64_t MediaInput::findStart(PacketReader &reader, const AVFormatContext *context, int video)
{
    const int64_t start = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
    // FFmpeg's start is that of the streams it timed while learning them. Pictures stored without decoding times
    // (Matroska's, with B-frames) are not timed before the sound stored among them, and take its start: music that
    // begins after the first pictures would move them all back by its delay. The first picture's own time tells.
    // Where timestamps may start again, the parts of the timeline say where each starts instead.
    if (video < 0 || start <= 0 || (context->iformat->flags & AVFMT_TS_DISCONT))
        return start;
    std::optional<int64_t> first;
    PacketPtr packet = makePacket();
    for (int i = 0; packet && !first && i < kMostStartPackets && reader.read(packet.get()) >= 0; ++i) {
        // Pictures before the start of an edit are decoded only to reach those after it.
        if (packet->stream_index == video && !(packet->flags & AV_PKT_FLAG_DISCARD))
            first = reader.presentationMicros(packet.get());
        av_packet_unref(packet.get());
    }
    // Before the file's zero lies damage, not a time to wait for.
    const int64_t found = first ? std::clamp<int64_t>(*first, 0, start) : start;
    // Read from the start again; by bytes only when the container cannot seek there by time.
    if (!reader.seekTime(found))
        reader.seek(0);
    return found;
}

MediaTimeline MediaInput::scanTimeline(PacketReader &reader, const AVFormatContext *context, int video, int sound,
                                       int64_t startTime, int64_t duration, const std::vector<SourceCell> &cells)
{
    // MPEG program and transport streams, whose timestamps may start again and whose reading a seek to a byte
    // starts afresh there. A chained Ogg file is read link by link instead.
    const int reference = sound >= 0 ? sound : video;
    const std::string format = context->iformat->name;
    if ((format != "mpegts" && format != "mpeg") || reference < 0 || !context->pb
        || !(context->pb->seekable & AVIO_SEEKABLE_NORMAL))
        return MediaTimeline();
    std::vector<int> streams;
    for (int stream : {video, sound})
        if (stream >= 0)
            streams.push_back(stream);
    TimelineScanner scanner(reader, streams, reference, sound >= 0);
    MediaTimeline timeline = cells.empty() ? scanner.scanFile(startTime, duration) : scanner.scanCells(cells, startTime);
    reader.seek(0);
    return timeline;
}

void MediaInput::findTimeline()
{
    // An Ogg file's length is told as its links are found.
    if (m_walk)
        return;
    m_timeline = scanTimeline(m_reader, m_context.get(), m_video, m_audio, m_startTime, m_containerDuration, m_cells);
    if (m_durationHint > 0)
        m_duration = m_durationHint;
    else if (m_timeline.mapped())
        m_duration = saturated<int64_t>(m_timeline.length() * 1e6);
    else
        m_duration = m_containerDuration;
}

int MediaInput::findStreamInfo(AVFormatContext *context)
{
    // Transport and program streams carry no stream headers: a picture stream is known from its first picture,
    // which a slideshow with sound may bring only after a minute of sound. The reading stops at the probe size.
    if (context->iformat->flags & AVFMT_TS_DISCONT)
        context->max_analyze_duration = kMostAnalysis;
    return avformat_find_stream_info(context, nullptr);
}

AVStream *MediaInput::stream(int index) const
{
    if (!m_context || index < 0 || index >= int(m_context->nb_streams))
        return nullptr;
    return m_context->streams[index];
}

int MediaInput::readPacket(AVPacket *packet)
{
    int result = 0;
    {
        const std::lock_guard<std::mutex> lock(m_reading);
        result = m_chain ? m_chain->read(packet) : av_read_frame(m_context.get(), packet);
    }
    tellCut();
    return result;
}

int MediaInput::seek(int stream, int64_t least, int64_t target, int64_t most)
{
    int result = 0;
    {
        const std::lock_guard<std::mutex> lock(m_reading);
        if (!m_chain)
            return avformat_seek_file(m_context.get(), stream, least, target, most, 0);
        // A chain is sought on its own timeline, to the time at or before the target.
        const AVStream *st = stream >= 0 ? m_context->streams[stream] : nullptr;
        result = m_chain->seek(st ? av_rescale_q(target, st->time_base, AV_TIME_BASE_Q) : target);
    }
    tellCut();
    return result;
}

bool MediaInput::pastPictures() const
{
    const std::lock_guard<std::mutex> lock(m_reading);
    return m_chain && m_chain->pastPictures();
}

void MediaInput::tellCut()
{
    // m_chain is set at the open, before any read or seek.
    if (m_chain && m_chain->cutLength() >= 0 && m_duration != m_chain->cutLength())
        walked(*m_walk);
}

int MediaInput::programCount() const
{
    return int(m_programs.size());
}

bool MediaInput::selectProgram(int index)
{
    const int count = programCount();
    if (count == 0) {
        if (index != 0)
            return false;
        m_program = -1;
    } else {
        if (index < 0 || index >= count)
            return false;
        m_program = m_programs[size_t(index)];
    }
    pickStreams();
    findTimeline();
    return m_video >= 0 || m_audio >= 0;
}

std::vector<int> MediaInput::programStreams(const AVFormatContext *context, int program)
{
    std::vector<int> streams;
    if (!context)
        return streams;
    if (program >= 0) {
        const AVProgram *source = context->programs[program];
        for (unsigned i = 0; i < source->nb_stream_indexes; ++i)
            if (source->stream_index[i] < context->nb_streams)
                streams.push_back(int(source->stream_index[i]));
    } else {
        for (unsigned i = 0; i < context->nb_streams; ++i)
            streams.push_back(int(i));
    }
    return streams;
}

std::vector<int> MediaInput::streamsOf(AVMediaType type) const
{
    std::vector<int> streams;
    for (int i : programStreams(m_context.get(), m_program)) {
        const AVStream *st = m_context->streams[i];
        if (st->codecpar->codec_type == type && (type != AVMEDIA_TYPE_AUDIO || decodable(st)))
            streams.push_back(i);
    }
    return streams;
}

std::vector<int> MediaInput::audioStreams() const
{
    const std::lock_guard<std::mutex> lock(m_reading);
    return streamsOf(AVMEDIA_TYPE_AUDIO);
}

bool MediaInput::selectAudio(int order)
{
    const std::vector<int> audio = audioStreams();
    if (order < 0 || order >= int(audio.size()))
        return false;
    m_audio = audio[order];
    applyDiscard();
    return true;
}

std::vector<int> MediaInput::subtitleStreams() const
{
    const std::lock_guard<std::mutex> lock(m_reading);
    return streamsOf(AVMEDIA_TYPE_SUBTITLE);
}

bool MediaInput::selectSubtitle(int order)
{
    const std::vector<int> subtitles = subtitleStreams();
    if (order >= int(subtitles.size()))
        return false;
    m_subtitle = order < 0 ? -1 : subtitles[size_t(order)];
    applyDiscard();
    return true;
}

std::pair<int, int> MediaInput::playedStreams(const AVFormatContext *context, int program)
{
    int video = -1, sound = -1;
    int64_t bestArea = 0;
    for (int i : programStreams(context, program)) {
        const AVStream *st = context->streams[i];
        if (!decodable(st))
            continue;
        if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            const int64_t area = int64_t(st->codecpar->width) * st->codecpar->height;
            if (area > bestArea) {
                bestArea = area;
                video = i;
            }
        } else if (sound < 0 || (st->disposition & AV_DISPOSITION_DEFAULT
                                 && !(context->streams[sound]->disposition & AV_DISPOSITION_DEFAULT))) {
            sound = i;
        }
    }
    return {video, sound};
}

void MediaInput::pickStreams()
{
    std::tie(m_video, m_audio) = playedStreams(m_context.get(), m_program);
    m_subtitle = -1;
    applyDiscard();
}

void MediaInput::applyDiscard()
{
    for (unsigned i = 0; i < m_context->nb_streams; ++i)
        m_context->streams[i]->discard = (int(i) == m_video || int(i) == m_audio || int(i) == m_subtitle)
                                             ? AVDISCARD_DEFAULT
                                             : AVDISCARD_ALL;
}

}

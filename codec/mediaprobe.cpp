/*
 * Probes a file or disc without playing it and keeps what it finds as one MediaDescription: format
 * name, tags, chapters, and per program its video, audio and subtitle streams with their lengths.
 * openFile opens the file through FFmpeg and takes the medium's length from an Ogg link walk for
 * Ogg files, or else from a timeline scanned with MediaInput's helpers; describeFile then builds
 * the description, while openDisc asks DvdDisc for one. take installs each new description, and
 * the walk kept with it, under m_mutex, and resets the choices of program and streams. The public
 * getters lock m_mutex; while a walk is kept, duration reports the length found so far and
 * durationFinal tells whether the walk has found it all.
 */
#include "codec/mediaprobe.h"

#include "codec/dvddisc.h"
#include "codec/ffptr.h"
#include "codec/mediainput.h"
#include "codec/numeric.h"
#include "codec/ogglinkwalk.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <strings.h>

namespace rq {

namespace {

// A thousand years.
constexpr double kMostSeconds = 1000 * 365.25 * 86400;

// Rescales a timestamp in timeBase to microseconds, e.g. 90000 in 1/90000 gives 1000000; unset,
// zero, negative or overflowing values give 0, which callers read as unknown.
uint64_t micros(int64_t value, AVRational timeBase)
{
    if (value == AV_NOPTS_VALUE || value <= 0)
        return 0;
    // av_rescale_q answers INT64_MIN when the result does not fit.
    const int64_t rescaled = av_rescale_q(value, timeBase, AV_TIME_BASE_Q);
    return rescaled > 0 ? uint64_t(rescaled) : 0;
}

// An empty string stands for both a missing key and a key without value.
std::string entry(const AVDictionary *metadata, const char *key)
{
    const AVDictionaryEntry *found = av_dict_get(metadata, key, nullptr, 0);
    return found && found->value ? found->value : std::string();
}

// Matroska keeps stream lengths only as a "DURATION" tag, "HH:MM:SS.nnnnnnnnn". A length that is negative, no
// number or longer than any medium (a thousand years) is unknown.
uint64_t streamDuration(const AVStream *stream)
{
    // The stream's own length wins; the tag is parsed only when that is 0.
    const uint64_t own = micros(stream->duration, stream->time_base);
    if (own)
        return own;
    const std::string tag = entry(stream->metadata, "DURATION");
    const char *at = tag.c_str();
    const char *end = at + tag.size();
    double parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Digits first: no sign, no space, no word.
        if (at == end || !std::isdigit(static_cast<unsigned char>(*at)))
            return 0;
        // from_chars reads each field as a double. For "01:02:03.5" the loop gives 1, 2 and 3.5,
        // stepping past each ':', so seconds is 3723.5 and the result 3723500000.
        const std::from_chars_result parsed = std::from_chars(at, end, parts[i]);
        if (parsed.ec != std::errc() || (i < 2 && (parsed.ptr == end || *parsed.ptr != ':')))
            return 0;
        at = parsed.ptr + (i < 2 ? 1 : 0);
    }
    const double seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
    // Minutes and seconds must stay below 60; hours are bounded only by the thousand-year limit.
    if (!std::isfinite(seconds) || parts[1] >= 60 || parts[2] >= 60 || seconds > kMostSeconds)
        return 0;
    // Adding 0.5 rounds to the nearest microsecond rather than truncating.
    return uint64_t(seconds * 1e6 + 0.5);
}

// Anything outside 1..INT32_MAX becomes 0, the descriptions' mark for unknown.
int clampInt(int64_t value)
{
    return value > 0 && value <= INT32_MAX ? int(value) : 0;
}

// The fields every kind of stream has.
template <typename Description>
Description describeStream(const AVStream *stream)
{
    Description description;
    description.title = entry(stream->metadata, "title");
    description.codec = avcodec_get_name(stream->codecpar->codec_id);
    description.language = entry(stream->metadata, "language");
    description.duration = streamDuration(stream);
    return description;
}

// Cover pictures never reach here (see addStream), so every description made here is of a playable
// picture stream.
VideoStreamDescription describeVideo(AVFormatContext *context, AVStream *stream)
{
    const AVCodecParameters *par = stream->codecpar;
    auto video = describeStream<VideoStreamDescription>(stream);
    video.width = clampInt(par->width);
    video.height = clampInt(par->height);
    video.bitRate = clampInt(par->bit_rate);
    if (video.width && video.height) {
        // An unknown or invalid sample aspect is taken as square pixels, so the display aspect is
        // then just width to height.
        AVRational sar = av_guess_sample_aspect_ratio(context, stream, nullptr);
        if (sar.num <= 0 || sar.den <= 0)
            sar = AVRational{1, 1};
        // Display aspect is width·sar.num to height·sar.den, reduced: 720×576 at 16:15 gives
        // 11520:8640, that is 4:3; av_reduce keeps both terms within 1<<30.
        av_reduce(&video.aspectNum, &video.aspectDen, int64_t(video.width) * sar.num,
                  int64_t(video.height) * sar.den, 1 << 30);
    }
    // The average rate is preferred; the base rate r_frame_rate is used only when the average is
    // not a positive fraction, and the fields keep their defaults when neither is.
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0) {
        video.frameRateNum = rate.num;
        video.frameRateDen = rate.den;
    }
    return video;
}

AudioStreamDescription describeAudio(AVStream *stream)
{
    const AVCodecParameters *par = stream->codecpar;
    auto audio = describeStream<AudioStreamDescription>(stream);
    audio.sampleRate = clampInt(par->sample_rate);
    audio.channels = clampInt(par->ch_layout.nb_channels);
    // Only a native-order layout has a bit mask; for other orders the field keeps its default.
    if (par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
        audio.channelLayout = par->ch_layout.u.mask;
    audio.bitRate = clampInt(par->bit_rate);
    // Containers declare a sample size even for lossy codecs, where it means nothing.
    const int fixedDepth = av_get_bits_per_sample(par->codec_id);
    // av_get_bits_per_sample is nonzero only for codecs with a fixed sample size, e.g. 16 for
    // 16-bit PCM; otherwise the raw sample size the container reports is used, and 0 when none.
    audio.bitDepth = clampInt(fixedDepth ? fixedDepth : par->bits_per_raw_sample);
    return audio;
}

// Sorts one stream into the program's lists by type; streams of any other type, such as data or
// attachments, are left out.
void addStream(AVFormatContext *context, AVStream *stream, ProgramDescription &program)
{
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        // A cover picture is not a video to play.
        if (!(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            program.video.push_back(describeVideo(context, stream));
        break;
    case AVMEDIA_TYPE_AUDIO:
        program.audio.push_back(describeAudio(stream));
        break;
    case AVMEDIA_TYPE_SUBTITLE:
        program.subtitles.push_back(describeStream<SubtitleStreamDescription>(stream));
        break;
    default:
        break;
    }
}

// Chapters on the play time line, which starts at origin on the file's clock (microseconds).
std::vector<ChapterDescription> describeChapters(const AVFormatContext *context, int64_t origin)
{
    std::vector<ChapterDescription> chapters;
    for (unsigned i = 0; i < context->nb_chapters; ++i) {
        const AVChapter *source = context->chapters[i];
        // Both ends are rescaled from the chapter's own time base to microseconds before being
        // placed on the play timeline.
        const int64_t start = av_rescale_q(source->start, source->time_base, AV_TIME_BASE_Q);
        const int64_t end = av_rescale_q(source->end, source->time_base, AV_TIME_BASE_Q);
        ChapterDescription chapter;
        chapter.title = entry(source->metadata, "title");
        // A chapter before origin starts at 0: with origin at 1 s, a chapter at 0.5 s gets start
        // 0, and an end before its start gives duration 0.
        chapter.start = uint64_t(std::max<int64_t>(0, start - origin));
        chapter.duration = uint64_t(std::max<int64_t>(0, end - start));
        chapters.push_back(chapter);
    }
    return chapters;
}

// duration: the length of the medium's timeline, microseconds; origin: where it starts on the file's clock.
MediaDescription describeFile(AVFormatContext *context, uint64_t duration, bool joined, int64_t origin)
{
    MediaDescription media;
    media.formatName = context->iformat && context->iformat->name ? context->iformat->name : "";
    media.duration = duration;
    const AVDictionaryEntry *tag = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this walks all container
    // tags in order.
    while ((tag = av_dict_get(context->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
        media.tags.emplace_back(tag->key, tag->value ? tag->value : "");
    const std::vector<ChapterDescription> chapters = describeChapters(context, origin);

    // Without programs, every stream of the file forms one program lasting the whole medium.
    if (context->nb_programs == 0) {
        ProgramDescription program;
        program.duration = media.duration;
        for (unsigned i = 0; i < context->nb_streams; ++i)
            addStream(context, context->streams[i], program);
        program.chapters = chapters;
        media.programs.push_back(std::move(program));
        return media;
    }
    // Programs as the player numbers them: those with pictures or sound.
    for (int p : MediaInput::programsWithStreams(context)) {
        const AVProgram *source = context->programs[p];
        ProgramDescription program;
        // service_name is what a transport stream names its programs; title is the fallback.
        program.name = entry(source->metadata, "service_name");
        if (program.name.empty())
            program.name = entry(source->metadata, "title");
        // The times of a program whose timestamps start again span its parts wrongly.
        const bool timed = !joined && source->start_time != AV_NOPTS_VALUE && source->end_time != AV_NOPTS_VALUE
                           && source->end_time > source->start_time;
        // A program without usable start and end times, or in a joined file, lasts as long as the
        // whole medium.
        program.duration = timed ? uint64_t(source->end_time - source->start_time) : media.duration;
        for (int i : MediaInput::programStreams(context, p))
            addStream(context, context->streams[i], program);
        program.chapters = chapters;
        media.programs.push_back(std::move(program));
    }
    return media;
}

// Where the timeline the player plays starts, and its length: where the timestamps of the first program start
// again or jump (joined files), the sum of its parts.
MediaTimeline timelineOf(AVFormatContext *context, int64_t &start)
{
    // The timeline follows the first program with pictures or sound, or all streams when there is
    // none.
    const std::vector<int> programs = MediaInput::programsWithStreams(context);
    const auto [video, sound] = MediaInput::playedStreams(context, programs.empty() ? -1 : programs.front());
    PacketReader reader(context);
    // findStart leaves the reader at the start, so scanTimeline reads on from there; the reader is
    // local and ends with this call.
    start = MediaInput::findStart(reader, context, video);
    // A negative container duration is passed as 0; no disc cells apply to a plain file.
    return MediaInput::scanTimeline(reader, context, video, sound, start, std::max<int64_t>(0, context->duration), {});
}

} // namespace

bool MediaProbe::openFile(const char *path)
{
    // Closing first means that any failure below leaves the probe empty rather than describing the
    // previous medium.
    close();
    // Only regular files: opening a pipe or a device would block the loading thread.
    std::error_code error;
    if (!path || !*path || !std::filesystem::is_regular_file(path, error))
        return false;
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, path, nullptr, nullptr) < 0)
        return false;
    const FormatContextPtr context(raw);
    // A file in which no streams were found counts as failing to open.
    if (MediaInput::findStreamInfo(context.get()) < 0 || context->nb_streams == 0)
        return false;
    if (std::string(context->iformat->name) == "ogg") {
        // An Ogg file is as long as its links, one after another, as the player places them: as long as their pages
        // hold, also where the last one has no end page.
        const int64_t origin = context->start_time == AV_NOPTS_VALUE ? 0 : context->start_time;
        std::shared_ptr<OggLinkWalk> walk = OggLinkWalk::of(path);
        // When the walk could not open the file, the Ogg file is measured like any other below.
        if (walk->file() >= 0) {
            // With m_waitsForLength set, waitFor is called with the largest size_t before the
            // length is read, so that length is what the walk has found once the call returns.
            if (m_waitsForLength)
                walk->waitFor(std::numeric_limits<size_t>::max(), nullptr);
            const OggLinkWalk::Found found = walk->found();
            // joined is true, so every program lasts the whole length; the walk is kept only while
            // it has not found all links, which lets duration() grow afterwards.
            take(describeFile(context.get(), micros(found.length, AV_TIME_BASE_Q), true, origin),
                 found.all ? nullptr : std::move(walk));
            return true;
        }
    }
    int64_t origin = 0;
    const MediaTimeline timeline = timelineOf(context.get(), origin);
    // A mapped timeline gives its length in seconds, which is saturated into int64 microseconds;
    // otherwise the container's own duration is used.
    const uint64_t duration = timeline.mapped() ? micros(saturated<int64_t>(timeline.length() * 1e6), AV_TIME_BASE_Q)
                                                : micros(context->duration, AV_TIME_BASE_Q);
    // More than one part means timestamps start again or jump, which makes describeFile ignore the
    // programs' own times.
    take(describeFile(context.get(), duration, timeline.partCount() > 1, origin));
    return true;
}

bool MediaProbe::openDisc(const char *path)
{
    close();
    if (!path || !*path)
        return false;
    const std::unique_ptr<DvdDisc> disc = DvdDisc::open(path);
    if (!disc)
        return false;
    // A disc's description comes whole from DvdDisc, with no walk, so its duration is final at
    // once.
    take(disc->describe());
    return true;
}

void MediaProbe::take(MediaDescription media, std::shared_ptr<OggLinkWalk> walk)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_media = std::move(media);
        // The swap leaves the previous walk in the local, which is released after the lock is
        // dropped.
        m_walk.swap(walk);
        // Program -1 means none chosen: duration() then reports the whole medium, and program()
        // falls back to the first program.
        m_program = -1;
        m_video = m_audio = m_subtitle = 0;
    }
    // The walk of the file described before stops here, outside the lock, once no one else holds it.
    walk.reset();
}

void MediaProbe::close()
{
    take(MediaDescription());
}

// Callers hold m_mutex; returns null only when the description has no programs.
const ProgramDescription *MediaProbe::program() const
{
    if (m_media.programs.empty())
        return nullptr;
    return &m_media.programs[m_program < 0 ? 0 : size_t(m_program)];
}

uint64_t MediaProbe::duration() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An Ogg file, one program, as long as the links found so far.
    if (m_walk)
        return micros(m_walk->found().length, AV_TIME_BASE_Q);
    return m_program < 0 ? m_media.duration : m_media.programs[size_t(m_program)].duration;
}

bool MediaProbe::durationFinal() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without a walk the length is already final.
    return !m_walk || m_walk->found().all;
}

const char *MediaProbe::formatName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return text(m_media.formatName);
}

// Keys are matched case-insensitively, and the first match wins; a null key or no match gives
// null.
const char *MediaProbe::tag(const char *key) const
{
    if (!key)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto &entry : m_media.tags) {
        if (strcasecmp(entry.first.c_str(), key) == 0)
            return text(entry.second);
    }
    return nullptr;
}

int MediaProbe::programCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_media.programs.size());
}

bool MediaProbe::selectProgram(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An out-of-range index changes nothing; a valid one resets every stream choice to the first
    // stream.
    if (index < 0 || index >= int(m_media.programs.size()))
        return false;
    m_program = index;
    m_video = m_audio = m_subtitle = 0;
    return true;
}

const char *MediaProbe::programName() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const ProgramDescription *p = program();
    return p ? text(p->name) : nullptr;
}

bool MediaProbe::hasVideo() const
{
    // Cover pictures were never listed, so a file whose only picture is its cover reports no
    // video.
    return videoStreamCount() > 0;
}

bool MediaProbe::hasAudio() const
{
    return audioStreamCount() > 0;
}

// list points to one of the program's vectors; with no programs the count is 0.
template <typename T>
int MediaProbe::count(StreamList<T> list) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const ProgramDescription *p = program();
    return p ? int((p->*list).size()) : 0;
}

// The slot is written under the lock and only for an index within the current program's list;
// otherwise it keeps its value and false is returned.
template <typename T>
bool MediaProbe::select(StreamList<T> list, int &slot, int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const ProgramDescription *p = program();
    if (!p || index < 0 || index >= int((p->*list).size()))
        return false;
    slot = index;
    return true;
}

int MediaProbe::videoStreamCount() const
{
    return count(&ProgramDescription::video);
}

int MediaProbe::audioStreamCount() const
{
    return count(&ProgramDescription::audio);
}

int MediaProbe::subtitleStreamCount() const
{
    return count(&ProgramDescription::subtitles);
}

bool MediaProbe::selectVideoStream(int index)
{
    return select(&ProgramDescription::video, m_video, index);
}

bool MediaProbe::selectAudioStream(int index)
{
    return select(&ProgramDescription::audio, m_audio, index);
}

bool MediaProbe::selectSubtitleStream(int index)
{
    return select(&ProgramDescription::subtitles, m_subtitle, index);
}

int MediaProbe::chapterCount() const
{
    // The same chapters were copied into every program, so the count does not depend on which
    // program is chosen.
    return count(&ProgramDescription::chapters);
}

}

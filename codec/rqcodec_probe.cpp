/*
 * Gives the probe half of the C interface: each codecProbe* call looks its handle up in a table
 * private to this file and forwards to rq::MediaProbe. An unknown handle or a thrown
 * std::exception turns into the call's fallback value, 0 or null, so no C++ exception leaves
 * through the C interface. Two macros stamp out the per-stream readers: one makes the count and
 * selection calls of a stream kind, the other makes one field getter, which passes
 * MediaProbe::read<Kind> a lambda that picks one member of a stream description. Chapter getters
 * take an index and go through readChapter the same way.
 */
#include "codec/rqcodec.h"

#include "codec/handletable.h"
#include "codec/mediaprobe.h"

using rq::ChapterDescription;
using rq::MediaProbe;

namespace {

// Function-local static, built on first use with thread-safe initialisation; probe handles live
// here, apart from the players' table.
rq::HandleTable<MediaProbe> &probes()
{
    static rq::HandleTable<MediaProbe> table;
    return table;
}

// Result is deduced from the fallback, which is why callers pass uint64_t(0) or a cast nullptr: a
// bare nullptr would make Result std::nullptr_t, which a const char * from the call cannot convert
// to.
template <typename Call, typename Result>
Result withProbe(uint64_t handle, Call call, Result fallback)
{
    // A failure (no memory) never leaves through the C interface.
    try {
        // The local shared_ptr keeps the probe alive for the whole call, even if another thread
        // destroys the handle meanwhile.
        const std::shared_ptr<MediaProbe> probe = probes().find(handle);
        return probe ? call(*probe) : fallback;
    } catch (const std::exception &) {
        return fallback;
    }
}

} // namespace

uint64_t codecCreateProbe(int)
{
    // The reserved argument is ignored; the answer is the handle that the table's add gives for
    // the new probe.
    return probes().add(std::make_shared<MediaProbe>());
}

int codecProbeOpenFile(uint64_t probe, const char *path)
{
    // The bool from openFile becomes 1 or 0; the path is passed on as given.
    return withProbe(probe, [path](MediaProbe &p) { return int(p.openFile(path)); }, 0);
}

int codecProbeOpenDisc(uint64_t probe, const char *path)
{
    return withProbe(probe, [path](MediaProbe &p) { return int(p.openDisc(path)); }, 0);
}

void codecCloseProbe(uint64_t probe)
{
    withProbe(probe, [](MediaProbe &p) { p.close(); return 0; }, 0);
}

void codecDestroyProbe(uint64_t probe)
{
    // Only the table's reference is dropped, and no close is called here; the probe is destroyed
    // once the last shared_ptr goes, which may be one held by a withProbe call still running.
    probes().remove(probe);
}

void codecProbeSetWaitForLength(uint64_t probe, int wait)
{
    // Any non-zero wait counts as true.
    withProbe(probe, [wait](MediaProbe &p) { p.setWaitsForLength(wait != 0); return 0; }, 0);
}

uint64_t codecProbeGetDuration(uint64_t probe)
{
    return withProbe(probe, [](MediaProbe &p) { return p.duration(); }, uint64_t(0));
}

int codecProbeIsDurationFinal(uint64_t probe)
{
    return withProbe(probe, [](MediaProbe &p) { return int(p.durationFinal()); }, 0);
}

const char *codecProbeGetFormatName(uint64_t probe)
{
    return withProbe(probe, [](MediaProbe &p) { return p.formatName(); }, static_cast<const char *>(nullptr));
}

const char *codecProbeGetTag(uint64_t probe, const char *key)
{
    // The key goes to MediaProbe::tag unchanged; a missing tag or an unknown handle gives null.
    return withProbe(probe, [key](MediaProbe &p) { return p.tag(key); }, static_cast<const char *>(nullptr));
}

int codecProbeGetProgramCount(uint64_t probe)
{
    return withProbe(probe, [](MediaProbe &p) { return p.programCount(); }, 0);
}

int codecProbeSelectProgram(uint64_t probe, int index)
{
    return withProbe(probe, [index](MediaProbe &p) { return int(p.selectProgram(index)); }, 0);
}

const char *codecProbeGetProgramName(uint64_t probe)
{
    return withProbe(probe, [](MediaProbe &p) { return p.programName(); }, static_cast<const char *>(nullptr));
}

int codecProbeHasVideo(uint64_t probe)
{
    return withProbe(probe, [](MediaProbe &p) { return int(p.hasVideo()); }, 0);
}

int codecProbeHasAudio(uint64_t probe)
{
    return withProbe(probe, [](MediaProbe &p) { return int(p.hasAudio()); }, 0);
}

// Stream counts, selection and field readers all take these shapes.
#define ZR_PROBE_STREAMS(kind, lower)                                                                          \
    int codecProbeGet##kind##StreamCount(uint64_t probe)                                                       \
    {                                                                                                          \
        return withProbe(probe, [](MediaProbe &p) { return p.lower##StreamCount(); }, 0);                      \
    }                                                                                                          \
    int codecProbeSelect##kind##Stream(uint64_t probe, int index)                                              \
    {                                                                                                          \
        return withProbe(probe, [index](MediaProbe &p) { return int(p.select##kind##Stream(index)); }, 0);     \
    }

// For example, ZR_PROBE_FIELD(Video, Width, int, s.width, 0) defines int
// codecProbeGetVideoWidth(uint64_t), which calls p.readVideo with a lambda mapping a const
// rq::VideoStreamDescription to s.width. The fallback is given twice: once to read<Kind> for its
// own failure case and once to withProbe for an unknown handle. The explicit -> type makes each
// lambda return exactly the declared type.
#define ZR_PROBE_FIELD(kind, name, type, expression, fallback)                                                 \
    type codecProbeGet##kind##name(uint64_t probe)                                                             \
    {                                                                                                          \
        return withProbe(                                                                                      \
            probe,                                                                                             \
            [](MediaProbe &p) {                                                                                \
                return p.read##kind([](const rq::kind##StreamDescription &s) -> type { return expression; },   \
                                    static_cast<type>(fallback));                                              \
            },                                                                                                 \
            static_cast<type>(fallback));                                                                      \
    }

// Defines codecProbeGetVideoStreamCount and codecProbeSelectVideoStream, forwarding to
// videoStreamCount and selectVideoStream; selection answers 1 or 0.
ZR_PROBE_STREAMS(Video, video)

ZR_PROBE_FIELD(Video, Title, const char *, MediaProbe::text(s.title), nullptr)
ZR_PROBE_FIELD(Video, Codec, const char *, MediaProbe::text(s.codec), nullptr)
ZR_PROBE_FIELD(Video, Language, const char *, MediaProbe::text(s.language), nullptr)
ZR_PROBE_FIELD(Video, Width, int, s.width, 0)
ZR_PROBE_FIELD(Video, Height, int, s.height, 0)
ZR_PROBE_FIELD(Video, BitRate, int, s.bitRate, 0)
ZR_PROBE_FIELD(Video, AspectNum, int, s.aspectNum, 0)
ZR_PROBE_FIELD(Video, AspectDen, int, s.aspectDen, 0)
ZR_PROBE_FIELD(Video, FrameRateNum, int, s.frameRateNum, 0)
ZR_PROBE_FIELD(Video, FrameRateDen, int, s.frameRateDen, 0)
ZR_PROBE_FIELD(Video, Duration, uint64_t, s.duration, 0)

ZR_PROBE_STREAMS(Audio, audio)

ZR_PROBE_FIELD(Audio, Title, const char *, MediaProbe::text(s.title), nullptr)
ZR_PROBE_FIELD(Audio, Codec, const char *, MediaProbe::text(s.codec), nullptr)
ZR_PROBE_FIELD(Audio, Language, const char *, MediaProbe::text(s.language), nullptr)
ZR_PROBE_FIELD(Audio, SampleRate, int, s.sampleRate, 0)
ZR_PROBE_FIELD(Audio, Channels, int, s.channels, 0)
ZR_PROBE_FIELD(Audio, ChannelLayout, uint64_t, s.channelLayout, 0)
ZR_PROBE_FIELD(Audio, BitRate, int, s.bitRate, 0)
ZR_PROBE_FIELD(Audio, BitDepth, int, s.bitDepth, 0)
ZR_PROBE_FIELD(Audio, Duration, uint64_t, s.duration, 0)

ZR_PROBE_STREAMS(Subtitle, subtitle)

ZR_PROBE_FIELD(Subtitle, Title, const char *, MediaProbe::text(s.title), nullptr)
ZR_PROBE_FIELD(Subtitle, Codec, const char *, MediaProbe::text(s.codec), nullptr)
ZR_PROBE_FIELD(Subtitle, Language, const char *, MediaProbe::text(s.language), nullptr)
ZR_PROBE_FIELD(Subtitle, Duration, uint64_t, s.duration, 0)

#undef ZR_PROBE_FIELD
#undef ZR_PROBE_STREAMS

int codecProbeGetChapterCount(uint64_t probe)
{
    // Chapter calls take their index directly and do not select anything.
    return withProbe(probe, [](MediaProbe &p) { return p.chapterCount(); }, 0);
}

uint64_t codecProbeGetChapterStart(uint64_t probe, int index)
{
    // The index goes to readChapter unchecked; readChapter answers the uint64_t(0) fallback for
    // it, and withProbe gives the same zero for an unknown handle.
    return withProbe(
        probe, [index](MediaProbe &p) { return p.readChapter(index, [](const ChapterDescription &c) { return c.start; }, uint64_t(0)); },
        uint64_t(0));
}

uint64_t codecProbeGetChapterDuration(uint64_t probe, int index)
{
    return withProbe(
        probe, [index](MediaProbe &p) { return p.readChapter(index, [](const ChapterDescription &c) { return c.duration; }, uint64_t(0)); },
        uint64_t(0));
}

const char *codecProbeGetChapterTitle(uint64_t probe, int index)
{
    return withProbe(
        probe,
        [index](MediaProbe &p) {
            // The title pointer comes from MediaProbe::text, as the stream text fields do.
            return p.readChapter(index, [](const ChapterDescription &c) { return MediaProbe::text(c.title); },
                                 static_cast<const char *>(nullptr));
        },
        static_cast<const char *>(nullptr));
}

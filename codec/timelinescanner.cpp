#include "codec/timelinescanner.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace rq {

namespace {
// Samples taken through the bytes of a file at first.
constexpr int kSamples = 32;
// Past reordering, a stream's timestamps never go back this far.
constexpr int64_t kMostBack = 1000000;
// Ahead by more than this between neighbouring packets: a jump, for sound and for pictures alone.
constexpr int64_t kMostSoundGap = 5000000;
constexpr int64_t kMostStill = 60000000;
// A pair of samples is looked into when its time per byte is this many times the medium's typical.
constexpr double kPaceFactor = 8;
// How far on a sample looks for a packet of its stream, and how far back from a part's end its last packets lie.
constexpr int64_t kMostSearch = 4 << 20;
constexpr int64_t kTail = 512 << 10;
// Reads a scan makes at most, and parts it finds: a damaged file costs no more than this.
constexpr int kMostReads = 1500;
constexpr size_t kMostCuts = 32;
}

TimelineScanner::TimelineScanner(PacketReader &reader, std::vector<int> streams, int reference, bool sound)
    : m_reader(reader), m_streams(std::move(streams)), m_reference(reference), m_sound(sound)
{
}

bool TimelineScanner::played(int stream) const
{
    return std::find(m_streams.begin(), m_streams.end(), stream) != m_streams.end();
}

std::optional<PacketReader::Stamp> TimelineScanner::sample(int64_t byte)
{
    if (++m_reads > kMostReads || m_cuts.size() >= kMostCuts)
        return std::nullopt;
    return m_reader.stampAfter(byte, m_reference, kMostSearch);
}

bool TimelineScanner::jumps(const Stamp &a, const Stamp &b) const
{
    const int64_t ahead = b.micros - a.micros;
    return ahead < -kMostBack || ahead > (m_sound ? kMostSoundGap : kMostStill);
}

bool TimelineScanner::suspicious(const Stamp &a, const Stamp &b) const
{
    const int64_t ahead = b.micros - a.micros;
    if (ahead < -kMostBack)
        return true;
    return ahead > (m_sound ? kMostSoundGap : kMostStill)
           && double(ahead) > kPaceFactor * m_pace * double(b.byte - a.byte);
}

void TimelineScanner::refine(Stamp lo, Stamp hi)
{
    while (suspicious(lo, hi)) {
        std::optional<Stamp> middle = sample(lo.byte + (hi.byte - lo.byte) / 2);
        if (middle && middle->byte >= hi.byte)
            middle = sample(lo.byte + 1);
        if (!middle)
            return;
        if (middle->byte >= hi.byte) {
            // Neighbours: the jump lies between them.
            if (jumps(lo, hi))
                m_cuts.push_back(cutBetween(lo, hi));
            return;
        }
        const bool before = suspicious(lo, *middle), after = suspicious(*middle, hi);
        if (before && after)
            refine(lo, *middle);
        if (after)
            lo = *middle;
        else if (before)
            hi = *middle;
        else
            return;
    }
}

int64_t TimelineScanner::cutBetween(const Stamp &lo, const Stamp &hi)
{
    // The packets of every stream change parts at one byte: the first that lies nearer the new part's time. A
    // stream's packets come in the order of their bytes, but a picture may come after sound stored behind it.
    int64_t cut = hi.byte;
    std::set<int> passed;
    m_reader.readFrom(lo.byte + 1, [&](const AVPacket &packet) {
        if (!played(packet.stream_index))
            return true;
        if (packet.pos > hi.byte) {
            passed.insert(packet.stream_index);
            return passed.size() < m_streams.size() && packet.pos <= hi.byte + kMostSearch;
        }
        const std::optional<int64_t> at = m_reader.decodingMicros(&packet);
        if (at && std::llabs(*at - hi.micros) < std::llabs(*at - lo.micros))
            cut = std::min(cut, int64_t(packet.pos));
        return true;
    });
    return cut;
}

std::optional<int64_t> TimelineScanner::firstStamp(int64_t byte)
{
    // A part's time counts from its first picture, as a disc's cell times do; without pictures, from its sound.
    std::optional<int64_t> first;
    m_reader.readFrom(byte, [&](const AVPacket &packet) {
        if (packet.pos > byte + kMostSearch)
            return false;
        if (packet.stream_index == m_streams.front())
            first = m_reader.presentationMicros(&packet);
        return !first;
    });
    return first;
}

std::optional<int64_t> TimelineScanner::endStamp(int64_t from, int64_t to)
{
    std::optional<int64_t> end;
    std::set<int> passed;
    m_reader.readFrom(from, [&](const AVPacket &packet) {
        if (!played(packet.stream_index))
            return true;
        if (to >= 0 && packet.pos >= to) {
            passed.insert(packet.stream_index);
            return passed.size() < m_streams.size() && packet.pos <= to + kMostSearch;
        }
        if (const std::optional<int64_t> at = m_reader.presentationMicros(&packet)) {
            const int64_t ends = *at + m_reader.durationMicros(&packet);
            end = end ? std::max(*end, ends) : ends;
        }
        return true;
    });
    return end;
}

MediaTimeline TimelineScanner::scanFile(int64_t startTime, int64_t duration)
{
    const int64_t size = m_reader.size();
    std::vector<Stamp> samples;
    for (int i = 0; size > 0 && i < kSamples; ++i) {
        const std::optional<Stamp> found = sample(size / kSamples * i);
        if (found && (samples.empty() || found->byte > samples.back().byte))
            samples.push_back(*found);
    }
    std::vector<double> paces;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i].micros >= samples[i - 1].micros)
            paces.push_back(double(samples[i].micros - samples[i - 1].micros)
                            / double(samples[i].byte - samples[i - 1].byte));
    if (!paces.empty()) {
        std::nth_element(paces.begin(), paces.begin() + paces.size() / 2, paces.end());
        m_pace = paces[paces.size() / 2];
    }
    for (size_t i = 1; i < samples.size(); ++i)
        refine(samples[i - 1], samples[i]);
    std::sort(m_cuts.begin(), m_cuts.end());
    m_cuts.erase(std::unique(m_cuts.begin(), m_cuts.end()), m_cuts.end());

    std::vector<MediaTimeline::Part> parts(1);
    parts[0].stamp = startTime;
    for (int64_t cut : m_cuts) {
        const std::optional<int64_t> stamp = firstStamp(cut);
        if (cut <= 0 || !stamp)
            continue;
        MediaTimeline::Part part;
        part.byte = cut;
        part.stamp = *stamp;
        parts.push_back(part);
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        const int64_t to = last ? -1 : parts[i + 1].byte;
        const int64_t from = std::max(parts[i].byte, (last ? size : to) - kTail);
        // The container's own length where the end of the pictures and sound cannot be read.
        const int64_t end = endStamp(from, to).value_or(last ? startTime + duration : parts[i].stamp);
        parts[i].length = std::max<int64_t>(0, end - parts[i].stamp) / 1e6;
        if (i > 0)
            parts[i].start = parts[i - 1].start + parts[i - 1].length;
    }
    return MediaTimeline(std::move(parts));
}

MediaTimeline TimelineScanner::scanCells(const std::vector<SourceCell> &cells, int64_t startTime)
{
    std::vector<MediaTimeline::Part> parts(1);
    parts[0].stamp = startTime;
    // Where the timestamps of the next cell start when they go on from the cells before.
    std::optional<int64_t> expected;
    int64_t elapsed = 0;
    for (size_t i = 0; i < cells.size(); ++i) {
        const std::optional<Stamp> first = sample(cells[i].byte);
        const bool goesOn = !first || !expected || std::llabs(first->micros - *expected) <= kMostBack;
        const std::optional<int64_t> stamp = goesOn ? std::nullopt : firstStamp(cells[i].byte);
        if (stamp) {
            MediaTimeline::Part part;
            part.byte = cells[i].byte;
            part.stamp = *stamp;
            part.start = elapsed / 1e6;
            parts.back().length = part.start - parts.back().start;
            parts.push_back(part);
        }
        if (first)
            expected = first->micros;
        if (expected)
            *expected += cells[i].micros;
        elapsed += cells[i].micros;
    }
    parts.back().length = std::max(0.0, elapsed / 1e6 - parts.back().start);
    return MediaTimeline(std::move(parts));
}

}

/*
 * Builds and drives one libavfilter graph: configureVideo or configureAudio describe the incoming
 * frames to a buffer or abuffer source, link parses the chain between that source and a sink, and
 * push and pull move frames through. Every configure starts from reset(), and a failed one resets
 * again, so it leaves no graph and isConfigured() false. Until a configure succeeds, push answers
 * false and pull null.
 */
#include "codec/filtergraph.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace rq {

namespace {

// Frees the in/out lists that parsing hands back.
struct InOutFree { void operator()(AVFilterInOut *io) const { avfilter_inout_free(&io); } };
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutFree>;

}

void FilterGraph::reset()
{
    m_graph.reset();
    m_source = nullptr;
    m_sink = nullptr;
}

bool FilterGraph::configureVideo(const AVFrame *like, AVRational timeBase, const std::string &chain)
{
    reset();
    m_graph.reset(avfilter_graph_alloc());
    if (!m_graph)
        return false;
    // A frame with no known aspect (numerator 0 or less) is described as square pixels.
    const AVRational sar = like->sample_aspect_ratio.num > 0 ? like->sample_aspect_ratio : AVRational{1, 1};
    // The pixel format goes in as its enum number, e.g.
    // video_size=720x576:pix_fmt=0:time_base=1/25:pixel_aspect=16/15.
    const std::string args = "video_size=" + std::to_string(like->width) + "x" + std::to_string(like->height)
                             + ":pix_fmt=" + std::to_string(like->format) + ":time_base="
                             + std::to_string(timeBase.num) + "/" + std::to_string(timeBase.den)
                             + ":pixel_aspect=" + std::to_string(sar.num) + "/" + std::to_string(sar.den);
    if (avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in", args.c_str(), nullptr,
                                     m_graph.get()) < 0
        || !link(chain.empty() ? "null" : chain, avfilter_get_by_name("buffersink"))) {
        reset();
        return false;
    }
    return true;
}

bool FilterGraph::configureAudio(int rate, const AVChannelLayout &layout, AVSampleFormat format,
                                 const std::string &chain, int frameSamples)
{
    reset();
    m_graph.reset(avfilter_graph_alloc());
    if (!m_graph)
        return false;
    // Audio filters work on a few kilobytes at a time: no threads of the graph's own, which are one a core.
    m_graph->nb_threads = 1;
    char layoutName[64] = {};
    av_channel_layout_describe(&layout, layoutName, sizeof layoutName);
    // A time base of one over the rate makes timestamps count samples.
    const std::string args = "sample_rate=" + std::to_string(rate) + ":sample_fmt="
                             + av_get_sample_fmt_name(format) + ":channel_layout=" + layoutName
                             + ":time_base=1/" + std::to_string(rate);
    // The sink gives back the shape that came in, whatever the filters work in.
    const std::string shaped = (chain.empty() ? std::string() : chain + ",") + "aformat=sample_fmts="
                               + av_get_sample_fmt_name(format) + ":sample_rates=" + std::to_string(rate)
                               + ":channel_layouts=" + layoutName;
    if (avfilter_graph_create_filter(&m_source, avfilter_get_by_name("abuffer"), "in", args.c_str(), nullptr,
                                     m_graph.get()) < 0
        || !link(shaped, avfilter_get_by_name("abuffersink"))) {
        reset();
        return false;
    }
    // Set after the graph is configured, on the sink that link created.
    av_buffersink_set_frame_size(m_sink, unsigned(frameSamples));
    return true;
}

bool FilterGraph::link(const std::string &chain, const AVFilter *sinkFilter)
{
    if (avfilter_graph_create_filter(&m_sink, sinkFilter, "out", nullptr, nullptr, m_graph.get()) < 0)
        return false;
    InOutPtr outputs(avfilter_inout_alloc());
    InOutPtr inputs(avfilter_inout_alloc());
    if (!outputs || !inputs)
        return false;
    // The chain's open ends take these labels: "in" feeds from the source's output, "out" goes
    // into the sink.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = m_source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = m_sink;
    // The parse takes both lists and may consume or leave entries; whatever it leaves is taken
    // back so it is freed on return.
    AVFilterInOut *in = inputs.release();
    AVFilterInOut *out = outputs.release();
    const int parsed = avfilter_graph_parse_ptr(m_graph.get(), chain.c_str(), &in, &out, nullptr);
    InOutPtr leftIn(in), leftOut(out);
    // Configuring checks that formats agree along the chain; a failure there fails the whole
    // configure.
    return parsed >= 0 && avfilter_graph_config(m_graph.get(), nullptr) >= 0;
}

bool FilterGraph::push(const AVFrame *frame)
{
    if (!m_source)
        return false;
    return av_buffersrc_write_frame(m_source, frame) >= 0;
}

AVRational FilterGraph::outputTimeBase() const
{
    // An unconfigured graph answers microseconds.
    return m_sink ? av_buffersink_get_time_base(m_sink) : AVRational{1, AV_TIME_BASE};
}

FramePtr FilterGraph::pull()
{
    if (!m_sink)
        return FramePtr();
    FramePtr frame = makeFrame();
    // Needing more input and the end of the stream both come back as null.
    if (!frame || av_buffersink_get_frame(m_sink, frame.get()) < 0)
        return FramePtr();
    return frame;
}

}

/*
 * Checks that pictures decoded into PicturePool buffers hold the same bytes as FFmpeg's own
 * decoding. Clips are made with the ffmpeg command-line tool in a temporary folder. Each clip is
 * then decoded twice, once without the pool and once with it attached to the codec context, and
 * the hash sequences are compared. Hashes cover only the visible bytes of each plane, so strides
 * and padding may differ between the runs. A second check, inOneBuffer, tells whether every plane
 * lies in one buffer of the picture's own, and a last test keeps a decoded frame alive after the
 * pool and decoder are gone.
 */
#include "codec/ffptr.h"
#include "codec/picturepool.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

using namespace rq;

namespace {

// Runs the ffmpeg tool with stdin off, only errors logged and outputs overwritten. Success needs
// the process to finish within two minutes with normal exit and code 0; a binary that never starts
// or a timeout gives false.
bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The visible bytes of every plane, row by row: what a picture shows, whatever its strides.
QByteArray hashOf(const AVFrame *frame)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    const auto format = AVPixelFormat(frame->format);
    const AVPixFmtDescriptor *descriptor = av_pix_fmt_desc_get(format);
    // av_image_fill_linesizes gives the bytes a row shows at this width, without padding, so
    // padding of any value or length never enters the hash.
    int lineBytes[4];
    if (!descriptor || av_image_fill_linesizes(lineBytes, format, frame->width) < 0)
        return QByteArray();
    const int planes = av_pix_fmt_count_planes(format);
    for (int i = 0; i < planes; ++i) {
        // Planes 1 and 2 of YUV formats are chroma and may have fewer rows; planes of RGB formats
        // have full height. Example: the VP9 row's height 241 with log2_chroma_h 1 gives
        // AV_CEIL_RSHIFT(241, 1) = 121 chroma rows.
        const bool chroma = (i == 1 || i == 2) && !(descriptor->flags & AV_PIX_FMT_FLAG_RGB);
        const int rows = chroma ? AV_CEIL_RSHIFT(frame->height, descriptor->log2_chroma_h) : frame->height;
        for (int row = 0; row < rows; ++row)
            hash.addData(reinterpret_cast<const char *>(frame->data[i] + row * frame->linesize[i]), lineBytes[i]);
    }
    return hash.result();
}

// Whether all planes lie in one buffer of a picture's own, as the pool lays them out.
bool inOneBuffer(const AVFrame *frame)
{
    // Exactly one buffer reference is needed: buf[0] set and buf[1] empty. The loop below stops at
    // the first null data pointer, so only the planes in use must lie within that buffer.
    if (!frame->buf[0] || frame->buf[1])
        return false;
    const uint8_t *begin = frame->buf[0]->data;
    const uint8_t *end = begin + frame->buf[0]->size;
    for (int i = 0; i < 4 && frame->data[i]; ++i)
        if (frame->data[i] < begin || frame->data[i] >= end)
            return false;
    return true;
}

// Results of one decode run: hashes in output order, allPooled true unless some picture failed
// inOneBuffer (still true when nothing decoded), and last holding the final frame so it can
// outlive the decoder.
struct Decoded
{
    QList<QByteArray> hashes;
    bool allPooled = true;
    FramePtr last;
};

// Every picture of the file's video, decoded with the pool when one is given.
Decoded decode(const QString &path, int threads, PicturePool *pool)
{
    // Every early return leaves no hashes, which the caller's picture count then catches.
    Decoded result;
    AVFormatContext *raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return result;
    FormatContextPtr input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return result;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return result;
    const AVCodec *codec = avcodec_find_decoder(input->streams[index]->codecpar->codec_id);
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), input->streams[index]->codecpar) < 0)
        return result;
    context->thread_count = threads;
    // Frame threading keeps several pictures in flight at once, so rows with more than one thread
    // ask for buffers from a decoder with overlapping pictures.
    context->thread_type = FF_THREAD_FRAME;
    // Attached before avcodec_open2, so the pool is in place before the first picture is decoded.
    if (pool)
        pool->attach(context.get());
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        return result;
    PacketPtr packet(av_packet_alloc());
    // Takes every picture ready now; each received frame is moved into result.last, so a fresh
    // frame is allocated before the next receive. Any negative return, whether waiting for input
    // or end of stream, ends the loop.
    auto drain = [&] {
        FramePtr frame(av_frame_alloc());
        while (avcodec_receive_frame(context.get(), frame.get()) >= 0) {
            result.hashes << hashOf(frame.get());
            result.allPooled = result.allPooled && inOneBuffer(frame.get());
            result.last = std::move(frame);
            frame.reset(av_frame_alloc());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // The send result is not checked: a refused packet only yields fewer pictures, and the
            // count comparison in the test then fails.
            avcodec_send_packet(context.get(), packet.get());
            drain();
        }
        av_packet_unref(packet.get());
    }
    // A null packet starts draining, so pictures held back for reordering or by frame threads come
    // out in the final drain.
    avcodec_send_packet(context.get(), nullptr);
    drain();
    return result;
}

}

class TestPicturePool : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void picturesMatchFfmpegsOwn_data();
    void picturesMatchFfmpegsOwn();
    void pictureOutlivesPoolAndDecoder();

private:
    QTemporaryDir m_dir;
};

void TestPicturePool::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestPicturePool::picturesMatchFfmpegsOwn_data()
{
    QTest::addColumn<QStringList>("encode");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("pooled");
    // -bf 3 adds B-frames, so pictures leave the decoder in a different order than their packets
    // arrive.
    const QStringList h264{"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-pix_fmt", "yuv420p"};
    QTest::newRow("H.264, one thread") << h264 << "352x288" << "mp4" << 1 << true;
    QTest::newRow("H.264, four frame threads") << h264 << "352x288" << "mp4" << 4 << true;
    QTest::newRow("HEVC 10-bit, size off the block grid") << QStringList{"-c:v", "libx265", "-preset", "ultrafast",
        "-x265-params", "log-level=error", "-pix_fmt", "yuv420p10le"} << "328x186" << "mkv" << 2 << true;
    QTest::newRow("VP9, odd size") << QStringList{"-c:v", "libvpx-vp9", "-deadline", "realtime", "-pix_fmt", "yuv420p"}
                                   << "321x241" << "webm" << 2 << true;
    QTest::newRow("MPEG-4 part 2, 4:2:0") << QStringList{"-c:v", "mpeg4", "-q:v", "4"} << "330x186" << "avi" << 1 << true;
    QTest::newRow("H.264 4:4:4") << QStringList{"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv444p"}
                                 << "200x120" << "mkv" << 2 << true;
    // The size string is split on '+': two pieces of different size are encoded separately and
    // joined into one transport stream.
    QTest::newRow("H.264 in a stream whose size changes") << h264 << "352x288+176x144" << "ts" << 2 << true;
    // A palette is FFmpeg's to lay out.
    QTest::newRow("PNG with a palette") << QStringList{"-c:v", "png", "-pix_fmt", "pal8"} << "64x48" << "mkv" << 1
                                        << false;
}

// The pool gives decoders room laid out as FFmpeg's own: every picture decodes to the same bytes, with frame
// threads and sizes that need padding, and a new size in the middle of a stream gets buffers of its own.
void TestPicturePool::picturesMatchFfmpegsOwn()
{
    QFETCH(QStringList, encode);
    QFETCH(QString, size);
    QFETCH(QString, container);
    QFETCH(int, threads);
    QFETCH(bool, pooled);
    const QString path = m_dir.filePath(QString("%1.%2").arg(QString(QTest::currentDataTag()).replace(' ', '_'), container));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // Each piece is encoded to the same part file, overwritten each time, and its bytes appended
    // to path.
    for (const QString &part : size.split('+')) {
        const QString piece = path + ".part." + container;
        QVERIFY(ffmpeg(QStringList{"-f", "lavfi", "-i", QString("testsrc2=size=%1:rate=25:duration=0.8").arg(part)}
                       + encode + QStringList{piece}));
        QFile in(piece);
        QVERIFY(in.open(QIODevice::ReadOnly));
        out.write(in.readAll());
    }
    out.close();
    const Decoded reference = decode(path, threads, nullptr);
    // 0.8 s at 25 fps is 20 pictures per piece; "352x288+176x144" has one '+', so 40 pictures are
    // expected.
    QCOMPARE(reference.hashes.size(), 20 * size.count('+') + 20);
    PicturePool pool;
    const Decoded ours = decode(path, threads, &pool);
    // Lists are compared in order, so every picture must match its counterpart at the same
    // position.
    QCOMPARE(ours.hashes, reference.hashes);
    QCOMPARE(ours.allPooled, pooled);
}

// A picture handed on keeps its buffer after the decoder and the pool have gone.
void TestPicturePool::pictureOutlivesPoolAndDecoder()
{
    const QString path = m_dir.filePath("outlive.mp4");
    QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=0.4", "-c:v", "libx264", "-pix_fmt",
                    "yuv420p", path}));
    // 0.4 s at 25 fps gives 10 pictures. When decode returns, its codec context has already been
    // freed; resetting the pool afterwards leaves decoded.last as the only holder of its buffer.
    auto pool = std::make_unique<PicturePool>();
    Decoded decoded = decode(path, 2, pool.get());
    pool.reset();
    QVERIFY(decoded.last);
    QVERIFY(inOneBuffer(decoded.last.get()));
    QCOMPARE(hashOf(decoded.last.get()), decoded.hashes.last());
}

QTEST_GUILESS_MAIN(TestPicturePool)
#include "tst_picturepool.moc"

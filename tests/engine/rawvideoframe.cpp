/*
 * Builds test pictures by running the ffmpeg tool once per folder, source and size. That run
 * writes yuv420p, bgra and rgb24 raw files, which are read back and cached for the whole process.
 * yuv420p and bgra copy the tight bytes into planes whose rows are padded to a chosen stride, so a
 * renderer can be fed non-tight layouts. reference wraps the rgb24 bytes as an image, and mismatch
 * scores a displayed image against it.
 */
#include "rawvideoframe.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>

#include <algorithm>
#include <cstdlib>

namespace {

// These names serve as the filtergraph output labels, the raw file suffixes and the cache keys, so
// they must match the labels written in run's graph.
const QStringList kFormats = {"yuv420p", "bgra", "rgb24"};

// Every format of a picture made so far, by folder, source and size: one ffmpeg run makes them all.
QHash<QString, QHash<QString, QByteArray>> &madePictures()
{
    static QHash<QString, QHash<QString, QByteArray>> made;
    return made;
}

}

QByteArray RawVideoFrame::run(const QString &dir, const QString &source, int width, int height,
                              const QString &pixFmt)
{
    const QString size = QString("%1x%2").arg(width).arg(height);
    // The key is also the output file prefix; dir "/tmp", source "testsrc", 5x3 gives files such
    // as "/tmp/testsrc_5x3_bgra.raw".
    const QString key = QDir(dir).filePath(QString("%1_%2").arg(source, size));
    auto made = madePictures().constFind(key);
    // A cached picture answers any later format request; an unknown pixFmt yields an empty array.
    if (made != madePictures().constEnd())
        return made->value(pixFmt);
    // The picture is made as yuv420p (sources draw only even sizes in it), then scaled to the
    // size asked for; any other pixel format is swscale's conversion of that very picture, with
    // chroma interpolated as texture filtering does rather than repeated.
    // A source may bring options of its own ("color=c=white").
    const QString convert = "scale=flags=bicubic+full_chroma_int+accurate_rnd,format=";
    // For source "color=c=white" at 5x3 the graph begins
    // "color=c=white:size=6x4,format=yuv420p,scale=5:3", so odd sizes are drawn one larger and
    // scaled down; a source without options gets "=" instead of ":".
    const QString graph = QString("%1%2size=%3x%4,format=yuv420p,scale=%5:%6,format=yuv420p,"
                                  "split=3[yuv420p][to_bgra][to_rgb24];"
                                  "[to_bgra]%7bgra[bgra];[to_rgb24]%7rgb24[rgb24]")
                              .arg(source, source.contains('=') ? ":" : "=")
                              .arg(width + (width & 1))
                              .arg(height + (height & 1))
                              .arg(width)
                              .arg(height)
                              .arg(convert);
    QStringList arguments = {"-v", "error", "-y", "-filter_complex", graph};
    for (const QString &format : kFormats)
        arguments << "-map" << QString("[%1]").arg(format) << "-frames:v" << "1" << "-f" << "rawvideo"
                  << QString("%1_%2.raw").arg(key, format);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", arguments);
    // A timeout or failed run returns empty and caches nothing, so the next call tries ffmpeg
    // again.
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return QByteArray();
    QHash<QString, QByteArray> pictures;
    for (const QString &format : kFormats) {
        QFile file(QString("%1_%2.raw").arg(key, format));
        // A missing output file aborts without caching any format.
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        pictures.insert(format, file.readAll());
    }
    madePictures().insert(key, pictures);
    return pictures.value(pixFmt);
}

void RawVideoFrame::addPlane(int index, const QByteArray &tight, int rowBytes, int rows, int stride)
{
    // stride must be at least rowBytes; the bytes past each row keep the 0xEE fill.
    QByteArray plane(stride * rows, char(0xEE));
    for (int row = 0; row < rows; ++row)
        std::copy_n(tight.constData() + row * rowBytes, rowBytes, plane.data() + row * stride);
    m_planes[index] = plane;
    m_strides[index] = stride;
}

unsigned char **RawVideoFrame::planes()
{
    // The pointers aim into this object's own arrays, so a copied frame needs planes called again;
    // unused planes, as in bgra, give nullptr.
    for (int i = 0; i < 3; ++i)
        m_pointers[i] = m_planes[i].isEmpty() ? nullptr : reinterpret_cast<unsigned char *>(m_planes[i].data());
    return m_pointers;
}

RawVideoFrame RawVideoFrame::yuv420p(const QString &dir, const QString &source, int width, int height, int extra)
{
    RawVideoFrame frame;
    const QByteArray tight = run(dir, source, width, height, "yuv420p");
    // Odd sizes round chroma up: width 5 gives 3 chroma columns.
    const int chromaWidth = (width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    const int lumaSize = width * height;
    const int chromaSize = chromaWidth * chromaHeight;
    // A failed or wrongly sized picture leaves the frame null.
    if (tight.size() != lumaSize + 2 * chromaSize)
        return frame;
    // Width 5 with extra 0 gives stride (5 + 0 + 3) / 4 * 4 = 8; a chroma width of 3 gives 4.
    auto strideFor = [extra](int rowBytes) { return (rowBytes + extra + 3) / 4 * 4; };
    frame.m_width = width;
    frame.m_height = height;
    frame.addPlane(0, tight.left(lumaSize), width, height, strideFor(width));
    frame.addPlane(1, tight.mid(lumaSize, chromaSize), chromaWidth, chromaHeight, strideFor(chromaWidth));
    frame.addPlane(2, tight.mid(lumaSize + chromaSize), chromaWidth, chromaHeight, strideFor(chromaWidth));
    return frame;
}

RawVideoFrame RawVideoFrame::bgra(const QString &dir, const QString &source, int width, int height, int extra)
{
    RawVideoFrame frame;
    const QByteArray tight = run(dir, source, width, height, "bgra");
    if (tight.size() != width * height * 4)
        return frame;
    frame.m_width = width;
    frame.m_height = height;
    // Unlike yuv420p, the stride here is not rounded, so extra alone decides the padding.
    frame.addPlane(0, tight, width * 4, height, width * 4 + extra);
    return frame;
}

QImage RawVideoFrame::reference(const QString &dir, const QString &source, int width, int height)
{
    const QByteArray rgb = run(dir, source, width, height, "rgb24");
    if (rgb.size() != width * height * 3)
        return QImage();
    // The image only borrows rgb's bytes, so the converted copy must be made before rgb goes out
    // of scope.
    return QImage(reinterpret_cast<const uchar *>(rgb.constData()), width, height, width * 3,
                  QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

double RawVideoFrame::mismatch(const QImage &shown, const QImage &expected, int tolerance)
{
    // A null expected image or differing sizes count as a total mismatch.
    if (shown.size() != expected.size() || expected.isNull())
        return 1.0;
    const QImage a = shown.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    qint64 off = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const QRgb *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            off += distance(rowA[x], rowB[x]) > tolerance;
    }
    // 2 failing pixels out of 100 give 0.02.
    return double(off) / (qint64(a.width()) * a.height());
}

int RawVideoFrame::distance(QRgb a, QRgb b)
{
    // Alpha is ignored; (10,20,30) against (13,15,30) gives 5.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

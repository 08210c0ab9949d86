/*
 * Wraps a zlib deflate stream that writes gzip format, for a whole buffer at once or from file to
 * file. setupStream must run before compressBytes or deflateBuffer, which give empty output while
 * the stream is not ready; closeStream ends it, and the destructor calls it as well. Each static
 * helper makes a local compressor, passes the finish flag with the last input, and reports the
 * close error only when compression itself gave none.
 */
#include "support/zrdatacompressor.h"

#include "support/zrgzipfile.h"
#include "support/zrhttprequesterror.h"

#include <algorithm>
#include <cstring>

ZRDataCompressor::ZRDataCompressor()
{
    // Zeroed so zalloc, zfree and opaque are null and zlib uses its default allocator.
    std::memset(&m_zStream, 0, sizeof m_zStream);
}

ZRDataCompressor::~ZRDataCompressor()
{
    closeStream();
}

QSharedPointer<ZRDataCompressor> ZRDataCompressor::compressor()
{
    QSharedPointer<ZRDataCompressor> made(new ZRDataCompressor);
    // The setup error is dropped; a failed setup leaves the stream not ready, so later calls give
    // empty output.
    made->setupStream();
    return made;
}

ZrError ZRDataCompressor::setupStream()
{
    if (m_streamReady)
        return ZrError();
    std::memset(&m_zStream, 0, sizeof m_zStream);
    // Window bits 15 + 16 make deflate write a gzip header and trailer around a 32 KiB window.
    const int status = deflateInit2(&m_zStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK)
        return deflateErrorWithCode(status);
    m_streamReady = true;
    return ZrError();
}

ZrError ZRDataCompressor::closeStream()
{
    if (!m_streamReady)
        return ZrError();
    // Cleared before deflateEnd, so a second close, such as the destructor's after an explicit
    // one, does nothing.
    m_streamReady = false;
    const int status = deflateEnd(&m_zStream);
    return status == Z_OK ? ZrError() : deflateErrorWithCode(status);
}

QByteArray ZRDataCompressor::compressBytes(const char *bytes, qint64 length, ZrError *error, bool shouldFinish)
{
    // Empty input gives nothing, even with shouldFinish; compressData of empty data therefore
    // returns an empty array with no gzip header, and a finish with no bytes has to call
    // deflateBuffer directly.
    if (length <= 0)
        return QByteArray();
    return deflateBuffer(bytes, length, error, shouldFinish);
}

QByteArray ZRDataCompressor::deflateBuffer(const char *bytes, qint64 length, ZrError *error, bool shouldFinish)
{
    if (!m_streamReady)
        return QByteArray();
    // The output buffer starts at half the input and grows by that step: 100000 input bytes give
    // 50000-byte steps, a 10-byte input gives 1024.
    const qint64 growth = std::max(length / 2, ZrGzipFile::MinimumGrowth);
    QByteArray output(static_cast<int>(growth), '\0');
    qint64 produced = 0;
    m_zStream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes));
    m_zStream.avail_in = static_cast<uInt>(std::max<qint64>(length, 0));
    for (;;) {
        if (produced >= output.size())
            output.resize(static_cast<int>(output.size() + growth));
        m_zStream.next_out = reinterpret_cast<Bytef *>(output.data() + produced);
        m_zStream.avail_out = static_cast<uInt>(output.size() - produced);
        const int status = deflate(&m_zStream, shouldFinish ? Z_FINISH : Z_NO_FLUSH);
        // Counted as the buffer size less the room deflate left unused.
        produced = output.size() - m_zStream.avail_out;
        if (status == Z_STREAM_END)
            break;
        if (status != Z_OK) {
            zrSetError(error, deflateErrorWithCode(status));
            return QByteArray();
        }
        // Room left over means deflate has taken all the input it can use for now.
        if (m_zStream.avail_out != 0)
            break;
    }
    output.truncate(static_cast<int>(produced));
    return output;
}

QByteArray ZRDataCompressor::compressData(const QByteArray &uncompressedData, ZrError *error)
{
    ZRDataCompressor compressor;
    ZrError made = compressor.setupStream();
    if (!made.isNull()) {
        zrSetError(error, made);
        return QByteArray();
    }
    // Finished in the one call, so the gzip trailer is written.
    QByteArray output = compressor.compressBytes(uncompressedData.constData(), uncompressedData.size(), &made, true);
    const ZrError closed = compressor.closeStream();
    // A close error surfaces only when compression succeeded.
    if (made.isNull())
        made = closed;
    if (!made.isNull()) {
        zrSetError(error, made);
        return QByteArray();
    }
    return output;
}

bool ZRDataCompressor::compressDataFromFile(const QString &sourcePath, const QString &destinationPath,
                                            ZrError *error)
{
    ZRDataCompressor compressor;
    const ZrError made = compressor.setupStream();
    if (!made.isNull())
        return zrSetError(error, made);
    bool finished = false;
    const bool done = ZrGzipFile::transform(
        "Compression", sourcePath, destinationPath,
        [&](const char *bytes, qint64 length, bool last, ZrError *chunkError) {
            // Remembers whether the last chunk already carried Z_FINISH.
            finished = last;
            return compressor.compressBytes(bytes, length, chunkError, last);
        },
        [&](ZrError *endError) {
            // A source that ends on a whole chunk still gets the gzip trailer.
            return finished ? QByteArray() : compressor.deflateBuffer(nullptr, 0, endError, true);
        },
        error);
    // Closed even when the transform failed; its error counts only after success.
    const ZrError closed = compressor.closeStream();
    if (!done)
        return false;
    if (!closed.isNull())
        return zrSetError(error, closed);
    return true;
}

ZrError ZRDataCompressor::deflateErrorWithCode(int code)
{
    return zrRequestError(ZRCompressionError, QString("Compression of data failed with code %1").arg(code));
}

/*
 * Inflates zlib or gzip data with a cap on the output, for one buffer or from file to file. A
 * process-wide limit gives the default room for uncompressBytes, which hands input to zlib in
 * 32-bit pieces, grows its buffer geometrically up to the room, and uses a one-byte spare to tell
 * output that exactly fills the room from output that passes it. The stream keeps its state across
 * calls, so the chunks of one source go in turn; once the end has been read, further input gives
 * nothing. The static helpers treat input that stops before the stream's end as a Z_BUF_ERROR.
 */
#include "support/zrdatadecompressor.h"

#include "support/zrgzipfile.h"
#include "support/zrhttprequesterror.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

// QByteArray's own bound, less its header.
const qint64 ZRDataDecompressor::MaximumDataLength = std::numeric_limits<int>::max() - 32;

namespace {

// Atomic so the limit can be read and set from any thread without a lock.
std::atomic<qint64> dataLimit{ZRDataDecompressor::MaximumDataLength};

} // namespace

qint64 ZRDataDecompressor::dataLengthLimit()
{
    return dataLimit;
}

void ZRDataDecompressor::setDataLengthLimit(qint64 length)
{
    // A negative length becomes 0, which makes any non-empty output an error; anything above
    // MaximumDataLength is cut down to it.
    dataLimit = std::clamp<qint64>(length, 0, MaximumDataLength);
}

ZRDataDecompressor::ZRDataDecompressor()
{
    std::memset(&m_zStream, 0, sizeof m_zStream);
}

ZRDataDecompressor::~ZRDataDecompressor()
{
    closeStream();
}

QSharedPointer<ZRDataDecompressor> ZRDataDecompressor::decompressor()
{
    QSharedPointer<ZRDataDecompressor> made(new ZRDataDecompressor);
    made->setupStream();
    return made;
}

ZrError ZRDataDecompressor::setupStream()
{
    if (m_streamReady)
        return ZrError();
    std::memset(&m_zStream, 0, sizeof m_zStream);
    // Window bits 15 + 32 make inflate detect a zlib or a gzip header by itself.
    const int status = inflateInit2(&m_zStream, 15 + 32);
    if (status != Z_OK)
        return inflateErrorWithCode(status);
    m_streamReady = true;
    // Reset so a stream that is set up again reads anew.
    m_streamEnded = false;
    return ZrError();
}

ZrError ZRDataDecompressor::closeStream()
{
    if (!m_streamReady)
        return ZrError();
    m_streamReady = false;
    const int status = inflateEnd(&m_zStream);
    return status == Z_OK ? ZrError() : inflateErrorWithCode(status);
}

QByteArray ZRDataDecompressor::uncompressBytes(const char *bytes, qint64 length, ZrError *error, qint64 room)
{
    // Bytes after the stream's end give empty output and no error.
    if (length <= 0 || !m_streamReady || m_streamEnded)
        return QByteArray();
    // Clamping keeps every size below the int casts' bound.
    room = std::clamp<qint64>(room, 0, MaximumDataLength);
    const qint64 growth = std::max(length / 2, ZrGzipFile::MinimumGrowth);
    QByteArray output;
    // The buffer starts at one and a half times the input, at least 1024, at most the room: 4000
    // input bytes give 6000, with a 2000-byte growth step.
    output.resize(static_cast<int>(std::min(std::max(length + length / 2, ZrGzipFile::MinimumGrowth), room)));
    qint64 produced = 0;
    qint64 consumed = 0;
    // Output that fills the room may still be the whole of it: the stream's end, or only its trailer,
    // may follow. Past the room zlib inflates into this one spare byte, and only a byte there is too much.
    Bytef spare;
    m_zStream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes));
    // Zero so the first pass through the loop hands out the first piece.
    m_zStream.avail_in = 0;
    for (;;) {
        // With 6000 bytes produced and a 2000-byte step the buffer grows by 3000 to 9000, never
        // past the room.
        if (produced == output.size() && produced < room) {
            // Growing by half of what it holds as well keeps a thousandfold output from being copied
            // over thousands of times.
            output.resize(static_cast<int>(std::min(produced + std::max(growth, produced / 2), room)));
        }
        // zlib counts in 32 bits: the input goes in as pieces it can count.
        if (m_zStream.avail_in == 0 && consumed < length) {
            // consumed counts bytes given to zlib, not bytes zlib has used; the last piece can be
            // shorter than UINT_MAX.
            const qint64 piece = std::min<qint64>(length - consumed, std::numeric_limits<uInt>::max());
            m_zStream.avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        const bool full = produced == output.size();
        // Only when the buffer is full and has reached the room does inflate write into the spare
        // byte.
        m_zStream.next_out = full ? &spare : reinterpret_cast<Bytef *>(output.data() + produced);
        m_zStream.avail_out = full ? 1 : static_cast<uInt>(output.size() - produced);
        const int status = inflate(&m_zStream, Z_NO_FLUSH);
        // One byte in the spare proves the output passes the room.
        if (full && m_zStream.avail_out == 0) {
            zrSetError(error, dataTooLargeError());
            return QByteArray();
        }
        // A pass into the spare that wrote nothing leaves produced as it was.
        if (!full)
            produced = output.size() - m_zStream.avail_out;
        if (status == Z_STREAM_END) {
            m_streamEnded = true;
            break;
        }
        // A buffer error with the input used up only means that zlib waits for more.
        if (status != Z_OK && !(status == Z_BUF_ERROR && m_zStream.avail_in == 0)) {
            zrSetError(error, inflateErrorWithCode(status));
            return QByteArray();
        }
        // zlib stops short of filling the output only when it holds nothing more back.
        if (m_zStream.avail_out != 0 && m_zStream.avail_in == 0 && consumed == length)
            break;
    }
    // The buffer shrinks to what inflate wrote.
    output.truncate(static_cast<int>(produced));
    return output;
}

QByteArray ZRDataDecompressor::uncompressData(const QByteArray &compressedData, ZrError *error)
{
    ZRDataDecompressor decompressor;
    ZrError made = decompressor.setupStream();
    if (!made.isNull()) {
        zrSetError(error, made);
        return QByteArray();
    }
    QByteArray output = decompressor.uncompressBytes(compressedData.constData(), compressedData.size(), &made);
    // Input used up without an error but before the stream's end counts as truncated.
    if (made.isNull() && !decompressor.streamEnded())
        made = inflateErrorWithCode(Z_BUF_ERROR);
    const ZrError closed = decompressor.closeStream();
    if (made.isNull())
        made = closed;
    if (!made.isNull()) {
        zrSetError(error, made);
        return QByteArray();
    }
    return output;
}

bool ZRDataDecompressor::uncompressDataFromFile(const QString &sourcePath, const QString &destinationPath,
                                                ZrError *error, QDeadlineTimer deadline)
{
    ZRDataDecompressor decompressor;
    const ZrError made = decompressor.setupStream();
    if (!made.isNull())
        return zrSetError(error, made);
    const bool done = ZrGzipFile::transform(
        "Decompression", sourcePath, destinationPath,
        [&](const char *bytes, qint64 length, bool, ZrError *chunkError) {
            // Checked before each chunk, so a chunk that starts after the deadline fails with the
            // time-out error.
            if (deadline.hasExpired()) {
                zrSetError(chunkError, zrRequestError(ZRRequestTimedOutErrorType, "The request timed out"));
                return QByteArray();
            }
            return decompressor.uncompressBytes(bytes, length, chunkError);
        },
        [&](ZrError *endError) {
            // endError may be null; the end callback only reports truncation and adds no output.
            if (!decompressor.streamEnded() && endError)
                *endError = inflateErrorWithCode(Z_BUF_ERROR);
            return QByteArray();
        },
        error);
    // Closed even on failure; its error counts only after success.
    const ZrError closed = decompressor.closeStream();
    if (!done)
        return false;
    if (!closed.isNull())
        return zrSetError(error, closed);
    return true;
}

ZrError ZRDataDecompressor::inflateErrorWithCode(int code)
{
    return zrRequestError(ZRCompressionError, QString("Decompression of data failed with code %1").arg(code));
}

ZrError ZRDataDecompressor::dataTooLargeError()
{
    // The message names the current limit, which may be below MaximumDataLength.
    return zrRequestError(ZRCompressionError,
                          QString("Decompression of data failed because the data is larger than %1 bytes, "
                                  "the most that can be kept in memory")
                              .arg(dataLengthLimit()));
}

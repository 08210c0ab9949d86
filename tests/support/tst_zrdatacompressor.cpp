/*
 * Tests the gzip compressor and decompressor: compressed output must be readable by the system
 * gzip tool, and the decompressor must inflate gzip-made and zlib-wrapped input. It must fail with
 * code 11 on corrupt, truncated or missing input, and keep to its data length limit exactly, also
 * when input arrives in pieces or a file chunk ends inside the trailer. One case checks how
 * ZRInputStream sizes its reads under ZRHTTPRequest's bandwidth throttle. The limit is set by a
 * static call, so cleanup restores it after each test; files go into one temporary directory.
 */
#include "testfiles.h"

#include "support/zrdatacompressor.h"
#include "support/zrdatadecompressor.h"
#include "support/zrgzipfile.h"
#include "support/zrhttprequest.h"
#include "support/zrinputstream.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

namespace {

// Runs a tool with the given standard input; its standard output, or a null array on failure.
QByteArray runTool(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray())
{
    // Success with no output gives an empty but non-null array, so a caller can tell a passing
    // "gzip -t" from a failure with isNull.
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return QByteArray();
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    QByteArray output = process.readAllStandardOutput();
    return output.isNull() ? QByteArray("") : output;
}

// Random bytes barely compress, so the compressed stream stays about as long as the input.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Low byte first: littleEndian(0x1234, 2) is "\x34\x12".
QByteArray littleEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xff);
    return out;
}

// gzip of the data in stored blocks: 10 bytes of header, 5 more for each block of up to 65,535
// bytes of the data as it is, and the 8-byte trailer.
QByteArray storedGzip(const QByteArray &plain)
{
    QByteArray gzip("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
    // Blocks hold at most 65,535 bytes, the most a stored block's 16-bit length can say; each
    // starts with a byte whose low bit marks the last block, then the length and its complement.
    // 70,000 bytes make blocks of 65,535 and 4,465 and a file of 10 + 5 + 65,535 + 5 + 4,465 + 8 =
    // 70,028 bytes.
    for (int at = 0; at < plain.size(); at += 65535) {
        const QByteArray block = plain.mid(at, 65535);
        gzip += static_cast<char>(at + block.size() == plain.size() ? 1 : 0);
        gzip += littleEndian(static_cast<quint32>(block.size()), 2) + littleEndian(~block.size() & 0xffffu, 2) + block;
    }
    // The trailer is the CRC-32 of the plain data, then its length, both low byte first.
    const uLong check = crc32(0, reinterpret_cast<const Bytef *>(plain.constData()), static_cast<uInt>(plain.size()));
    return gzip + littleEndian(static_cast<quint32>(check), 4) + littleEndian(static_cast<quint32>(plain.size()), 4);
}

// A buffer that notes the length of every read asked of it.
class RecordingBuffer : public QBuffer
{
public:
    // The maxSize of each readData call in order, which shows how much a wrapping stream asked
    // for.
    QList<qint64> requested;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        requested << maxSize;
        return QBuffer::readData(data, maxSize);
    }
};

} // namespace

class TestZRDataCompressor : public QObject
{
    Q_OBJECT
private slots:
    void compressesDataThatGzipReads();
    void compressesFilesThatGzipReads_data();
    void compressesFilesThatGzipReads();
    void inflatesGzipAndZlibData_data();
    void inflatesGzipAndZlibData();
    void inflatesFilesMadeByGzip();
    void refusesCorruptAndTruncatedInput_data();
    void refusesCorruptAndTruncatedInput();
    void inflatesExactlyTheLimitInAnySplit_data();
    void inflatesExactlyTheLimitInAnySplit();
    void inflatesAChunkOfExactlyTheLimit_data();
    void inflatesAChunkOfExactlyTheLimit();
    void missingSourceLeavesEmptyDestination_data();
    void missingSourceLeavesEmptyDestination();
    void throttledStreamReadsOneByteWithoutAllowance();

    void cleanup();

private:
    // Removed with the test object; file names carry the size or data tag so rows do not share
    // files.
    QTemporaryDir m_dir;
};

// Runs after every test function, so a limit lowered by one test does not carry into the next.
void TestZRDataCompressor::cleanup()
{
    ZRDataDecompressor::setDataLengthLimit(ZRDataDecompressor::MaximumDataLength);
}

void TestZRDataCompressor::compressesDataThatGzipReads()
{
    ZrError error;
    const QByteArray compressed = ZRDataCompressor::compressData("abc", &error);
    QVERIFY(error.isNull());
    // The gzip magic bytes, and the gzip tool must read back the same three bytes.
    QVERIFY(compressed.startsWith("\x1f\x8b"));
    QCOMPARE(runTool("gzip", {"-dc"}, compressed), QByteArray("abc"));
    QCOMPARE(ZRDataDecompressor::uncompressData(compressed), QByteArray("abc"));
}

void TestZRDataCompressor::compressesFilesThatGzipReads_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    QTest::newRow("exactly one chunk") << 262144;
    QTest::newRow("several chunks") << 600000;
}

void TestZRDataCompressor::compressesFilesThatGzipReads()
{
    QFETCH(int, size);
    const QByteArray source = randomBytes(size);
    const QString sourcePath = m_dir.filePath(QString("source-%1").arg(size));
    const QString gzipPath = sourcePath + ".gz";
    QVERIFY(writeFile(sourcePath, source));

    ZrError error;
    QVERIFY(ZRDataCompressor::compressDataFromFile(sourcePath, gzipPath, &error));
    QVERIFY(error.isNull());
    // gzip -t prints nothing on success, so only a null result, from a failed run, fails here.
    QVERIFY(!runTool("gzip", {"-t", gzipPath}).isNull());
    QCOMPARE(runTool("gzip", {"-dc", gzipPath}), source);

    const QString roundTrip = sourcePath + ".back";
    QVERIFY(ZRDataDecompressor::uncompressDataFromFile(gzipPath, roundTrip, &error));
    QCOMPARE(readFile(roundTrip), source);
}

void TestZRDataCompressor::inflatesGzipAndZlibData_data()
{
    QTest::addColumn<QByteArray>("compressed");
    QTest::addColumn<QByteArray>("plain");

    const QByteArray text = QByteArray("The quick brown fox jumps over the lazy dog. ").repeated(500);
    QTest::newRow("gzip -9") << runTool("gzip", {"-9", "-c"}, text) << text;
    // qCompress puts a 4-byte length before the zlib stream; mid(4) leaves the bare zlib-wrapped
    // data.
    QTest::newRow("zlib wrapped") << qCompress(text).mid(4) << text;
    // Deflated zeros come back far larger than their input: the output buffer fills many times.
    const QByteArray zeros(1024 * 1024, '\0');
    QTest::newRow("1 MiB of zeros") << runTool("gzip", {"-c"}, zeros) << zeros;
}

void TestZRDataCompressor::inflatesGzipAndZlibData()
{
    QFETCH(QByteArray, compressed);
    QFETCH(QByteArray, plain);
    QVERIFY(!compressed.isEmpty());
    ZrError error;
    const QByteArray inflated = ZRDataDecompressor::uncompressData(compressed, &error);
    QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
    QCOMPARE(inflated.size(), plain.size());
    QCOMPARE(inflated, plain);
}

void TestZRDataCompressor::inflatesFilesMadeByGzip()
{
    // One million bytes, random first and then a long run of one letter, so the file mixes data
    // that barely compresses with data that shrinks to almost nothing.
    const QByteArray source = randomBytes(300000) + QByteArray(700000, 'z');
    const QString gzipPath = m_dir.filePath("made-by-gzip.gz");
    QVERIFY(writeFile(gzipPath, runTool("gzip", {"-9", "-c"}, source)));
    const QString plainPath = m_dir.filePath("made-by-gzip");
    ZrError error;
    QVERIFY(ZRDataDecompressor::uncompressDataFromFile(gzipPath, plainPath, &error));
    QCOMPARE(readFile(plainPath), source);
}

void TestZRDataCompressor::refusesCorruptAndTruncatedInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");

    const QByteArray good = runTool("gzip", {"-c"}, QByteArray("some text worth compressing ").repeated(100));
    QByteArray corrupt = good;
    // Bytes 10 to 29 become 0xff, past gzip's 10-byte fixed header, so the damage lands in the
    // compressed data; that row checks only the message pattern, not the exact code.
    for (int i = 10; i < 30; ++i)
        corrupt[i] = static_cast<char>(0xff);
    QTest::newRow("corrupt") << corrupt << QString();
    // Half the stream, then the stream without its last 4 bytes, the length that ends the trailer;
    // both must fail with the same message.
    QTest::newRow("truncated") << good.left(good.size() / 2) << QString("Decompression of data failed with code -5");
    QTest::newRow("trailer missing") << good.left(good.size() - 4)
                                     << QString("Decompression of data failed with code -5");
}

void TestZRDataCompressor::refusesCorruptAndTruncatedInput()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, message);

    ZrError error;
    QVERIFY(ZRDataDecompressor::uncompressData(input, &error).isEmpty());
    QCOMPARE(error.domain(), QString("ZRHTTPRequestErrorDomain"));
    QCOMPARE(error.code(), 11);
    // Any negative code fits the pattern; rows that name a message also check it exactly.
    const QRegularExpression pattern("^Decompression of data failed with code (-\\d+)$");
    QVERIFY2(pattern.match(error.localizedDescription()).hasMatch(), qPrintable(error.localizedDescription()));
    if (!message.isEmpty())
        QCOMPARE(error.localizedDescription(), message);

    const QString sourcePath = m_dir.filePath(QString("bad-%1.gz").arg(QTest::currentDataTag()));
    QVERIFY(writeFile(sourcePath, input));
    ZrError fileError;
    // The same input written to a file must fail the file path with code 11 too.
    QVERIFY(!ZRDataDecompressor::uncompressDataFromFile(sourcePath, sourcePath + ".out", &fileError));
    QCOMPARE(fileError.code(), 11);
    QVERIFY(pattern.match(fileError.localizedDescription()).hasMatch());
}

void TestZRDataCompressor::inflatesExactlyTheLimitInAnySplit_data()
{
    QTest::addColumn<int>("tailBytes");
    QTest::addColumn<int>("pieceSize");
    QTest::addColumn<int>("pastTheLimit");
    const QList<QPair<QString, QPair<int, int>>> splits{{"in one piece", {0, 0}},     {"last 1 later", {1, 0}},
                                                        {"last 4 later", {4, 0}},     {"last 8 later", {8, 0}},
                                                        {"pieces of 1 byte", {0, 1}}, {"pieces of 7 bytes", {0, 7}}};
    // Six splits, each with an exact and a one-over size, give twelve rows.
    for (const auto &split : splits) {
        for (int pastTheLimit : {0, 1})
            QTest::newRow(qPrintable(split.first + (pastTheLimit ? ", one byte more" : ", exactly the limit")))
                << split.second.first << split.second.second << pastTheLimit;
    }
}

// Each piece may fill what the output kept so far leaves of the limit, as a body kept in memory does.
void TestZRDataCompressor::inflatesExactlyTheLimitInAnySplit()
{
    QFETCH(int, tailBytes);
    QFETCH(int, pieceSize);
    QFETCH(int, pastTheLimit);
    const int limit = 64 * 1024;
    const QByteArray plain = patternBytes(limit + pastTheLimit);
    const QByteArray compressed = ZRDataCompressor::compressData(plain);
    QList<QByteArray> pieces;
    // pieceSize 0 cuts off only the last tailBytes: with 8 the last piece is the whole gzip
    // trailer, with 4 just its length field.
    if (pieceSize > 0) {
        for (int at = 0; at < compressed.size(); at += pieceSize)
            pieces << compressed.mid(at, pieceSize);
    } else {
        pieces << compressed.left(compressed.size() - tailBytes);
        if (tailBytes > 0)
            pieces << compressed.right(tailBytes);
    }

    ZRDataDecompressor::setDataLengthLimit(limit);
    ZRDataDecompressor decompressor;
    QVERIFY(decompressor.setupStream().isNull());
    QByteArray kept;
    ZrError error;
    for (const QByteArray &piece : pieces) {
        // The allowance is what the limit leaves after kept: with 65,000 bytes kept, a piece may
        // add at most 536.
        const QByteArray inflated = decompressor.uncompressBytes(piece.constData(), piece.size(), &error,
                                                                 limit - kept.size());
        // Nothing past the limit comes back, not even from the piece that fails.
        QVERIFY(kept.size() + inflated.size() <= limit);
        kept += inflated;
        if (!error.isNull())
            break;
    }
    // At the limit the whole data comes back and the stream ends; one byte more must fail with the
    // too-large error.
    if (pastTheLimit == 0) {
        QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
        QVERIFY(decompressor.streamEnded());
        QCOMPARE(kept, plain);
    } else {
        QCOMPARE(error.code(), 11);
        QCOMPARE(error.localizedDescription(), ZRDataDecompressor::dataTooLargeError().localizedDescription());
    }
}

void TestZRDataCompressor::inflatesAChunkOfExactlyTheLimit_data()
{
    QTest::addColumn<int>("tailBytes");
    QTest::addColumn<int>("pastTheLimit");
    // Three tail sizes, each with an exact and a one-over size, give six rows.
    for (int tailBytes : {1, 4, 8}) {
        for (int pastTheLimit : {0, 1})
            QTest::newRow(qPrintable(QString("last %1 in the next chunk, %2")
                                         .arg(tailBytes)
                                         .arg(pastTheLimit ? "one byte more" : "exactly the limit")))
                << tailBytes << pastTheLimit;
    }
}

// The file's first chunk holds all of the data and part of the trailer, the next one the rest of it.
void TestZRDataCompressor::inflatesAChunkOfExactlyTheLimit()
{
    QFETCH(int, tailBytes);
    QFETCH(int, pastTheLimit);
    const int blocks = 4;
    // A stored gzip of n bytes in four blocks is 18 + 5 × 4 + n bytes, so n = ChunkSize +
    // tailBytes − 38 makes the file exactly tailBytes longer than one chunk; the size check below
    // fails unless the data fills exactly four blocks.
    const QByteArray plain = randomBytes(static_cast<int>(ZrGzipFile::ChunkSize) + tailBytes - 18 - 5 * blocks);
    const QByteArray gzip = storedGzip(plain);
    QCOMPARE(gzip.size(), ZrGzipFile::ChunkSize + tailBytes);
    QCOMPARE(runTool("gzip", {"-dc"}, gzip), plain);
    const QString sourcePath = m_dir.filePath(QString("chunk-%1.gz").arg(QTest::currentDataTag()));
    QVERIFY(writeFile(sourcePath, gzip));

    // The limit equals the data's size, or one byte less on the rows that must fail.
    ZRDataDecompressor::setDataLengthLimit(plain.size() - pastTheLimit);
    ZrError error;
    // The in-memory and the file path must agree on each row.
    const QByteArray inflated = ZRDataDecompressor::uncompressData(gzip, &error);
    ZrError fileError;
    const bool inflatedFile = ZRDataDecompressor::uncompressDataFromFile(sourcePath, sourcePath + ".out", &fileError);
    if (pastTheLimit == 0) {
        QVERIFY2(error.isNull(), qPrintable(error.localizedDescription()));
        QCOMPARE(inflated, plain);
        QVERIFY2(inflatedFile, qPrintable(fileError.localizedDescription()));
        QCOMPARE(readFile(sourcePath + ".out"), plain);
    } else {
        const QString tooLarge = ZRDataDecompressor::dataTooLargeError().localizedDescription();
        QVERIFY(inflated.isEmpty());
        QCOMPARE(error.localizedDescription(), tooLarge);
        QVERIFY(!inflatedFile);
        QCOMPARE(fileError.localizedDescription(), tooLarge);
    }
}

void TestZRDataCompressor::missingSourceLeavesEmptyDestination_data()
{
    QTest::addColumn<bool>("compressing");
    QTest::newRow("compress") << true;
    QTest::newRow("decompress") << false;
}

void TestZRDataCompressor::missingSourceLeavesEmptyDestination()
{
    QFETCH(bool, compressing);
    const QString missing = m_dir.filePath("no-such-file");
    const QString destination = m_dir.filePath(QString("destination-%1").arg(compressing));
    ZrError error;
    const bool done = compressing ? ZRDataCompressor::compressDataFromFile(missing, destination, &error)
                                  : ZRDataDecompressor::uncompressDataFromFile(missing, destination, &error);
    QVERIFY(!done);
    QCOMPARE(error.code(), 11);
    QCOMPARE(error.localizedDescription(), QString("%1 of %2 failed the file does not exist")
                                               .arg(compressing ? "Compression" : "Decompression", missing));
    // Even with no source, the call leaves an empty destination file.
    QVERIFY(QFile::exists(destination));
    QCOMPARE(QFileInfo(destination).size(), 0);

    // Without an error argument the failure is still a plain false.
    QVERIFY(!ZRDataCompressor::compressDataFromFile(missing, destination));
}

void TestZRDataCompressor::throttledStreamReadsOneByteWithoutAllowance()
{
    RecordingBuffer *buffer = new RecordingBuffer;
    buffer->setData("abcdef");
    ZRInputStream stream(buffer, nullptr);
    QVERIFY(stream.open(QIODevice::ReadOnly));

    // 40 bytes a second, with 40 already used this second, leaves an allowance of 0.
    ZRHTTPRequest::setMaxBandwidthPerSecond(40);
    ZRHTTPRequest::recordBandwidthUsage();
    ZRHTTPRequest::incrementBandwidthUsedInLastSecond(40);
    QCOMPARE(ZRHTTPRequest::maxUploadReadLength(), 0ul);
    char bytes[16];
    // With no allowance each read still asks the wrapped buffer for 1 byte rather than 0, so the
    // stream advances a byte at a time.
    QCOMPARE(stream.read(bytes, sizeof bytes), 1);
    QCOMPARE(stream.read(bytes, sizeof bytes), 1);
    QCOMPARE(buffer->requested, (QList<qint64>{1, 1}));

    // Unthrottled, the whole request goes to the wrapped device.
    ZRHTTPRequest::setMaxBandwidthPerSecond(0);
    // The four remaining bytes, "cdef", come back once the throttle is off, and the buffer was
    // asked for all 16.
    QCOMPARE(stream.read(bytes, sizeof bytes), 4);
    QCOMPARE(buffer->requested.at(2), qint64(sizeof bytes));
}

QTEST_GUILESS_MAIN(TestZRDataCompressor)
#include "tst_zrdatacompressor.moc"

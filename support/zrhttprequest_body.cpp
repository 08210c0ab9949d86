// Request body, headers, cookies, user agent and derived requests.
#include "support/zrhttprequest.h"

#include "support/zrcachedelegate.h"
#include "support/zrcookiestorage.h"
#include "support/zrdatacompressor.h"
#include "services/zrcommoninterface.h"
#include "services/zrpropertylist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QUuid>

#include <plist/plist.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds and measures HTTP request bodies, assembles outgoing headers, and keeps process-wide
// session cookies and a default user agent. A body streamed from disk starts as a list of segments
// guarded by m_bodySegmentsLock: in-memory bytes or open regular files. writeBodySegmentsToFile
// flattens that list into the body file through m_postBodyWriteStream, copying inside the kernel
// when it can and with a pread loop otherwise. buildPostBody must run before the body length and
// Content-Length are known, and it turns GET, DELETE and HEAD into POST when there is a body.
// buildRequestHeaders either copies a main request's headers or adds cookie, User-Agent, encoding
// and Range headers, while HEADRequest and copyWithZone derive new requests of the same class from
// this one's properties.
const qint64 FileChunkSize = 262144;

// One list shared by every request in the process. The mutex is recursive, so a thread that
// already holds it can lock it again.
struct SessionCookies
{
    QRecursiveMutex lock;
    ZRCookieList cookies;
};

// As a function-local static, the store is built on the first call, and C++ makes that first
// construction thread-safe.
SessionCookies &sessionCookieStore()
{
    static SessionCookies store;
    return store;
}

// made tells "not built yet" apart from "built and empty", so an empty result from makeUserAgent
// is kept and not rebuilt on every call.
struct UserAgent
{
    QMutex lock;
    bool made = false;
    QString text;
};

UserAgent &userAgent()
{
    static UserAgent agent;
    return agent;
}


// A string value of the bundle's property list, empty when missing.
QString plistString(plist_t dictionary, const char *key)
{
    // A null dictionary, for example from an unreadable info file, leads to a null node and so to
    // an empty string.
    plist_t node = dictionary ? plist_dict_get_item(dictionary, key) : nullptr;
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return QString();
    char *value = nullptr;
    // The library hands back its own allocated copy of the string, which is released with
    // std::free once it has been converted.
    plist_get_string_val(node, &value);
    const QString text = QString::fromUtf8(value);
    std::free(value);
    return text;
}

// Builds a value such as "App 1.2 rv:345 (X11; Linux 5.15.0; en_US)" from the bundle keys, the
// system version and the locale. It returns empty when there is no name or any system version part
// is unknown.
QString makeUserAgent()
{
    // If the file cannot be opened, contents stays empty and root may come back null; plistString
    // and the free below both handle a null root.
    QFile info(ZrCommonInterface::getAppInfoFile());
    QByteArray contents;
    if (info.open(QIODevice::ReadOnly))
        contents = info.readAll();
    plist_t root = ZrPropertyList::fromMemory(contents.constData(), size_t(contents.size()));
    QString name = plistString(root, "CFBundleDisplayName");
    if (name.isEmpty())
        name = plistString(root, "CFBundleName");
    const QString shortVersion = plistString(root, "CFBundleShortVersionString");
    const QString build = plistString(root, "CFBundleVersion");
    if (root)
        plist_free(root);
    if (name.isEmpty())
        return QString();
    // Header values go out as Latin-1; this keeps the name's UTF-8 bytes on the wire.
    name = QString::fromLatin1(name.toUtf8());
    // Example: short "1.2" and build "345" give "1.2 rv:345"; short "1.2" equal to build "1.2"
    // gives "1.2"; with no short version, build "345" alone gives "345".
    QString version = shortVersion.isEmpty() ? build : shortVersion;
    if (!shortVersion.isEmpty() && !build.isEmpty() && shortVersion != build)
        version = QString("%1 rv:%2").arg(shortVersion, build);

    // Numbers the system refuses stay at the marker.
    const uint32_t unknown = UINT32_MAX;
    uint32_t major = unknown, minor = unknown, patch = unknown;
    ZrCommonInterface::SystemVersionInfoValue(major, minor, patch);
    // If any part is still at the marker, no default agent is made at all.
    if (major == unknown || minor == unknown || patch == unknown)
        return QString();
    const QString system = QString("%1 %2.%3.%4").arg("Linux").arg(major).arg(minor).arg(patch);
    // With no version string, the product is the name alone, for example "App".
    const QString product = version.isEmpty() ? name : QString("%1 %2").arg(name, version);
    return QString("%1 (%2; %3; %4)").arg(product, "X11", system, QLocale::system().name());
}

// Done can also mean a shorter copy when the source ended early; callers compare *copied with the
// length they asked for.
enum class KernelCopy { Done, Failed, NotPossible };

// Copies length bytes of the regular file from, starting at offset, to the end of output inside
// the kernel (copy_file_range, else sendfile), leaving from's own position alone; NotPossible
// when neither moved a byte, for the caller's own read loop. *copied counts what arrived.
KernelCopy copyFileInKernel(int from, qint64 offset, qint64 length, QFile &output, qint64 *copied, int *failure)
{
    const int to = output.handle();
    *copied = 0;
    // Flushing first makes QFile's buffered bytes reach the descriptor before the kernel-written
    // bytes, which keeps the body in order.
    if (from < 0 || to < 0 || !output.flush())
        return KernelCopy::NotPossible;
    // Each system call moves at most 1 << 30 bytes; longer ranges take several rounds of the loop.
    const qint64 chunk = qint64(1) << 30;
    bool useSendfile = false;
    // Both calls read at this local position through the pointer and advance it, so from's own
    // file offset never changes. They write at to's current position and advance it.
    off_t position = static_cast<off_t>(offset);
    while (*copied < length) {
        const size_t wanted = static_cast<size_t>(qMin(chunk, length - *copied));
        const ssize_t done = useSendfile ? ::sendfile(to, from, &position, wanted)
                                         : ::copy_file_range(from, &position, to, nullptr, wanted, 0);
        if (done > 0) {
            *copied += done;
            continue;
        }
        // Zero means the source has no more bytes, for example a file shrunk after it was
        // measured; the loop stops with *copied short.
        if (done == 0)
            break;
        if (errno == EINTR)
            continue;
        const bool unsupported = errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP;
        // copy_file_range is refused, for example across file systems, before any byte moved, so
        // the same range is tried again with sendfile.
        if (*copied == 0 && unsupported && !useSendfile) {
            useSendfile = true;
            continue;
        }
        // Once bytes have moved, a fallback would repeat them, so from then on any error is
        // reported as Failed.
        if (*copied == 0 && unsupported)
            return KernelCopy::NotPossible;
        *failure = errno;
        return KernelCopy::Failed;
    }
    // QFile's next writes go to the descriptor's position, past the copy.
    return *copied == 0 && length > 0 ? KernelCopy::NotPossible : KernelCopy::Done;
}

// *size is written only when the descriptor is a regular file.
bool isRegularFile(int descriptor, qint64 *size)
{
    struct stat status {};
    if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    *size = static_cast<qint64>(status.st_size);
    return true;
}

// Turns an errno value from the kernel copy into an error carrying the system's message and
// QFileDevice::WriteError.
ZrError osError(int number)
{
    return ZrError("NSCocoaErrorDomain", QFileDevice::WriteError, QString::fromLocal8Bit(std::strerror(number)));
}

// QVariantMap keys compare case-sensitively, so "user-agent" set by the caller would be missed
// without this case-insensitive scan.
bool hasHeader(const QVariantMap &headers, const QString &name)
{
    for (auto header = headers.constBegin(); header != headers.constEnd(); ++header) {
        if (header.key().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

void ZRHTTPRequest::addRequestHeader(const QString &header, const QString &value)
{
    QMutexLocker locker(&m_propertyLock);
    // A later value replaces an earlier one only when the key matches exactly; keys that differ
    // only in case are both kept.
    m_requestHeaders.insert(header, value);
}

// NewOnly makes open fail when the name is taken, so a clash loops with a fresh UUID. The created
// empty file is closed when QFile goes out of scope. For any other open failure the path is
// returned uncreated, and the later open reports the error.
QString ZRHTTPRequest::temporaryFilePath() const
{
    for (;;) {
        const QString path =
            QDir::temp().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (file.exists())
            continue;
        return path;
    }
}

QString ZRHTTPRequest::postBodyFilePath() const
{
    // Whoever asks may read the file: a body still in pieces is written to it first.
    ZRHTTPRequest *self = const_cast<ZRHTTPRequest *>(this);
    // Any failure goes to failWithError, but the path is still returned.
    const ZrError failure = self->writeBodySegmentsToFile();
    if (!failure.isNull())
        self->failWithError(failure);
    return bodyFilePath();
}

void ZRHTTPRequest::setPostBodyFilePath(const QString &path)
{
    QMutexLocker locker(&m_propertyLock);
    m_postBodyFilePath = path;
}

QString ZRHTTPRequest::bodyFilePath() const
{
    QMutexLocker locker(&m_propertyLock);
    return m_postBodyFilePath;
}

// Replaces any earlier stream with a new QFile at the current body path.
bool ZRHTTPRequest::openPostBodyWriteStream()
{
    const QString path = bodyFilePath();
    m_postBodyWriteStream.reset(new QFile(path));
    // A temporary file made just now is empty: truncating it would only cost a journal entry.
    const QIODevice::OpenMode mode = didCreateTemporaryPostDataFile() && QFileInfo(path).size() == 0
                                         ? QIODevice::WriteOnly
                                         : QIODevice::WriteOnly | QIODevice::Truncate;
    return m_postBodyWriteStream->open(mode);
}

// Runs at the start of every append and is idempotent. Only the first call with no body path
// creates a temporary file and turns on segment mode. When the caller set a path first, segments
// are skipped and the stream is opened right away, truncating the file.
void ZRHTTPRequest::setupPostBody()
{
    if (shouldStreamPostDataFromDisk()) {
        if (bodyFilePath().isEmpty()) {
            setPostBodyFilePath(temporaryFilePath());
            setDidCreateTemporaryPostDataFile(true);
            QMutexLocker locker(&m_bodySegmentsLock);
            m_bodyInSegments = true;
        }
        // bodySegments(nullptr) only asks for the mode; in segment mode the stream is opened
        // later, by writeBodySegmentsToFile.
        if (!m_postBodyWriteStream && !bodySegments(nullptr) && !openPostBodyWriteStream())
            failWithError(zrRequestError(ZRFileManagementError,
                                         QString("Failed to write file at path '%1'").arg(bodyFilePath()),
                                         zrFileError(*m_postBodyWriteStream)));
    } else if (postBody().isNull()) {
        // A non-null empty array marks the in-memory body as set up, so this branch runs only
        // once.
        setPostBody(QByteArray(""));
    }
}

// Returns false outside segment mode, so the caller writes the bytes itself.
bool ZRHTTPRequest::appendBodySegment(const ZrSegmentedBody::Segment &segment)
{
    // Small pieces of bytes, such as a form's boundaries, join the piece before them.
    const int JoinLimit = 16384;
    QMutexLocker locker(&m_bodySegmentsLock);
    if (!m_bodyInSegments)
        return false;
    // Only two memory pieces both under the limit merge. Example: 200 bytes, then a 100-byte
    // boundary, give one 300-byte segment; a 20000-byte piece or any file starts a new segment.
    if (!segment.file && !m_bodySegments.isEmpty() && !m_bodySegments.last().file
        && m_bodySegments.last().data.size() < JoinLimit && segment.data.size() < JoinLimit) {
        ZrSegmentedBody::Segment &last = m_bodySegments.last();
        last.data.append(segment.data);
        // For memory segments, length always follows the size of their data.
        last.length = last.data.size();
    } else {
        m_bodySegments.append(segment);
    }
    return true;
}

bool ZRHTTPRequest::bodySegments(ZrSegmentedBody::Segments *segments) const
{
    QMutexLocker locker(&m_bodySegmentsLock);
    // The list is copied under the lock, so the caller gets a snapshot.
    if (segments)
        *segments = m_bodySegments;
    return m_bodyInSegments;
}

void ZRHTTPRequest::dropBodySegments()
{
    QMutexLocker locker(&m_bodySegmentsLock);
    m_bodyInSegments = false;
    m_bodySegments.clear();
}

// Leaves segment mode and takes the list under the lock, so a second call finds nothing to do and
// returns no error.
ZrError ZRHTTPRequest::writeBodySegmentsToFile()
{
    QMutexLocker locker(&m_bodySegmentsLock);
    if (!m_bodyInSegments)
        return ZrError();
    m_bodyInSegments = false;
    const ZrSegmentedBody::Segments segments = m_bodySegments;
    m_bodySegments.clear();
    const QString path = bodyFilePath();
    const ZrError writeFailure =
        zrRequestError(ZRFileManagementError, QString("Failed to write file at path '%1'").arg(path));
    // Wraps an underlying error under the message that names the body path.
    auto failed = [&](const ZrError &underlying) {
        return ZrError(writeFailure.domain(), writeFailure.code(), writeFailure.localizedDescription(), underlying);
    };
    // In segment mode setupPostBody never opened the stream, so it is usually opened here.
    if (!m_postBodyWriteStream && !openPostBodyWriteStream())
        return failed(zrFileError(*m_postBodyWriteStream));
    QFile &output = *m_postBodyWriteStream;
    QByteArray chunk;
    for (const ZrSegmentedBody::Segment &segment : segments) {
        if (!segment.file) {
            if (output.write(segment.data) != segment.data.size())
                return failed(zrFileError(output));
            continue;
        }
        qint64 copied = 0;
        int failure = 0;
        // A file segment is always copied from its start, for the length measured when it was
        // appended.
        switch (copyFileInKernel(segment.file->handle(), 0, segment.length, output, &copied, &failure)) {
        case KernelCopy::Failed:
            return failed(osError(failure));
        case KernelCopy::Done:
            break;
        // NotPossible comes back only with nothing copied, so the pread loop starts at offset 0.
        // pread leaves the input's own position unchanged, and the chunk buffer is reused across
        // segments.
        case KernelCopy::NotPossible:
            chunk.resize(static_cast<int>(FileChunkSize));
            while (copied < segment.length) {
                const ssize_t read = ::pread(segment.file->handle(), chunk.data(),
                                             static_cast<size_t>(qMin(FileChunkSize, segment.length - copied)), copied);
                if (read < 0 && errno == EINTR)
                    continue;
                // A read of zero means the file ended before the measured length; the check below
                // reports it.
                if (read <= 0)
                    break;
                if (output.write(chunk.constData(), read) != read)
                    return failed(zrFileError(output));
                copied += read;
            }
            break;
        }
        // Example: a file measured at 1000 bytes and cut to 600 before sending copies 600, and the
        // read error names that file.
        if (copied < segment.length)
            return zrRequestError(ZRFileManagementError,
                                  QString("Failed to read file at path '%1'").arg(segment.file->fileName()));
    }
    if (!output.flush())
        return failed(zrFileError(output));
    // Built already: nothing more is appended, and the file is read from now on.
    if (haveBuiltPostBody())
        m_postBodyWriteStream.reset();
    return ZrError();
}

// setupPostBody runs even for empty data, so an empty append still prepares the body.
void ZRHTTPRequest::appendPostData(const QByteArray &data)
{
    setupPostBody();
    if (data.isEmpty())
        return;
    if (shouldStreamPostDataFromDisk()) {
        // A memory segment holds the data, no file, and the data's size as length.
        if (appendBodySegment({data, {}, data.size()}))
            return;
        // Outside segment mode the bytes go straight to the open stream.
        if (m_postBodyWriteStream->isOpen() && m_postBodyWriteStream->write(data) != data.size())
            failWithError(zrRequestError(ZRFileManagementError,
                                         QString("Failed to write file at path '%1'").arg(bodyFilePath()),
                                         zrFileError(*m_postBodyWriteStream)));
    } else {
        // Without disk streaming the body grows in memory under the property lock.
        QMutexLocker locker(&m_propertyLock);
        m_postBody.append(data);
    }
}

void ZRHTTPRequest::appendPostDataFromFile(const QString &file)
{
    setupPostBody();
    // Shared pointer: a file segment keeps this QFile open after the method returns.
    QSharedPointer<QFile> input(new QFile(file));
    const ZrError readFailure =
        zrRequestError(ZRFileManagementError, QString("Failed to read file at path '%1'").arg(file));
    // A body cut short by an unreadable file would go out as if whole.
    if (!input->open(QIODevice::ReadOnly)) {
        failWithError(ZrError(readFailure.domain(), readFailure.code(), readFailure.localizedDescription(),
                              zrFileError(*input)));
        return;
    }
    qint64 size = 0;
    // size is valid only when regular is true.
    const bool regular = isRegularFile(input->handle(), &size);
    // A regular file is read when the body is sent; it stays open, so it can go away meanwhile.
    if (regular && shouldStreamPostDataFromDisk() && (size == 0 || appendBodySegment({{}, input, size})))
        return;
    // Outside segment mode, a regular file goes straight to the open stream through the kernel
    // copy.
    if (regular && shouldStreamPostDataFromDisk() && m_postBodyWriteStream && m_postBodyWriteStream->isOpen()) {
        qint64 copied = 0;
        int failure = 0;
        switch (copyFileInKernel(input->handle(), 0, size, *m_postBodyWriteStream, &copied, &failure)) {
        case KernelCopy::Done:
            return;
        case KernelCopy::Failed:
            failWithError(zrRequestError(ZRFileManagementError,
                                         QString("Failed to write file at path '%1'").arg(bodyFilePath()),
                                         osError(failure)));
            return;
        case KernelCopy::NotPossible:
            break;
        }
    }
    // Reached for non-regular inputs such as pipes, for in-memory bodies and after NotPossible.
    // The kernel copy never moved the input's position, so reading starts at the beginning. Each
    // chunk takes appendPostData's path for the current mode.
    for (;;) {
        const QByteArray chunk = input->read(FileChunkSize);
        if (chunk.isEmpty()) {
            // An empty read counts as the end only with no error and the device at its end;
            // anything else fails the request.
            if (input->error() != QFileDevice::NoError || !input->atEnd())
                failWithError(ZrError(readFailure.domain(), readFailure.code(), readFailure.localizedDescription(),
                                      zrFileError(*input)));
            return;
        }
        appendPostData(chunk);
    }
}

// Sets postLength, and Content-Length when the length is non-zero. Failures return before the
// built flag is set, so a later call tries again.
void ZRHTTPRequest::buildPostBody()
{
    if (haveBuiltPostBody())
        return;
    ZrSegmentedBody::Segments segments;
    bool inSegments = bodySegments(&segments);
    // A compressed body is made from the body file.
    if (inSegments && shouldCompressRequestBody()) {
        const ZrError failure = writeBodySegmentsToFile();
        if (!failure.isNull()) {
            failWithError(failure);
            return;
        }
        inSegments = false;
    }
    // Segments stay as they are; the length is the sum of their lengths.
    if (inSegments) {
        setPostLength(static_cast<quint64>(ZrSegmentedBody::lengthOf(segments)));
    } else if (!bodyFilePath().isEmpty()) {
        // Buffered bytes that never reach the file would leave a short body sent as whole.
        if (m_postBodyWriteStream && m_postBodyWriteStream->isOpen() && !m_postBodyWriteStream->flush()) {
            failWithError(zrRequestError(ZRFileManagementError,
                                         QString("Failed to write file at path '%1'").arg(bodyFilePath()),
                                         zrFileError(*m_postBodyWriteStream)));
            return;
        }
        // Closing the stream completes the file before it is measured or compressed.
        m_postBodyWriteStream.reset();
        QString measured = bodyFilePath();
        if (shouldCompressRequestBody()) {
            // The compressed file is made once; an existing compressed path is measured again
            // without compressing anew.
            if (compressedPostBodyFilePath().isEmpty()) {
                setCompressedPostBodyFilePath(temporaryFilePath());
                ZrError compressionError;
                if (!ZRDataCompressor::compressDataFromFile(bodyFilePath(), compressedPostBodyFilePath(),
                                                            &compressionError)) {
                    failWithError(compressionError);
                    return;
                }
            }
            measured = compressedPostBodyFilePath();
        }
        QFileInfo info(measured);
        // The measured path must be an existing regular file, otherwise the build fails.
        if (!info.isFile()) {
            failWithError(zrRequestError(ZRFileManagementError,
                                         QString("Failed to get attributes for file at path '%1'").arg(measured),
                                         ZrError("NSCocoaErrorDomain", QFileDevice::OpenError,
                                                 "No such file or directory")));
            return;
        }
        setPostLength(static_cast<quint64>(info.size()));
    } else if (shouldCompressRequestBody()) {
        ZrError compressionError;
        const QByteArray compressed = ZRDataCompressor::compressData(postBody(), &compressionError);
        if (!compressionError.isNull()) {
            failWithError(compressionError);
            return;
        }
        setCompressedPostBody(compressed);
        setPostLength(static_cast<quint64>(compressed.size()));
    } else {
        setPostLength(static_cast<quint64>(postBody().size()));
    }

    // A zero-length body adds no Content-Length and keeps the method. Example: GET with a 10-byte
    // body becomes POST with "Content-Length: 10".
    if (postLength() > 0) {
        const QString method = requestMethod();
        if (method == "GET" || method == "DELETE" || method == "HEAD")
            setRequestMethod("POST");
        addRequestHeader("Content-Length", QString::number(postLength()));
    }
    setHaveBuiltPostBody(true);
}

void ZRHTTPRequest::buildRequestHeaders()
{
    if (haveBuiltRequestHeaders())
        return;
    // The flag is set first, so an early return or a second call does not add headers twice.
    setHaveBuiltRequestHeaders(true);

    // A derived request takes the main request's headers as they stand now and adds nothing of its
    // own.
    if (ZRHTTPRequest *main = mainRequest()) {
        const QVariantMap headers = main->requestHeaders();
        for (auto header = headers.constBegin(); header != headers.constEnd(); ++header)
            addRequestHeader(header.key(), header.value().toString());
        return;
    }
    applyCookieHeader();

    // A caller-set User-Agent in any letter case wins. Otherwise the request's own string is used,
    // then the process default; if both are empty, no header is sent.
    if (!hasHeader(requestHeaders(), QStringLiteral("User-Agent"))) {
        QString agent = userAgentString();
        if (agent.isEmpty())
            agent = defaultUserAgentString();
        if (!agent.isEmpty())
            addRequestHeader(QStringLiteral("User-Agent"), agent);
    }
    if (allowCompressedResponse())
        addRequestHeader(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
    if (shouldCompressRequestBody())
        addRequestHeader("Content-Encoding", "gzip");

    // Example: 4096 bytes already in the temporary download file give "Range: bytes=4096-".
    updatePartialDownloadSize();
    if (partialDownloadSize() > 0)
        addRequestHeader("Range", QString("bytes=%1-").arg(partialDownloadSize()));
}

void ZRHTTPRequest::applyCookieHeader()
{
    // Stored cookies for the URL join this request's own list. When there is a main request, its
    // cookies are sent instead.
    if (useCookiePersistence()) {
        const ZRCookieList stored = ZrCookieStorage::cookiesForUrl(url());
        if (!stored.isEmpty()) {
            QMutexLocker locker(&m_propertyLock);
            m_requestCookies.append(stored);
        }
    }
    ZRHTTPRequest *main = mainRequest();
    const ZRCookieList cookies = main ? main->requestCookies() : requestCookies();
    if (cookies.isEmpty())
        return;
    QStringList pairs;
    for (const QNetworkCookie &cookie : cookies)
        pairs << QString("%1=%2").arg(QString::fromUtf8(cookie.name()), QString::fromUtf8(cookie.value()));
    addRequestHeader("Cookie", pairs.join("; "));
}

void ZRHTTPRequest::updatePartialDownloadSize()
{
    const QString temporary = temporaryFileDownloadPath();
    // Measures only when resuming is allowed, a destination is set and the temporary file exists;
    // otherwise the partial size is left as it was.
    if (!allowResumeForFileDownloads() || downloadDestinationPath().isEmpty() || temporary.isEmpty()
        || !QFileInfo::exists(temporary))
        return;
    QFileInfo info(temporary);
    // A path that exists but is not a regular file, such as a directory, fails the request.
    if (!info.isFile()) {
        failWithError(zrRequestError(ZRFileManagementError,
                                     QString("Failed to get attributes for file at path '%1'").arg(temporary)));
        return;
    }
    setPartialDownloadSize(static_cast<quint64>(info.size()));
}

QSharedPointer<ZRHTTPRequest> ZRHTTPRequest::HEADRequest()
{
    // setMainRequest(this) makes the HEAD request's header build copy this request's headers. No
    // body, delegate or download paths are carried over.
    QSharedPointer<ZRHTTPRequest> head = newRequestOfSameClass(url());
    head->setMainRequest(this);
    head->setRequestMethod("HEAD");
    head->setRequestHeaders(requestHeaders());
    head->setRequestCookies(requestCookies());
    head->setUseCookiePersistence(useCookiePersistence());
    head->setUseKeychainPersistence(useKeychainPersistence());
    head->setUseSessionPersistence(useSessionPersistence());
    head->setAllowCompressedResponse(allowCompressedResponse());
    head->setUsername(username());
    head->setPassword(password());
    head->setDomain(domain());
    head->setProxyUsername(proxyUsername());
    head->setProxyPassword(proxyPassword());
    head->setProxyDomain(proxyDomain());
    head->setProxyHost(proxyHost());
    head->setProxyPort(proxyPort());
    head->setProxyType(proxyType());
    head->setShouldPresentAuthenticationDialog(shouldPresentAuthenticationDialog());
    head->setShouldPresentProxyAuthenticationDialog(shouldPresentProxyAuthenticationDialog());
    head->setTimeOutSeconds(timeOutSeconds());
    head->setUseHTTPVersionOne(useHTTPVersionOne());
    head->setValidatesSecureCertificate(validatesSecureCertificate());
    {
        QMutexLocker locker(&m_propertyLock);
        // The member is copied directly while this request's property lock is held.
        head->m_clientIdentity = m_clientIdentity;
    }
    head->setClientCertificates(clientCertificates());
    head->setPACurl(PACurl());
    head->setShouldPresentCredentialsBeforeChallenge(shouldPresentCredentialsBeforeChallenge());
    head->setNumberOfTimesToRetryOnTimeout(numberOfTimesToRetryOnTimeout());
    head->setShouldUseRFC2616RedirectBehaviour(shouldUseRFC2616RedirectBehaviour());
    head->setShouldAttemptPersistentConnection(shouldAttemptPersistentConnection());
    head->setPersistentConnectionTimeoutSeconds(persistentConnectionTimeoutSeconds());
    return head;
}

QSharedPointer<ZRHTTPRequest> ZRHTTPRequest::copyWithZone()
{
    // Copies body state, delegates, progress settings and selectors as well as the connection
    // settings.
    QSharedPointer<ZRHTTPRequest> copy = newRequestOfSameClass(url());
    copy->setDelegate(delegate());
    copy->setRequestMethod(requestMethod());
    copy->setPostBody(postBody());
    copy->setShouldStreamPostDataFromDisk(shouldStreamPostDataFromDisk());
    // postBodyFilePath() writes any pending segments into the file first, so the copy gets a
    // complete body file and no segments.
    copy->setPostBodyFilePath(postBodyFilePath());
    copy->setRequestHeaders(requestHeaders());
    copy->setRequestCookies(requestCookies());
    copy->setUseCookiePersistence(useCookiePersistence());
    copy->setUseKeychainPersistence(useKeychainPersistence());
    copy->setUseSessionPersistence(useSessionPersistence());
    copy->setAllowCompressedResponse(allowCompressedResponse());
    copy->setDownloadDestinationPath(downloadDestinationPath());
    copy->setTemporaryFileDownloadPath(temporaryFileDownloadPath());
    copy->setUsername(username());
    copy->setPassword(password());
    copy->setDomain(domain());
    copy->setProxyUsername(proxyUsername());
    copy->setProxyPassword(proxyPassword());
    copy->setProxyDomain(proxyDomain());
    copy->setProxyHost(proxyHost());
    copy->setProxyPort(proxyPort());
    copy->setProxyType(proxyType());
    copy->setUploadProgressDelegate(uploadProgressDelegate());
    copy->setDownloadProgressDelegate(downloadProgressDelegate());
    copy->setShouldPresentAuthenticationDialog(shouldPresentAuthenticationDialog());
    copy->setShouldPresentProxyAuthenticationDialog(shouldPresentProxyAuthenticationDialog());
    copy->setPostLength(postLength());
    // The built flag travels with postLength, so the copy does not rebuild its body. Headers a
    // build already added are in requestHeaders and are copied too.
    copy->setHaveBuiltPostBody(haveBuiltPostBody());
    copy->setDidStartSelector(didStartSelector());
    copy->setDidFinishSelector(didFinishSelector());
    copy->setDidFailSelector(didFailSelector());
    copy->setTimeOutSeconds(timeOutSeconds());
    copy->setShouldResetDownloadProgress(shouldResetDownloadProgress());
    copy->setShouldResetUploadProgress(shouldResetUploadProgress());
    copy->setShowAccurateProgress(showAccurateProgress());
    copy->setDefaultResponseEncoding(defaultResponseEncoding());
    copy->setAllowResumeForFileDownloads(allowResumeForFileDownloads());
    copy->setUserInfo(userInfo());
    copy->setTag(tag());
    copy->setUseHTTPVersionOne(useHTTPVersionOne());
    copy->setShouldRedirect(shouldRedirect());
    copy->setValidatesSecureCertificate(validatesSecureCertificate());
    {
        QMutexLocker locker(&m_propertyLock);
        copy->m_clientIdentity = m_clientIdentity;
    }
    copy->setClientCertificates(clientCertificates());
    copy->setPACurl(PACurl());
    copy->setShouldPresentCredentialsBeforeChallenge(shouldPresentCredentialsBeforeChallenge());
    copy->setNumberOfTimesToRetryOnTimeout(numberOfTimesToRetryOnTimeout());
    copy->setShouldUseRFC2616RedirectBehaviour(shouldUseRFC2616RedirectBehaviour());
    copy->setShouldAttemptPersistentConnection(shouldAttemptPersistentConnection());
    copy->setPersistentConnectionTimeoutSeconds(persistentConnectionTimeoutSeconds());
    copy->setAuthenticationScheme(authenticationScheme());
    return copy;
}

// Session cookies, user agent and MIME types.

ZRCookieList ZRHTTPRequest::sessionCookies()
{
    QMutexLocker locker(&sessionCookieStore().lock);
    // Returns a copy of the shared list, taken under its lock.
    return sessionCookieStore().cookies;
}

void ZRHTTPRequest::setSessionCookies(const ZRCookieList &newSessionCookies)
{
    QMutexLocker locker(&sessionCookieStore().lock);
    // Each old session cookie is deleted from ZrCookieStorage before the list is replaced; the new
    // cookies are not added to storage here.
    for (const QNetworkCookie &cookie : qAsConst(sessionCookieStore().cookies))
        ZrCookieStorage::deleteCookie(cookie);
    sessionCookieStore().cookies = newSessionCookies;
}

void ZRHTTPRequest::addSessionCookie(const QNetworkCookie &newCookie)
{
    QMutexLocker locker(&sessionCookieStore().lock);
    ZRCookieList &cookies = sessionCookieStore().cookies;
    // Only the first cookie with the same domain, path and name is removed; the new one always
    // goes to the end.
    for (int i = 0; i < cookies.size(); ++i) {
        const QNetworkCookie &stored = cookies.at(i);
        if (stored.domain() == newCookie.domain() && stored.path() == newCookie.path()
            && stored.name() == newCookie.name()) {
            cookies.removeAt(i);
            break;
        }
    }
    cookies.append(newCookie);
}

void ZRHTTPRequest::clearSession()
{
    // Clears credentials and session cookies, then the default cache's responses when a cache
    // exists.
    clearSessionCredentials();
    setSessionCookies(ZRCookieList());
    if (ZRCacheDelegate *cache = defaultCache())
        cache->clearCachedResponsesForStoragePolicy(0);
}

QString ZRHTTPRequest::defaultUserAgentString()
{
    QMutexLocker locker(&userAgent().lock);
    // Built on first use under the lock; an empty result is cached as well.
    if (!userAgent().made) {
        userAgent().text = makeUserAgent();
        userAgent().made = true;
    }
    return userAgent().text;
}

void ZRHTTPRequest::setDefaultUserAgentString(const QString &agent)
{
    QMutexLocker locker(&userAgent().lock);
    userAgent().text = agent;
    // Marks the agent as made, so makeUserAgent never runs afterwards; setting an empty string
    // leaves no default agent.
    userAgent().made = true;
}

QString ZRHTTPRequest::mimeTypeForFileAtPath(const QString &path)
{
    // A missing path gives an empty string; only the name's extension is matched, and the file's
    // contents are never read.
    if (!QFileInfo::exists(path))
        return QString();
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() ? type.name() : QString("application/octet-stream");
}

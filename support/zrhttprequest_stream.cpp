// Opening, pooling, driving and tearing down the stream of a request.
#include "support/zrhttprequest.h"

#include "support/zrhttpauthentication.h"
#include "support/zrhttpmessage.h"
#include "support/zrhttpstream.h"
#include "support/zrinputstream.h"
#include "support/zrrunloop.h"

#include <QFile>
#include <QThreadPool>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

// One pooled connection, keyed by host, scheme, port and the run loop that drives it. request
// holds the ID of the request now using it and is 0 while the connection is idle. expires is set
// when a request releases the connection and stays invalid until then, so
// expirePersistentConnections never drops a record that was never released.
struct ZRHTTPRequest::ConnectionRecord
{
    // Taken from ++lastConnectionID, so the first record gets 1 and 0 is left to mean "no
    // connection" in connectionID().
    quint64 id = 0;
    QString host;
    int port = 0;
    QString scheme;
    quint64 request = 0;
    QDateTime expires;
    // curl keeps connections per multi handle: a record serves only its driving thread.
    const ZrRunLoop *loop = nullptr;
};

namespace {

// Files from this size on are closed for the last time on a pool thread when removed.
const qint64 LargeFileSize = 1 << 20;

// Shared by every request and touched only under lock. The mutex is recursive because
// releaseConnection holds it while calling removeFromConnectionPool, which locks it again.
struct ConnectionPool
{
    QRecursiveMutex lock;
    QList<QSharedPointer<ZRHTTPRequest::ConnectionRecord>> records;
    quint64 lastConnectionID = 0;
    quint64 lastRequestID = 0;
    // Raised by scheduleReadStream and lowered by unscheduleReadStream, both guarded by the
    // scheduled flag, so each request counts at most once. The activity indicator is hidden only
    // when this count reaches 0.
    int runningRequestCount = 0;
    bool shouldUpdateNetworkActivityIndicator = true;
};

// A function-local static, built on first use; C++ makes that first construction thread-safe.
ConnectionPool &pool()
{
    static ConnectionPool shared;
    return shared;
}

// QUrl::port() returns -1 when the URL has no port.
int urlPort(const QUrl &url)
{
    return url.port() < 0 ? 0 : url.port();
}

} // namespace

// m_connectionInfo is read under the pool lock, as it is assigned in startRequest and cleared in
// retryUsingNewConnection under that lock.
quint64 ZRHTTPRequest::connectionID() const
{
    QMutexLocker locker(&pool().lock);
    return m_connectionInfo ? m_connectionInfo->id : 0;
}

bool ZRHTTPRequest::isNetworkInUse()
{
    QMutexLocker locker(&pool().lock);
    return pool().runningRequestCount > 0;
}

void ZRHTTPRequest::setShouldUpdateNetworkActivityIndicator(bool shouldUpdate)
{
    QMutexLocker locker(&pool().lock);
    pool().shouldUpdateNetworkActivityIndicator = shouldUpdate;
}

// Waits 500 ms and checks again, so a request scheduled in that gap keeps the indicator showing.
void ZRHTTPRequest::hideNetworkActivityIndicatorAfterDelay()
{
    QTimer::singleShot(500, [] { hideNetworkActivityIndicatorIfNeeeded(); });
}

void ZRHTTPRequest::hideNetworkActivityIndicatorIfNeeeded()
{
    QMutexLocker locker(&pool().lock);
    if (pool().runningRequestCount == 0)
        hideNetworkActivityIndicator();
}

// Walks backwards so removeAt does not shift records still to be visited. A record in use has
// request set, and one never released has an invalid expires, so both stay.
void ZRHTTPRequest::expirePersistentConnections()
{
    QMutexLocker locker(&pool().lock);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = pool().records.size() - 1; i >= 0; --i) {
        const QSharedPointer<ConnectionRecord> &record = pool().records.at(i);
        if (record->request == 0 && record->expires.isValid() && record->expires <= now)
            pool().records.removeAt(i);
    }
}

// The record leaves the pool, but m_connectionInfo still points to it; startRequest then rejects
// it because the pool no longer contains it.
void ZRHTTPRequest::removeFromConnectionPool()
{
    QMutexLocker locker(&pool().lock);
    if (!m_connectionInfo)
        return;
    m_connectionInfo->request = 0;
    pool().records.removeAll(m_connectionInfo);
}

// Both steps run under one lock. The record is marked idle and given its expiry even if it was
// just removed from the pool. The expiry is now plus the timeout: a 60 s timeout gives now + 60000
// ms.
void ZRHTTPRequest::releaseConnection()
{
    QMutexLocker locker(&pool().lock);
    // A connection that cannot be kept leaves the pool: the next request opens a new one.
    if (!connectionCanBeReused()) {
        unscheduleReadStream();
        removeFromConnectionPool();
    }
    if (m_connectionInfo) {
        m_connectionInfo->request = 0;
        m_connectionInfo->expires =
            QDateTime::currentDateTimeUtc().addMSecs(static_cast<qint64>(persistentConnectionTimeoutSeconds() * 1000));
    }
}

void ZRHTTPRequest::startRequest()
{
    if (isCancelled())
        return;
    requestStarted();
    setDownloadComplete(false);
    setComplete(false);
    setTotalBytesRead(0);
    setLastBytesRead(0);
    // Only the first attempt records the original URL; a redirect keeps it.
    if (redirectCount() == 0)
        setOriginalURL(url());
    if (lastBytesSent() > 0)
        removeUploadProgressSoFar();
    setLastBytesSent(0);
    setContentLength(0);
    setResponseHeaders(QVariantMap());
    // An empty but non-null array: cancelLoad tells an in-memory download from a file download by
    // rawResponseData().isNull().
    if (downloadDestinationPath().isEmpty())
        setRawResponseData(QByteArray(""));
    // A retry or redirect arrives here with the previous stream still open. That stream reads
    // through the body stream, so it is destroyed before the body is reset below.
    destroyReadStream();

    // The body, read through the throttled stream.
    m_postBodyReadStream.reset();
    const QString bodyFile = bodyFilePath();
    ZrSegmentedBody::Segments segments;
    // The body source is chosen in order: segments, then the body file (its compressed copy when
    // that file exists), then the in-memory body (its compressed form when compression is on and
    // that form is not empty). With none of these, the stream has no body.
    if (shouldStreamPostDataFromDisk() && bodySegments(&segments)) {
        m_postBodyReadStream.reset(new ZRInputStream(new ZrSegmentedBody(segments), this));
    } else if (shouldStreamPostDataFromDisk() && !bodyFile.isEmpty() && QFile::exists(bodyFile)) {
        const QString compressed = compressedPostBodyFilePath();
        m_postBodyReadStream.reset(ZRInputStream::inputStreamWithFileAtPath(
            !compressed.isEmpty() && QFile::exists(compressed) ? compressed : bodyFile, this));
    } else if (!postBody().isEmpty()) {
        const QByteArray compressed = compressedPostBody();
        m_postBodyReadStream.reset(ZRInputStream::inputStreamWithData(
            shouldCompressRequestBody() && !compressed.isEmpty() ? compressed : postBody(), this));
    }
    // A body that cannot be opened fails the request before any connection is made.
    if (m_postBodyReadStream && !m_postBodyReadStream->open(QIODevice::ReadOnly)) {
        m_postBodyReadStream.reset();
        failWithError(zrRequestError(ZRInternalErrorWhileBuildingRequestType, "Unable to create read stream"));
        return;
    }
    // The stream keeps only a raw pointer to the body, so m_postBodyReadStream must outlive
    // m_readStream. Both cancelLoad and this method destroy the read stream before resetting the
    // body.
    m_readStream = std::make_shared<ZrHttpStream>(m_request, m_postBodyReadStream.get(),
                                                  static_cast<qint64>(postLength()));

    const QUrl target = url();
    // Certificate options apply only to https, with the scheme compared regardless of case.
    if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        if (!validatesSecureCertificate())
            m_readStream->setValidatesSecureCertificate(false);
        const QSslCertificate identity = clientCertificate();
        if (!identity.isNull()) {
            // The client certificate's PEM comes first, followed by each extra certificate's PEM,
            // forming one chain.
            QByteArray chain = identity.toPem();
            for (const QSslCertificate &certificate : clientCertificates())
                chain += certificate.toPem();
            m_readStream->setClientIdentity(chain, clientKey().toPem());
        }
    }
    // A proxy is set only when it has both a host and a nonzero port.
    if (!proxyHost().isEmpty() && proxyPort() != 0) {
        const bool socks = proxyType().compare("SOCKS", Qt::CaseInsensitive) == 0;
        m_readStream->setProxy(QString("%1://%2:%3").arg(socks ? "socks5h" : "http", proxyHost()).arg(proxyPort()));
    }
    // curl runs NTLM's messages itself, on one connection.
    if (m_requestAuthentication && !m_requestAuthentication->ntlmUserPassword().isEmpty())
        m_readStream->setNTLMCredentials(m_requestAuthentication->ntlmUserPassword(), false);
    if (m_proxyAuthentication && !m_proxyAuthentication->ntlmUserPassword().isEmpty())
        m_readStream->setNTLMCredentials(m_proxyAuthentication->ntlmUserPassword(), true);

    // Runs before the lookup so that a stale idle record cannot be picked.
    expirePersistentConnections();
    // The current loop is part of the key, so a connection driven by another loop is never reused
    // here.
    const std::shared_ptr<ZrRunLoop> loop = ZrRunLoop::current();
    bool fresh = true;
    {
        QMutexLocker locker(&pool().lock);
        // Without a host or scheme there is nothing to key a record by, so pooling is turned off
        // for this request.
        if (target.host().isEmpty() || target.scheme().isEmpty())
            setShouldAttemptPersistentConnection(false);
        if (shouldAttemptPersistentConnection()) {
            const QString host = target.host();
            const QString scheme = target.scheme();
            const int port = urlPort(target);
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // The record this request held before is tried first. It is kept only if it is
            // unexpired, idle and still pooled, and matches host, scheme, port and loop.
            QSharedPointer<ConnectionRecord> record = m_connectionInfo;
            if (record) {
                const bool expired = record->expires.isValid() && record->expires <= now;
                if (expired)
                    pool().records.removeAll(record);
                if (expired || record->host != host || record->scheme != scheme || record->port != port
                    || record->request != 0 || record->loop != loop.get() || !pool().records.contains(record))
                    record.clear();
            }
            if (!record) {
                // The loop does not stop at a match, so the last matching idle record wins.
                for (const QSharedPointer<ConnectionRecord> &candidate : qAsConst(pool().records)) {
                    if (candidate->request == 0 && candidate->host == host && candidate->scheme == scheme
                        && candidate->port == port && candidate->loop == loop.get())
                        record = candidate;
                }
            }
            // fresh stays true when no persistent connection is attempted, so curl opens a new
            // connection.
            fresh = !record;
            if (!record) {
                record.reset(new ConnectionRecord);
                record->id = ++pool().lastConnectionID;
                record->host = host;
                record->port = port;
                record->scheme = scheme;
                record->loop = loop.get();
                pool().records.append(record);
            }
            // The request ID is assigned once and kept for later calls of this method.
            if (requestID() == 0)
                setRequestID(++pool().lastRequestID);
            record->request = requestID();
            m_connectionInfo = record;
        }
    }
    m_connectionReused = !fresh;
    // A new record means a new connection; a reused one takes curl's idle connection.
    m_readStream->setFreshConnect(fresh);
    // The cast drops any fraction of a second.
    m_readStream->setMaxConnectionAge(static_cast<long>(persistentConnectionTimeoutSeconds()));
    // A body going to a file may be of any size.
    m_readStream->setReceivesLargeBody(!downloadDestinationPath().isEmpty());

    // A throttled request whose wake-up time is still ahead stays unscheduled. While unscheduled,
    // the stream's callbacks pause both sending and receiving.
    const QDateTime wakeUp = throttleWakeUpTime();
    if (!readStreamIsScheduled()
        && !(isBandwidthThrottled() && wakeUp.isValid() && wakeUp > QDateTime::currentDateTimeUtc()))
        scheduleReadStream();

    // The callback captures this without a guard. destroyReadStream closes the stream, which drops
    // the callback, so it cannot fire once the stream is gone.
    m_readStream->setClient([this](ZrHttpStream::Event event) { handleNetworkEvent(event); });
    // On failure the stream is torn down before the error is reported, so the count raised by
    // scheduleReadStream is lowered again.
    if (!m_readStream->open(loop)) {
        setConnectionCanBeReused(false);
        destroyReadStream();
        failWithError(zrRequestError(ZRInternalErrorWhileBuildingRequestType, "Unable to start HTTP connection"));
        return;
    }

    if (!mainRequest()) {
        if (shouldResetUploadProgress())
            incrementUploadSizeBy(showAccurateProgress() ? static_cast<qint64>(postLength()) : 1);
        const bool resetUpload = shouldResetUploadProgress();
        // A download resuming from a partial file keeps its progress.
        const bool resetDownload = shouldResetDownloadProgress() && partialDownloadSize() == 0;
        if (resetUpload || resetDownload)
            resetProgressIndicators(resetUpload, resetDownload);
    }
    setLastActivityTime(QDateTime::currentDateTimeUtc());
    startStatusTimer();
}

// Guarded by the scheduled flag, so each increment is matched by one decrement in
// unscheduleReadStream.
void ZRHTTPRequest::scheduleReadStream()
{
    if (!m_readStream || readStreamIsScheduled())
        return;
    {
        QMutexLocker locker(&pool().lock);
        ++pool().runningRequestCount;
        if (pool().shouldUpdateNetworkActivityIndicator)
            showNetworkActivityIndicator();
    }
    setLastActivityTime(QDateTime::currentDateTimeUtc());
    m_readStream->schedule();
    setReadStreamIsScheduled(true);
}

void ZRHTTPRequest::unscheduleReadStream()
{
    if (!m_readStream || !readStreamIsScheduled())
        return;
    {
        QMutexLocker locker(&pool().lock);
        // When the last running request stops, the indicator is hidden from the main thread after
        // a delay.
        if (--pool().runningRequestCount == 0 && pool().shouldUpdateNetworkActivityIndicator)
            ZrRunLoop::performOnMainThread(&ZRHTTPRequest::hideNetworkActivityIndicatorAfterDelay);
    }
    m_readStream->unschedule();
    setReadStreamIsScheduled(false);
}

void ZRHTTPRequest::destroyReadStream()
{
    if (!m_readStream)
        return;
    // Unscheduling first keeps runningRequestCount balanced; closing then removes the transfer
    // from its loop.
    unscheduleReadStream();
    m_readStream->close();
    m_readStream.reset();
}

// Stopping first keeps at most one timer. It fires every 0.25 s, and the QPointer guard makes a
// tick after the request is deleted do nothing.
void ZRHTTPRequest::startStatusTimer()
{
    stopStatusTimer();
    const std::shared_ptr<ZrRunLoop> loop = ZrRunLoop::current();
    // Kept weakly, so stopStatusTimer removes the timer from the loop that added it and skips
    // removal if that loop is gone.
    m_runLoop = loop;
    QPointer<ZRHTTPRequest> guard(this);
    m_statusTimer = loop->addTimer(0.25, true, [guard] {
        if (guard)
            guard->updateStatus();
    });
}

void ZRHTTPRequest::stopStatusTimer()
{
    if (m_statusTimer == 0)
        return;
    if (const std::shared_ptr<ZrRunLoop> loop = m_runLoop.lock())
        loop->removeTimer(m_statusTimer);
    m_statusTimer = 0;
}

void ZRHTTPRequest::updateStatus()
{
    // checkRequestStatus may fail, retry or complete the request; the retained reference keeps it
    // alive until this returns.
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    checkRequestStatus();
    if (!inProgress())
        stopStatusTimer();
}

void ZRHTTPRequest::checkRequestStatus()
{
    QMutexLocker locker(&m_cancelledLock);
    if (isCancelled() || complete())
        return;
    performThrottling();
    if (shouldTimeOut()) {
        // Retries while the allowed count exceeds the retries done. With 2 allowed, the first two
        // timeouts retry and the third fails.
        if (numberOfTimesToRetryOnTimeout() > retryCount()) {
            // What arrived so far is on disk; the retry asks for the rest and decides anew how to write.
            m_fileDownloadOutputStream.reset();
            m_inflatedFileDownloadOutputStream.reset();
            updatePartialDownloadSize();
            if (partialDownloadSize() > 0 && m_request) {
                // For example, 5000 bytes already on disk give "bytes=5000-".
                const QString range = QString("bytes=%1-").arg(partialDownloadSize());
                // Set both on the request's headers and on the message the next stream is built
                // from, so the restarted transfer sends it.
                addRequestHeader("Range", range);
                m_request->setHeaderField("Range", range);
            }
            setRetryCount(retryCount() + 1);
            // The silent connection is given up; the retry takes a new one.
            setConnectionCanBeReused(false);
            removeFromConnectionPool();
            destroyReadStream();
            startRequest();
            return;
        }
        failWithError(zrRequestError(ZRRequestTimedOutErrorType, "The request timed out"));
        cancelLoad();
        setComplete(true);
        return;
    }
    if (m_readStream) {
        if (postLength() > 0) {
            // The previous total becomes lastBytesSent, and the difference counts as bandwidth: a
            // total going from 8192 to 16384 adds 8192.
            setLastBytesSent(totalBytesSent());
            setTotalBytesSent(static_cast<quint64>(m_readStream->bytesWritten()));
            if (totalBytesSent() > lastBytesSent()) {
                setLastActivityTime(QDateTime::currentDateTimeUtc());
                incrementBandwidthUsedInLastSecond(static_cast<unsigned long>(totalBytesSent() - lastBytesSent()));
            }
        }
        updateProgressIndicators();
    }
}

bool ZRHTTPRequest::shouldTimeOut() const
{
    const QDateTime lastActivity = lastActivityTime();
    // There is no timeout while the stream is unscheduled (as when throttled), before any
    // activity, or when timeOutSeconds is not positive.
    if (!m_readStream || !readStreamIsScheduled() || !lastActivity.isValid() || timeOutSeconds() <= 0)
        return false;
    // With a 10 s timeout, a request without a body times out after more than 10 s of silence. One
    // with a body times out at 10 s only once more than the upload buffer size was sent; otherwise
    // it waits 15 s.
    const double elapsed = lastActivity.msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0;
    if (elapsed <= timeOutSeconds())
        return false;
    if (postLength() == 0)
        return true;
    // A body the transport took whole may still be on its way: allow half as long again.
    if (uploadBufferSize() != 0 && totalBytesSent() > uploadBufferSize())
        return true;
    return elapsed > 1.5 * timeOutSeconds();
}

void ZRHTTPRequest::handleNetworkEvent(int event)
{
    // The handlers may cancel, retry or complete the request and drop other references to it.
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    {
        QMutexLocker locker(&m_cancelledLock);
        if (complete() || isCancelled())
            return;
        switch (event) {
        case ZrHttpStream::EndEncountered:
            handleStreamComplete();
            break;
        case ZrHttpStream::ErrorOccurred:
            handleStreamError();
            break;
        // Any other event is taken as bytes available.
        default:
            handleBytesAvailable();
            break;
        }
        if (m_readStream)
            performThrottling();
    }
    // Redirect and credential handling run after the lock is released, and only once the download
    // is complete.
    if (downloadComplete() && needsRedirect()) {
        if (!willAskDelegateToConfirmRedirect())
            performRedirect();
    } else if (downloadComplete() && authenticationNeeded()) {
        attemptToApplyCredentialsAndResume();
    }
}

void ZRHTTPRequest::handleStreamError()
{
    // error().isNull() means no error was recorded before this one.
    if (error().isNull() && m_readStream && m_readStream->connectResponseCode() == 407
        && m_readStream->responseHeader()->isHeaderComplete()) {
        // The proxy refused the tunnel: its answer is handled like any 407.
        handleStreamComplete();
        return;
    }
    if (error().isNull() && m_readStream) {
        const CURLcode code = m_readStream->result();
        // A kept connection that the server closed meanwhile gets one silent new try.
        const bool droppedConnection =
            code == CURLE_SEND_ERROR || code == CURLE_RECV_ERROR || code == CURLE_GOT_NOTHING;
        // Happens at most once per request, since retryUsingNewConnection refuses after any retry.
        // It also applies only to a reused connection that received nothing, so no partial
        // response is lost.
        if (droppedConnection && m_connectionReused && !m_readStream->receivedAnything()
            && retryUsingNewConnection())
            return;
        const ZrError underlying = m_readStream->streamError();
        const QString description =
            ZrHttpStream::isSecureTransportError(code)
                ? QString("%1: SSL problem (Possible causes may include a bad/expired/self-signed certificate, "
                          "clock set to wrong date)")
                      .arg(m_readStream->errorText())
                : QString("A connection failure occurred");
        cancelLoad();
        failWithError(zrRequestError(ZRConnectionFailureErrorType, description, underlying));
    } else {
        cancelLoad();
    }
    checkRequestStatus();
}

bool ZRHTTPRequest::retryUsingNewConnection()
{
    // Any earlier retry, including one after a timeout, rules this one out.
    if (retryCount() != 0)
        return false;
    // willRetryRequest is set around cancelLoad so the temporary upload files survive for the new
    // attempt.
    setWillRetryRequest(true);
    cancelLoad();
    setWillRetryRequest(false);
    removeFromConnectionPool();
    {
        QMutexLocker locker(&pool().lock);
        // Cleared so that startRequest cannot return to the dropped record and creates a fresh
        // one.
        m_connectionInfo.clear();
    }
    setRetryCount(retryCount() + 1);
    startRequest();
    return true;
}

void ZRHTTPRequest::cancelLoad()
{
    cancelPACLoad();
    // The read stream goes before the body streams it reads from.
    destroyReadStream();
    m_postBodyReadStream.reset();
    m_postBodyWriteStream.reset();

    // A non-null raw response marks an in-memory download; otherwise a file download may be under
    // way.
    if (!rawResponseData().isNull()) {
        // An in-memory body is discarded only if the request did not complete.
        if (!complete())
            setRawResponseData(QByteArray());
    } else if (!temporaryFileDownloadPath().isEmpty()) {
        m_fileDownloadOutputStream.reset();
        m_inflatedFileDownloadOutputStream.reset();
        // A cancel or a failure marks the request complete before the load is cancelled:
        // only a body that arrived whole is kept.
        if (!downloadComplete()) {
            // With resume allowed, the partial file stays for a later Range request.
            if (!allowResumeForFileDownloads())
                removeTemporaryDownloadFile();
            removeTemporaryUncompressedDownloadFile();
        }
    }
    // Upload files are kept while an authentication round or a retry will send them again.
    if (!authenticationNeeded() && !willRetryRequest() && didCreateTemporaryPostDataFile()) {
        removeTemporaryUploadFile();
        removeTemporaryCompressedUploadFile();
        setDidCreateTemporaryPostDataFile(false);
    }
}

bool ZRHTTPRequest::removeTemporaryFile(const QString &path)
{
    // An empty path means no file was made, which counts as removed.
    if (path.isEmpty())
        return true;
    ZrError removeError;
    if (removeFileAtPath(path, &removeError))
        return true;
    // A failed removal fails the request with the removal error and returns false.
    failWithError(removeError);
    return false;
}

bool ZRHTTPRequest::removeTemporaryDownloadFile()
{
    const bool removed = removeTemporaryFile(temporaryFileDownloadPath());
    setTemporaryFileDownloadPath(QString());
    return removed;
}

bool ZRHTTPRequest::removeTemporaryUncompressedDownloadFile()
{
    const bool removed = removeTemporaryFile(temporaryUncompressedDataDownloadPath());
    setTemporaryUncompressedDataDownloadPath(QString());
    return removed;
}

bool ZRHTTPRequest::removeTemporaryUploadFile()
{
    dropBodySegments();
    const bool removed = removeTemporaryFile(bodyFilePath());
    setPostBodyFilePath(QString());
    return removed;
}

bool ZRHTTPRequest::removeTemporaryCompressedUploadFile()
{
    const bool removed = removeTemporaryFile(compressedPostBodyFilePath());
    setCompressedPostBodyFilePath(QString());
    return removed;
}

bool ZRHTTPRequest::removeFileAtPath(const QString &path, ZrError *error)
{
    QFile file(path);
    // A file that is already gone counts as removed.
    if (!file.exists())
        return true;
    // A removed file's pages are freed when its last descriptor closes: for a large file that
    // takes a while, spent on a pool thread instead of the caller's.
    const int lastDescriptor = file.size() >= LargeFileSize ? ::open(QFile::encodeName(path).constData(),
                                                                      O_RDONLY | O_CLOEXEC)
                                                            : -1;
    const bool removed = file.remove();
    // For files of at least 1048576 bytes, the descriptor opened before removal keeps the file's
    // data until it is closed, and that close runs on a pool thread.
    if (lastDescriptor >= 0)
        QThreadPool::globalInstance()->start([lastDescriptor] { ::close(lastDescriptor); });
    if (removed)
        return true;
    // The file's own error is attached as the underlying error.
    return zrSetError(error, zrRequestError(ZRFileManagementError,
                                            QString("Failed to delete file at path '%1'").arg(path),
                                            zrFileError(file)));
}

/*
 * Runs one HTTP request through its life: defaults at construction, a start either on the calling
 * thread or through a shared operation queue whose start() posts main() to one network thread, the
 * build of the request message and cache validators in main(), and reports of finishing or failing
 * sent to the main thread. m_cancelledLock guards the URL, method, delegate, queue, run loop and
 * self-reference; m_propertyLock guards the main request, cache, client identity, response headers
 * and blocks. A running request holds itself through m_self until markAsFinished, and requests are
 * deleted and blocks released on the main thread. Start, finish and header reports go to the
 * delegate, a block and the queue, and are skipped once an error is set or when there is a main
 * request.
 */
#include "support/zrhttprequest.h"

#include "support/zrcachedelegate.h"
#include "support/zrdatadecompressor.h"
#include "support/zrhttpauthentication.h"
#include "support/zrhttpmessage.h"
#include "support/zrhttpstream.h"
#include "support/zrinputstream.h"
#include "support/zroperationqueue.h"
#include "support/zrrunloop.h"
#include "support/zrselector.h"

#include <QFile>
#include <QTextCodec>
#include <QThread>

#include <curl/curl.h>

#include <cxxabi.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <typeinfo>

const char *const ZRHTTPRequestErrorDomain = "ZRHTTPRequestErrorDomain";
const char *const ZRHTTPRequestVersion = "v1.0 2026-12-10";

namespace {

// The mode startSynchronous sets; every new request starts in DefaultRunLoopMode.
const char *const SynchronousRunLoopMode = "ZRHTTPRequestRunLoopMode";
const char *const DefaultRunLoopMode = "kCFRunLoopDefaultMode";
// A MIB number for QTextCodec: 4 is ISO-8859-1, the default response encoding and the fallback.
const int ISOLatin1Encoding = 4;

struct ClassState
{
    QMutex lock;
    double defaultTimeOutSeconds = 10;
    // A QPointer, so a deleted cache reads as null.
    QPointer<ZRCacheDelegate> defaultCache;
};

ClassState &classState()
{
    // Made on first use, so class settings exist before any request reads them.
    static ClassState state;
    return state;
}

// The network thread: made once, runs its loop for ever.
std::shared_ptr<ZrRunLoop> networkRunLoop()
{
    // Blocks until the new thread has made its run loop and handed it back through the promise;
    // the thread then runs that loop and is never joined.
    static std::shared_ptr<ZrRunLoop> loop = [] {
        std::promise<std::shared_ptr<ZrRunLoop>> made;
        std::future<std::shared_ptr<ZrRunLoop>> ready = made.get_future();
        QThread *thread = QThread::create([&made] {
            std::shared_ptr<ZrRunLoop> own = ZrRunLoop::current();
            made.set_value(own);
            own->run();
        });
        thread->setObjectName("ZRHTTPRequest network thread");
        thread->start();
        return ready.get();
    }();
    return loop;
}

QString exceptionName(const std::exception &exception)
{
    int status = 0;
    // Returns a malloc'd name or null, so it is freed with std::free; on failure the raw type name
    // is used.
    char *demangled = abi::__cxa_demangle(typeid(exception).name(), nullptr, nullptr, &status);
    const QString name = status == 0 && demangled ? QString::fromLatin1(demangled)
                                                  : QString::fromLatin1(typeid(exception).name());
    std::free(demangled);
    return name;
}

} // namespace

ZRHTTPRequest::ZRHTTPRequest(const QUrl &newURL)
{
    static std::once_flag initialised;
    // curl is set up once per process, before the first request.
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_ALL); });

    // Set without the property lock: no other thread sees the request yet.
    m_url = newURL;
    m_runLoopMode = DefaultRunLoopMode;
    m_shouldAttemptPersistentConnection = true;
    m_persistentConnectionTimeoutSeconds = 60;
    m_shouldPresentCredentialsBeforeChallenge = true;
    m_shouldRedirect = true;
    m_showAccurateProgress = true;
    m_shouldResetDownloadProgress = true;
    m_shouldResetUploadProgress = true;
    m_allowCompressedResponse = true;
    m_shouldWaitToInflateCompressedResponses = true;
    m_defaultResponseEncoding = ISOLatin1Encoding;
    m_shouldPresentProxyAuthenticationDialog = true;
    // Copied from the class default, so later changes to it leave this request alone.
    m_timeOutSeconds = defaultTimeOutSeconds();
    m_useSessionPersistence = true;
    m_useCookiePersistence = true;
    m_validatesSecureCertificate = true;
    // Selector names by which the delegate is called.
    m_didStartSelector = QByteArrayLiteral("requestStarted");
    m_didReceiveResponseHeadersSelector = QByteArrayLiteral("requestDidReceiveResponseHeaders");
    m_willRedirectSelector = QByteArrayLiteral("requestWillRedirectToURL");
    m_didFinishSelector = QByteArrayLiteral("requestFinished");
    m_didFailSelector = QByteArrayLiteral("requestFailed");
    m_didReceiveDataSelector = QByteArrayLiteral("requestDidReceiveData");
    // Starts with the class-wide cache; callers may replace it.
    m_downloadCache = defaultCache();
}

ZRHTTPRequest::~ZRHTTPRequest()
{
    // Blocks are handed to the main thread even when the request dies on another.
    cancelLoad();
    releaseBlocksOnMainThread();
}

QSharedPointer<ZRHTTPRequest> ZRHTTPRequest::requestWithURL(const QUrl &newURL)
{
    // The custom deleter makes the last reference, dropped on any thread, delete the request on
    // the main thread.
    return QSharedPointer<ZRHTTPRequest>(new ZRHTTPRequest(newURL), &ZRHTTPRequest::deleteOnMainThread);
}

QSharedPointer<ZRHTTPRequest> ZRHTTPRequest::requestWithURL(const QUrl &newURL, ZRCacheDelegate *cache, int policy)
{
    QSharedPointer<ZRHTTPRequest> request = requestWithURL(newURL);
    request->setDownloadCache(cache);
    request->setCachePolicy(policy);
    return request;
}

QSharedPointer<ZRHTTPRequest> ZRHTTPRequest::newRequestOfSameClass(const QUrl &newURL) const
{
    // Always a plain ZRHTTPRequest with the same deleter.
    return requestWithURL(newURL);
}

void ZRHTTPRequest::deleteOnMainThread(ZRHTTPRequest *request)
{
    ZrRunLoop::performOnMainThread([request] { delete request; });
}

QSharedPointer<ZRHTTPRequest> ZRHTTPRequest::retainSelf()
{
    // Null when the request is not owned by a QSharedPointer.
    return qSharedPointerCast<ZRHTTPRequest>(sharedFromThis());
}

// Starting.

void ZRHTTPRequest::startSynchronous()
{
    setSynchronous(true);
    // main() then runs on this thread, so m_runLoop becomes this thread's loop and the request's
    // callbacks arrive here.
    setRunLoopMode(SynchronousRunLoopMode);
    setInProgress(true);
    // A cancelled or completed request skips the run but still leaves inProgress false.
    if (!isCancelled() && !complete()) {
        main();
        const std::shared_ptr<ZrRunLoop> loop = ZrRunLoop::current();
        // Turns of the loop repeat until completion; complete() is checked after each.
        while (!complete())
            loop->runOnce(1e10);
    }
    setInProgress(false);
}

void ZRHTTPRequest::startAsynchronous()
{
    const QSharedPointer<ZRHTTPRequest> self = retainSelf();
    // Without an owning shared pointer the queue cannot keep the request alive, so it fails at
    // once.
    if (!self) {
        qWarning("ZRHTTPRequest: an asynchronous request must be held by a QSharedPointer");
        failWithError(zrRequestError(ZRInternalErrorWhileBuildingRequestType, "Unable to start HTTP connection"));
        return;
    }
    sharedQueue()->addOperation(self);
}

void ZRHTTPRequest::start()
{
    setInProgress(true);
    const QSharedPointer<ZRHTTPRequest> self = retainSelf();
    {
        QMutexLocker locker(&m_cancelledLock);
        // m_self keeps the request alive until markAsFinished, even if every caller drops it.
        m_self = self;
    }
    QPointer<ZRHTTPRequest> guard(this);
    // self keeps the object alive until the task runs; guard still checks that it exists.
    networkRunLoop()->perform([guard, self] {
        if (guard)
            guard->main();
    });
}

void ZRHTTPRequest::main()
{
    // Holds the request while failWithError or markAsFinished may drop m_self.
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    // Held through the whole build, so cancelOnRequestThread, which takes the same lock, cannot
    // interleave with it.
    QMutexLocker locker(&m_cancelledLock);
    // Recorded so performOnRequestThread sends later work to the thread driving this request.
    m_runLoop = ZrRunLoop::current();
    try {
        // A request that already has an error finishes without touching the network.
        if (!error().isNull()) {
            setComplete(true);
            markAsFinished();
            return;
        }
        setComplete(false);
        setDidUseCachedResponse(false);

        if (url().isEmpty()) {
            failWithError(zrRequestError(ZRUnableToCreateRequestErrorType, "Unable to create request (bad url?)"));
            return;
        }
        // Only a request without a main request builds its own post body.
        if (!mainRequest())
            buildPostBody();
        if (!error().isNull())
            return;
        // Only GET requests use the cache.
        if (requestMethod() != QLatin1String("GET"))
            setDownloadCache(nullptr);

        m_request = ZrHttpMessage::createRequest(requestMethod(), url(), useHTTPVersionOne());
        if (!m_request) {
            failWithError(zrRequestError(ZRUnableToCreateRequestErrorType, "Unable to create request (bad url?)"));
            return;
        }
        // The main request's headers are built before this one's.
        if (ZRHTTPRequest *main = mainRequest())
            main->buildRequestHeaders();
        buildRequestHeaders();
        if (!error().isNull())
            return;

        if (ZRCacheDelegate *cache = downloadCache()) {
            // Policy 0 takes the cache's default.
            if (cachePolicy() == 0)
                setCachePolicy(cache->defaultCachePolicy());
            if (cache->canUseCachedDataForRequest(this)) {
                useDataFromCache();
                return;
            }
            // With policy bit 4 or 8, the cached Etag and Last-Modified become conditional request
            // headers.
            if (cachePolicy() & (4 | 8)) {
                const QVariantMap cached = cache->cachedResponseHeadersForURL(url());
                // "Etag" is the canonical spelling ZrHttpMessage gives stored headers.
                if (cached.contains("Etag"))
                    addRequestHeader("If-None-Match", cached.value("Etag").toString());
                if (cached.contains("Last-Modified"))
                    addRequestHeader("If-Modified-Since", cached.value("Last-Modified").toString());
            }
        }

        applyAuthorizationHeader();

        // Copied after the authorisation header has been added; setHeaderField replaces fields of
        // the same name.
        const QVariantMap headers = requestHeaders();
        for (auto header = headers.constBegin(); header != headers.constEnd(); ++header)
            m_request->setHeaderField(header.key(), header.value().toString());

        // Building stops here when configureProxies gives false.
        if (!configureProxies())
            return;
        startRequest();
    } catch (const std::exception &exception) {
        // A standard exception becomes a failure naming its demangled type, with what() as the
        // reason.
        const ZrError underlying(ZRHTTPRequestErrorDomain, ZRUnhandledExceptionError, exceptionName(exception));
        failWithError(ZrError(ZRHTTPRequestErrorDomain, ZRUnhandledExceptionError, exceptionName(exception),
                              underlying, QString::fromLocal8Bit(exception.what())));
    }
}

void ZRHTTPRequest::markAsFinished()
{
    // Keeps the request alive after m_self is released below.
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    stopStatusTimer();
    destroyReadStream();
    m_request.reset();
    m_requestAuthentication.clear();
    m_proxyAuthentication.clear();
    setInProgress(false);
    setFinished();
    QSharedPointer<ZRHTTPRequest> self;
    {
        QMutexLocker locker(&m_cancelledLock);
        // Taken under the lock, released outside it.
        self.swap(m_self);
    }
    if (self)
        ZrRunLoop::performOnMainThread([self] {});
}

// Cancelling and failing.

bool ZRHTTPRequest::isCancelled() const
{
    // Set under the lock, read without it: queues ask every waiting request.
    return m_cancelled;
}

void ZRHTTPRequest::cancel()
{
    // Cancelling runs on the thread that drives the request, in turn with its other work.
    performOnRequestThread([this] { cancelOnRequestThread(); });
}

void ZRHTTPRequest::performOnRequestThread(const std::function<void()> &function)
{
    std::shared_ptr<ZrRunLoop> loop;
    {
        QMutexLocker locker(&m_cancelledLock);
        loop = m_runLoop.lock();
    }
    // A request being driven is served on its own thread; one that never ran, on the network thread.
    if (!loop)
        loop = networkRunLoop();
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    QPointer<ZRHTTPRequest> guard(this);
    // keep holds the request until the task runs; guard skips it if the object is gone.
    loop->perform([guard, keep, function] {
        if (guard)
            function();
    });
}

void ZRHTTPRequest::cancelOnRequestThread()
{
    QMutexLocker locker(&m_cancelledLock);
    // A second cancel, or one after completion, does nothing.
    if (m_cancelled || complete())
        return;
    // Failed before m_cancelled is set, as failWithError returns early for a cancelled request and
    // would report nothing.
    failWithError(zrRequestError(ZRRequestCancelledErrorType, "The request was cancelled"));
    setComplete(true);
    cancelLoad();
    m_cancelled = true;
    // The base operation is cancelled last.
    ZrOperation::cancel();
}

void ZRHTTPRequest::clearDelegatesAndCancel()
{
    {
        QMutexLocker locker(&m_cancelledLock);
        // Cleared under the lock so later reports find no receivers.
        m_delegate.clear();
        m_queue.clear();
        m_uploadProgressDelegate.clear();
        m_downloadProgressDelegate.clear();
    }
    releaseBlocksOnMainThread();
    cancel();
}

void ZRHTTPRequest::failWithError(const ZrError &theError)
{
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    setComplete(true);
    // Authentication and redirection errors keep the connection and stream for the next attempt.
    if (theError.code() != ZRAuthenticationErrorType && theError.code() != ZRTooMuchRedirectionErrorType) {
        removeFromConnectionPool();
        destroyReadStream();
    }
    // Only the first error is kept and reported, and none after a cancel.
    if (isCancelled() || !error().isNull())
        return;
    ZRCacheDelegate *cache = downloadCache();
    // With policy bit 64 and usable cached data, the cached response replaces the failure.
    if (cache && (cachePolicy() & 64) && cache->canUseCachedDataForRequest(this)) {
        useDataFromCache();
        return;
    }
    setError(theError);
    ZRHTTPRequest *main = mainRequest();
    // The error is copied to the main request, which then reports it.
    if (main)
        main->setError(theError);
    (main ? main : this)->reportFailure();
    // Finished only if still in progress, so a request that never started is not finished twice.
    if (inProgress())
        markAsFinished();
}

// Results.

bool ZRHTTPRequest::isResponseCompressed() const
{
    // A substring test without case, so "x-gzip" counts too.
    return responseHeaderField(QStringLiteral("Content-Encoding")).contains(QLatin1String("gzip"), Qt::CaseInsensitive);
}

QVariantMap ZRHTTPRequest::responseHeaders() const
{
    QMutexLocker locker(&m_propertyLock);
    // The map is built from the received message on first read, then the source is dropped.
    if (m_responseHeaderSource) {
        m_responseHeaders = m_responseHeaderSource->allHeaderFields();
        m_responseHeaderSource.clear();
    }
    return m_responseHeaders;
}

void ZRHTTPRequest::setResponseHeaders(const QVariantMap &headers)
{
    QMutexLocker locker(&m_propertyLock);
    m_responseHeaders = headers;
    // The source is dropped so it cannot later override the headers set here.
    m_responseHeaderSource.clear();
}

QByteArray ZRHTTPRequest::responseData() const
{
    const QByteArray raw = rawResponseData();
    // Inflated anew on each call; a failed inflation gives empty data.
    if (isResponseCompressed() && shouldWaitToInflateCompressedResponses())
        return ZRDataDecompressor::uncompressData(raw);
    return raw;
}

QString ZRHTTPRequest::responseString() const
{
    const QByteArray data = responseData();
    // Null data gives a null string; empty data gives an empty one.
    if (data.isNull())
        return QString();
    QTextCodec *codec = QTextCodec::codecForMib(responseEncoding());
    if (!codec)
        codec = QTextCodec::codecForMib(ISOLatin1Encoding);
    return codec->toUnicode(data);
}

// Properties with behaviour of their own.

QUrl ZRHTTPRequest::url() const
{
    QMutexLocker locker(&m_cancelledLock);
    return m_url;
}

void ZRHTTPRequest::setURL(const QUrl &newURL)
{
    QMutexLocker locker(&m_cancelledLock);
    // Setting the same URL keeps everything; a new one drops the message, authentication and
    // redirect URL.
    if (newURL == m_url)
        return;
    m_url = newURL;
    m_request.reset();
    m_requestAuthentication.clear();
    m_proxyAuthentication.clear();
    setRedirectURL(QUrl());
}

QString ZRHTTPRequest::requestMethod() const
{
    QMutexLocker locker(&m_cancelledLock);
    return m_requestMethod;
}

void ZRHTTPRequest::setRequestMethod(const QString &newRequestMethod)
{
    QMutexLocker locker(&m_cancelledLock);
    if (m_requestMethod == newRequestMethod)
        return;
    m_requestMethod = newRequestMethod;
    // POST, PUT or a body turns persistent connections off.
    if (newRequestMethod == "POST" || newRequestMethod == "PUT" || !postBody().isEmpty()
        || !bodyFilePath().isEmpty())
        setShouldAttemptPersistentConnection(false);
}

QObject *ZRHTTPRequest::delegate() const
{
    QMutexLocker locker(&m_cancelledLock);
    return m_delegate.data();
}

void ZRHTTPRequest::setDelegate(QObject *newDelegate)
{
    QMutexLocker locker(&m_cancelledLock);
    m_delegate = newDelegate;
}

QObject *ZRHTTPRequest::queue() const
{
    QMutexLocker locker(&m_cancelledLock);
    return m_queue.data();
}

void ZRHTTPRequest::setQueue(QObject *newQueue)
{
    QMutexLocker locker(&m_cancelledLock);
    m_queue = newQueue;
}

ZRHTTPRequest *ZRHTTPRequest::mainRequest() const
{
    QMutexLocker locker(&m_propertyLock);
    return m_mainRequest.data();
}

void ZRHTTPRequest::setMainRequest(ZRHTTPRequest *request)
{
    QMutexLocker locker(&m_propertyLock);
    m_mainRequest = request;
}

ZRCacheDelegate *ZRHTTPRequest::downloadCache() const
{
    QMutexLocker locker(&m_propertyLock);
    return m_downloadCache.data();
}

void ZRHTTPRequest::setDownloadCache(ZRCacheDelegate *cache)
{
    QMutexLocker locker(&m_propertyLock);
    m_downloadCache = cache;
}

struct ZRHTTPRequest::ClientIdentity
{
    QSslCertificate certificate;
    QSslKey key;
};

void ZRHTTPRequest::setClientCertificateIdentity(const QSslCertificate &certificate, const QSslKey &key)
{
    QMutexLocker locker(&m_propertyLock);
    // Certificate and key are stored as one immutable pair, so they are always read together.
    m_clientIdentity = std::make_shared<const ClientIdentity>(ClientIdentity{certificate, key});
}

QSslCertificate ZRHTTPRequest::clientCertificate() const
{
    QMutexLocker locker(&m_propertyLock);
    return m_clientIdentity ? m_clientIdentity->certificate : QSslCertificate();
}

QSslKey ZRHTTPRequest::clientKey() const
{
    QMutexLocker locker(&m_propertyLock);
    return m_clientIdentity ? m_clientIdentity->key : QSslKey();
}

// Blocks.

void ZRHTTPRequest::setStartedBlock(const Block &block)
{
    QMutexLocker locker(&m_propertyLock);
    m_startedBlock = block;
}

void ZRHTTPRequest::setHeadersReceivedBlock(const HeadersBlock &block)
{
    QMutexLocker locker(&m_propertyLock);
    m_headersReceivedBlock = block;
}

void ZRHTTPRequest::setCompletionBlock(const Block &block)
{
    QMutexLocker locker(&m_propertyLock);
    m_completionBlock = block;
}

void ZRHTTPRequest::setFailedBlock(const Block &block)
{
    QMutexLocker locker(&m_propertyLock);
    m_failureBlock = block;
}

void ZRHTTPRequest::setBytesReceivedBlock(const ProgressBlock &block)
{
    QMutexLocker locker(&m_propertyLock);
    m_bytesReceivedBlock = block;
}

void ZRHTTPRequest::setBytesSentBlock(const ProgressBlock &block)
{
    QMutexLocker locker(&m_propertyLock);
    m_bytesSentBlock = block;
}

void ZRHTTPRequest::setDownloadSizeIncrementedBlock(const SizeBlock &block)
{
    QMutexLocker locker(&m_propertyLock);
    m_downloadSizeIncrementedBlock = block;
}

void ZRHTTPRequest::setUploadSizeIncrementedBlock(const SizeBlock &block)
{
    QMutexLocker locker(&m_propertyLock);
    m_uploadSizeIncrementedBlock = block;
}

void ZRHTTPRequest::setDataReceivedBlock(const DataBlock &block)
{
    QMutexLocker locker(&m_propertyLock);
    m_dataReceivedBlock = block;
}

void ZRHTTPRequest::setAuthenticationNeededBlock(const Block &block)
{
    QMutexLocker locker(&m_propertyLock);
    m_authenticationNeededBlock = block;
}

void ZRHTTPRequest::setProxyAuthenticationNeededBlock(const Block &block)
{
    QMutexLocker locker(&m_propertyLock);
    m_proxyAuthenticationNeededBlock = block;
}

void ZRHTTPRequest::setRequestRedirectedBlock(const Block &block)
{
    QMutexLocker locker(&m_propertyLock);
    m_requestRedirectedBlock = block;
}

void ZRHTTPRequest::releaseBlocksOnMainThread()
{
    // The blocks may hold the last references to objects that belong to the main thread.
    auto blocks = std::make_shared<std::tuple<Block, HeadersBlock, Block, Block, ProgressBlock, ProgressBlock,
                                              SizeBlock, SizeBlock, DataBlock, Block, Block, Block>>();
    {
        QMutexLocker locker(&m_propertyLock);
        std::swap(std::get<0>(*blocks), m_startedBlock);
        std::swap(std::get<1>(*blocks), m_headersReceivedBlock);
        std::swap(std::get<2>(*blocks), m_completionBlock);
        std::swap(std::get<3>(*blocks), m_failureBlock);
        std::swap(std::get<4>(*blocks), m_bytesReceivedBlock);
        std::swap(std::get<5>(*blocks), m_bytesSentBlock);
        std::swap(std::get<6>(*blocks), m_downloadSizeIncrementedBlock);
        std::swap(std::get<7>(*blocks), m_uploadSizeIncrementedBlock);
        std::swap(std::get<8>(*blocks), m_dataReceivedBlock);
        std::swap(std::get<9>(*blocks), m_authenticationNeededBlock);
        std::swap(std::get<10>(*blocks), m_proxyAuthenticationNeededBlock);
        std::swap(std::get<11>(*blocks), m_requestRedirectedBlock);
    }
    ZrRunLoop::performOnMainThread([blocks] {});
}

// Reports.

void ZRHTTPRequest::report(const QByteArray &delegateSelector, Block ZRHTTPRequest::*block,
                           const char *queueSelector, bool onlyWithoutError)
{
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    QPointer<ZRHTTPRequest> guard(this);
    auto call = [guard, keep, delegateSelector, block, queueSelector, onlyWithoutError] {
        // Checked on the main thread when the call runs, not when it is posted.
        if (!guard || (onlyWithoutError && (!guard->error().isNull() || guard->mainRequest())))
            return;
        ZRHTTPRequest *request = guard.data();
        ZrSelector::call(request->delegate(), delegateSelector, request);
        if (const Block current = request->currentBlock(block))
            current();
        ZrSelector::call(request->queue(), queueSelector, request);
    };
    // A script download reports on its own thread, where its owner waits for it.
    if (isPACFileRequest())
        call();
    else
        ZrRunLoop::performOnMainThread(call);
}

void ZRHTTPRequest::requestStarted()
{
    report(didStartSelector(), &ZRHTTPRequest::m_startedBlock, "requestStarted", true);
}

void ZRHTTPRequest::requestReceivedResponseHeaders(const QSharedPointer<ZrHttpMessage> &header)
{
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    QPointer<ZRHTTPRequest> guard(this);
    // The map is made here, on the main thread, from the header as it was received.
    ZrRunLoop::performOnMainThread([guard, keep, header] {
        // The map is built on the main thread from the shared message.
        if (!guard || !guard->error().isNull() || guard->mainRequest())
            return;
        ZRHTTPRequest *request = guard.data();
        const QVariantMap newResponseHeaders = header->allHeaderFields();
        ZrSelector::call(request->delegate(), request->didReceiveResponseHeadersSelector(), request,
                         newResponseHeaders);
        // Copied under the lock and called outside it, so the block may set blocks itself.
        HeadersBlock block;
        {
            QMutexLocker locker(&request->m_propertyLock);
            block = request->m_headersReceivedBlock;
        }
        if (block)
            block(newResponseHeaders);
        ZrSelector::call(request->queue(), "requestDidReceiveResponseHeaders", request, newResponseHeaders);
    });
}

void ZRHTTPRequest::reportFinished()
{
    report(didFinishSelector(), &ZRHTTPRequest::m_completionBlock, "requestFinished", true);
}

void ZRHTTPRequest::reportFailure()
{
    report(didFailSelector(), &ZRHTTPRequest::m_failureBlock, "requestFailed", false);
}

void ZRHTTPRequest::passOnReceivedData(const QByteArray &data)
{
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    QPointer<ZRHTTPRequest> guard(this);
    // Data reports are sent whether or not an error is set.
    ZrRunLoop::performOnMainThread([guard, keep, data] {
        if (!guard)
            return;
        ZRHTTPRequest *request = guard.data();
        ZrSelector::call(request->delegate(), request->didReceiveDataSelector(), request, data);
        DataBlock block;
        {
            QMutexLocker locker(&request->m_propertyLock);
            block = request->m_dataReceivedBlock;
        }
        if (block)
            block(data);
    });
}

// Class-wide.

ZrOperationQueue *ZRHTTPRequest::sharedQueue()
{
    static ZrOperationQueue *queue = [] {
        ZrOperationQueue *made = new ZrOperationQueue;
        // At most four requests run at once.
        made->setMaxConcurrentOperationCount(4);
        return made;
    }();
    return queue;
}

QThread *ZRHTTPRequest::threadForRequest(ZRHTTPRequest *)
{
    static QThread *thread = [] {
        std::promise<QThread *> found;
        std::future<QThread *> ready = found.get_future();
        // Asks the network thread for its QThread; every request gets that same thread.
        networkRunLoop()->perform([&found] { found.set_value(QThread::currentThread()); });
        return ready.get();
    }();
    return thread;
}

double ZRHTTPRequest::defaultTimeOutSeconds()
{
    QMutexLocker locker(&classState().lock);
    return classState().defaultTimeOutSeconds;
}

void ZRHTTPRequest::setDefaultTimeOutSeconds(double newTimeOutSeconds)
{
    QMutexLocker locker(&classState().lock);
    // Applies only to requests made afterwards.
    classState().defaultTimeOutSeconds = newTimeOutSeconds;
}

ZRCacheDelegate *ZRHTTPRequest::defaultCache()
{
    QMutexLocker locker(&classState().lock);
    return classState().defaultCache.data();
}

void ZRHTTPRequest::setDefaultCache(ZRCacheDelegate *cache)
{
    QMutexLocker locker(&classState().lock);
    classState().defaultCache = cache;
}

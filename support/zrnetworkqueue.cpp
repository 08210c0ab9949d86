/*
 * Runs HTTP requests on an operation queue, four at once unless the limit is changed, and passes
 * each request's start, headers, redirect, end, failure and authentication needs to a delegate
 * through the selectors it holds. A new queue stays suspended until go(), so requests can be added
 * and their sizes counted before any starts. Each request given to addOperation is counted in
 * m_requestsCount, though not the HEAD request it may add; requestFinished and requestFailed lower
 * the count, and reaching zero sends the queue-finished selector. Upload and download totals grow
 * as requests are added, and the bytes reported against them drive the progress indicators.
 */
#include "support/zrnetworkqueue.h"

#include "support/zrhttprequest.h"
#include "support/zrselector.h"

#include <stdexcept>

ZRNetworkQueue::ZRNetworkQueue(QObject *parent) : ZrOperationQueue(parent)
{
    setMaxConcurrentOperationCount(4);
    // Nothing starts until go(), so addOperation can still put a HEAD request ahead of each GET
    // while the queue is suspended.
    setSuspended(true);
}

ZRNetworkQueue::~ZRNetworkQueue()
{
    // No request may call back into a queue that is gone.
    for (const QSharedPointer<ZrOperation> &operation : operations()) {
        // qobject_cast skips any held operation that is not a ZRHTTPRequest.
        if (ZRHTTPRequest *request = qobject_cast<ZRHTTPRequest *>(operation.data()))
            request->setQueue(nullptr);
    }
}

QSharedPointer<ZRNetworkQueue> ZRNetworkQueue::queue()
{
    return QSharedPointer<ZRNetworkQueue>::create();
}

void ZRNetworkQueue::go()
{
    setSuspended(false);
}

void ZRNetworkQueue::reset()
{
    // Cancelled requests that have not started stay held by the queue, because the suspension set
    // below keeps any start pass from running until the queue is resumed.
    cancelAllOperations();
    m_delegate.clear();
    m_uploadProgressDelegate.clear();
    m_downloadProgressDelegate.clear();
    m_requestDidStartSelector.clear();
    m_requestDidReceiveResponseHeadersSelector.clear();
    m_requestDidFailSelector.clear();
    m_requestDidFinishSelector.clear();
    m_queueDidFinishSelector.clear();
    setSuspended(true);
}

void ZRNetworkQueue::cancelAllOperations()
{
    // The progress totals restart from zero while m_requestsCount keeps its value; the base call
    // only marks each held operation cancelled and removes none.
    m_bytesUploadedSoFar = 0;
    m_totalBytesToUpload = 0;
    m_bytesDownloadedSoFar = 0;
    m_totalBytesToDownload = 0;
    ZrOperationQueue::cancelAllOperations();
}

void ZRNetworkQueue::setUploadProgressDelegate(QObject *delegate)
{
    m_uploadProgressDelegate = delegate;
    resetProgressDelegate(delegate);
}

void ZRNetworkQueue::setDownloadProgressDelegate(QObject *delegate)
{
    m_downloadProgressDelegate = delegate;
    resetProgressDelegate(delegate);
}

void ZRNetworkQueue::resetProgressDelegate(QObject *indicator)
{
    // Every request added asks for this: without an indicator the selectors' names are not even made.
    if (!indicator)
        return;
    // The indicator gets a range of 0 to 1 and starts at 0.
    ZRHTTPRequest::performSelector("setMaxValue", indicator, 1.0);
    ZRHTTPRequest::performSelector("setDoubleValue", indicator, 0.0);
}

void ZRNetworkQueue::addOperation(const QSharedPointer<ZrOperation> &operation)
{
    const QSharedPointer<ZRHTTPRequest> request = qSharedPointerDynamicCast<ZRHTTPRequest>(operation);
    // Anything but a ZRHTTPRequest, null included, is refused with an exception before any count
    // changes.
    if (!request)
        throw std::invalid_argument("AttemptToAddInvalidRequest: Attempted to add an object that was not an "
                                    "ZRHTTPRequest to an ZRNetworkQueue");
    // Lowered again in requestFinished or requestFailed.
    ++m_requestsCount;
    if (m_showAccurateProgress) {
        // With accurate progress the body is built first, so postLength is known when the upload
        // total grows.
        request->buildPostBody();
        // Only a GET added before go() gets a HEAD request; once the queue runs, a GET is added
        // alone.
        if (request->requestMethod() == "GET" && isSuspended()) {
            // The size of the answer is asked first, so the totals are known before any body arrives.
            const QSharedPointer<ZRHTTPRequest> head = request->HEADRequest();
            addHEADOperation(head);
            // The dependency keeps the GET out of nextToStart's choice until the HEAD has
            // finished, and that finish triggers a new start pass that can pick the GET.
            request->addDependency(head);
            // The download indicator is reset once for a request that asks for it, then the flag
            // is cleared.
            if (request->shouldResetDownloadProgress()) {
                resetProgressDelegate(m_downloadProgressDelegate);
                request->setShouldResetDownloadProgress(false);
            }
        }
        request->buildPostBody();
        // Example: a POST whose built body is 2048 bytes raises the upload total by 2048.
        requestIncrementUploadSizeBy(nullptr, static_cast<qint64>(request->postLength()));
    } else {
        // Without accurate progress each request adds one unit to both totals, so three added
        // requests make each total 3.
        requestIncrementDownloadSizeBy(nullptr, 1);
        requestIncrementUploadSizeBy(nullptr, 1);
    }
    if (request->shouldResetUploadProgress()) {
        resetProgressDelegate(m_uploadProgressDelegate);
        request->setShouldResetUploadProgress(false);
    }
    request->setShowAccurateProgress(m_showAccurateProgress);
    // From here the request reports its progress and its end back to this queue.
    request->setQueue(this);
    ZrOperationQueue::addOperation(request);
}

void ZRNetworkQueue::addHEADOperation(const QSharedPointer<ZrOperation> &operation)
{
    const QSharedPointer<ZRHTTPRequest> request = qSharedPointerDynamicCast<ZRHTTPRequest>(operation);
    // A non-request is ignored silently here, unlike in addOperation.
    if (!request)
        return;
    request->setRequestMethod("HEAD");
    // Priority 10 is above the default 0, so among waiting operations that may run, a HEAD request
    // is picked first.
    request->setQueuePriority(10);
    // HEAD requests always report accurate progress, whatever the queue's setting.
    request->setShowAccurateProgress(true);
    request->setQueue(this);
    ZrOperationQueue::addOperation(request);
}

QSharedPointer<ZRNetworkQueue> ZRNetworkQueue::copyWithZone() const
{
    // Only the delegate, selectors, indicators and flags are copied; the copy comes from queue(),
    // so it holds no requests and starts suspended.
    QSharedPointer<ZRNetworkQueue> copy = queue();
    copy->m_delegate = m_delegate;
    copy->m_requestDidStartSelector = m_requestDidStartSelector;
    copy->m_requestDidReceiveResponseHeadersSelector = m_requestDidReceiveResponseHeadersSelector;
    copy->m_requestWillRedirectSelector = m_requestWillRedirectSelector;
    copy->m_requestDidFinishSelector = m_requestDidFinishSelector;
    copy->m_requestDidFailSelector = m_requestDidFailSelector;
    copy->m_queueDidFinishSelector = m_queueDidFinishSelector;
    copy->m_uploadProgressDelegate = m_uploadProgressDelegate;
    copy->m_downloadProgressDelegate = m_downloadProgressDelegate;
    copy->m_shouldCancelAllRequestsOnFailure = m_shouldCancelAllRequestsOnFailure;
    copy->m_showAccurateProgress = m_showAccurateProgress;
    copy->m_userInfo = m_userInfo;
    return copy;
}

bool ZRNetworkQueue::respondsToSelector(const QByteArray &selector) const
{
    // The authentication calls count as answered only when the delegate takes a ZRHTTPRequest
    // pointer under that name.
    if (selector == "authenticationNeededForRequest" || selector == "proxyAuthenticationNeededForRequest")
        return ZrSelector::answers<ZRHTTPRequest *>(m_delegate, selector);
    // Redirects are announced only when a selector was set and the delegate answers it with a
    // request and a URL.
    if (selector == "requestWillRedirectToURL")
        return !m_requestWillRedirectSelector.isEmpty()
               && ZrSelector::answers<ZRHTTPRequest *, QUrl>(m_delegate, m_requestWillRedirectSelector);
    // Every other selector counts as answered.
    return true;
}

void ZRNetworkQueue::requestStarted(ZRHTTPRequest *request)
{
    ZrSelector::call(m_delegate.data(), m_requestDidStartSelector, request);
}

void ZRNetworkQueue::requestDidReceiveResponseHeaders(ZRHTTPRequest *request, const QVariantMap &responseHeaders)
{
    ZrSelector::call(m_delegate.data(), m_requestDidReceiveResponseHeadersSelector, request, responseHeaders);
}

void ZRNetworkQueue::requestWillRedirectToURL(ZRHTTPRequest *request, const QUrl &newURL)
{
    ZrSelector::call(m_delegate.data(), m_requestWillRedirectSelector, request, newURL);
}

void ZRNetworkQueue::requestFinished(ZRHTTPRequest *request)
{
    // The queue-finished selector goes out when the last counted request ends, after that
    // request's own selector.
    --m_requestsCount;
    ZrSelector::call(m_delegate.data(), m_requestDidFinishSelector, request);
    if (m_requestsCount == 0)
        ZrSelector::call(m_delegate.data(), m_queueDidFinishSelector, this);
}

void ZRNetworkQueue::requestFailed(ZRHTTPRequest *request)
{
    --m_requestsCount;
    ZrSelector::call(m_delegate.data(), m_requestDidFailSelector, request);
    if (m_requestsCount == 0)
        ZrSelector::call(m_delegate.data(), m_queueDidFinishSelector, this);
    // Remaining requests are cancelled only if counted ones are still outstanding;
    // cancelAllOperations also zeroes the progress totals.
    if (m_shouldCancelAllRequestsOnFailure && m_requestsCount > 0)
        cancelAllOperations();
}

void ZRNetworkQueue::requestDidReceiveBytes(ZRHTTPRequest *, qint64 bytes)
{
    // Each report adds to the running sum, which goes to the indicator with the current total.
    m_bytesDownloadedSoFar += static_cast<quint64>(bytes);
    if (m_downloadProgressDelegate)
        ZRHTTPRequest::updateProgressIndicator(m_downloadProgressDelegate, m_bytesDownloadedSoFar,
                                               m_totalBytesToDownload);
}

void ZRNetworkQueue::requestDidSendBytes(ZRHTTPRequest *, qint64 bytes)
{
    m_bytesUploadedSoFar += static_cast<quint64>(bytes);
    if (m_uploadProgressDelegate)
        ZRHTTPRequest::updateProgressIndicator(m_uploadProgressDelegate, m_bytesUploadedSoFar, m_totalBytesToUpload);
}

void ZRNetworkQueue::requestIncrementDownloadSizeBy(ZRHTTPRequest *, qint64 newLength)
{
    // The totals only grow here; they return to zero only in cancelAllOperations.
    m_totalBytesToDownload += static_cast<quint64>(newLength);
}

void ZRNetworkQueue::requestIncrementUploadSizeBy(ZRHTTPRequest *, qint64 newLength)
{
    m_totalBytesToUpload += static_cast<quint64>(newLength);
}

void ZRNetworkQueue::authenticationNeededForRequest(ZRHTTPRequest *request)
{
    // Sent under a fixed name rather than a stored selector, matching the name respondsToSelector
    // checks.
    ZrSelector::call(m_delegate.data(), "authenticationNeededForRequest", request);
}

void ZRNetworkQueue::proxyAuthenticationNeededForRequest(ZRHTTPRequest *request)
{
    ZrSelector::call(m_delegate.data(), "proxyAuthenticationNeededForRequest", request);
}

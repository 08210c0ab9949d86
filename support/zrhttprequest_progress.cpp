// Bandwidth throttling shared by all requests, and progress reports on the main thread.
#include "support/zrhttprequest.h"

#include "support/zrrunloop.h"
#include "support/zrselector.h"

const unsigned long ZRWWANBandwidthThrottleAmount = 14800;

namespace {

// Process-wide throttling state shared by every request; each field is read and written only with
// lock held. used counts bytes in the current one-second window, which ends at measurementDate;
// samples holds the totals of recent windows and average is their mean; wakeUpTime is when a
// throttled request may read again.
struct Bandwidth
{
    QMutex lock;
    // Zero means no limit: isBandwidthThrottled and throttledReadLength both test for it.
    unsigned long maximum = 0;
    unsigned long used = 0;
    QDateTime measurementDate;
    QList<unsigned long> samples;
    unsigned long average = 0;
    QDateTime wakeUpTime;
};

Bandwidth &bandwidth()
{
    // A function-local static is built on the first call, and C++ runs that construction once even
    // when threads race to it.
    static Bandwidth state;
    return state;
}

// Drops the samples of windows gone by, keeps at most five, and starts a new window.
void recordLocked(Bandwidth &state)
{
    // The caller must hold state.lock. Each time measurementDate lies before now, the window moves
    // one second on and the oldest sample is dropped, so windows that passed without a record cost
    // one sample each. Example: measurementDate 2.5 s behind now with three samples: it moves to
    // 1.5 s behind, 0.5 s behind, then 0.5 s ahead, dropping a sample each time, which empties the
    // list.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (state.used > 0) {
        while (!state.samples.isEmpty()) {
            if (state.measurementDate.isValid() && state.measurementDate < now)
                state.measurementDate = state.measurementDate.addMSecs(1000);
            else if (state.samples.size() < 6)
                break;
            state.samples.removeFirst();
        }
    } else {
        // A window with no bytes clears the history, so the average falls straight to zero instead
        // of fading out.
        state.samples.clear();
    }
    state.samples.append(state.used);
    // The next window ends one second from now, not one second after the old end, and its count
    // restarts at zero.
    state.measurementDate = now.addMSecs(1000);
    state.used = 0;
    // Summed in 64 bits so several large samples cannot wrap; the list is never empty here, since
    // a sample was just appended, so the division is by at least one.
    unsigned long long sum = 0;
    for (unsigned long sample : qAsConst(state.samples))
        sum += sample;
    state.average = static_cast<unsigned long>(sum / static_cast<unsigned long long>(state.samples.size()));
}

} // namespace

unsigned long ZRHTTPRequest::maxBandwidthPerSecond()
{
    QMutexLocker locker(&bandwidth().lock);
    return bandwidth().maximum;
}

void ZRHTTPRequest::setMaxBandwidthPerSecond(unsigned long bytes)
{
    QMutexLocker locker(&bandwidth().lock);
    bandwidth().maximum = bytes;
}

bool ZRHTTPRequest::isBandwidthThrottled()
{
    QMutexLocker locker(&bandwidth().lock);
    return bandwidth().maximum != 0;
}

// Adds to the current window only; measureBandwidthUsage or recordBandwidthUsage closes the window
// and moves the count into samples.
void ZRHTTPRequest::incrementBandwidthUsedInLastSecond(unsigned long bytes)
{
    QMutexLocker locker(&bandwidth().lock);
    bandwidth().used += bytes;
}

void ZRHTTPRequest::measureBandwidthUsage()
{
    QMutexLocker locker(&bandwidth().lock);
    Bandwidth &state = bandwidth();
    // A new window starts when none has begun or the current one has ended; that resets used to
    // zero, so the overuse check below can only fire while a window is still open.
    if (!state.measurementDate.isValid() || state.measurementDate <= QDateTime::currentDateTimeUtc())
        recordLocked(state);
    // Example: maximum 10000, used 15000: over is 0.5, so the wake-up time is 500 ms after the
    // window's end. wakeUpTime keeps its old value when the limit is not exceeded.
    if (state.maximum > 0 && state.used > state.maximum) {
        // Overuse is paid back with proportionally longer sleep.
        const double over = static_cast<double>(state.used - state.maximum) / state.maximum;
        state.wakeUpTime = state.measurementDate.addMSecs(static_cast<qint64>(over * 1000));
    }
}

void ZRHTTPRequest::recordBandwidthUsage()
{
    QMutexLocker locker(&bandwidth().lock);
    // Closes the window at once, whether or not it has ended.
    recordLocked(bandwidth());
}

unsigned long ZRHTTPRequest::averageBandwidthUsedPerSecond()
{
    QMutexLocker locker(&bandwidth().lock);
    return bandwidth().average;
}

unsigned long ZRHTTPRequest::maxUploadReadLength()
{
    QMutexLocker locker(&bandwidth().lock);
    Bandwidth &state = bandwidth();
    // A read may take a quarter of the per-second limit, cut down to what is left of it. Example:
    // maximum 8000, used 7000: a quarter is 2000, but 7000 + 2000 exceeds 8000, so 1000; with used
    // at or above 8000 the allowance is 0.
    unsigned long allowance = state.maximum / 4;
    if (state.used + allowance > state.maximum)
        allowance = state.used >= state.maximum ? 0 : state.maximum - state.used;
    // With room left in a still-open window the allowance is returned as is; otherwise the wake-up
    // time becomes the window's end, so the caller waits for a new window, and the allowance is
    // still returned.
    if (allowance > 0 && state.measurementDate.isValid() && state.measurementDate > QDateTime::currentDateTimeUtc())
        return allowance;
    state.wakeUpTime = state.measurementDate;
    return allowance;
}

QRecursiveMutex &ZRHTTPRequest::progressLock()
{
    // Recursive, so a thread holding it may lock it again; handleStreamComplete holds it around
    // updateProgressIndicators.
    static QRecursiveMutex lock;
    return lock;
}

qint64 ZRHTTPRequest::throttledReadLength(qint64 size)
{
    QMutexLocker locker(&bandwidth().lock);
    const Bandwidth &state = bandwidth();
    if (state.maximum == 0)
        return size;
    // A quarter of what is left of this second's allowance, never less than a byte.
    const qint64 remaining = static_cast<qint64>(state.maximum) - static_cast<qint64>(state.used);
    // Example: maximum 16000, used 4000, size 16384: remaining 12000, a quarter is 3000, so 3000
    // is read. Remaining 3 gives 0, raised to 1; used above maximum also gives 1, so a read always
    // makes some progress.
    return remaining < 0 ? 1 : qMax<qint64>(1, qMin(remaining / 4, size));
}

QDateTime ZRHTTPRequest::bandwidthMeasurementDate()
{
    QMutexLocker locker(&bandwidth().lock);
    return bandwidth().measurementDate;
}

QDateTime ZRHTTPRequest::throttleWakeUpTime()
{
    QMutexLocker locker(&bandwidth().lock);
    return bandwidth().wakeUpTime;
}

void ZRHTTPRequest::performThrottling()
{
    if (!m_readStream)
        return;
    // Measuring first makes the wake-up time reflect the window that just closed or is still open.
    measureBandwidthUsage();
    if (isBandwidthThrottled()) {
        const QDateTime wakeUp = throttleWakeUpTime();
        // No wake-up time has been set yet, so scheduling is left as it is.
        if (!wakeUp.isValid())
            return;
        // A request asleep for throttling is unscheduled, so it neither reads nor times out.
        if (wakeUp > QDateTime::currentDateTimeUtc())
            unscheduleReadStream();
        else
            scheduleReadStream();
    } else {
        // Unthrottled requests are always rescheduled, which also undoes an unschedule made while
        // a limit was set.
        scheduleReadStream();
    }
}

// Example: 512 of 2048 bytes sends 0.25. The fraction is computed on the calling thread; only the
// call to the indicator is queued to the main thread.
void ZRHTTPRequest::updateProgressIndicator(QObject *indicator, quint64 progress, quint64 total)
{
    // An empty body has nothing to measure: it counts as no progress, never as NaN.
    const double fraction = total == 0 ? 0.0 : static_cast<double>(progress) / static_cast<double>(total);
    // Watched with QPointer because the indicator may be destroyed before the queued call runs;
    // the call is then skipped.
    QPointer<QObject> target(indicator);
    ZrRunLoop::performOnMainThread([target, fraction] {
        QMutexLocker locker(&progressLock());
        if (target)
            ZrSelector::call(target.data(), "setDoubleValue", fraction);
    });
}

// Progress of one request.

QObject *ZRHTTPRequest::reportTarget(ReportTarget target) const
{
    // The targets are read under m_cancelledLock, the lock the delegate setters assign under, so a
    // reader never sees a half-done assignment.
    QMutexLocker locker(&m_cancelledLock);
    switch (target) {
    case ReportTarget::Delegate:
        return m_delegate.data();
    case ReportTarget::Queue:
        return m_queue.data();
    case ReportTarget::UploadProgress:
        return m_uploadProgressDelegate.data();
    case ReportTarget::DownloadProgress:
        return m_downloadProgressDelegate.data();
    }
    // Reached only for a value outside the four listed.
    return nullptr;
}

void ZRHTTPRequest::reportProgress(const QByteArray &selector, ReportTarget indicator,
                                   ProgressBlock ZRHTTPRequest::*block, qint64 step, quint64 progress, quint64 total)
{
    // The strong reference keeps the request alive until the queued call has run.
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    QPointer<ZRHTTPRequest> guard(this);
    // Runs on the main thread in fixed order: the queue, the target of the given kind, that
    // target's fraction, then the request's block. guard is tested before each step because each
    // step calls outside code.
    ZrRunLoop::performOnMainThread([guard, keep, selector, indicator, block, step, progress, total] {
        if (guard)
            ZrSelector::call(guard->reportTarget(ReportTarget::Queue), selector, guard.data(), step);
        if (guard)
            ZrSelector::call(guard->reportTarget(indicator), selector, guard.data(), step);
        if (guard) {
            if (QObject *target = guard->reportTarget(indicator))
                updateProgressIndicator(target, progress, total);
        }
        if (!guard)
            return;
        // currentBlock reads the member named by the pointer when the call runs, so a block set
        // after the report was queued is the one called.
        if (const ProgressBlock current = guard->currentBlock(block))
            current(step, total);
    });
}

// length may be negative to shrink a total, as openDownloadFiles and updateUploadProgress do.
void ZRHTTPRequest::reportSizeIncrement(const QByteArray &selector, ReportTarget indicator,
                                        SizeBlock ZRHTTPRequest::*block, qint64 length)
{
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    QPointer<ZRHTTPRequest> guard(this);
    ZrRunLoop::performOnMainThread([guard, keep, selector, indicator, block, length] {
        if (guard)
            ZrSelector::call(guard->reportTarget(ReportTarget::Queue), selector, guard.data(), length);
        if (guard)
            ZrSelector::call(guard->reportTarget(indicator), selector, guard.data(), length);
        if (!guard)
            return;
        if (const SizeBlock current = guard->currentBlock(block))
            current(length);
    });
}

void ZRHTTPRequest::resetProgressIndicators(bool upload, bool download)
{
    const QSharedPointer<ZRHTTPRequest> keep = retainSelf();
    QPointer<ZRHTTPRequest> guard(this);
    ZrRunLoop::performOnMainThread([guard, keep, upload, download] {
        if (!guard)
            return;
        // Progress 0 of 1 sends a fraction of exactly 0.
        if (QObject *indicator = upload ? guard->reportTarget(ReportTarget::UploadProgress) : nullptr)
            updateProgressIndicator(indicator, 0, 1);
        if (!guard)
            return;
        if (QObject *indicator = download ? guard->reportTarget(ReportTarget::DownloadProgress) : nullptr)
            updateProgressIndicator(indicator, 0, 1);
    });
}

void ZRHTTPRequest::updateProgressIndicators()
{
    // With accurate progress every call reports. Otherwise a report is made only once the request
    // is complete and before updatedProgress is set, so the single step of 1 goes out once.
    if (!showAccurateProgress() && (!complete() || updatedProgress()))
        return;
    updateUploadProgress();
    updateDownloadProgress();
}

void ZRHTTPRequest::updateDownloadProgress()
{
    if (mainRequest() || !hasResponseHeaders() || needsRedirect() || (contentLength() == 0 && !complete()))
        return;
    // Bytes from an earlier partial download count as done, so a resumed download starts part way.
    const quint64 soFar = totalBytesRead() + partialDownloadSize();
    qint64 step;
    // Example: 1000 bytes from a partial download, 3000 read, last report at 3500: soFar is 4000,
    // the step 500, the total contentLength + 1000. Without accurate progress or a length, one
    // step of 1 is sent and flagged so it is not repeated.
    if (!showAccurateProgress() || contentLength() == 0) {
        step = 1;
        setUpdatedProgress(true);
    } else {
        step = static_cast<qint64>(soFar - lastBytesRead());
    }
    if (step == 0)
        return;
    const quint64 total = contentLength() + partialDownloadSize();
    reportProgress(QByteArrayLiteral("requestDidReceiveBytes"), ReportTarget::DownloadProgress,
                   &ZRHTTPRequest::m_bytesReceivedBlock, step, soFar, total);
    // Stored so the next call reports only the new bytes.
    setLastBytesRead(soFar);
}

void ZRHTTPRequest::updateUploadProgress()
{
    if (mainRequest() || isCancelled() || totalBytesSent() == 0)
        return;
    // The first count below the body's length is what the transport took at once.
    if (uploadBufferSize() == 0 && totalBytesSent() < postLength()) {
        // Example: body 100000, first count 32768: the buffer size becomes 32768, the upload total
        // shrinks by 32768, and progress is then sent minus 32768 out of 67232.
        setUploadBufferSize(totalBytesSent());
        incrementUploadSizeBy(-static_cast<qint64>(uploadBufferSize()));
    }
    qint64 step;
    if (showAccurateProgress()) {
        // Nothing is reported while only that first buffered part has gone out.
        if (lastBytesSent() == 0 && totalBytesSent() < postLength())
            return;
        step = static_cast<qint64>(totalBytesSent() - lastBytesSent());
        if (step == 0)
            return;
    } else {
        step = 1;
        setUpdatedProgress(true);
    }
    reportProgress(QByteArrayLiteral("requestDidSendBytes"), ReportTarget::UploadProgress,
                   &ZRHTTPRequest::m_bytesSentBlock, step, totalBytesSent() - uploadBufferSize(),
                   postLength() - uploadBufferSize());
}

void ZRHTTPRequest::incrementDownloadSizeBy(qint64 length)
{
    reportSizeIncrement(QByteArrayLiteral("requestIncrementDownloadSizeBy"), ReportTarget::DownloadProgress,
                        &ZRHTTPRequest::m_downloadSizeIncrementedBlock, length);
}

void ZRHTTPRequest::incrementUploadSizeBy(qint64 length)
{
    reportSizeIncrement(QByteArrayLiteral("requestIncrementUploadSizeBy"), ReportTarget::UploadProgress,
                        &ZRHTTPRequest::m_uploadSizeIncrementedBlock, length);
}

void ZRHTTPRequest::removeUploadProgressSoFar()
{
    // Minus the bytes sent so far, with progress 0, sets the indicator back to empty and lets the
    // queue and delegate subtract what they counted.
    const qint64 step = -static_cast<qint64>(totalBytesSent());
    reportProgress(QByteArrayLiteral("requestDidSendBytes"), ReportTarget::UploadProgress,
                   &ZRHTTPRequest::m_bytesSentBlock, step, 0, postLength());
}

QObject *ZRHTTPRequest::uploadProgressDelegate() const
{
    return reportTarget(ReportTarget::UploadProgress);
}

void ZRHTTPRequest::setUploadProgressDelegate(QObject *newDelegate)
{
    {
        QMutexLocker locker(&m_cancelledLock);
        // Assigned under m_cancelledLock to pair with reportTarget; the maximum is sent after the
        // lock is released.
        m_uploadProgressDelegate = newDelegate;
    }
    sendMaxValue(newDelegate);
}

QObject *ZRHTTPRequest::downloadProgressDelegate() const
{
    return reportTarget(ReportTarget::DownloadProgress);
}

void ZRHTTPRequest::setDownloadProgressDelegate(QObject *newDelegate)
{
    {
        QMutexLocker locker(&m_cancelledLock);
        m_downloadProgressDelegate = newDelegate;
    }
    sendMaxValue(newDelegate);
}

void ZRHTTPRequest::sendMaxValue(QObject *indicator)
{
    // A maximum of 1.0 matches the 0 to 1 fractions that updateProgressIndicator sends.
    performSelector("setMaxValue", indicator, 1.0);
}

void ZRHTTPRequest::performSelector(const QByteArray &selector, QObject *target, double value)
{
    // A null indicator gets nothing; a target destroyed before the queued call runs is skipped.
    if (!target)
        return;
    QPointer<QObject> guard(target);
    ZrRunLoop::performOnMainThread([guard, selector, value] {
        if (guard)
            ZrSelector::call(guard.data(), selector, value);
    });
}

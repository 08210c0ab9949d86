/*
 * Carries out the operation's life: start() runs main() unless the operation is cancelled, and
 * every path ends in setFinished(), which marks it finished once and hands the end to the finish
 * handler.
 */
#include "support/zroperation.h"

ZrOperation::ZrOperation(QObject *parent) : QObject(parent)
{
}

void ZrOperation::start()
{
    // A cancelled operation skips main() but still finishes, so its queue frees its place and
    // dependants become ready.
    if (!isCancelled()) {
        setExecuting(true);
        main();
        setExecuting(false);
    }
    setFinished();
}

void ZrOperation::cancel()
{
    m_cancelled = true;
}

bool ZrOperation::isCancelled() const
{
    return m_cancelled;
}

bool ZrOperation::isExecuting() const
{
    return m_executing;
}

bool ZrOperation::isFinished() const
{
    return m_finished;
}

bool ZrOperation::isReady() const
{
    QMutexLocker locker(&m_dependencyLock);
    for (const QSharedPointer<ZrOperation> &operation : m_dependencies) {
        if (!operation->isFinished())
            return false;
    }
    return true;
}

void ZrOperation::setQueuePriority(int priority)
{
    m_priority = priority;
}

void ZrOperation::addDependency(const QSharedPointer<ZrOperation> &operation)
{
    QMutexLocker locker(&m_dependencyLock);
    if (operation && operation.data() != this && !m_dependencies.contains(operation))
        m_dependencies.append(operation);
}

QList<QSharedPointer<ZrOperation>> ZrOperation::dependencies() const
{
    QMutexLocker locker(&m_dependencyLock);
    return m_dependencies;
}

void ZrOperation::setExecuting(bool executing)
{
    m_executing = executing;
}

void ZrOperation::setFinishHandler(std::function<void()> handler)
{
    QMutexLocker locker(&m_finishHandlerLock);
    m_finishHandler = std::move(handler);
}

void ZrOperation::setFinished()
{
    // Only the first call continues, so the handler runs at most once.
    if (m_finished.exchange(true))
        return;
    m_executing = false;
    std::function<void()> handler;
    {
        QMutexLocker locker(&m_finishHandlerLock);
        // The handler is taken out under the lock and run after the lock is released, so it can
        // call back into this operation or a queue without m_finishHandlerLock held.
        handler.swap(m_finishHandler);
    }
    if (handler)
        handler();
}

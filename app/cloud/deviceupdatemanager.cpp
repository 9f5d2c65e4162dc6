#include "cloud/deviceupdatemanager.h"

#include <algorithm>

DeviceUpdateManager::DeviceUpdateManager(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<UpdateTaskPtr>("UpdateTaskPtr");
}

int DeviceUpdateManager::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tasks.size();
}

QList<UpdateTaskPtr> DeviceUpdateManager::tasks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tasks;
}

void DeviceUpdateManager::markStarted(const UpdateTaskPtr& tsk)
{
    if (!tsk)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    tsk->started = true;
}

UpdateTask DeviceUpdateManager::copyOf(const UpdateTaskPtr& tsk) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return tsk ? *tsk : UpdateTask(QString(), 0, QString(), QString());
}

int DeviceUpdateManager::addTask(UpdateTaskPtr tsk)
{
    if (!tsk)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const UpdateTaskPtr& queued : qAsConst(m_tasks)) {
        if (queued->sn != tsk->sn)
            continue;
        if (queued->dst == tsk->dst)
            return 1;
        // Only an order that has not reached its device yet can take more units.
        if (queued->url == tsk->url && !queued->started) {
            queued->dst |= tsk->dst;
            return 0;
        }
    }
    m_tasks.append(std::move(tsk));
    return 0;
}

void DeviceUpdateManager::removeTask(QString sn, int dst)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        UpdateTask& t = **it;
        if (t.sn != sn) {
            ++it;
            continue;
        }
        if (dst == 0 || t.dst == dst) {
            it = m_tasks.erase(it);
            continue;
        }
        // A running merged upgrade that finished some of its units: those
        // units are done, so they leave the task and are never flashed again.
        if (t.started && (t.dst & dst) == dst) {
            t.dst &= ~dst;
            if (t.dst == 0) {
                it = m_tasks.erase(it);
                continue;
            }
        }
        ++it;
    }
}

void DeviceUpdateManager::removeTask(QString sn)
{
    removeTask(std::move(sn), 0);
}

void DeviceUpdateManager::sort()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::stable_sort(m_tasks.begin(), m_tasks.end(),
                     [](const UpdateTaskPtr& a, const UpdateTaskPtr& b) { return a->dst < b->dst; });
}

UpdateTaskPtr DeviceUpdateManager::getTask(QString sn, int dst)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const UpdateTaskPtr& t : qAsConst(m_tasks))
        if (t->sn == sn && (dst == 0 || (t->dst & dst) != 0))
            return t;
    return {};
}

UpdateTaskPtr DeviceUpdateManager::getTask(QString sn)
{
    return getTask(std::move(sn), 0);
}

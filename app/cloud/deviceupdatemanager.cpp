/*
 * Keeps queued upgrade orders as a hash of per-serial lists, with m_count tracking their total,
 * behind one mutex that every public method takes. placeOf decides whether a new order duplicates
 * a queued one, merges into one, is appended, or finds no room, and addTask carries that decision
 * out. place gives each task its position across all serial numbers, and order identifies a task
 * so its end can remove exactly that task. sort renumbers the places by destination, so tasks()
 * and each per-serial list read in the same order.
 */
#include "cloud/deviceupdatemanager.h"

#include <algorithm>

namespace {
// Ascending place, which rebuilds the global order from the per-serial lists.
bool byPlace(const UpdateTaskPtr& a, const UpdateTaskPtr& b)
{
    return a->place < b->place;
}
}  // namespace

DeviceUpdateManager::DeviceUpdateManager(QObject* parent) : QObject(parent)
{
    // Registered so shared task pointers can travel in queued signal-slot connections.
    qRegisterMetaType<UpdateTaskPtr>("UpdateTaskPtr");
}

int DeviceUpdateManager::count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

QList<UpdateTaskPtr> DeviceUpdateManager::tasks() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<UpdateTaskPtr> all;
    all.reserve(m_count);
    for (const QList<UpdateTaskPtr>& list : m_bySerial)
        all.append(list);
    std::sort(all.begin(), all.end(), byPlace);
    return all;
}

QList<UpdateTask> DeviceUpdateManager::tasksOf(const QString& sn) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<UpdateTask> out;
    const auto it = m_bySerial.constFind(sn);
    if (it != m_bySerial.constEnd())
        for (const UpdateTaskPtr& t : *it)
            out.append(*t);
    return out;
}

DeviceUpdateManager::Place DeviceUpdateManager::placeOf(const QString& sn, int dst, const QString& url, bool here,
                                                         UpdateTaskPtr* into, bool held) const
{
    const auto it = m_bySerial.constFind(sn);
    const int ofSerial = it == m_bySerial.constEnd() ? 0 : it->size();
    if (it != m_bySerial.constEnd()) {
        for (const UpdateTaskPtr& queued : *it) {
            // An exact destination match is a duplicate whatever the package, and it is checked
            // before merging. For example, a queued dst 3 makes a new dst 3 a duplicate, even for
            // another url.
            if (queued->dst == dst)
                return Place::Duplicate;
            // Only an order that has not reached its device yet can take
            // more units, and only of its own kind: held units and rows
            // kept as rows do not mix.
            if (queued->url == url && !queued->started && queued->held.isEmpty() == !held) {
                if (into)
                    *into = queued;
                return Place::Merge;
            }
        }
    }
    // Merges and duplicates return before this point, so they pass even when the queue is full.
    // The per-serial cap always applies; the total cap only when the device is not here. For
    // example, with 512 orders for absent devices, a plugged device with 2 orders still gets its
    // order appended.
    if (ofSerial >= kMaxPerSerial || (!here && m_count >= kMaxTasks))
        return Place::Full;
    return Place::Append;
}

QString DeviceUpdateManager::refusal(const QString& sn, int dst, const QString& url, bool here) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (placeOf(sn, dst, url, here, nullptr) != Place::Full)
        return QString();
    const auto it = m_bySerial.constFind(sn);
    // Tells the caller which of the two limits refused the order.
    if (it != m_bySerial.constEnd() && it->size() >= kMaxPerSerial)
        return QStringLiteral("%1 orders for this device are queued already").arg(kMaxPerSerial);
    return QStringLiteral("the upgrade queue is full (%1 orders for devices that are not here)").arg(kMaxTasks);
}

void DeviceUpdateManager::markStarted(const UpdateTaskPtr& tsk)
{
    if (!tsk)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set under the lock, because placeOf reads started on other threads when deciding whether to
    // merge.
    tsk->started = true;
}

UpdateTask DeviceUpdateManager::copyOf(const UpdateTaskPtr& tsk) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A null pointer yields an empty task with destination 0.
    return tsk ? *tsk : UpdateTask(QString(), 0, QString(), QString());
}

HeldUnits DeviceUpdateManager::heldOf(quint64 order) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const QList<UpdateTaskPtr>& list : m_bySerial)
        for (const UpdateTaskPtr& t : list)
            if (t->order == order)
                return t->held;
    return {};
}

int DeviceUpdateManager::addTask(UpdateTaskPtr tsk)
{
    return addTask(std::move(tsk), false);
}

int DeviceUpdateManager::addTask(UpdateTaskPtr tsk, bool here)
{
    if (!tsk)
        return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    UpdateTaskPtr into;
    switch (placeOf(tsk->sn, tsk->dst, tsk->url, here, &into, !tsk->held.isEmpty())) {
    case Place::Duplicate:
        return 1;
    case Place::Merge:
        // Merging ORs the destination bits: queued 0x1 plus new 0x4 gives 0x5. Held units are
        // added without repeats, and the new task itself is not stored.
        into->dst |= tsk->dst;
        for (const HeldUnit& u : qAsConst(tsk->held))
            if (!into->held.contains(u))
                into->held.append(u);
        return 0;
    case Place::Full:
        return kFull;
    case Place::Append:
        break;
    }
    // Place and order are given only on append, so a merged order shares the number of the task it
    // joined.
    tsk->place = m_nextPlace++;
    tsk->order = m_nextOrder++;
    m_bySerial[tsk->sn].append(std::move(tsk));
    ++m_count;
    return 0;
}

void DeviceUpdateManager::removeOrder(quint64 order)
{
    if (order == 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto found = m_bySerial.begin(); found != m_bySerial.end(); ++found) {
        QList<UpdateTaskPtr>& list = *found;
        for (int i = 0; i < list.size(); ++i) {
            if (list[i]->order != order)
                continue;
            list.removeAt(i);
            --m_count;
            // An emptied serial entry is erased, so the per-serial count placeOf reads starts
            // again at 0. The return follows at once because erase invalidates the iterator.
            if (list.isEmpty())
                m_bySerial.erase(found);
            return;
        }
    }
}

void DeviceUpdateManager::removeTask(QString sn)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_bySerial.find(sn);
    if (found == m_bySerial.end())
        return;
    m_count -= found->size();
    m_bySerial.erase(found);
}

void DeviceUpdateManager::sort()
{
    // Once per settle delay, not per order.
    std::lock_guard<std::mutex> lock(m_mutex);
    QList<UpdateTaskPtr> all;
    all.reserve(m_count);
    for (const QList<UpdateTaskPtr>& list : qAsConst(m_bySerial))
        all.append(list);
    // Ties on destination keep their earlier place, which makes the unstable std::sort behave as a
    // stable one. For example, dst 2 at place 0 and dst 1 at place 5 become places 1 and 0.
    std::sort(all.begin(), all.end(), [](const UpdateTaskPtr& a, const UpdateTaskPtr& b) {
        return a->dst != b->dst ? a->dst < b->dst : a->place < b->place;
    });
    // Restarting the counter makes later appends follow the renumbered tasks.
    m_nextPlace = 0;
    for (const UpdateTaskPtr& t : all)
        t->place = m_nextPlace++;
    // Each serial's list is re-sorted so it reads in the new global order.
    for (QList<UpdateTaskPtr>& list : m_bySerial)
        std::sort(list.begin(), list.end(), byPlace);
}

UpdateTaskPtr DeviceUpdateManager::getTask(QString sn, int dst)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_bySerial.constFind(sn);
    if (it == m_bySerial.constEnd())
        return {};
    for (const UpdateTaskPtr& t : *it)
        if (dst == 0 || (t->dst & dst) != 0)
            return t;
    return {};
}

UpdateTaskPtr DeviceUpdateManager::getTask(QString sn)
{
    return getTask(std::move(sn), 0);
}

#pragma once
// Remote upgrade orders waiting for their device: one UpdateTask per order,
// merged by serial number and package address. The GUI thread adds, sorts
// and removes; device library threads look tasks up, so every operation
// takes the one lock of the queue. The queue is bounded, per serial number
// and in all, and kept by serial number: an order costs what the orders of
// its own device cost, however many others wait.
#include "heldunits.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>

class UpdateTask
{
public:
    UpdateTask(QString sn, int dst, QString url, QString md5)
        : md5(std::move(md5)), url(std::move(url)), sn(std::move(sn)), dst(dst)
    {
    }

    QString md5;
    QString url;
    QString sn;
    int dst = 0;
    // Who the destination's rows held when the order came (empty when the
    // device's chain was not known then): the order is for these units,
    // wherever they sit when it starts.
    HeldUnits held;
    // Set once the device has been told to flash this task; a later order
    // never merges into an upgrade that already runs.
    bool started = false;
    // Its place in the queue's order (insertion order until sorted).
    qint64 place = 0;
    // Which order it is, for as long as it is queued (given when it is
    // appended; an order merged into it shares it): its upgrade's end
    // removes this task and no other.
    quint64 order = 0;
};
using UpdateTaskPtr = std::shared_ptr<UpdateTask>;
Q_DECLARE_METATYPE(UpdateTaskPtr)

class DeviceUpdateManager : public QObject
{
    Q_OBJECT
public:
    // Orders kept per serial number, and in all for devices that are not
    // here (a flood of those never keeps a plugged device's order out).
    static constexpr int kMaxPerSerial = 16;
    static constexpr int kMaxTasks = 512;
    // addTask's answer for an order the queue has no room for.
    static constexpr int kFull = 2;

    explicit DeviceUpdateManager(QObject* parent = nullptr);

    int count() const;
    // A copy of the queue in its current order (tests, status).
    QList<UpdateTaskPtr> tasks() const;
    // The values of the tasks of sn, in the queue's order.
    QList<UpdateTask> tasksOf(const QString& sn) const;
    // Why an order (sn, dst, url) would not be taken for want of room; empty
    // when it would (merged, already queued, or appended). here: its device
    // is plugged and online.
    QString refusal(const QString& sn, int dst, const QString& url, bool here = false) const;
    int addTask(UpdateTaskPtr tsk, bool here);
    // Marks the task as handed to its device (under the queue's lock).
    void markStarted(const UpdateTaskPtr& tsk);
    // The task's values read under the queue's lock (a merge may change a
    // task that someone holds).
    UpdateTask copyOf(const UpdateTaskPtr& tsk) const;
    // The units of that queued order (empty: none held, or no such order).
    HeldUnits heldOf(quint64 order) const;

public slots:
    // 1 when an order for the same serial number and destination is queued
    // (nothing changes), kFull when the queue has no room for it, else 0:
    // the destination bits are merged into a waiting order for the same
    // package, or the task is appended.
    int addTask(UpdateTaskPtr tsk);
    // Removes the task of that order (its upgrade ended, whatever became of
    // it); another task with the same units stays.
    void removeOrder(quint64 order);
    // Removes every task of sn.
    void removeTask(QString sn);
    // Stable, by ascending destination.
    void sort();
    // The first task of sn sharing a bit with dst (0: any destination).
    UpdateTaskPtr getTask(QString sn, int dst);
    UpdateTaskPtr getTask(QString sn);

private:
    enum class Place { Duplicate, Merge, Append, Full };
    // What adding (sn, dst, url) would do; *into: the task merged into.
    // Under the lock.
    // held: the order holds units (merged only with one that does too).
    Place placeOf(const QString& sn, int dst, const QString& url, bool here, UpdateTaskPtr* into,
                  bool held = false) const;

    // A plain mutex, so that ThreadSanitizer sees it.
    mutable std::mutex m_mutex;
    // Tasks by serial number, each list in the queue's order.
    QHash<QString, QList<UpdateTaskPtr>> m_bySerial;
    int m_count = 0;
    qint64 m_nextPlace = 0;
    quint64 m_nextOrder = 1;
};

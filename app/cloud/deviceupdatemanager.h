#pragma once
// Remote upgrade orders waiting for their device: one UpdateTask per order,
// merged by serial number and package address. The GUI thread adds, sorts
// and removes; device library threads look tasks up, so every operation
// takes the one lock of the queue.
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
    // Set once the device has been told to flash this task; a later order
    // never merges into an upgrade that already runs.
    bool started = false;
};
using UpdateTaskPtr = std::shared_ptr<UpdateTask>;
Q_DECLARE_METATYPE(UpdateTaskPtr)

class DeviceUpdateManager : public QObject
{
    Q_OBJECT
public:
    explicit DeviceUpdateManager(QObject* parent = nullptr);

    int count() const;
    // A copy of the queue in its current order (tests, status).
    QList<UpdateTaskPtr> tasks() const;
    // Marks the task as handed to its device (under the queue's lock).
    void markStarted(const UpdateTaskPtr& tsk);
    // The task's values read under the queue's lock (a merge may change a
    // task that someone holds).
    UpdateTask copyOf(const UpdateTaskPtr& tsk) const;

public slots:
    // 1 when an order for the same serial number and destination is queued
    // (nothing changes), else 0: the destination bits are merged into a
    // waiting order for the same package, or the task is appended.
    int addTask(UpdateTaskPtr tsk);
    // Removes every task of sn whose destination equals dst (0: any). A
    // finished upgrade also clears its bits from a merged task that holds
    // more, so no unit is flashed a second time.
    void removeTask(QString sn, int dst);
    void removeTask(QString sn);
    // Stable, by ascending destination.
    void sort();
    // The first task of sn sharing a bit with dst (0: any destination).
    UpdateTaskPtr getTask(QString sn, int dst);
    UpdateTaskPtr getTask(QString sn);

private:
    // A plain mutex, so that ThreadSanitizer sees it.
    mutable std::mutex m_mutex;
    QList<UpdateTaskPtr> m_tasks;
};

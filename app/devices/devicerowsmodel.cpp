/*
 * Mirrors the device list returned by sourceList as flat rows of a Qt item model, holding each
 * device through a QPointer. Each change is bracketed: startInsert, startRemove or startReset
 * opens one begin step and records the row count, and finish reads the list, applies that step,
 * closes it, then resets the model if the rows still differ from the list. Starting a step while
 * another is open finishes the old one first.
 */
#include "devicerowsmodel.h"

#include "abstractdevice.h"

int DeviceRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

AbstractDevice* DeviceRowsModel::deviceAt(int row) const
{
    // A QPointer reads null once its device is destroyed, so a row in range can still give null.
    return (row >= 0 && row < m_rows.size()) ? m_rows.at(row).data() : nullptr;
}

void DeviceRowsModel::startInsert(int pos)
{
    if (m_step != Step::None)
        finish();
    m_countAtStart = m_rows.size();
    // The position is clamped, so pos 7 on three rows inserts at row 3.
    m_stepRow = qBound(0, pos, m_rows.size());
    m_step = Step::Insert;
    beginInsertRows(QModelIndex(), m_stepRow, m_stepRow);
}

void DeviceRowsModel::startRemove(int row)
{
    if (m_step != Step::None)
        finish();
    m_countAtStart = m_rows.size();
    // A row the views do not have: the closing step only brings the rows up
    // to date.
    if (row < 0 || row >= m_rows.size())
        return;
    m_stepRow = row;
    m_step = Step::Remove;
    beginRemoveRows(QModelIndex(), row, row);
}

void DeviceRowsModel::startReset()
{
    if (m_step != Step::None)
        finish();
    m_countAtStart = m_rows.size();
    m_step = Step::Reset;
    beginResetModel();
}

void DeviceRowsModel::finish()
{
    const QList<AbstractDevice*> now = sourceList();
    const Step step = m_step;
    m_step = Step::None;
    switch (step) {
    case Step::Insert:
        // value() gives null when the list has no entry at that row; the syncTo below then
        // corrects the rows.
        m_rows.insert(m_stepRow, now.value(m_stepRow));
        endInsertRows();
        break;
    case Step::Remove:
        m_rows.removeAt(m_stepRow);
        endRemoveRows();
        break;
    case Step::Reset:
        assign(now);
        endResetModel();
        break;
    case Step::None:
        // With no step open, finish only brings the rows up to date.
        m_countAtStart = m_rows.size();
        break;
    }
    // The list may have moved on since the signal was sent.
    syncTo(now);
    if (m_rows.size() != m_countAtStart)
        rowCountChanged();
}

void DeviceRowsModel::resync()
{
    // An open step is left to its own closing call.
    if (m_step == Step::None)
        finish();
}

void DeviceRowsModel::resetRows()
{
    startReset();
    finish();
}

void DeviceRowsModel::rowChanged(int row, const QVector<int>& roles)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const QModelIndex i = index(row, 0);
    emit dataChanged(i, i, roles);
}

bool DeviceRowsModel::sameAs(const QList<AbstractDevice*>& now) const
{
    if (now.size() != m_rows.size())
        return false;
    for (int i = 0; i < now.size(); ++i)
        if (m_rows.at(i).data() != now.at(i))
            return false;
    return true;
}

void DeviceRowsModel::assign(const QList<AbstractDevice*>& now)
{
    m_rows.clear();
    m_rows.reserve(now.size());
    for (AbstractDevice* d : now)
        m_rows.append(QPointer<AbstractDevice>(d));
}

void DeviceRowsModel::syncTo(const QList<AbstractDevice*>& now)
{
    if (sameAs(now))
        return;
    beginResetModel();
    assign(now);
    endResetModel();
}

// Base of the two device list models: the rows the views see.
//
// The model keeps its own copy of the list's pointers and changes it only
// between the begin and end of a model notification, so the row count never
// changes without one, whatever the source list does meanwhile (its signals
// may arrive queued, after further changes). After each change the copy is
// compared with the source and a difference turns into a model reset.
// Rows hold QPointers: a device deleted under the model reads as an empty row
// until the next notification, never as a dangling pointer.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QVector>

class AbstractDevice;

class DeviceRowsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    // The device at a row as the views know it; null outside the rows or
    // when it was deleted.
    AbstractDevice* deviceAt(int row) const;
    int rows() const { return m_rows.size(); }

    // The list as it is now; empty when there is none.
    virtual QList<AbstractDevice*> sourceList() const = 0;
    // Called after every notification that changed the number of rows.
    virtual void rowCountChanged() {}

    // Notification steps. A step that starts while another is open first
    // closes that one.
    void startInsert(int pos);
    void startRemove(int row);
    void startReset();
    // Closes the open step (or, with none open, brings the rows up to date).
    void finish();
    // Brings the rows up to the list unless a notification is under way.
    void resync();
    // Begin and end of a reset in one go.
    void resetRows();
    // dataChanged for one row; rows outside the model are ignored.
    void rowChanged(int row, const QVector<int>& roles);

private:
    enum class Step { None, Insert, Remove, Reset };
    // Makes the rows equal to `now` (a reset when they differ).
    void syncTo(const QList<AbstractDevice*>& now);
    bool sameAs(const QList<AbstractDevice*>& now) const;
    void assign(const QList<AbstractDevice*>& now);

    QList<QPointer<AbstractDevice>> m_rows;
    Step m_step = Step::None;
    int m_stepRow = -1;
    int m_countAtStart = 0;
};

// The installed per-model table (config/devices.csv): one DeviceConfig per
// data row, looked up by USB ids or by model with brand ranking.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QReadWriteLock>
#include <QVariant>

class DeviceConfig : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit DeviceConfig(QObject* parent = nullptr);

    // Cell kinds of the table: 0 nothing stored, 1 text, 2-5 integer (by
    // magnitude: 127, 32767, 2^31-1, 2^63), 6 floating point.
    static int classifyCell(const QByteArray& cell);
    // The stored value of a cell, or an invalid variant for kind 0.
    static QVariant cellValue(const QByteArray& cell);

    bool contains(const QString& key) const;
    QStringList keys() const;
    // Changes whenever a row's "productId", "vendorId" or "model" is set, so
    // lookups by USB ids or model know when their index is stale.
    static int indexedKeysGeneration();

public slots:
    // A key the row does not hold reads as an invalid variant. Reading never
    // changes the row, so rows may be read from any thread.
    QVariant get(QString key);
    void set(QString key, QVariant val);

private:
    mutable QReadWriteLock m_lock;
    QHash<QString, QVariant> m_cells;
};

class DeviceConfigManager : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit DeviceConfigManager(QObject* parent = nullptr);

    // A longer cell is left unset and warned about (the longest installed
    // ones are a few dozen bytes).
    static constexpr int kMaxCellBytes = 1024;

    // Reads a table from `path` (loadConfig uses the installed one); rows are
    // appended. Every line after the header that holds something is a row;
    // each cell is read as its column's kind (USB id, whole number, date
    // code, else as it classifies), and one its column cannot use is left
    // unset, the line and the cell named in a warning. Returns the number of
    // data rows read, -1 when unreadable.
    int loadFrom(const QString& path);
    // Where loadConfig reads: the installed data folder + /config/devices.csv.
    static QString installedTablePath();

    const QList<DeviceConfig*>& rows() const { return m_rows; }
    // Brand score of one row (5 asked brand, 4 software brand, else by word).
    int brandScore(DeviceConfig* row, const QString& hardwareBrand) const;

public slots:
    DeviceConfig* getConfig(int pid, int vid, QString HardwareBrand);
    DeviceConfig* getConfig(int pid, int vid);
    DeviceConfig* getConfig(QString product, QString HardwareBrand);
    DeviceConfig* getConfig(QString product);
    // A null or empty brand is ignored.
    void setBrand(const char* brand);
    const char* getBrand();
    void loadConfig();

private:
    // The best-ranked of `rows` that match; the first wins between equals.
    template <typename Match>
    DeviceConfig* best(const QList<DeviceConfig*>& rows, const QString& hardwareBrand, Match match) const;
    // Row positions by USB ids or by model (any case), in table order: a
    // device arrival and each of its units would otherwise read every row.
    QVector<int> rowsWithIds(int pid, int vid) const;
    QVector<int> rowsWithModel(const QString& model) const;
    void refreshIndexLocked() const;

    QList<DeviceConfig*> m_rows;
    mutable QMutex m_indexLock;
    mutable QHash<quint32, QVector<int>> m_byIds;
    mutable QVector<int> m_unindexed;  // ids that do not read as numbers: checked every time
    mutable QHash<QString, QVector<int>> m_byModel;  // case-folded model
    mutable int m_indexedRows = -1;
    mutable int m_indexedGeneration = -1;
    QByteArray m_brand;
};

// Device kinds for the list-model tests: units with every value the models
// read, and a top-level device with a cascade list. The values a back-end
// thread changes (state, mute, progress) are atomic.
#pragma once

#include "abstractdevice.h"
#include "deviceconfig.h"
#include "devicelist.h"

#include <QHash>

#include <atomic>

// FakeUnit also stores setter arguments in public fields and returns them from getters; tests
// mostly assign the fields directly.
class FakeUnit : public AbstractDevice
{
    Q_OBJECT
public:
    using AbstractDevice::AbstractDevice;

    QString product, productName, deviceType, serial, current, latest, uniqueId, imagePath;
    QString x, y, z, rotation, orientation, speakerHeight, deviceName;
    // The row is keyed by configuration name. For example, after row = {{"model","M-A"}},
    // getConfig("model") gives "M-A", and any missing key gives an invalid QVariant.
    QHash<QString, QVariant> row;  // the configuration row
    // state and count start at 1, the others at 0. count has no setter, so tests write the field
    // itself.
    std::atomic<int> state{1}, mute{0}, progress{0}, updateState{0}, count{1};
    // No setter exists for indexId, so getIndexId returns -1 unless a test assigns the field.
    int indexId = -1;

    QString getProduct() override { return product; }
    void setProduct(const char* s) override { product = QString::fromUtf8(s); }
    QString getProductName() override { return productName; }
    void setProductName(const char* s) override { productName = QString::fromUtf8(s); }
    QString getDeviceType() override { return deviceType; }
    void setDeviceType(const char* s) override { deviceType = QString::fromUtf8(s); }
    QString getSerialNumber() override { return serial; }
    void setSerialNumber(const char* s) override { serial = QString::fromUtf8(s); }
    QString getCurrentVersion() override { return current; }
    void setCurrentVersion(const char* s) override { current = QString::fromUtf8(s); }
    QString getLatestVersion() override { return latest; }
    void setLatestVersion(const char* s) override { latest = QString::fromUtf8(s); }
    QString getUniqueId() override { return uniqueId; }
    void setUniqueId(const char* s) override { uniqueId = QString::fromUtf8(s); }
    QString getImagePath() override { return imagePath; }
    void setImagePath(const char* s) override { imagePath = QString::fromUtf8(s); }
    // deviceName is only written here; no getter in this class returns it.
    void setDeviceName(const char* s) override { deviceName = QString::fromUtf8(s); }
    int getState() override { return state; }
    // Unlike FakeDevice::setState, these setters emit no signal, so a model sees a change only
    // when it reads the value again.
    void setState(int s) override { state = s; }
    int getMuteState() override { return mute; }
    void setMuteState(int m) override { mute = m; }
    int getUpdateProgress() override { return progress; }
    void setUpdateProgress(int p) override { progress = p; }
    int getUpdateState() override { return updateState; }
    void setUpdateState(int s) override { updateState = s; }
    int getCount() override { return count; }
    int getIndexId() override { return indexId; }
    QString getDeviceX() override { return x; }
    void setDeviceX(QString v) override { x = v; }
    QString getDeviceY() override { return y; }
    void setDeviceY(QString v) override { y = v; }
    QString getDeviceZ() override { return z; }
    void setDeviceZ(QString v) override { z = v; }
    QString getRotation() override { return rotation; }
    void setRotation(QString v) override { rotation = v; }
    QString getOrientation() override { return orientation; }
    void setOrientation(QString v) override { orientation = v; }
    QString getSpeakerHeight() override { return speakerHeight; }
    void setSpeakerHeight(QString v) override { speakerHeight = v; }
    // The key is looked up verbatim, with no default other than the empty QVariant.
    QVariant getConfig(QString key) override { return row.value(key); }
};

// A top-level device: its cascade list holds its units, the first being
// the main unit.
class FakeTop : public FakeUnit
{
    Q_OBJECT
public:
    // The list is created in the constructor, so getCascades never returns null and a test can
    // reset it right away.
    explicit FakeTop(QObject* parent = nullptr) : FakeUnit(parent), cascade(std::make_shared<DeviceList>()) {}

    DeviceListPtr cascade;

    DeviceListPtr getCascades() override { return cascade; }
    // This reads the shared list, so it reflects whatever the last reset put there.
    AbstractDevice* getCascade(int i) override { return cascade->at(i); }
};

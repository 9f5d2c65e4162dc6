#include "BluetrumDevice.h"

#include "HidInterfaceTable.h"
#include "deviceconfig.h"
#include "devicelist.h"
#include "hidport/hidport.h"

#include <QDebug>


BluetrumDevice::BluetrumDevice(QObject* parent) : ModelRowDevice(parent)
{
    qRegisterMetaType<DeviceConfig*>("DeviceConfig*");
    createCascadeList();
    m_cascades->append(this);
}

BluetrumDevice::~BluetrumDevice()
{
    close();
    m_cascades.reset();
}

void BluetrumDevice::close()
{
    if (m_handle) {
        vyrnos::hidport::close(m_handle);
        m_handle = nullptr;
        m_openedPath.clear();
    }
}

int BluetrumDevice::connect(int vid, int pid, wchar_t* serial_number)
{
    refreshImagePath();
    // A second arrival without a removal between them must not leak the handle.
    close();
    const std::wstring serial = serial_number ? serial_number : L"";
    const auto table = hidInterfaceTable(static_cast<uint16_t>(vid), static_cast<uint16_t>(pid));
    // The interface the device arrived at: two chips of one model, without a
    // serial number or sharing one, each open their own. Without its vendor
    // collection at that path (gone since, or another interface) it opens
    // nothing: a look-up by serial would find another chip of the model.
    // Only a device known by no path is looked up by serial.
    const std::string own(m_identity.path.constData());
    const HidInterfaceEntry* entry = own.empty() ? findInterface(table, kUsagePage, kUsage, serial)
                                                 : findInterfaceAt(table, kUsagePage, kUsage, own);
    if (!entry) {
        qInfo().nospace() << "BluetrumDevice::connect: no interface with usage page 0x" << Qt::hex << kUsagePage
                          << " usage 0x" << kUsage << " for " << vid << ":" << pid << Qt::dec << " serial "
                          << QString::fromStdWString(serial) << " at " << QString::fromStdString(own);
        return -1;
    }
    m_handle = vyrnos::hidport::openPath(entry->path.c_str());
    if (!m_handle) {
        qInfo() << "BluetrumDevice::connect: cannot open" << QString::fromStdString(entry->path);
        return -1;
    }
    m_openedPath = QString::fromStdString(entry->path);
    return 0;
}

int BluetrumDevice::disconnect()
{
    // The device makes no connections of its own: those of the manager, the
    // models and the pages stay for the next arrival.
    const bool wasOpen = m_handle != nullptr;
    close();
    return wasOpen ? 1 : 0;
}

QString BluetrumDevice::getSerialNumber()
{
    if (m_modelRow && m_modelRow->get(QStringLiteral("sn_from_usb")).toInt() == 1)
        return text8(m_identity.serialNumberUsb);
    return text8(m_identity.serialNumber);
}

int BluetrumDevice::setBTRestore()
{
    if (!m_handle)
        return -1;
    static const unsigned char kReset[2] = {0x55, 0x43};
    const int written = vyrnos::hidport::write(m_handle, kReset, sizeof kReset);
    if (written < 0)
        qInfo() << "BluetrumDevice::setBTRestore: write to" << m_openedPath << "failed";
    return written;
}

void BluetrumDevice::onGetDeviceInformation(QString serialNumber, QString version)
{
    Q_UNUSED(serialNumber)
    Q_UNUSED(version)
    refreshImagePath();
    if (m_cascades) {
        emit m_cascades->deviceReset();
        emit m_cascades->chainReported();
    }
    emit postCascadesChanged();
    emit sigDeviceInfoUpdate(this);
}

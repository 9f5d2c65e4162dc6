// What the program hands every device it makes: its managers, a few
// settings and the owner of firmware upgrades. The device manager gives one
// context to the device factory; a device built as a unit of another takes
// its parent's. Tests build their own. Every member may be empty.
#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace orvix {
class DeviceAccessor;
}
class AbstractDevice;
class DeviceConfigManager;
class DeviceInfoManager;

// The one owner of firmware upgrades (the program's UpgradeCoordinator). A
// device's startUpgrade/startUpgradeUltra land here; the owner resolves the
// source, downloads and verifies it, and hands the device a local file.
class UpgradeOwner
{
public:
    virtual ~UpgradeOwner();
    // 0 when the upgrade was accepted, else why not (negative). Either way
    // the request ends with exactly one end of the owner (the coordinator's
    // requestEnded(sn, dst, ...)); unitMask is the sub-index mask text of an
    // "ultra" request.
    virtual int startUpgrade(AbstractDevice* dev, const QString& source, int dst, const QString& md5,
                             const QString& unitMask, bool ultra)
        = 0;
    // Whether an upgrade of dev runs (its file may still be checked): such
    // a device is never closed or moved by the device list.
    virtual bool upgrading(const AbstractDevice* dev) const
    {
        (void)dev;
        return false;
    }
};

struct DeviceContext
{
    DeviceInfoManager* infos = nullptr;
    DeviceConfigManager* configs = nullptr;
    UpgradeOwner* upgrades = nullptr;
    // The device manager's state change (DeviceManager::setStateByPtr), so
    // the list learns of it; without one a device sets its own state.
    std::function<void(AbstractDevice*, int)> setDeviceState;
    // Vyrnos::addOverwriteSerialNumberTask: the device about to lose its
    // serial number, that number, and the one its model reports after.
    std::function<void(AbstractDevice* device, QString currentSn, QString overwriteSn)> addOverwriteSerialNumberTask;
    // Opens a protocol device; DeviceAccessor::Create when empty.
    std::function<orvix::DeviceAccessor*(int vid, int pid, const wchar_t* serial)> createAccessor;
    // The program's data folder (outside-SDK files); the program's folder when empty.
    std::function<QString()> applicationFolder;
    // A configuration value, "" when absent.
    std::function<QString(const QString&)> setting;
    // Unparsable outside-SDK device information is asked again after this.
    int infoRetryMs = 5000;
};
using DeviceContextPtr = std::shared_ptr<const DeviceContext>;

// The context of a device made without one: nothing is there.
const DeviceContextPtr& emptyDeviceContext();

#include "cloud/messagebuilder.h"

#include "abstractdevice.h"
#include "devicelist.h"

#include <QList>

#include <nlohmann/json.hpp>

#include <atomic>

using json = nlohmann::json;

namespace {

// One counter for the whole process, whichever builder sends.
std::atomic<uint8_t> g_notifySeq{1};

std::string utf8(const QString& s)
{
    return s.toUtf8().toStdString();
}

QString serialise(const json& j)
{
    // std::map keeps members in ascending byte order; non-ASCII stays raw.
    // Invalid UTF-8 throws instead of going out mangled.
    return QString::fromStdString(j.dump(-1, ' ', false, json::error_handler_t::strict));
}

// The units of a device's cascade after the device itself. The cascade's
// list is changed on the GUI thread only, so its snapshot cannot be caught
// half rebuilt; kinds without such a list enumerate their own units.
QList<AbstractDevice*> cascadeUnits(AbstractDevice* dev)
{
    QList<AbstractDevice*> units;
    if (const DeviceListPtr cascade = dev->getCascades()) {
        units = cascade->snapshot();
    } else {
        dev->enumerateDevices([&units](AbstractDevice* u) { units.append(u); });
    }
    if (!units.isEmpty())
        units.removeFirst();  // the device itself
    return units;
}

}  // namespace

MessageBuilder::MessageBuilder(QObject* parent) : QObject(parent) {}

uint8_t MessageBuilder::nextNotifySeq()
{
    return g_notifySeq.load();
}

void MessageBuilder::appendSubDevice(json& list, AbstractDevice* unit)
{
    if (!unit)
        return;
    list.push_back({{"DevSN", utf8(unit->getSerialNumber())},
                    {"DeviceModel", utf8(unit->getDeviceModel())},
                    {"DeviceNme", utf8(unit->getProductName())},
                    {"DeviceState", unit->getState()},
                    {"Version", utf8(unit->getCurrentVersion())}});
}

QString MessageBuilder::buildDeviceListNotify(const std::shared_ptr<DeviceList>& devices, const QString& roomId)
{
    const unsigned seq = g_notifySeq.fetch_add(1);  // wraps 255 -> 0
    json list = json::array();
    const QList<AbstractDevice*> listed = devices ? devices->snapshot() : QList<AbstractDevice*>();
    for (AbstractDevice* dev : listed) {
        if (!dev)
            continue;
        json units = json::array();
        for (AbstractDevice* unit : cascadeUnits(dev))
            appendSubDevice(units, unit);
        list.push_back({{"DevSN", utf8(dev->getSerialNumber())},
                        {"DeviceList", units},
                        {"DeviceModel", utf8(dev->getDeviceModel())},
                        {"DeviceNme", utf8(dev->getProductName())},
                        {"DeviceState", dev->getState()},
                        {"DiskInfo", json::array()},
                        {"Network", json::array()},
                        {"RoomId", utf8(roomId)},
                        {"Version", utf8(dev->getCurrentVersion())}});
    }
    const json notify = {{"notify",
                          {{"Class", "System"},
                           {"Method", "Subscribe"},
                           {"Param", {{"DeviceList", list}, {"Name", "GetDeviceList"}}},
                           {"Seq", seq}}}};
    return serialise(notify);
}

QString MessageBuilder::buildCloudProgress(const QString& serialNumber, int progress, long long seq,
                                           const QString& state, const QString& reason)
{
    json param = {{"schedule", progress}, {"serialNumber", utf8(serialNumber)}};
    if (!state.isEmpty())
        param["state"] = utf8(state);
    if (!reason.isEmpty())
        param["reason"] = utf8(reason);
    const json answer = {{"data", {{"Class", "Upgrade"}, {"Method", "CloudProgress"}, {"Param", param}, {"Seq", seq}}}};
    return serialise(answer);
}

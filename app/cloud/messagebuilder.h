#pragma once
// Outgoing room-link reports: the device-list notification and the
// upgrade-progress answer. Texts are compact JSON with the members of every
// object in ascending name order and UTF-8 text left unescaped, as the room
// service compares them byte for byte.
#include <QObject>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>

class AbstractDevice;
class DeviceList;

class MessageBuilder : public QObject
{
    Q_OBJECT
public:
    explicit MessageBuilder(QObject* parent = nullptr);

    // Every listed device (offline ones too) with the units of its cascade.
    // Takes the next value of the process-wide notification counter as "Seq".
    // Runs on the GUI thread: cascades are read from their GUI-thread list.
    QString buildDeviceListNotify(const std::shared_ptr<DeviceList>& devices, const QString& roomId);
    // Seq is the room service's own value, whatever its width; a state
    // ("idle", "queued", "downloading", "updating", "success", "failed") is
    // added when given, and so is the reason of a failure.
    QString buildCloudProgress(const QString& serialNumber, int progress, long long seq,
                               const QString& state = QString(), const QString& reason = QString());

    // The counter value the next notification takes (1 at program start,
    // 255 is followed by 0).
    static uint8_t nextNotifySeq();

private:
    // Appends the unit entry of one cascaded unit.
    static void appendSubDevice(nlohmann::json& list, AbstractDevice* unit);
};

// Firmware catalogue polling and the room status report of the facade.
// Until the catalogue client and the message builder are wired in here,
// the passes and the report do nothing.
#include "vyrnos.h"

#include <QDebug>

void Vyrnos::getDeviceFirmwareStrApi()
{
    qDebug() << "Vyrnos::getDeviceFirmwareStrApi: no catalogue client yet";
}

void Vyrnos::getCascadeFirmwareStrApi(AbstractDevice* device)
{
    Q_UNUSED(device)
}

void Vyrnos::reportStatus() {}

// The control socket of a program running on the device simulator: lets
// tools/devsim/devsimctl plug and unplug simulated devices while it runs.
// Listens on a per-user local socket (only the user may connect); each
// request is one JSON line, each answer one JSON line.
//   {"cmd": "plug", "device": {...}}    a device of a scenario, or {"devices": [...]}
//   {"cmd": "unplug", "path": "..."}
//   {"cmd": "list"}                     the simulator's devices and the program's list
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class DeviceManager;
class QLocalServer;
class QLocalSocket;

class SimControlServer : public QObject
{
public:
    explicit SimControlServer(DeviceManager* devices, QObject* parent = nullptr);
    ~SimControlServer() override;

    // The socket's path: $VYRNOS_DEVSIM_SOCKET, else vyrnos-devsim.sock in
    // the user's runtime folder (XDG_RUNTIME_DIR, else a private folder
    // under the temporary folder).
    static QString socketPath();

    bool listen();
    bool isListening() const;

    // One request in, one answer out (also what the socket does).
    QByteArray handle(const QByteArray& request);

private:
    void onConnection();

    DeviceManager* m_devices;
    QLocalServer* m_server;
};

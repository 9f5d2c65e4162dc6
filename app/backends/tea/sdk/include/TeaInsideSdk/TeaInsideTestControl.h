// Test hooks of the TEA SDK stand-in. Not part of TeaInsideApi: only tests use
// this, to see which calls a client made, to script failures, to fire
// callbacks and to add or remove units of the live SDK object.
#pragma once

#include <TeaInsideSdk/TeaInsideApi.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace TeaInsideSdk {

// The delegates and log callback registered with the live SDK object.
struct TeaInsideRegistered
{
    TeaInsideApi* api = nullptr;
    TeaInsideEventCbDelegate* event = nullptr;
    TeaInsideDeviceExceptionCbDelegate* exception = nullptr;
    TeaInsideDeviceUserStateUpdateCbDelegate* user_state = nullptr;
    TeaInsideDeviceConnectStateUpdateCbDelegate* connect_state = nullptr;
    TeaInsideDevicePortAttachStateUpdateCbDelegate* port_attach = nullptr;
    TeaInsideDevicePreprocessStateUpdateCbDelegate* preprocess = nullptr;
    TeaLogCallback log = nullptr;
};

class TEASDK_API TeaInsideTestControl
{
public:
    // Process-wide; acts on the most recently created SDK object still alive.
    static TeaInsideTestControl& instance();

    // Forgets the journal, scripted errors and the settings below.
    void reset();

    // Every API call of every SDK object since the last reset, in order, by
    // operation name ("TeaInsideApi" for the constructor, "~TeaInsideApi").
    std::vector<std::string> calls() const;
    int callCount(const std::string& op) const;
    // The bytes of the record handed to the last Init, and the last config path.
    std::vector<uint8_t> lastInitParams() const;
    std::string lastConfigPath() const;
    // Arguments of the last StartDeviceOTA ("" for null).
    std::string lastOtaFile() const;
    std::string lastOtaMd5() const;

    // Makes every later call of op fail with code (0 clears). A failing
    // GetAllDeviceInformation returns null; a failing GetDeviceMode is not
    // scriptable (it returns the mode directly).
    void setError(const std::string& op, int code);

    // Whether a successful setter raises the matching state callback (default on).
    void setEchoChanges(bool on);

    bool hasLiveSdk() const;
    // Thread that delivers the live SDK's callbacks.
    std::thread::id sdkThreadId() const;
    // Runs fn on the live SDK's callback thread with what is registered there.
    // False when there is no live, initialised SDK.
    bool post(std::function<void(const TeaInsideRegistered&)> fn, int delay_ms = 0);
    // Waits until no callback is pending (delayed ones included).
    bool waitIdle(int timeout_ms = 5000);

    // unit_json: one object as in the config file's "units". False when it is
    // unparsable or the serial number exists; raises the connect-state callback.
    bool addUnit(const std::string& unit_json);
    bool removeUnit(const std::string& sn);
    bool setUnitConnected(const std::string& sn, bool connected);

private:
    TeaInsideTestControl() = default;
};

}  // namespace TeaInsideSdk

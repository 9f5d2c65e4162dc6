/*
 * Turns telephony input reports into delegate events and drives the indicator lights from stored
 * state. The accessor hands each report to the handler that initTelephony creates, and ignores
 * reports until that handler exists. setMuted and setOffHook store the new state in the handler
 * first, then send output report 3 built from both current states.
 */
#include "telephony.h"

#include "accessor_impl.h"

namespace orvix {

void HumanInterfaceEventHandler::emit(HIDEvent ev)
{
    if (EventCallbackDelegate* d = delegate_.load())
        d->onHumanInterfaceEvent(ev);
}

int HumanInterfaceEventHandler::onInputReport(const uint8_t* report, uint64_t length)
{
    if (!report || length < 1)
        return -1;
    if (report[0] == 1) {
        // A report without a second byte is read as flags 0: no hook, no buttons.
        const uint8_t f = length >= 2 ? report[1] : 0;
        const bool hook = f & 0x01, b1 = f & 0x02, muteHeld = f & 0x04, b3 = f & 0x08;
        if (hook && (!b1 || b3))
            emit(DEVICE_ANSWER);
        else if (!hook && (b1 || b3))
            emit(DEVICE_HANG_UP);
        // While the mute button is held, arm the latch and toggle nothing yet.
        if (muteHeld) {
            latch_ = 0;
            return 0;
        }
        // Example: flags 0x04 then 0x00. The first arms the latch; the second flips muted from
        // false to true and emits DEVICE_MUTE. Further releases leave the latch at 1 and do
        // nothing.
        if (latch_ == 0) {
            // Toggle once per press, on the release.
            bool wasMuted = muted_.load();
            // The compare-exchange loop makes the flip atomic against setMuted on another thread;
            // wasMuted ends holding the value before the flip.
            while (!muted_.compare_exchange_weak(wasMuted, !wasMuted)) {}
            emit(wasMuted ? DEVICE_UNMUTE : DEVICE_MUTE);
        }
        latch_ = 1;
        return 0;
    }
    if (report[0] == 2) {
        const uint8_t key = length >= 2 ? report[1] : 0;
        if (key == 1) {
            emit(DEVICE_VOL_UP);
            return 0;
        }
        if (key == 2) {
            emit(DEVICE_VOL_DOWN);
            return 0;
        }
        return -2;
    }
    return -1;
}

void DeviceAccessorImpl::initTelephony()
{
    telephony_ = std::make_unique<HumanInterfaceEventHandler>();
}

void DeviceAccessorImpl::onTelephonyReport(const uint8_t* report, uint16_t length)
{
    // Unknown ids and keys are ignored; nothing to pass on.
    if (telephony_)
        telephony_->onInputReport(report, length);
}

void DeviceAccessorImpl::setTelephonyDelegate(EventCallbackDelegate* delegate)
{
    if (telephony_)
        telephony_->setEventCallback(delegate);
}

namespace {

// Output report 3 through the raw path: 0 when the device took it.
int writeIndicators(MessageSender* sender, IODevice* device, bool offHook, bool muted)
{
    if (!sender || !device || !device->isOpen())
        return -1;
    uint8_t report[2];
    HumanInterfaceEventHandler::buildOutputReport(offHook, muted, report);
    return sender->sendRaw(report, sizeof report) > 0 ? 0 : -1;
}

}  // namespace

int DeviceAccessorImpl::setMuted(bool mute)
{
    // The state is stored before the write, so it stays changed even when the write returns -1.
    telephony_->setMuted(mute);
    return writeIndicators(sender_.get(), device_.get(), telephony_->offHook(), mute);
}

int DeviceAccessorImpl::setOffHook(bool offHook)
{
    telephony_->setOffHook(offHook);
    return writeIndicators(sender_.get(), device_.get(), offHook, telephony_->muted());
}

}  // namespace orvix

#include "startup.h"
#include "vyrnos.h"

#include <TeaWork.h>
#include <orvix/orvix.h>

#include <QtGlobal>

int main(int argc, char** argv)
{
    // Asked for the simulator: it is loaded before anything else, so a
    // missing one ends the program with its message before any window or
    // lock exists.
    if (!qEnvironmentVariableIsEmpty("VYRNOS_DEVSIM"))
        orvix::hid::init();
    vyrnos::setFacadeHooks({[] {
                                Vyrnos* facade = Vyrnos::instance();
                                return facade ? facade->getDatabaseManager() : nullptr;
                            },
                            [] {
                                // Devices (and their library threads) go with
                                // the facade; the process-wide SDK worker after them.
                                Vyrnos::release();
                                TeaWork::shutdownProcessWorker();
                            }});
    return vyrnos::runApplication(argc, argv, vyrnos::registerAppTypes);
}

#include "startup.h"
#include "vyrnos.h"

#include <TeaWork.h>

int main(int argc, char** argv)
{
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

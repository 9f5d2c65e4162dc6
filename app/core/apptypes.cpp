// The one place where the program publishes its types to QML and its device
// kinds to the device registry. A new type or singleton is added here, in
// the order the pages expect; its library joins the program by appending
// itself to the VYRNOS_APP_LIBRARIES list in its own CMakeLists.txt.
#include "startup.h"

#include "configmanager.h"

#include <QQmlApplicationEngine>
#include <QtQml>

namespace vyrnos {

void registerAppTypes(QQmlApplicationEngine& engine)
{
    Q_UNUSED(engine);
    qmlRegisterType<ConfigManager>("ConfigManager", 1, 0, "ConfigManager");
}

}  // namespace vyrnos

// The QML module "Vyrnos.Camera": the camera controller DSCamera, loaded by the
// engine the first time a page imports it. Qt Multimedia and the audio and
// codec libraries it pulls in are loaded with it, not at program start.
#include "dscamera.h"

#include <QQmlExtensionPlugin>

class DSCameraPlugin : public QQmlExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)

public:
    void registerTypes(const char* uri) override
    {
        Q_ASSERT(QLatin1String(uri) == QLatin1String("Vyrnos.Camera"));
        DSCamera::registerQmlType();
    }
};

#include "dscameraplugin.moc"

// The module VyrnosTest for the screenshot tour, which runs inside the real
// program: only MarkupCheck, loaded when the tour imports it.
#include "markupcheck.h"

#include <QQmlExtensionPlugin>

class MarkupCheckPlugin : public QQmlExtensionPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QQmlExtensionInterface_iid)
public:
    void registerTypes(const char* uri) override { vyrnos::test::registerMarkupCheck(uri); }
};

#include "plugin.moc"

#pragma once
// What SessionManager needs from the rest of the program. The facade hands in
// a host backed by its configuration store before calling init(), e.g.
//   auto host = std::make_shared<FunctionSessionHost>();
//   host->config = [cm](const QString &k) {
//       const QVariant v = cm->getConfig(k);
//       return v.isValid() ? v.toString() : QString();
//   };
//   session->setHost(host);
// Tests hand in their own.
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class SessionHost
{
public:
    virtual ~SessionHost();
    // Text of a configuration key; a null QString when no store holds it.
    virtual QString configValue(const QString& key) = 0;
    // The per-user writable data folder; empty when it is not known.
    virtual QString dataFolder() = 0;
    // Passes an address to the desktop's handler for web addresses.
    virtual bool openUrl(const QUrl& url) = 0;
};

// A host made of callables; a missing callable falls back to the default
// behaviour (no configuration, the platform's data folder, the desktop).
class FunctionSessionHost : public SessionHost
{
public:
    std::function<QString(const QString&)> config;
    std::function<QString()> folder;
    std::function<bool(const QUrl&)> open;

    QString configValue(const QString& key) override;
    QString dataFolder() override;
    bool openUrl(const QUrl& url) override;
};

std::shared_ptr<SessionHost> makeDefaultSessionHost();

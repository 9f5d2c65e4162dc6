// fakecloud: serves the loopback fake cloud (account and room API, room
// link, catalogue) until it is stopped, and points a user's configuration
// at it. See README.md.
#include "catalogue.h"
#include "databasemanager.h"
#include "fakecloud.h"
#include "paths.h"
#include "refusals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    // The application object must exist before the parser processes the arguments and before
    // applicationDirPath gives the --devices default.
    QCoreApplication app(argc, argv);
    QCommandLineParser cli;
    cli.setApplicationDescription(
        QStringLiteral("Loopback stand-in of the cloud services, for trying the program by hand."));
    cli.addHelpOption();
    QCommandLineOption user(QStringLiteral("user"),
                            QStringLiteral("Write the addresses into this user's configuration (XDG_DATA_HOME)."));
    QCommandLineOption dataDir(QStringLiteral("data-dir"),
                               QStringLiteral("Write the addresses into the configuration under <dir> instead."),
                               QStringLiteral("dir"));
    QCommandLineOption set(QStringLiteral("set"), QStringLiteral("Also write key=value (repeatable)."),
                           QStringLiteral("key=value"));
    QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Do not list the requests."));
    QCommandLineOption devices(QStringLiteral("devices"),
                               QStringLiteral("Model table whose slugs get firmware entries (default: "
                                              "config/devices.csv beside this program)."),
                               QStringLiteral("file"),
                               QCoreApplication::applicationDirPath() + QStringLiteral("/config/devices.csv"));
    QCommandLineOption version(QStringLiteral("version"),
                               QStringLiteral("Installed software version; the catalogue offers the next one."),
                               QStringLiteral("v"), QStringLiteral("1.0.0"));
    QCommandLineOption writeFirmware(QStringLiteral("write-firmware"),
                                     QStringLiteral("Write the release package of --slug's model, a firmware file "
                                                    "the simulated devices take in, to <file> and exit."),
                                     QStringLiteral("file"));
    QCommandLineOption slugOption(QStringLiteral("slug"),
                                  QStringLiteral("The model (table column \"slug\") whose package --write-firmware "
                                                 "writes (default: the first of the table)."),
                                  QStringLiteral("slug"));
    QCommandLineOption markup(QStringLiteral("markup"),
                              QStringLiteral("Put markup and pictures naming <address> into every version and "
                                             "release note the catalogue shows, the team and group names, and "
                                             "the reasons of a first refusal of each login and room request."),
                              QStringLiteral("address"));
    cli.addOptions({user, dataDir, set, quiet, devices, version, writeFirmware, slugOption, markup});
    // process handles --help and rejects unknown options before any of the work below.
    cli.process(app);

    // This mode writes one file and exits without starting any server or touching a configuration.
    if (cli.isSet(writeFirmware)) {
        // The same bytes the catalogue serves as that model's release package.
        QString slug = cli.value(slugOption);
        if (slug.isEmpty()) {
            QString error;
            const QStringList slugs = fake::catalogueSlugs(cli.value(devices), &error);
            // An empty list means either an unreadable table (error set) or a table with no slugs
            // (error empty), hence the second message.
            if (slugs.isEmpty()) {
                std::fprintf(stderr, "fakecloud: %s\n",
                             qPrintable(error.isEmpty() ? QStringLiteral("no model with a slug in the table") : error));
                return 1;
            }
            slug = slugs.first();
        }
        const auto image = fake::firmwarePackage(slug, QString::fromLatin1(fake::kReleaseVersion));
        QFile file(cli.value(writeFirmware));
        // A short write counts as a failure as well as an open failure, so a partial file never
        // reports success.
        if (!file.open(QIODevice::WriteOnly)
            || file.write(reinterpret_cast<const char*>(image.data()), qint64(image.size())) != qint64(image.size())) {
            std::fprintf(stderr, "fakecloud: cannot write %s: %s\n", qPrintable(file.fileName()),
                         qPrintable(file.errorString()));
            return 1;
        }
        std::printf("firmware: %s\n", qPrintable(file.fileName()));
        return 0;
    }

    QTextStream out(stdout);
    fake::Cloud cloud;
    // If the servers fail to start, the process exits with 1 before any catalogue or configuration
    // work.
    if (!cloud.start()) {
        std::fprintf(stderr, "fakecloud: cannot listen on the loopback interface\n");
        return 1;
    }
    QString error;
    const QStringList slugs = fake::catalogueSlugs(cli.value(devices), &error);
    // Only an unreadable table is fatal here; a table with no slugs starts the cloud with no
    // firmware entries.
    if (!error.isEmpty()) {
        std::fprintf(stderr, "fakecloud: %s\n", qPrintable(error));
        return 1;
    }
    fake::serveCatalogue(cloud, slugs, cli.value(version), cli.value(markup));
    // Refusals are queued only when --markup is given, so without it logins and room requests are
    // answered as usual.
    if (cli.isSet(markup))
        fake::serveMarkupRefusals(cloud, cli.value(markup));
    QMap<QString, QString> keys = cloud.config();
    for (const QString& kv : cli.values(set)) {
        // The split is at the first "=", so "k=v=w" writes key "k" with value "v=w", and "k="
        // writes an empty value.
        const int eq = kv.indexOf(QLatin1Char('='));
        // A missing "=" or an empty key ends the run with 2, apart from the other failures that
        // return 1.
        if (eq <= 0) {
            std::fprintf(stderr, "fakecloud: --set expects key=value, got \"%s\"\n", qPrintable(kv));
            return 2;
        }
        // --set values are added to the cloud's own addresses and replace any with the same key.
        keys.insert(kv.left(eq), kv.mid(eq + 1));
    }

    QString dir = cli.value(dataDir);
    // --data-dir wins over --user; with neither, nothing is written and the keys are only printed.
    if (dir.isEmpty() && cli.isSet(user)) {
        // The program's own per-user folder.
        QCoreApplication::setApplicationName(QStringLiteral("Vyrnos"));
        // The names are set before vyrnos::userDataDir is called, so any lookup it makes through
        // QCoreApplication sees them and not this tool's.
        QCoreApplication::setOrganizationDomain(QStringLiteral("Corvanthe"));
        dir = vyrnos::userDataDir();
    }
    if (!dir.isEmpty()) {
        DatabaseManager db;
        db.setUserDataDir(dir);
        if (db.userConfigInit() < 0) {
            std::fprintf(stderr, "fakecloud: cannot open the configuration under %s\n", qPrintable(dir));
            return 1;
        }
        // Keys are written in QMap order, sorted by key, and the first failing write ends the run
        // with 1.
        for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
            if (db.setConfigData(it.key(), it.value()) < 0) {
                std::fprintf(stderr, "fakecloud: cannot write %s\n", qPrintable(it.key()));
                return 1;
            }
        }
        out << "configuration: " << dir << "/config/config.db\n";
    }
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        out << it.key() << '=' << it.value() << '\n';

    if (!cli.isSet(quiet)) {
        // The lambdas capture out by reference, which stays valid because out lives until main
        // returns after exec.
        QObject::connect(&cloud.api, &fake::HttpServer::requestReceived, [&out](const QByteArray& path) {
            out << "request: " << path << '\n';
            out.flush();
        });
        QObject::connect(&cloud.room, &fake::RoomServer::clientConnected, [&out](const QString& path) {
            out << "room link: " << path << '\n';
            out.flush();
        });
    }
    // "ready" is written and flushed only after the routes and configuration are in place, so a
    // reader of stdout can wait for it.
    out << "ready\n";
    out.flush();
    return app.exec();
}

/*
 * Builds the fake cloud's catalogue from the model table: slugsOf reads the slugs, firmwarePackage
 * makes each model's container, and serveCatalogue puts each package on the origin and records its
 * address in a JSON entry. The entries are then grouped into per-key catalogues on the Cloud. Each
 * entry carries the MD5 of the exact bytes served at its address, so a client can check a
 * download. serveCatalogue needs the Cloud's origin to be able to take routes, because each
 * entry's address is built from origin.base().
 */
#include "catalogue.h"

#include "container_builder.h"
#include "fakecloud.h"

#include <QCryptographicHash>
#include <QHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTextStream>

using orvix::testsupport::buildContainer;
using orvix::testsupport::Bytes;
using orvix::testsupport::patternBytes;

namespace fake {
namespace {

// The slugs of the model table (column "slug"), in table order, once each.
QStringList slugsOf(const QString& path, QString* error)
{
    QFile f(path);
    // An unreadable file yields an empty list with *error set, which callers tell apart from a
    // table that has no slugs.
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return {};
    }
    QTextStream in(&f);
    // The first line is the header; "slug" must match a cell exactly, so a header cell " slug" or
    // a file with no first line sets the error.
    const QStringList header = in.readLine().split(QLatin1Char(','));
    const int col = header.indexOf(QStringLiteral("slug"));
    if (col < 0) {
        *error = QStringLiteral("%1: no \"slug\" column in the first line").arg(path);
        return {};
    }
    QStringList out;
    QSet<QString> seen;
    int line = 1;
    while (!in.atEnd()) {
        ++line;
        const QStringList cells = in.readLine().split(QLatin1Char(','));
        // Splitting is on bare commas with no quote handling, so a quoted cell holding a comma
        // shifts later columns.
        if (cells.size() <= col)
            continue;  // a short row has no slug to serve
        const QString slug = cells.at(col).trimmed();
        // Blank and repeated slugs are dropped, so a second row with slug "x" adds nothing and "x"
        // keeps its first position.
        if (!slug.isEmpty() && !seen.contains(slug)) {
            seen.insert(slug);
            out << slug;
        }
    }
    return out;
}

QJsonObject fileRecord(const QString& url, const QByteArray& body)
{
    // The hash covers the same body that serve puts on the origin, so the md5 a client reads
    // matches the bytes it downloads.
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
    QJsonObject attributes{{"url", url}, {"provider_metadata", QJsonObject{{"md5", md5}}}};
    // The record is nested as file.data.attributes, and entry wraps it in a one-element otaFiles
    // array.
    return QJsonObject{{"file", QJsonObject{{"data", QJsonObject{{"attributes", attributes}}}}}};
}

QJsonObject entry(int id, const QString& version, const QString& state, const QString& en, const QString& zh,
                  const QJsonObject& file)
{
    QJsonArray descriptions{QJsonObject{{"locale", "en-us"}, {"content", en}},
                            QJsonObject{{"locale", "zh-cn"}, {"content", zh}}};
    QJsonObject attributes{
        {"version", version}, {"state", state}, {"descriptions", descriptions}, {"otaFiles", QJsonArray{file}}};
    return QJsonObject{{"id", id}, {"attributes", attributes}};
}

QByteArray catalogue(const QJsonArray& items)
{
    // Compact output with an empty "meta" object is the whole catalogue body; items keep their
    // order.
    return QJsonDocument(QJsonObject{{"data", items}, {"meta", QJsonObject{}}}).toJson(QJsonDocument::Compact);
}

// A package on the origin, fetched whole or by ranges.
QString serve(fake::Cloud& cloud, const QByteArray& path, const QByteArray& body)
{
    fake::Response r;
    r.body = body;
    r.contentType = "application/octet-stream";
    // Range requests are allowed, so a client may fetch the package in parts as well as whole.
    r.ranges = true;
    cloud.origin.setRoute(path, r);
    // The returned address is absolute (origin base plus path), which is what fileRecord stores as
    // the download url.
    return cloud.origin.base() + QString::fromLatin1(path);
}

// Another installed version: the last number one higher.
QString nextVersion(const QString& v)
{
    QStringList parts = v.split(QLatin1Char('.'));
    bool ok = false;
    // Only the last dot-separated part is bumped: "1.0.0" gives "1.0.1" and "2.9" gives "2.10";
    // "1.0.0-beta" fails toInt on "0-beta" and falls back to "9.9.9".
    const int last = parts.isEmpty() ? 0 : parts.last().toInt(&ok);
    if (parts.isEmpty() || !ok)
        return QStringLiteral("9.9.9");
    parts.last() = QString::number(last + 1);
    return parts.join(QLatin1Char('.'));
}

}  // namespace

QStringList catalogueSlugs(const QString& devicesCsv, QString* error)
{
    return slugsOf(devicesCsv, error);
}

Bytes firmwarePackage(const QString& slug, const QString& version)
{
    // Every block says its version ("fw-version:"), which a simulated device
    // reports once the upgrade is in; the model and version seed the bytes.
    const uint32_t seed = qHash(slug) * 16u + qHash(version) % 16u;
    // The trailing NUL is part of the tag and counts in its size: for "9.1.0" the tag is 11 + 5 +
    // 1 = 17 bytes.
    const std::string tag = "fw-version:" + version.toStdString() + '\0';
    auto block = [&](size_t n, uint32_t blockSeed) {
        Bytes b(tag.begin(), tag.end());
        // Each block is exactly n bytes: the tag, then n minus the tag's size in pattern bytes,
        // for example 6000 - 17 = 5983.
        const Bytes rest = patternBytes(n - tag.size(), seed + blockSeed);
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    // Two blocks, of 6000 and 3000 bytes, make up each container.
    return buildContainer({block(6000, 1), block(3000, 8)});
}

void serveCatalogue(Cloud& cloud, const QStringList& slugs, const QString& installedVersion, const QString& markup)
{
    // Without markup the version is shown as is; with it, markup naming the address follows the
    // version text inside the entry's "version" attribute.
    const auto shownVersion = [&markup](const QString& v) {
        if (markup.isEmpty())
            return v;
        return v + QStringLiteral("<font color=\"red\" size=\"6\"><b> (latest)</b></font><img src=\"%1/version.png\">")
                       .arg(markup);
    };
    const auto note = [&markup](const QString& text) {
        if (markup.isEmpty())
            return text;
        return text + QStringLiteral("\n\n- <font color=\"red\" size=\"6\"><b>red</b></font> ![t](%1/note.png)"
                                     "\n- <img src=\"%1/note-html.png\"> <link rel=\"stylesheet\" href=\"%1/note.css\">")
                          .arg(markup);
    };
    // Firmware: per slug a release and a beta, both containers the
    // simulated devices take in. Each model's packages are its own, and
    // every block says its version ("fw-version:"), which a simulated
    // device reports once the upgrade is in.
    int id = 100;
    // ids are pre-incremented from 100, so with two slugs the firmware entries are 101 to 104,
    // then the software, updater and change log follow as 105, 106 and 107.
    for (const QString& slug : slugs) {
        QJsonArray items;
        const struct
        {
            const char* version;
            const char* state;
        } versions[] = {{kReleaseVersion, "release"}, {"9.2.0-beta", "beta"}};
        for (const auto& v : versions) {
            const Bytes image = firmwarePackage(slug, QString::fromLatin1(v.version));
            // The container bytes are copied into a QByteArray once, so the served body and the
            // md5 in fileRecord come from the same bytes.
            const QByteArray body(reinterpret_cast<const char*>(image.data()), int(image.size()));
            // The path holds both slug and version, so each model's release and beta get their own
            // route on the origin.
            const QString url = serve(cloud, QStringLiteral("/fw/%1-%2.bin").arg(slug, v.version).toUtf8(), body);
            items.append(
                entry(++id, shownVersion(QString::fromLatin1(v.version)), v.state,
                      note(QStringLiteral("## %1 %2\n\n- Steadier audio after a reconnect\n- Faster start")
                               .arg(slug.toUpper(), v.version)),
                      note(QStringLiteral("## %1 %2\n\n- 重新连接后音频更稳定\n- 启动更快").arg(slug.toUpper(), v.version)),
                      fileRecord(url, body)));
        }
        // Each model's catalogue is keyed by its slug and lists the release entry before the beta.
        cloud.setCatalogue(slug.toUtf8(), catalogue(items));
    }

    // The desktop software: one newer version for any brand the program
    // asks under (no brand: "vyrnos-<os>"), on either platform name. The
    // change log below takes "vyrnos-windows" over.
    const QString newer = nextVersion(installedVersion);
    // The software package is a one-line text body, not a container, and is served under a path
    // named after the new version.
    const QByteArray package = "Vyrnos " + newer.toUtf8() + " package (fake)\n";
    const QString packageUrl = serve(cloud, "/sw/vyrnos-" + newer.toUtf8() + ".tar", package);
    const QJsonArray software{entry(++id, newer, QStringLiteral("release"),
                                    note(QStringLiteral("## Vyrnos %1\n\n- New firmware page\n- Fixes").arg(newer)),
                                    QStringLiteral("## Vyrnos %1\n\n- 新的固件页面\n- 修复").arg(newer),
                                    fileRecord(packageUrl, package))};
    // This fills 18 keys (3 platforms, each with no brand and five brands). The change log, set
    // after the updater, replaces the "vyrnos-windows" catalogue written here, so it must stay
    // after this loop.
    for (const char* os : {"linux", "windows", "osx"}) {
        cloud.setCatalogue(QByteArray("vyrnos-") + os, catalogue(software));
        for (const char* brand : {"ostravel", "pellicon", "quorisk", "sablent", "tarvolo"})
            cloud.setCatalogue(QByteArray("vyrnos-") + os + "-" + brand, catalogue(software));
    }

    // The updater: a script that only says what it was asked (named as the
    // program looks for it).
    const QByteArray updater = "#!/bin/sh\necho \"fake updater: $*\"\n";
    // The script is served as raw bytes at its own path; the entry's version is fixed at 1.0.0
    // whatever the installed version.
    const QString updaterUrl = serve(cloud, "/sw/vyrnos-updater", updater);
    const QJsonArray updaterEntry{entry(++id, QStringLiteral("1.0.0"), QStringLiteral("release"),
                                        QStringLiteral("updater"), QStringLiteral("updater"),
                                        fileRecord(updaterUrl, updater))};
    // The same one-entry catalogue goes under each of the three platform keys.
    for (const char* os : {"linux", "windows", "osx"})
        cloud.setCatalogue(QByteArray("vyrnos-updater-") + os, catalogue(updaterEntry));

    // The change log.
    cloud.setCatalogue(
        "vyrnos-windows",
        catalogue({entry(++id, newer, QStringLiteral("release"),
                         note(QStringLiteral("# Change Log\n\n## %1\n\n- Firmware updates for cascaded units, "
                                             "by group\n- Local firmware files with any name\n\n## %2\n\n"
                                             "- First release")
                                  .arg(newer, installedVersion)),
                         QStringLiteral("# 更新日志\n\n## %1\n\n- 级联设备按组升级\n\n## %2\n\n- 首个版本")
                             .arg(newer, installedVersion),
                         QJsonObject{})}));
}

}  // namespace fake

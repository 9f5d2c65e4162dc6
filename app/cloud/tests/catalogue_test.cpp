// The firmware catalogue the pages bind to: what it asks for the program's
// own update, how it takes in the service's answers (and what an unusable
// one leaves), and the session's answers reaching it over the wire.
#include <QSignalSpy>

#include "cloud/devicecloudservice.h"
#include "cloud/firmwarecatalogue.h"
#include "testsupport.h"

namespace {

using Config = QMap<QString, QString>;

// A key absent from the map reads as an invalid QVariant, while a key present with an empty value
// reads as a valid empty string; the beta cases rely on telling these apart.
FirmwareCatalogue::ConfigReader readerOf(const Config& cfg)
{
    return [cfg](const QString& key) { return cfg.contains(key) ? QVariant(cfg.value(key)) : QVariant(); };
}

// A catalogue entry as the service sends it.
QByteArray entry(int id, const char* version, const char* state, const char* url, const char* md5)
{
    // The version fills both the version field and the notes text. The values go in unescaped, so
    // callers pass plain text without quotes or backslashes.
    return QStringLiteral(
               R"({"id":%1,"attributes":{"version":"%2","state":"%3",)"
               R"("descriptions":[{"locale":"en-us","content":"notes %2"}],)"
               R"("otaFiles":[{"file":{"data":{"attributes":{"url":"%4","provider_metadata":{"md5":"%5"}}}}}]}})")
        .arg(id)
        .arg(QLatin1String(version), QLatin1String(state), QLatin1String(url), QLatin1String(md5))
        .toUtf8();
}

// Joins the entries with commas under a "data" list; no entries gives {"data":[]}, the empty list
// the service sends when it has nothing.
QString reply(const QList<QByteArray>& entries)
{
    QByteArray joined;
    for (const QByteArray& e : entries)
        joined += (joined.isEmpty() ? "" : ",") + e;
    return QString::fromUtf8("{\"data\":[" + joined + "]}");
}

// Stands in for the outgoing requests and records what the catalogue would send. The lambdas hold
// this, so the Recorder must stay alive while the catalogue may call them.
struct Recorder
{
    QList<QPair<QString, QVariantMap>> asked;
    QList<QStringList> fetched;
    FirmwareCatalogue::Requests requests()
    {
        FirmwareCatalogue::Requests r;
        r.ask = [this](const QString& slug, const QVariantMap& q) { asked.append({slug, q}); };
        r.fetchUpdater = [this](const QString& url, const QString& md5) { fetched.append({url, md5}); };
        return r;
    }
};

}  // namespace

TEST(FirmwareCatalogue, SlugsAndSoftwareQuery)
{
    // The brand is lower-cased into the slug: "Pellicon" on windows gives
    // "vyrnos-windows-pellicon".
    EXPECT_EQ(FirmwareCatalogue::softwareSlugFor("windows", "Pellicon"), "vyrnos-windows-pellicon");
    // No brand: no empty part, so no trailing dash.
    EXPECT_EQ(FirmwareCatalogue::softwareSlugFor("linux", ""), "vyrnos-linux");
    EXPECT_EQ(FirmwareCatalogue::updaterSlugFor("linux"), "vyrnos-updater-linux");
    // This expectation holds only when the test runs on Linux.
    EXPECT_EQ(FirmwareCatalogue::platform(), "linux");
    // With beta admitted the query only asks for a version above the current one and one entry.
    // Without beta it also adds state=release, so "" and false give three keys.
    EXPECT_EQ(FirmwareCatalogue::softwareQuery("2.0.1", true),
              (QVariantMap{{"filters[version][$gt]", "2.0.1"}, {"limit", "1"}}));
    EXPECT_EQ(FirmwareCatalogue::softwareQuery("", false),
              (QVariantMap{{"filters[version][$gt]", ""}, {"limit", "1"}, {"state", "release"}}));
}

// Without a brand the software is asked under "vyrnos-linux", and the updater
// under this platform's slug.
TEST(FirmwareCatalogue, NoBrandAsksWithoutEmptyPart)
{
    const Config missing{{"soft_version", "2.0.1"}};
    const Config empty{{"software_brand", ""}, {"soft_version", "2.0.1"}};
    // A missing brand and an empty brand must both give the same slug with no trailing dash.
    for (const Config& cfg : {missing, empty}) {
        FirmwareCatalogue catalogue;
        Recorder rec;
        catalogue.setConfigReader(readerOf(cfg));
        catalogue.setRequests(rec.requests());
        catalogue.checkSoftwareUpdate();
        EXPECT_EQ(catalogue.softwareSlug(), "vyrnos-linux");
        // Exactly two requests, updater first, then software.
        ASSERT_EQ(rec.asked.size(), 2);
        EXPECT_EQ(rec.asked[0].first, "vyrnos-updater-linux");
        EXPECT_EQ(rec.asked[1].first, "vyrnos-linux");
    }
}

// The updater's entry is asked first (no filters), then a newer software
// version; beta versions only where the beta channel is admitted.
TEST(FirmwareCatalogue, SoftwareCheckAsksUpdaterThenNewerSoftware)
{
    struct Case
    {
        const char* name;
        Config cfg;
        bool beta;
    };
    // With enable_beta present, its value decides: "1" admits beta, while "0" and "" do not, even
    // on a beta build. Only when it is absent does the build's soft_version_state decide,
    // admitting beta for "beta".
    const Case cases[] = {
        {"enabled", {{"enable_beta", "1"}, {"soft_version_state", "release"}}, true},
        {"disabled beats beta build", {{"enable_beta", "0"}, {"soft_version_state", "beta"}}, false},
        {"missing, beta build", {{"soft_version_state", "beta"}}, true},
        {"missing, release build", {{"soft_version_state", "release"}}, false},
        {"empty is a value", {{"enable_beta", ""}, {"soft_version_state", "beta"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config cfg = c.cfg;
        cfg.insert("software_brand", "Pellicon");
        cfg.insert("soft_version", "2.0.1");
        FirmwareCatalogue catalogue;
        Recorder rec;
        catalogue.setConfigReader(readerOf(cfg));
        catalogue.setRequests(rec.requests());
        catalogue.checkSoftwareUpdate();
        EXPECT_EQ(catalogue.softwareSlug(), "vyrnos-linux-pellicon");
        ASSERT_EQ(rec.asked.size(), 2);
        EXPECT_EQ(rec.asked[0].first, "vyrnos-updater-linux");
        // The updater is asked with no filters at all.
        EXPECT_TRUE(rec.asked[0].second.isEmpty());
        EXPECT_EQ(rec.asked[1].first, "vyrnos-linux-pellicon");
        EXPECT_EQ(rec.asked[1].second, FirmwareCatalogue::softwareQuery("2.0.1", c.beta));
    }
}

TEST(FirmwareCatalogue, ReplyTable)
{
    struct Case
    {
        const char* name;
        QString body, url;
        QString slug;
        int items;
        QStringList errorParts;  // each must be in the error; none: no error
    };
    // The slug is the last path segment with the query cut off; a path ending in "/" names none.
    // Errors quote the address without user information, and parse errors give a byte offset
    // ("<html>" fails at byte 1).
    const Case cases[] = {
        {"query cut from the slug",
         reply({entry(1, "1.0", "release", "https://h/a", "aa")}),
         "https://c/cms/api/jq67?filters[state][$ne]=beta&limit=6&",
         "jq67",
         1,
         {}},
        {"empty list", reply({}), "https://c/cms/api/jq67", "jq67", 0, {}},
        {"not JSON", "<html>", "https://c/cms/api/jq67", "", 0, {"https://c/cms/api/jq67", "not JSON", "at byte 1"}},
        {"cut short", "{\"data\":[{\"id\":1,", "https://c/cms/api/jq67", "", 0, {"not JSON", "at byte"}},
        {"data not a list", "{\"data\":{}}", "https://c/cms/api/jq67", "", 0, {"jq67", "holds no \"data\" list"}},
        {"a list at the top", "[1,2]", "https://c/cms/api/jq67", "", 0, {"holds no \"data\" list"}},
        {"no slug", reply({}), "https://c/cms/api/", "", 0, {"names no slug"}},
        {"user information not shown", "x", "https://me:pw@c/cms/api/jq67", "", 0, {"https://c/cms/api/jq67"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FirmwareCatalogue::Reply r = FirmwareCatalogue::parseReply(c.body, c.url);
        EXPECT_EQ(r.slug, c.slug);
        EXPECT_EQ(r.items.size(), c.items);
        // No expected parts means the error must be empty; otherwise each part must appear
        // somewhere in it.
        if (c.errorParts.isEmpty()) {
            EXPECT_EQ(r.error, QString());
        }
        for (const QString& part : c.errorParts)
            EXPECT_TRUE(r.error.contains(part)) << r.error.toStdString();
        // Checked on every case, not only the one with user information: the password never
        // reaches the error text.
        EXPECT_FALSE(r.error.contains("pw"));
    }
}

// A reply that cannot be used keeps every entry kept before and says why.
TEST(FirmwareCatalogue, UnusableReplyLosesNothing)
{
    FirmwareCatalogue catalogue;
    QSignalSpy updated(&catalogue, &FirmwareCatalogue::slugUpdated);
    // A usable reply returns its slug, stores its entries in order and emits slugUpdated once.
    EXPECT_EQ(catalogue.storeReply(reply({entry(1, "1.0", "release", "https://h/a", "aa"),
                                          entry(2, "1.1", "release", "https://h/b", "bb")}),
                                   "https://c/cms/api/jq67"),
              "jq67");
    ASSERT_EQ(updated.count(), 1);
    const QVariantList kept = catalogue.items("jq67");
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(FirmwareCatalogue::fields(kept[1]).value("version").toString(), "1.1");

    struct Case
    {
        QString body;
        QString error;  // in lastError afterwards
    };
    // Each body here returns no slug and keeps the two stored entries. lastError ends with the
    // path and query of the request. An empty list is no error: it clears lastError but does not
    // replace what was kept.
    const Case cases[] = {
        {"{\"data\":[{\"id\":3,", "jq67?limit=3 is not JSON (unterminated object at byte 17)"},
        {"{\"data\":5}", "jq67?limit=3 holds no \"data\" list"},
        {QString(), "jq67?limit=3 holds no \"data\" list"},  // a failed request: nothing new to say
        {reply({}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        EXPECT_EQ(catalogue.storeReply(c.body, "https://c/cms/api/jq67?limit=3"), QString());
        EXPECT_EQ(catalogue.items("jq67"), kept);
        EXPECT_EQ(catalogue.rowCount(), 1);
        if (c.error.isEmpty()) {
            EXPECT_EQ(catalogue.lastError(), QString());
        } else {
            EXPECT_TRUE(catalogue.lastError().endsWith(c.error)) << catalogue.lastError().toStdString();
        }
    }
    // None of the unusable or empty replies emitted slugUpdated.
    EXPECT_EQ(updated.count(), 1);
    catalogue.storeReply("<html>", "https://c/cms/api/jq67");
    // A usable reply after a broken one clears the error and replaces the two entries with its
    // single one.
    catalogue.storeReply(reply({entry(4, "2.0", "beta", "https://h/c", "cc")}), "https://c/cms/api/jq67");
    EXPECT_EQ(catalogue.lastError(), QString());
    EXPECT_EQ(catalogue.items("jq67").size(), 1);
}

TEST(FirmwareCatalogue, RowsPerSlug)
{
    FirmwareCatalogue catalogue;
    QSignalSpy inserted(&catalogue, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&catalogue, &QAbstractItemModel::dataChanged);
    catalogue.storeReply(reply({entry(1, "1.0", "release", "https://h/a", "aa")}), "https://c/cms/api/jq67");
    catalogue.storeReply(reply({entry(2, "3.0", "release", "https://h/z", "zz")}), "https://c/cms/api/zq67");
    catalogue.storeReply(
        reply({entry(1, "1.0", "release", "https://h/a", "aa"), entry(3, "1.2", "beta", "https://h/c", "cc")}),
        "https://c/cms/api/jq67");
    // One row is inserted per new slug. A second reply for jq67 updates its existing row, giving
    // one dataChanged, and replaces its entries, so CountRole is 2 from that reply.
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(catalogue.rowCount(), 2);
    EXPECT_EQ(catalogue.slugs(), (QStringList{"jq67", "zq67"}));
    const QModelIndex first = catalogue.index(0);
    EXPECT_EQ(catalogue.data(first, FirmwareCatalogue::SlugRole).toString(), "jq67");
    EXPECT_EQ(catalogue.data(first, FirmwareCatalogue::CountRole).toInt(), 2);
    EXPECT_EQ(catalogue.roleNames().value(FirmwareCatalogue::ItemsRole), "items");
    // An unknown slug gives an empty list, not an error.
    EXPECT_TRUE(catalogue.items("other").isEmpty());
    catalogue.clear();
    EXPECT_EQ(catalogue.rowCount(), 0);
}

// The software slug's newest entry makes the title bar's badge; the
// updater's entry has its package fetched, an entry without one fetches nothing.
TEST(FirmwareCatalogue, SoftwareBadgeAndUpdaterPackage)
{
    FirmwareCatalogue catalogue;
    Recorder rec;
    catalogue.setConfigReader(readerOf({{"software_brand", "Pellicon"}}));
    catalogue.setRequests(rec.requests());
    // The software slug comes from the brand at this call, and only replies under that slug move
    // the badge. The spy is made afterwards, so only store-driven changes count.
    catalogue.checkSoftwareUpdate();
    QSignalSpy software(&catalogue, &FirmwareCatalogue::softwareChanged);

    // The query is ignored when matching the slug; an empty list leaves the version empty and
    // emits nothing.
    catalogue.storeReply(reply({}), "https://c/cms/api/vyrnos-linux-pellicon?limit=1&");
    EXPECT_EQ(software.count(), 0);
    EXPECT_EQ(catalogue.softwareVersion(), QString());
    catalogue.storeReply(reply({entry(9, "2.2.0-b1", "beta", "https://h/s", "ss")}),
                         "https://c/cms/api/vyrnos-linux-pellicon?limit=1&");
    EXPECT_EQ(software.count(), 1);
    EXPECT_EQ(catalogue.softwareVersion(), "2.2.0-b1");
    EXPECT_TRUE(catalogue.softwareBeta());
    // The badge follows the latest reply's entry, not the higher version: 2.1.0 replaces 2.2.0-b1
    // and clears the beta flag.
    catalogue.storeReply(reply({entry(10, "2.1.0", "release", "https://h/s", "ss")}),
                         "https://c/cms/api/vyrnos-linux-pellicon");
    EXPECT_EQ(catalogue.softwareVersion(), "2.1.0");
    EXPECT_FALSE(catalogue.softwareBeta());
    // Another slug's entries do not touch it.
    catalogue.storeReply(reply({entry(1, "9.0", "beta", "https://h/j", "jj")}), "https://c/cms/api/jq67");
    EXPECT_EQ(catalogue.softwareVersion(), "2.1.0");
    EXPECT_TRUE(rec.fetched.isEmpty());

    // Only this platform's updater slug triggers a fetch, passing the entry's package address and
    // MD5.
    catalogue.storeReply(reply({entry(1, "1.0", "release", "https://h/vyrnos-1.0.tar", "m1.0")}),
                         "https://c/cms/api/vyrnos-updater-linux");
    ASSERT_EQ(rec.fetched.size(), 1);
    EXPECT_EQ(rec.fetched[0], (QStringList{"https://h/vyrnos-1.0.tar", "m1.0"}));
    // An entry with no otaFiles has no package, so nothing more is fetched.
    catalogue.storeReply(R"({"data":[{"id":2,"attributes":{"version":"1.1"}}]})",
                         "https://c/cms/api/vyrnos-updater-linux");
    EXPECT_EQ(rec.fetched.size(), 1);
    // Another platform's updater is no program for this one.
    catalogue.storeReply(reply({entry(1, "1.2", "release", "https://h/u", "uu")}),
                         "https://c/cms/api/vyrnos-updater-windows");
    EXPECT_EQ(rec.fetched.size(), 1);
}

TEST(FirmwareCatalogue, VersionAnswersByModel)
{
    struct Case
    {
        const char* name;
        QString body;
        QString model;
        bool error;
    };
    // A code of "0" or 0 is accepted. The model comes from productModel in deviceUpdates or from
    // model in systemUpdates. A non-zero code, an empty list or an entry without a model stores
    // nothing and returns "".
    const Case cases[] = {
        {"device list", R"({"code":"0","data":{"deviceUpdates":[{"productModel":"JQ67","version":"3"}]}})", "JQ67",
         false},
        {"system list", R"({"code":0,"data":{"systemUpdates":[{"model":"ZQ67","version":"4"}]}})", "ZQ67", false},
        {"refused", R"({"code":"1","data":{"deviceUpdates":[{"productModel":"JQ68"}]}})", "", false},
        {"empty list", R"({"code":"0","data":{"deviceUpdates":[]}})", "", false},
        {"no model", R"({"code":"0","data":{"deviceUpdates":[{"version":"1"}]}})", "", false},
        {"broken", "{broken", "", true},
    };
    FirmwareCatalogue catalogue;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(catalogue.storeVersions(c.body), c.model);
        // Only the broken body sets the "not JSON" error; a refused or empty answer is not an
        // error.
        EXPECT_EQ(catalogue.lastError().contains("the version answer is not JSON"), c.error);
    }
    EXPECT_EQ(FirmwareCatalogue::fields(catalogue.versions("JQ67").value(0)).value("version").toString(), "3");
    EXPECT_EQ(catalogue.versions("ZQ67").size(), 1);
    // The refused answer's JQ68 entry was never stored.
    EXPECT_TRUE(catalogue.versions("JQ68").isEmpty());
}

// Over the wire: the cloud service's catalogue hears the session's answers;
// an answer beyond the outside-JSON limits or broken keeps what it had.
TEST_F(CloudFixture, CatalogueHearsTheSession)
{
    auto session = makeSession();
    DeviceCloudService service;
    // The service wires the session's catalogue answers to its catalogue, so the fixture's served
    // reply arrives without calling storeReply directly.
    service.setSessionManager(session.get());
    FirmwareCatalogue* catalogue = service.catalogue();
    ASSERT_NE(catalogue, nullptr);
    cloud.setCatalogue("zq67", reply({entry(4, "3.1.0", "release", "https://h/new.bin", "aa")}).toUtf8());
    QSignalSpy updated(catalogue, &FirmwareCatalogue::slugUpdated);
    // The query map travels with the request; the served body is the same whatever the query.
    session->httpGetSoftVersionStrApi("zq67", {{"limit", "3"}});
    ASSERT_TRUE(waitUntil([&] { return updated.count() == 1; }));
    EXPECT_EQ(catalogue->items("zq67").size(), 1);

    // A broken answer emits no slugUpdated, so the wait is on the session's own reply signal
    // instead.
    QSignalSpy replies(session.get(), &SessionManager::getFirmVersionStrApiRep);
    cloud.setCatalogue("zq67", "{\"data\":[{\"id\":5,");
    session->httpGetSoftVersionStrApi("zq67");
    ASSERT_TRUE(waitUntil([&] { return replies.count() == 1; }));
    EXPECT_EQ(catalogue->items("zq67").size(), 1);
    // The error names the request's path, and the entry from the first answer survives.
    EXPECT_TRUE(catalogue->lastError().contains("/zq67 is not JSON")) << catalogue->lastError().toStdString();

    // Nested past the outside-JSON depth limit: refused before parsing.
    cloud.setCatalogue("zq67", QByteArray(5000, '[') + QByteArray(5000, ']'));
    // The over-deep answer still produces a session reply, the second one counted, but the
    // catalogue keeps its single entry and slugUpdated stays at one.
    session->httpGetSoftVersionStrApi("zq67");
    ASSERT_TRUE(waitUntil([&] { return replies.count() == 2; }));
    EXPECT_EQ(catalogue->items("zq67").size(), 1);
    EXPECT_EQ(updated.count(), 1);
}

// An entry kept for a package tells its version (to see whether a device
// back after a cut upgrade runs it) and its size (where a download stops),
// matched by the package's address and MD5.
TEST(FirmwareCatalogue, VersionAndSizeOfAPackage)
{
    FirmwareCatalogue c;
    const QVariantMap file{{"file",
                            QVariantMap{{"data",
                                         QVariantMap{{"attributes",
                                                      QVariantMap{{"url", "https://h/a.bin"},
                                                                  {"size", 12.34},
                                                                  {"provider_metadata", QVariantMap{{"md5", "aa"}}}}}}}}}};
    // The entry is built as the parser would leave it and stored directly with setItems, without
    // parsing any text.
    const QVariantMap entry{{"id", 1},
                            {"attributes", QVariantMap{{"version", "2.1.0"}, {"otaFiles", QVariantList{file}}}}};
    c.setItems("zq67", QVariantList{entry});
    // The MD5 comparison ignores case, and an empty MD5 matches on the address alone.
    EXPECT_EQ(c.versionOf("https://h/a.bin", "AA"), "2.1.0");
    EXPECT_EQ(c.versionOf("https://h/a.bin", QString()), "2.1.0");
    // The same address with another MD5 is another package, so no version is found.
    EXPECT_EQ(c.versionOf("https://h/a.bin", "bb"), "") << "another package at that address";
    // The address changes with the mirror: the package is its digest.
    EXPECT_EQ(c.versionOf("https://mirror/b.bin", "aa"), "2.1.0");
    EXPECT_EQ(c.versionOf("https://h/b.bin", QString()), "");
    // A cut package on record is found by what the catalogue names it.
    EXPECT_EQ(c.itemIdOf("zq67", "2.1.0", "AA"), QVariant(1));
    EXPECT_EQ(c.itemIdOf("zq67", "2.1.0", "bb"), QVariant());
    EXPECT_EQ(c.itemIdOf("zq67", "2.2.0", "aa"), QVariant());
    EXPECT_EQ(c.itemIdOf("qg47", "2.1.0", "aa"), QVariant());
    // A size of 12.34 must give a limit from 12,340 up to 12,399 bytes.
    const qint64 limit = c.packageSizeLimit("https://h/a.bin", "aa");
    EXPECT_GE(limit, 12340);
    EXPECT_LT(limit, 12400);
    // Unlike versionOf, the size is not found by MD5 alone: another address gives a negative
    // limit, meaning no known size.
    EXPECT_LT(c.packageSizeLimit("https://h/b.bin", "aa"), 0);
}

/*
 * Checks the cloud helpers: a file's MD5 and its comparison with an expected digest, the login
 * password encoding, wiping a secret buffer, and which schemes and hosts the request and room-link
 * checks allow.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "cloud/cloudutil.h"
#include "routes.h"

namespace {

TEST(CloudUtil, FileMd5IsLowerCaseHexOfTheWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    // The 17-byte tail and the marks every 4093 bytes make the data uneven, so a hash that
    // skipped, repeated or cut short a chunk would differ.
    QByteArray big(3 * 1024 * 1024 + 17, 'x');  // spans several read chunks
    for (int i = 0; i < big.size(); i += 4093)
        big[i] = char(i);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big);
    f.close();
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(cloud::fileMd5(path), expected);
    // Matching ignores the letter case of the expected digest; an empty or wrong digest does not
    // match.
    EXPECT_TRUE(cloud::fileMatchesMd5(path, expected.toUpper()));
    EXPECT_FALSE(cloud::fileMatchesMd5(path, QString()));
    EXPECT_FALSE(cloud::fileMatchesMd5(path, QString(32, QLatin1Char('0'))));
    // An unreadable file hashes to an empty string, and that empty result must not match an empty
    // expectation either.
    EXPECT_EQ(cloud::fileMd5(dir.filePath(QStringLiteral("missing"))), QString());
    EXPECT_FALSE(cloud::fileMatchesMd5(dir.filePath(QStringLiteral("missing")), QString()));
    EXPECT_EQ(cloud::md5Hex("abc"), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(CloudUtil, LoginPasswordHashesTheHexTextThreeTimes)
{
    // md5("pw") -> hex, then md5 of that hex text, twice more.
    QByteArray h = "pw";
    // Each round replaces h with the lower-case hex of the MD5 of the current text; the third
    // result goes into the JSON beside the seed, and the JSON is then base64 encoded.
    for (int i = 0; i < 3; ++i)
        h = QCryptographicHash::hash(h, QCryptographicHash::Md5).toHex();
    const QByteArray text = "{\"seed\":\"S\",\"pwd\":\"" + h + "\"}";
    EXPECT_EQ(cloud::encodeLoginPassword("S", "pw"), text.toBase64());
    EXPECT_EQ(QByteArray::fromBase64(cloud::encodeLoginPassword("S", "pw")), text);
}

TEST(CloudUtil, WipeClearsOnlyTheGivenCopy)
{
    QByteArray secret = "hunter2";
    // Implicit sharing makes shared use the same bytes as secret, so wipe must clear secret
    // without overwriting that shared buffer.
    QByteArray shared = secret;
    cloud::wipe(secret);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(shared, QByteArray("hunter2"));
}

// Requests and the room link: secure schemes anywhere, plain ones only to
// this computer's loopback.
TEST(CloudUtil, PlainSchemesOnlyReachTheLoopback)
{
    struct Case
    {
        const char* address;
        bool fetch;  // fetchUrlProblem is empty
        bool link;   // linkUrlProblem is empty
    };
    // 127.0.0.1.evil.example is an ordinary host name, not the loopback; LOCALHOST shows that
    // hosts compare without regard to case; relative and empty addresses pass neither check.
    const Case cases[] = {
        {"https://cloud.example/api", true, false},
        {"http://127.0.0.1:8080/api", true, false},
        {"http://localhost/api", true, false},
        {"http://[::1]/api", true, false},
        {"http://cloud.example/api", false, false},
        {"http://127.0.0.1.evil.example/api", false, false},
        {"wss://room.example/ws", false, true},
        {"ws://127.0.0.1:9000/ws", false, true},
        {"ws://LOCALHOST/ws", false, true},
        {"ws://room.example/ws", false, false},
        {"ws://10.0.0.1/ws", false, false},
        {"ftp://127.0.0.1/x", false, false},
        {"/42", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl url(QString::fromLatin1(c.address));
        EXPECT_EQ(routes::fetchUrlProblem(url).isEmpty(), c.fetch);
        EXPECT_EQ(routes::linkUrlProblem(url).isEmpty(), c.link);
    }
}

}  // namespace

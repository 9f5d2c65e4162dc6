#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "cloud/cloudutil.h"

namespace {

TEST(CloudUtil, FileMd5IsLowerCaseHexOfTheWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    QByteArray big(3 * 1024 * 1024 + 17, 'x');  // spans several read chunks
    for (int i = 0; i < big.size(); i += 4093)
        big[i] = char(i);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(big);
    f.close();
    const QString expected = QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex());
    EXPECT_EQ(cloud::fileMd5(path), expected);
    EXPECT_TRUE(cloud::fileMatchesMd5(path, expected.toUpper()));
    EXPECT_FALSE(cloud::fileMatchesMd5(path, QString()));
    EXPECT_FALSE(cloud::fileMatchesMd5(path, QString(32, QLatin1Char('0'))));
    EXPECT_EQ(cloud::fileMd5(dir.filePath(QStringLiteral("missing"))), QString());
    EXPECT_FALSE(cloud::fileMatchesMd5(dir.filePath(QStringLiteral("missing")), QString()));
    EXPECT_EQ(cloud::md5Hex("abc"), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(CloudUtil, LoginPasswordHashesTheHexTextThreeTimes)
{
    // md5("pw") -> hex, then md5 of that hex text, twice more.
    QByteArray h = "pw";
    for (int i = 0; i < 3; ++i)
        h = QCryptographicHash::hash(h, QCryptographicHash::Md5).toHex();
    const QByteArray text = "{\"seed\":\"S\",\"pwd\":\"" + h + "\"}";
    EXPECT_EQ(cloud::encodeLoginPassword("S", "pw"), text.toBase64());
    EXPECT_EQ(QByteArray::fromBase64(cloud::encodeLoginPassword("S", "pw")), text);
}

TEST(CloudUtil, WipeClearsOnlyTheGivenCopy)
{
    QByteArray secret = "hunter2";
    QByteArray shared = secret;
    cloud::wipe(secret);
    EXPECT_TRUE(secret.isEmpty());
    EXPECT_EQ(shared, QByteArray("hunter2"));
}

}  // namespace

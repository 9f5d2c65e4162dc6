// The facade's small services: device pictures, auto-start entries, file URLs, text files, clipboard and the
// masking of configuration JSON in the log.
#include "facadeservices.h"
#include "paths.h"
#include "secrets.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <random>

using namespace vyrnos;

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// ---------------------------------------------------------------- pictures

QImage gradient(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
    return image;
}

QByteArray jpegOf(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

// Pads a JPEG to exactly `size` bytes with comment segments after SOI.
QByteArray padJpeg(QByteArray jpeg, qint64 size)
{
    qint64 missing = size - jpeg.size();
    QByteArray segments;
    while (missing > 0) {
        // A segment is 4 bytes of marker and length plus its payload.
        qint64 total = qMin<qint64>(missing, 60000);
        if (missing - total > 0 && missing - total < 4)
            total -= 4;
        const int length = int(total - 2);
        segments += char(0xFF);
        segments += char(0xFE);
        segments += char(length >> 8);
        segments += char(length & 0xFF);
        segments += QByteArray(length - 2, 'p');
        missing -= total;
    }
    jpeg.insert(2, segments);
    return jpeg;
}

quint32 crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : data) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[i] = char(v >> (24 - 8 * i));
    return b;
}

// A PNG whose header announces `w` x `h` pixels and holds no image data.
QByteArray pngHeaderOnly(quint32 w, quint32 h)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr = "IHDR" + be32(w) + be32(h) + QByteArray("\x08\x02\x00\x00\x00", 5);
    png += be32(13) + ihdr + be32(crc32(ihdr));
    png += be32(0) + QByteArray("IEND") + be32(crc32("IEND"));
    return png;
}

class Pictures : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(Pictures, RightSizeAndWeightIsCopiedByteForByte)
{
    const QByteArray base = jpegOf(gradient(1920, 1080), 90);
    ASSERT_LT(base.size(), 409600 - 8);
    const QByteArray exact = padJpeg(base, 409600);
    ASSERT_EQ(exact.size(), 409600);
    ASSERT_EQ(QImage::fromData(exact).size(), QSize(1920, 1080));
    // Upper-case suffix too.
    ASSERT_TRUE(writeAll(path("in.JPG"), exact));
    ASSERT_TRUE(convertAndCompressImage(path("in.JPG"), path("out.jpg")));
    EXPECT_EQ(readAll(path("out.jpg")), exact);
}

// Every format the picture picker offers loads: each needs Qt's image
// plug-in for it (WebP comes with qt5-image-formats-plugins).
TEST_F(Pictures, EveryOfferedFormatLoads)
{
    const QString qml = QString::fromUtf8(readAll(QStringLiteral(VYRNOS_PICTURE_PICKER_QML)));
    const QRegularExpressionMatch filters = QRegularExpression(QStringLiteral("nameFilters:\\s*\\[(.*)\\]")).match(qml);
    ASSERT_TRUE(filters.hasMatch()) << "no nameFilters in " VYRNOS_PICTURE_PICKER_QML;
    QStringList offered;
    auto it = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).globalMatch(filters.captured(1));
    while (it.hasNext())
        offered << it.next().captured(1);
    ASSERT_TRUE(offered.contains(QStringLiteral("webp"))) << offered.join(' ').toStdString();
    for (const QString& suffix : offered) {
        SCOPED_TRACE(suffix.toStdString());
        const QString in = path(QStringLiteral("picture.") + suffix);
        QImageWriter writer(in);
        ASSERT_TRUE(writer.write(gradient(320, 240))) << "no image plug-in: " << writer.errorString().toStdString();
        ASSERT_FALSE(QImage(in).isNull());
        const QString out = path(QStringLiteral("out-") + suffix + QStringLiteral(".jpg"));
        ASSERT_TRUE(convertAndCompressImage(in, out));
        EXPECT_FALSE(QImage(out).isNull());
    }
}

TEST_F(Pictures, OneByteTooHeavyIsReencoded)
{
    const QByteArray heavy = padJpeg(jpegOf(gradient(1920, 1080), 90), 409601);
    ASSERT_EQ(heavy.size(), 409601);
    ASSERT_TRUE(writeAll(path("in.jpeg"), heavy));
    ASSERT_TRUE(convertAndCompressImage(path("in.jpeg"), path("out.jpg")));
    const QByteArray out = readAll(path("out.jpg"));
    EXPECT_NE(out, heavy);
    EXPECT_LE(out.size(), 409600);
    EXPECT_EQ(QImage::fromData(out).size(), QSize(1920, 1080));
}

TEST_F(Pictures, SquarePngIsLetterboxed)
{
    QImage white(1000, 1000, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(path("square.png")));
    ASSERT_TRUE(convertAndCompressImage(path("square.png"), path("out.jpg")));
    QImageReader reader(path("out.jpg"));
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage out = reader.read();
    ASSERT_EQ(out.size(), QSize(1920, 1080));
    // The picture is 1080 high in the middle: bars of 420 on either side.
    for (int y : {0, 540, 1079}) {
        EXPECT_LT(qGray(out.pixel(416, y)), 40) << y;
        EXPECT_GT(qGray(out.pixel(423, y)), 215) << y;
        EXPECT_GT(qGray(out.pixel(1496, y)), 215) << y;
        EXPECT_LT(qGray(out.pixel(1503, y)), 40) << y;
    }
    EXPECT_LT(qGray(out.pixel(0, 540)), 40);
    EXPECT_LT(qGray(out.pixel(1919, 540)), 40);
    EXPECT_GT(qGray(out.pixel(960, 540)), 215);
}

TEST_F(Pictures, NoisyPictureIsCompressedUnderTheLimit)
{
    QImage noise(1920, 1080, QImage::Format_RGB32);
    std::mt19937 rng(3);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, rng() | 0xFF000000u);
    ASSERT_TRUE(noise.save(path("noise.png")));
    ASSERT_TRUE(convertAndCompressImage(path("noise.png"), path("out.jpg")));
    const QByteArray out = readAll(path("out.jpg"));
    EXPECT_LE(out.size(), 409600);
    EXPECT_EQ(QImage::fromData(out).size(), QSize(1920, 1080));
}

TEST_F(Pictures, FailureKeepsThePreviousPicture)
{
    const QByteArray previous = jpegOf(gradient(1920, 1080), 80);
    ASSERT_TRUE(writeAll(path("out.jpg"), previous));
    ASSERT_TRUE(writeAll(path("broken.jpg"), "not a picture at all"));
    ASSERT_TRUE(writeAll(path("huge.png"), pngHeaderOnly(100000, 100000)));
    // A PNG wearing a .jpg name of the right size is not copied as a JPEG.
    QByteArray pngBytes;
    {
        QBuffer b(&pngBytes);
        b.open(QIODevice::WriteOnly);
        gradient(1920, 1080).save(&b, "PNG");
    }
    ASSERT_TRUE(writeAll(path("png.jpg"), pngBytes));

    for (const char* input : {"broken.jpg", "huge.png", "missing.png"}) {
        EXPECT_FALSE(convertAndCompressImage(path(input), path("out.jpg"))) << input;
        EXPECT_EQ(readAll(path("out.jpg")), previous) << input;
    }
    // An output that cannot be written: false, nothing else touched.
    EXPECT_FALSE(convertAndCompressImage(path("png.jpg"), path("no/such/dir/out.jpg")));

    ASSERT_TRUE(convertAndCompressImage(path("png.jpg"), path("out2.jpg")));
    EXPECT_EQ(QImageReader(path("out2.jpg")).format(), "jpeg");
    EXPECT_NE(readAll(path("out2.jpg")), pngBytes);
}

TEST(PictureFilters, OneFilterOfEveryReadableFormat)
{
    const QStringList filters = supportedImageFilters();
    ASSERT_EQ(filters.size(), 1);
    const QString f = filters.first();
    EXPECT_TRUE(f.startsWith("Supported images (*.")) << f.toStdString();
    EXPECT_TRUE(f.endsWith(")"));
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        EXPECT_TRUE(f.contains("*." + QString::fromLatin1(format)
                               + (format == QImageReader::supportedImageFormats().last() ? ")" : " ")))
            << format.constData();
    EXPECT_TRUE(f.contains("*.jpg ") && f.contains("*.png"));
}

// ---------------------------------------------------------------- auto-start

class Autostart : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString entry() const { return dir.filePath("config/autostart/Vyrnos.desktop"); }
    static QString templateEntry()
    {
        return "[Desktop Entry]\nType=Application\nName=Vyrnos\nExec=Vyrnos\nTryExec=Vyrnos\nIcon=vyrnos\n"
               "Hidden=true\n\n[Desktop Action Other]\nName=Other\nExec=other\n";
    }
};

TEST_F(Autostart, OnAndOff)
{
    EXPECT_FALSE(autostartEnabled(entry()));
    ASSERT_TRUE(setAutostart(true, entry(), "/opt/vyrnos/Vyrnos", templateEntry()));
    EXPECT_TRUE(autostartEnabled(entry()));
    const QString text = QString::fromUtf8(readAll(entry()));
    EXPECT_TRUE(text.contains("\nExec=\"/opt/vyrnos/Vyrnos\"\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("Hidden"));
    EXPECT_FALSE(text.contains("TryExec"));
    // Other groups keep their own Exec.
    EXPECT_TRUE(text.contains("[Desktop Action Other]\nName=Other\nExec=other\n")) << text.toStdString();
    EXPECT_EQ(text.count("Exec="), 2);

    // Switching on again rewrites the one entry.
    ASSERT_TRUE(setAutostart(true, entry(), "/usr/bin/Vyrnos", templateEntry()));
    EXPECT_TRUE(QString::fromUtf8(readAll(entry())).contains("Exec=\"/usr/bin/Vyrnos\"\n"));

    ASSERT_TRUE(setAutostart(false, entry(), QString(), QString()));
    EXPECT_FALSE(QFile::exists(entry()));
    EXPECT_FALSE(autostartEnabled(entry()));
    // Off when already off is fine.
    EXPECT_TRUE(setAutostart(false, entry(), QString(), QString()));
}

TEST_F(Autostart, HiddenEntryIsOff)
{
    QDir().mkpath(QFileInfo(entry()).path());
    ASSERT_TRUE(writeAll(entry(), "[Desktop Entry]\nType=Application\nName=V\nExec=v\nHidden = true\n"));
    EXPECT_FALSE(autostartEnabled(entry()));
    ASSERT_TRUE(writeAll(entry(), "[Desktop Entry]\nType=Application\nName=V\nExec=v\nHidden=false\n"));
    EXPECT_TRUE(autostartEnabled(entry()));
    // Hidden in another group does not count.
    ASSERT_TRUE(writeAll(entry(), "[Desktop Entry]\nName=V\nExec=v\n[Other]\nHidden=true\n"));
    EXPECT_TRUE(autostartEnabled(entry()));
}

TEST_F(Autostart, ExecQuoting)
{
    EXPECT_EQ(quoteExecArgument("/a b/c"), "\"/a b/c\"");
    EXPECT_EQ(quoteExecArgument("a\"b`c$d\\e%f"), "\"a\\\"b\\`c\\$d\\\\e%%f\"");
    EXPECT_EQ(escapeDesktopValue("a\\b\nc\td"), "a\\\\b\\nc\\td");
}

// The entry is read back by GLib's desktop-entry parser, which starts the
// program named by Exec: the one at a path with spaces, quotes, a dollar
// sign, a backtick, a backslash and a non-ASCII letter. (A percent sign is
// written as %% as the rules say, but GLib looks the program up before it
// undoes that, so it is checked by ExecQuoting only.)
TEST_F(Autostart, DesktopParserStartsTheRightProgram)
{
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    const QString odd = dir.filePath(QString::fromUtf8("with space \"dq\" 'sq' $HOME `x` \\back ü"));
    ASSERT_TRUE(QDir().mkpath(odd));
    const QString program = odd + "/run me";
    const QString marker = dir.filePath("marker");
    ASSERT_TRUE(writeAll(program, ("#!/bin/sh\necho \"started $#\" > '" + marker + "'\n").toUtf8()));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    ASSERT_TRUE(setAutostart(true, entry(), program, programDesktopEntry()));
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (!validator.isEmpty()) {
        QProcess validate;
        validate.start(validator, {entry()});
        ASSERT_TRUE(validate.waitForFinished(10000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString();
    }

    QProcess launch;
    launch.start(gio, {"launch", entry()});
    ASSERT_TRUE(launch.waitForFinished(10000));
    EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i)
        QThread::msleep(50);
    // The right program, with no stray arguments.
    EXPECT_EQ(readAll(marker), "started 0\n");
}

TEST(DesktopEntry, ProgramEntryNamesTheProgram)
{
    const QString text = programDesktopEntry();
    EXPECT_TRUE(text.contains("[Desktop Entry]"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nName=Vyrnos\n"));
    EXPECT_TRUE(text.contains(QRegularExpression("\nIcon=[^\n]*vyrnos"))) << text.toStdString();
}

// ---------------------------------------------------------------- files

TEST(FileUrls, ToLocalPath)
{
    struct Case
    {
        QVariant url;
        QString path;
    };
    const Case cases[] = {
        {QString("file:///home/a%20b/c.json"), "/home/a b/c.json"},
        {QUrl("file:///tmp/%C3%A9t%C3%A9%20%E6%97%A5%E6%9C%AC.json"), QString::fromUtf8("/tmp/été 日本.json")},
        {QUrl::fromLocalFile(QString::fromUtf8("/tmp/x #1 ?50% ü.json")), QString::fromUtf8("/tmp/x #1 ?50% ü.json")},
        {QString("file:///tmp/a%23b%3Fc"), "/tmp/a#b?c"},
        // A plain path stays as it is.
        {QString::fromUtf8("/tmp/plain ü #x.json"), QString::fromUtf8("/tmp/plain ü #x.json")},
        {QString("http://example.com/x.json"), QString()},
        {QUrl("http://example.com/x.json"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(urlToLocalPath(c.url), c.path) << c.url.toString().toStdString();
}

TEST(TextFiles, RoundTripThroughUrls)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QString::fromUtf8("mixer cfg ü #1.json"));
    const QString url = QUrl::fromLocalFile(name).toString();
    const QString text = QString::fromUtf8("{\"name\":\"Sala ñ 日本\"}\n");
    ASSERT_TRUE(writeTextFile(url, text));
    EXPECT_EQ(readAll(name), text.toUtf8());
    bool ok = false;
    EXPECT_EQ(readTextFile(url, &ok), text);
    EXPECT_TRUE(ok);
    EXPECT_EQ(readTextFile(name), text);

    // A failed write keeps the previous file.
    EXPECT_FALSE(writeTextFile(dir.filePath("missing/dir/x.json"), "x"));
    EXPECT_EQ(readTextFile(dir.filePath("nothing.json"), &ok), QString());
    EXPECT_FALSE(ok);
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(dir.path()).isWritable()) {
        EXPECT_FALSE(writeTextFile(name, "new"));
        EXPECT_EQ(readTextFile(name), text);
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// ---------------------------------------------------------------- system

TEST(System, LanguageAndClipboard)
{
    EXPECT_EQ(systemLanguage(), int(QLocale::system().language()));
    const QString text = QString::fromUtf8("SN 1FQ28A8C93ABC123 ü");
    copyTextToClipboard(text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), text);
}

TEST(LogMasking, SecretsInConfigurationJson)
{
    const QString json = R"({"wifi":{"ssid":"Office","password":"hunter22","psk":"abcd1234"},)"
                         R"("rtsp":{"url":"rtsp://cam","pwd":"s3cret!"},"list":[{"token":"t0k3n"}],"volume":5})";
    const QString out = maskConfigJsonSecrets(json);
    for (const char* secret : {"hunter22", "abcd1234", "s3cret!", "t0k3n"})
        EXPECT_FALSE(out.contains(secret)) << out.toStdString();
    EXPECT_TRUE(out.contains("\"ssid\":\"Office\""));
    EXPECT_TRUE(out.contains("\"volume\":5"));
    EXPECT_EQ(out.count("\"***\""), 4);

    // Cut short, not JSON: only its length is logged.
    const QString cutText = R"({"ssid":"x","password":"hunter22","Pwd": 1234)";
    const QString cut = maskConfigJsonSecrets(cutText);
    EXPECT_FALSE(cut.contains("hunter22")) << cut.toStdString();
    EXPECT_FALSE(cut.contains("ssid")) << cut.toStdString();
    EXPECT_TRUE(cut.contains(QString::number(cutText.size()))) << cut.toStdString();
}

TEST(LogMasking, SecretValuesAtAnyDepthTextOtherwiseKept)
{
    struct
    {
        QString in;
        QString out;
    } cases[] = {
        {R"({"rtsp":{"user":"admin","password":"hunter2"}})", R"({"rtsp":{"user":"admin","password":"***"}})"},
        {R"({"wifi":{"ssid":"Room","psk":"s3cr3t!"},"gain":3})", R"({"wifi":{"ssid":"Room","psk":"***"},"gain":3})"},
        // The secret first inside an object whose own key is not one.
        {R"({"wifi":{"password":"x1","ssid":"y"}})", R"({"wifi":{"password":"***","ssid":"y"}})"},
        {R"({"a":[{"b":[{"Token":"t"}]}]})", R"({"a":[{"b":[{"Token":"***"}]}]})"},
        // Key order stands as it was; spacing is made compact.
        {R"({"WifiPassword" : "a\"b", "token":12345})", R"({"WifiPassword":"***","token":"***"})"},
        {R"({"z":1,"clientSecret":"x","volume":60})", R"({"z":1,"clientSecret":"***","volume":60})"},
        {R"({"PASSWD":"p","Pass":"q","passage":"r","PassPhrase":"s"})",
         R"({"PASSWD":"***","Pass":"***","passage":"r","PassPhrase":"***"})"},
        {R"({"login_data":"l","provisionCode":"c","bypass":true})",
         R"({"login_data":"***","provisionCode":"***","bypass":true})"},
        // A secret key holding an object or an array loses all of it.
        {R"({"password":{"hint":"pet","pwd":"rex"}})", R"({"password":"***"})"},
        {R"({"wifi":{"psk":["a1b2c3d4","e5f6"]}})", R"({"wifi":{"psk":"***"}})"},
        // A value that reads like a key is no key.
        {R"({"note":"token","x":"password"})", R"({"note":"token","x":"password"})"},
        {R"({"a\"token":"v"})", R"({"a\"token":"***"})"},
        // An escaped key is read as the key it spells.
        {R"({"pass\u0077ord":"simpass1"})", R"({"password":"***"})"},
        // A Wi-Fi key stored as "key".
        {R"({"wifi":{"ssid":"Lab","key":"wpa-key-99"}})", R"({"wifi":{"ssid":"Lab","key":"***"}})"},
        // Credentials inside an address.
        {R"({"url":"rtsp://admin:pw123@10.0.0.5:554/live"})", R"({"url":"rtsp://admin:***@10.0.0.5:554/live"})"},
        {R"({"list":["http://u:p@h/a","rtsp://cam/x"]})", R"({"list":["http://u:***@h/a","rtsp://cam/x"]})"},
        {R"({"volume":60,"mute":0})", R"({"volume":60,"mute":0})"},
        {"", ""},
        // Surrogates without their pair come back as they were, in keys and values.
        {QString::fromUtf16(u"{\"note\":\"token \xD800" u"x\"}"), QString::fromUtf16(u"{\"note\":\"token \xD800" u"x\"}")},
        {QString::fromUtf16(u"{\"k\xDC00\":\"\xDBFF \xD83D\xDE00\",\"pwd\":\"a\xDC00" u"b\"}"),
         QString::fromUtf16(u"{\"k\xDC00\":\"\xDBFF \xD83D\xDE00\",\"pwd\":\"***\"}")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(maskConfigJsonSecrets(c.in), c.out) << c.in.toStdString();
}

// Text that does not parse (cut short, not JSON, nested beyond the outside
// limits) is logged only as its length.
TEST(LogMasking, UnparsableTextOnlyAsItsLength)
{
    const QString deep = QString("[").repeated(100000) + QString("]").repeated(100000);
    for (const QString& in :
         {QString(R"({"password":"cut-off)"), QString(R"(psk=abc "secret": 42 end)"), QString("no json here"), deep}) {
        const QString out = maskConfigJsonSecrets(in);
        EXPECT_EQ(out, QStringLiteral("<%1 characters, not JSON; not logged>").arg(in.size()))
            << in.left(40).toStdString();
    }
}

// A long text before the secrets once made the pattern give up silently.
TEST(LogMasking, LongValueBeforeTheSecrets)
{
    const QString json
        = QStringLiteral(R"({"protocol":{"rtsp":{"note":"%1","username":"admin","password":"simpass1"}}})")
              .arg(QString(25000, QLatin1Char('a')));
    const QString out = maskConfigJsonSecrets(json);
    EXPECT_FALSE(out.contains("simpass1"));
    EXPECT_TRUE(out.contains(R"("username":"admin","password":"***")"));
}

// Secrets in the other forms devices and services give them: keys named by
// their words, query strings, JSON held in text, name/value pairs and
// credentials in addresses with or without a scheme.
TEST(LogMasking, SecretsInEveryFormDevicesAndServicesUse)
{
    struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"url":"https://b.example/x.bin?X-Amz-Credential=AKIA1/2&X-Amz-Signature=abc123&token=tkn999&size=5"})",
         R"({"url":"https://b.example/x.bin?X-Amz-Credential=***&X-Amz-Signature=***&token=***&size=5"})"},
        {R"({"Authorization":"Bearer abc.def","apiKey":"k1","api_key":"k2","accessKey":"k3","credential":"c4"})",
         R"({"Authorization":"***","apiKey":"***","api_key":"***","accessKey":"***","credential":"***"})"},
        {R"({"cookie":"sid=1","auth":"a5","psw":"p6","passcode":"1234","user_pass":"u7","WifiKey":"w8","wpa_key":"w9"})",
         R"({"cookie":"***","auth":"***","psw":"***","passcode":"***","user_pass":"***","WifiKey":"***","wpa_key":"***"})"},
        // Words, not letters: these are no secrets.
        {R"({"keyboard":"us","monkey":1,"passage":"r","author":"Ann","bypass":true})",
         R"({"keyboard":"us","monkey":1,"passage":"r","author":"Ann","bypass":true})"},
        {R"({"cfg":"{\"wifi\":{\"ssid\":\"Lab\",\"password\":\"inner1\"}}"})",
         R"({"cfg":"{\"wifi\":{\"ssid\":\"Lab\",\"password\":\"***\"}}"})"},
        {R"({"params":[{"name":"password","value":"nv-secret"},{"name":"volume","value":5}]})",
         R"({"params":[{"name":"password","value":"***"},{"name":"volume","value":5}]})"},
        {R"({"server":"admin:pw123@10.0.0.5","mail":"ops@example.com"})",
         R"({"server":"admin:***@10.0.0.5","mail":"ops@example.com"})"},
        {R"({"url":"rtsp://admin:my secret@10.0.0.5/live"})", R"({"url":"rtsp://admin:***@10.0.0.5/live"})"},
        {R"({"url":"rtsp://admin:p@ss w/rd@10.0.0.5/live"})", R"({"url":"rtsp://admin:***@10.0.0.5/live"})"},
    };
    for (auto c : cases)
        EXPECT_EQ(maskConfigJsonSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Every log line passes redactSecrets: the same forms in plain text.
TEST(LogMasking, SecretsInLogText)
{
    struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"GET https://h/a?X-Amz-Signature=abc&token=t1 200", "GET https://h/a?X-Amz-Signature=***&token=*** 200"},
        {"open rtsp://admin:my pw@cam/live", "open rtsp://admin:***@cam/live"},
        {"login admin:pw@10.0.0.5 ok", "login admin:***@10.0.0.5 ok"},
        {R"(sent {"Password": "cut)", R"(sent {"Password": "***)"},
        {R"(reply {"apiKey":12345,"volume":3})", R"(reply {"apiKey":***,"volume":3})"},
        // Nothing else is touched.
        {"mail ops@example.com at 10:30, keyboard=us, see http://h/a?page=2",
         "mail ops@example.com at 10:30, keyboard=us, see http://h/a?page=2"},
    };
    for (auto c : cases)
        EXPECT_EQ(redactSecrets(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// The masked text is for one log line: a long value (an echoed 15 MB "Seq")
// is cut, and the whole stays bounded.
TEST(LogMasking, LongValuesAreCut)
{
    const QString seq(15 * 1024 * 1024, QLatin1Char('7'));
    const QString echo = QStringLiteral(R"({"code":0,"data":{"Seq":"%1","password":"pw1234"},"msg":"success"})").arg(seq);
    const QString out = maskConfigJsonSecrets(echo);
    EXPECT_LT(out.size(), 17000);
    EXPECT_FALSE(out.contains("pw1234"));
    EXPECT_TRUE(out.contains(QString::number(seq.size()))) << out.left(200).toStdString();
    EXPECT_TRUE(out.endsWith(R"(","password":"***"},"msg":"success"})")) << out.right(200).toStdString();

    QString many = QStringLiteral("[");
    for (int i = 0; i < 20000; ++i)
        many += QStringLiteral("\"value number %1\",").arg(i);
    many += QStringLiteral("0]");
    EXPECT_LT(maskConfigJsonSecrets(many).size(), 70000);
}

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName("Vyrnos");
    return RUN_ALL_TESTS();
}

/*
 * Carries out the picture, auto-start, text-file, language and clipboard work for the facade
 * without touching its managers. A picture is either copied byte for byte or decoded, fitted onto
 * a black 1920x1080 canvas and re-encoded as JPEG. Auto-start takes the installed or built-in
 * desktop entry, swaps in an Exec line for this program and writes it to the XDG autostart folder.
 * Text files are read and written as UTF-8 after file URLs are turned into paths, and every file
 * written here goes through writeWhole, so a target is replaced only once all its bytes are in.
 */
#include "facadeservices.h"

#include "paths.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLocale>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QUrl>

namespace vyrnos {

// ---------------------------------------------------------------- pictures

namespace {
// Writes through a QSaveFile: the bytes go to a temporary file, and commit() moves it over the
// path only when the write was complete. A short write or a failed commit cancels, leaving any
// earlier file as it was. The two message texts let each caller name its own failure.
bool writeWhole(const QString& path, const QByteArray& bytes, const char* openFailure, const char* writeFailure)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        qWarning().noquote() << openFailure << path << out.errorString();
        return false;
    }
    if (out.write(bytes) != bytes.size() || !out.commit()) {
        qWarning().noquote() << writeFailure << path << out.errorString();
        out.cancelWriting();
        return false;
    }
    return true;
}
}  // namespace

bool convertAndCompressImage(const QString& inputPath, const QString& outputPath)
{
    QImageReader reader(inputPath);
    // Header only: nothing is decoded yet.
    const QSize size = reader.size();
    const QString suffix = QFileInfo(inputPath).suffix().toLower();
    const bool namedJpeg = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg");

    // The direct copy needs the suffix, the detected format and the header size all to match a
    // finished picture, and the size on disk to be within kPictureMaxBytes; anything else is
    // decoded and re-encoded below.
    if (namedJpeg && reader.format() == "jpeg" && size == QSize(kPictureWidth, kPictureHeight)
        && QFileInfo(inputPath).size() <= kPictureMaxBytes) {
        QFile in(inputPath);
        if (!in.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "Failed to copy file directly." << inputPath << in.errorString();
            return false;
        }
        // Reading one byte more than the limit shows whether the file grew between the size check
        // and the read; such a file is refused rather than cut short.
        const QByteArray bytes = in.read(kPictureMaxBytes + 1);
        if (bytes.size() > kPictureMaxBytes)
            qWarning().noquote() << "Failed to copy file directly." << inputPath << "grew while read";
        else if (writeWhole(outputPath, bytes, "Failed to copy file directly.", "Failed to copy file directly."))
            return true;
        // Reached when the file grew or could not be written; a JPEG that qualified for copying
        // never falls back to re-encoding.
        return false;
    }

    if (!size.isValid()) {
        qWarning().noquote() << "Failed to load input image:" << inputPath << reader.errorString();
        return false;
    }
    // The header size is checked before read(), so a picture announcing 20000x20000 (400 million
    // pixels, more than 8192x8192) is refused without its pixels being allocated. The product is
    // taken in qint64 so it cannot overflow int.
    if (size.width() > kPictureMaxInputSide || size.height() > kPictureMaxInputSide
        || qint64(size.width()) * size.height() > kPictureMaxInputPixels) {
        qWarning().noquote() << "Failed to load input image:" << inputPath
                             << QStringLiteral("(%1x%2 is larger than allowed)").arg(size.width()).arg(size.height());
        return false;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        qWarning().noquote() << "Failed to load input image:" << inputPath << reader.errorString();
        return false;
    }

    // One pixel format for scaling and painting. The black fill shows wherever KeepAspectRatio
    // leaves bars: a 1000x1000 picture scales to 1080x1080 and is drawn at x = (1920 - 1080) / 2 =
    // 420, y = 0.
    image = image.convertToFormat(QImage::Format_RGB32);
    const QImage scaled = image.scaled(kPictureWidth, kPictureHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage canvas(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    {
        QPainter painter(&canvas);
        painter.drawImage((kPictureWidth - scaled.width()) / 2, (kPictureHeight - scaled.height()) / 2, scaled);
    }

    QByteArray encoded;
    // Qualities 100, 95, ..., 5 are tried in turn, and the first encoding within kPictureMaxBytes
    // wins; after 5 the next step reaches 0 and the function fails. The buffer is cleared on each
    // pass, so encoded holds only the last attempt.
    for (int quality = 100;; quality -= 5) {
        if (quality <= 0) {
            qWarning().noquote()
                << QStringLiteral("Failed to compress image to 400 KB (%1 bytes) at any quality").arg(kPictureMaxBytes);
            return false;
        }
        encoded.clear();
        QBuffer buffer(&encoded);
        if (!buffer.open(QIODevice::WriteOnly)) {
            qWarning() << "Failed to open buffer for compression";
            return false;
        }
        if (!canvas.save(&buffer, "JPEG", quality)) {
            qWarning() << "Failed to save image to buffer at quality" << quality;
            return false;
        }
        if (encoded.size() <= kPictureMaxBytes)
            break;
    }
    return writeWhole(outputPath, encoded, "Failed to open output file:", "Failed to write full image data to file");
}

// Every format QImageReader can read becomes a *.<format> pattern, so formats bmp and png give
// "Supported images (*.bmp *.png)".
QStringList supportedImageFilters()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    return {QStringLiteral("Supported images (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
}

// ---------------------------------------------------------------- auto-start

namespace {
// Used when no installed entry can be read; setAutostart replaces its Exec line.
const char kBuiltInEntry[] = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Vyrnos\n"
                             "Comment=Set up and update conference-room USB devices\n"
                             "Exec=Vyrnos\n"
                             "Icon=vyrnos\n"
                             "Terminal=false\n"
                             "Categories=Utility;Settings;HardwareSettings;\n";

// Falls back to Vyrnos when no application name is set, so the entry's file name is never just
// ".desktop".
QString applicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Vyrnos") : name;
}

bool isGroupHeader(const QString& line)
{
    return line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'));
}

// The value of `key` in the [Desktop Entry] group, trimmed; null when absent.
QString entryValue(const QString& text, const QString& key)
{
    // Only keys inside the [Desktop Entry] group count: a header of any other group stops matching
    // until [Desktop Entry] appears again, and comment lines are skipped. eq > 0 requires a key
    // before the '=', and the first match wins.
    bool inEntry = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (isGroupHeader(line)) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry || line.startsWith(QLatin1Char('#')))
            continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}
}  // namespace

QString autostartEntryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/")
        + applicationName() + QStringLiteral(".desktop");
}

// A missing or unreadable entry counts as off, and at most 1 MiB of it is read. A Hidden value
// other than exactly "true" counts as on.
bool autostartEnabled(const QString& entryPath)
{
    QFile f(entryPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(f.read(1 << 20));
    return entryValue(text, QStringLiteral("Hidden")) != QLatin1String("true");
}

QString quoteExecArgument(const QString& arg)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        // A percent sign is a field code even inside quotes.
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    return quoted + QLatin1Char('"');
}

// Applied after quoteExecArgument, so each backslash that function added is doubled again; a $ in
// the path ends up as \\$ in the file.
QString escapeDesktopValue(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString programDesktopEntry()
{
    // The installed copy is used only when it can be read and contains a [Desktop Entry] header;
    // at most 1 MiB of it is read.
    QFile installed(installedDataDir() + QStringLiteral("/") + applicationName() + QStringLiteral(".desktop"));
    if (installed.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(installed.read(1 << 20));
        if (text.contains(QLatin1String("[Desktop Entry]")))
            return text;
    }
    return QString::fromUtf8(kBuiltInEntry);
}

bool setAutostart(bool on, const QString& entryPath, const QString& programPath, const QString& desktopEntry)
{
    // Turning off succeeds when there is no entry to begin with or when it was removed.
    if (!on) {
        if (!QFileInfo::exists(entryPath) || QFile::remove(entryPath))
            return true;
        qWarning().noquote() << "Failed to remove the autostart entry" << entryPath;
        return false;
    }
    // The program's entry with Exec naming this very program; anything that
    // would keep it from starting (Hidden, TryExec) is left out.
    const QString exec = QStringLiteral("Exec=") + escapeDesktopValue(quoteExecArgument(programPath));
    // Lines are copied in order. Inside [Desktop Entry], the first Exec line is replaced by ours,
    // and later Exec lines as well as Hidden and TryExec are dropped. Group headers are written
    // trimmed and all other lines unchanged.
    QStringList out;
    bool inEntry = false;
    bool execWritten = false;
    const QStringList lines = desktopEntry.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (isGroupHeader(line)) {
            // When [Desktop Entry] ends without an Exec line, ours goes at its end, just before
            // the next group header.
            if (inEntry && !execWritten) {
                out << exec;
                execWritten = true;
            }
            inEntry = line == QLatin1String("[Desktop Entry]");
            out << line;
            continue;
        }
        if (inEntry) {
            const QString key = line.section(QLatin1Char('='), 0, 0).trimmed();
            if (key == QLatin1String("Exec")) {
                if (!execWritten)
                    out << exec;
                execWritten = true;
                continue;
            }
            if (key == QLatin1String("Hidden") || key == QLatin1String("TryExec"))
                continue;
        }
        out << raw;
    }
    // Covers an entry whose [Desktop Entry] is the last group and has no Exec, and text with no
    // such group at all, which gets one at the top. In both cases Exec goes right after the
    // header.
    if (!execWritten) {
        if (!out.contains(QLatin1String("[Desktop Entry]")))
            out.prepend(QStringLiteral("[Desktop Entry]"));
        out.insert(out.indexOf(QLatin1String("[Desktop Entry]")) + 1, exec);
    }
    // Trailing blank lines are dropped, so the file ends with exactly one newline.
    while (!out.isEmpty() && out.last().trimmed().isEmpty())
        out.removeLast();

    const QString dir = QFileInfo(entryPath).absolutePath();
    // mkpath creates the autostart folder and any parents, since the folder may not exist yet.
    if (!QDir().mkpath(dir)) {
        qWarning().noquote() << "Failed to create the autostart folder" << dir;
        return false;
    }
    return writeWhole(entryPath, (out.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(),
                      "Failed to write the autostart entry", "Failed to write the autostart entry");
}

// ---------------------------------------------------------------- files

QString urlToLocalPath(const QVariant& value)
{
    // A QUrl value is used as it is; any other value is parsed from its string.
    const QUrl url = value.userType() == QMetaType::QUrl ? value.toUrl() : QUrl(value.toString());
    if (url.isLocalFile())
        return url.toLocalFile();
    // A plain path is already local.
    if (value.userType() != QMetaType::QUrl && url.scheme().isEmpty())
        return value.toString();
    // A URL of another scheme, such as http, gives an empty path.
    return QString();
}

QString readTextFile(const QString& path, bool* ok)
{
    // File URLs are turned into paths. An empty result, as for a non-local URL, is treated like a
    // failure to open.
    const QString local = path.startsWith(QLatin1String("file:")) ? urlToLocalPath(path) : path;
    QFile file(local);
    if (local.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << "Failed to open the file." << local;
        if (ok)
            *ok = false;
        return QString();
    }
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    if (ok)
        *ok = true;
    return stream.readAll();
}

bool writeTextFile(const QString& path, const QString& text)
{
    // An empty local path, as for a URL of another scheme, fails before anything is created.
    const QString local = path.startsWith(QLatin1String("file:")) ? urlToLocalPath(path) : path;
    if (local.isEmpty()) {
        qWarning().noquote() << "Failed to open the file for writing:" << path;
        return false;
    }
    return writeWhole(local, text.toUtf8(), "Failed to open the file for writing:", "Failed to write the file:");
}

// ---------------------------------------------------------------- system

int systemLanguage()
{
    return int(QLocale::system().language());
}

void copyTextToClipboard(const QString& text)
{
    // The clipboard belongs to QGuiApplication; under a plain QCoreApplication, as in tests, the
    // text is dropped.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text, QClipboard::Clipboard);
}

}  // namespace vyrnos

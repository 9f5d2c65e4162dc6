// The small services the facade offers the pages (pictures, auto-start,
// files, clipboard, language), kept free of the facade's managers so that
// tests can use them directly. The serial-number parser is serialnumber.h.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace vyrnos {

// A background picture for a device: 1920x1080 JPEG of at most 400 KiB.
constexpr int kPictureWidth = 1920;
constexpr int kPictureHeight = 1080;
constexpr qint64 kPictureMaxBytes = 409600;
// Pictures whose header announces more pixels than this are refused before
// anything is decoded.
constexpr qint64 kPictureMaxInputPixels = 8192LL * 8192LL;
constexpr int kPictureMaxInputSide = 32768;

// A JPEG of the right size and weight is copied as it is; anything else is
// scaled to fit, centred on black and encoded at the best quality that fits.
// The output is replaced only when the whole new picture is written, so a
// failure keeps the previous one. Warnings name what failed.
bool convertAndCompressImage(const QString& inputPath, const QString& outputPath);
// One file-dialog filter: "Supported images (*.bmp *.jpg ...)".
QStringList supportedImageFilters();

// Auto-start at log-in through an XDG autostart entry.
// $XDG_CONFIG_HOME/autostart/<application name>.desktop
QString autostartEntryPath();
// The entry exists and is not marked Hidden=true.
bool autostartEnabled(const QString& entryPath);
// On: writes `desktopEntry` with Exec set to `programPath` (quoted); off:
// removes the entry. False when the file could not be written or removed.
bool setAutostart(bool on, const QString& entryPath, const QString& programPath, const QString& desktopEntry);
// The program's desktop entry as installed with its data (a built-in copy
// when the installed one cannot be read).
QString programDesktopEntry();
// One argument of an Exec value, quoted by the desktop-entry rules
// (before the general string escapes).
QString quoteExecArgument(const QString& arg);
// A value escaped for a desktop-entry file (backslash, newline, tab, CR).
QString escapeDesktopValue(const QString& value);

// A file dialog's URL (or a plain path) as a local path; percent-encoding
// is decoded. Empty for URLs that do not name a local file.
QString urlToLocalPath(const QVariant& url);
// The whole text of a file (UTF-8, a byte-order mark honoured); empty and
// *ok false when it cannot be read. `path` may be a file URL.
QString readTextFile(const QString& path, bool* ok = nullptr);
// Writes `text` as UTF-8, replacing the file only when all of it is written.
bool writeTextFile(const QString& path, const QString& text);

// The language of the system locale (QLocale::Language).
int systemLanguage();
// Puts text on the clipboard; nothing without a GUI application.
void copyTextToClipboard(const QString& text);

}  // namespace vyrnos

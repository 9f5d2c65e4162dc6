// What the fake cloud's catalogue serves the desktop program: firmware
// entries for every model of the model table (a release and a beta whose
// packages the simulated devices take in), a newer version of the software
// under every brand, the updater program and the change log.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace fake {
class Cloud;

// The slugs of the model table (column "slug"), in table order, once each;
// empty with *error set when the table cannot be read.
QStringList catalogueSlugs(const QString& devicesCsv, QString* error);

// The version of every model's release package.
inline constexpr const char* kReleaseVersion = "9.1.0";

// The package the catalogue serves for slug at version: a firmware container
// the simulated devices take in, its own for each model and version.
std::vector<uint8_t> firmwarePackage(const QString& slug, const QString& version);

// Serves the entries on cloud's catalogue and their packages on its origin.
// The software entry is one version above installedVersion. With a markup
// address, every version and release note shown also holds markup and
// pictures naming that address (which nothing may ever fetch).
void serveCatalogue(Cloud& cloud, const QStringList& slugs, const QString& installedVersion,
                    const QString& markup = QString());

}  // namespace fake

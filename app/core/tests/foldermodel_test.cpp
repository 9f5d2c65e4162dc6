/*
 * Tests FolderModel's static filter parsing and case-insensitive name matching through tables of
 * cases, then its listing of real temporary folders, its files-shown switch, the error of a
 * missing folder, and how typed text, paths and URLs resolve against the folder shown. Each table
 * case passes its string to the static function and prints that input on a mismatch. The listing
 * tests build folders with QTemporaryDir, set the filter or files-shown flag, call setFolder and
 * read every row back through the model's roles.
 */
#include "foldermodel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

namespace {

// One filter text and the patterns that patterns() must return for it.
struct PatternCase
{
    const char* filter;
    QStringList patterns;
};

TEST(FolderModel, FilterTextsGiveTheirPatterns)
{
    // The text before the parentheses is dropped, spaces and semicolons both separate, a group
    // without patterns such as "(old)" is passed over, a bare list counts without parentheses, and
    // empty text or empty parentheses give "*".
    const PatternCase cases[] = {
        {"files(*.bin *.zip *.fot)", {"*.bin", "*.zip", "*.fot"}},
        {"(*.json)", {"*.json"}},
        {"All files (*)", {"*"}},
        {"Pictures (old) (*.png;*.jpg)", {"*.png", "*.jpg"}},
        {"*.txt *.log", {"*.txt", "*.log"}},
        {"", {"*"}},
        {"()", {"*"}},
    };
    for (const PatternCase& c : cases)
        EXPECT_EQ(FolderModel::patterns(QString::fromUtf8(c.filter)), c.patterns) << c.filter;
}

// A file name, the patterns it is tried against, and the answer matches() must give.
struct MatchCase
{
    const char* name;
    QStringList patterns;
    bool matches;
};

TEST(FolderModel, NamesMatchPatternsWithoutRegardToCase)
{
    // An upper-case name passes a lower-case pattern; the extension must end the name, so
    // "fw.bin.txt" and a bare "bin" fail; one pattern of several is enough.
    const MatchCase cases[] = {
        {"QG47_fw.bin", {"*.bin"}, true},
        {"QG47_FW.BIN", {"*.bin"}, true},
        {"fw.bin.txt", {"*.bin"}, false},
        {"fw.bin", {"*.zip", "*.bin"}, true},
        {"fw(1).bin", {"*.bin"}, true},
        {"[x].json", {"*.json"}, true},
        {"anything", {"*"}, true},
        {"bin", {"*.bin"}, false},
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(FolderModel::matches(QString::fromUtf8(c.name), c.patterns), c.matches) << c.name;
}

// Over generated folders: every sub-folder is listed, before the files; a
// file is listed exactly when its extension is one the filter names, and
// each row's path is the entry's own (the row shown is the file chosen).
TEST(FolderModel, ListsFoldersThenTheMatchingFilesOfGeneratedFolders)
{
    // A fixed seed builds the same 40 folders on every run, so a failing round can be reproduced.
    QRandomGenerator rng(51);
    // "BIN" must pass because matching ignores case; "" gives a name without a dot and "bin.bak"
    // one that merely contains "bin", and neither passes.
    const QStringList exts = {"bin", "BIN", "zip", "fot", "txt", "json", "", "bin.bak"};
    for (int round = 0; round < 40; ++round) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QSet<QString> folders, wanted;
        // Between 0 and 24 entries, so some rounds check an empty folder.
        const int n = rng.bounded(0, 25);
        for (int i = 0; i < n; ++i) {
            // Round and index keep names unique, and the space puts a blank into every name.
            const QString stem = QStringLiteral("f %1-%2").arg(round).arg(i);
            // About one entry in four is a sub-folder, which must be listed whatever the filter
            // says.
            if (rng.bounded(4) == 0) {
                ASSERT_TRUE(QDir(dir.path()).mkdir(stem));
                folders << stem;
                continue;
            }
            const QString ext = exts.at(rng.bounded(exts.size()));
            // Stem "f 3-7" with "BIN" gives "f 3-7.BIN", which is wanted; with "bin.bak" it gives
            // "f 3-7.bin.bak", and "bin.bak" is none of the three.
            const QString name = ext.isEmpty() ? stem : stem + QLatin1Char('.') + ext;
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            const QString lower = ext.toLower();
            if (lower == QLatin1String("bin") || lower == QLatin1String("zip") || lower == QLatin1String("fot"))
                wanted << name;
        }
        FolderModel model;
        model.setNameFilter(QStringLiteral("files(*.bin *.zip *.fot)"));
        model.setFolder(dir.path());
        // With the expected sets, a duplicated or extra row fails here, before the rows are looked
        // at.
        ASSERT_EQ(model.count(), folders.size() + wanted.size()) << "round " << round;
        QSet<QString> seenFolders, seenFiles;
        for (int row = 0; row < model.count(); ++row) {
            const QModelIndex ix = model.index(row);
            const QString name = model.data(ix, FolderModel::FileNameRole).toString();
            const bool isFolder = model.data(ix, FolderModel::IsFolderRole).toBool();
            EXPECT_EQ(model.data(ix, FolderModel::FilePathRole).toString(), dir.filePath(name));
            // indexOf must lead back to the same row, so a name must not appear twice.
            EXPECT_EQ(model.indexOf(name), row);
            if (isFolder) {
                // Once any file has been seen, a folder row means the folders did not all come
                // first.
                EXPECT_TRUE(seenFiles.isEmpty()) << "a folder after a file: " << name.toStdString();
                seenFolders << name;
            } else {
                seenFiles << name;
            }
        }
        // Comparing sets leaves the order among folders, and among files, free.
        EXPECT_EQ(seenFolders, folders);
        EXPECT_EQ(seenFiles, wanted);
    }
}

TEST(FolderModel, AFolderDialogListsNoFilesAndAFolderIsReadAgain)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("logs")));
    QFile(dir.filePath(QStringLiteral("a.bin"))).open(QIODevice::WriteOnly);
    FolderModel model;
    // Without files only "logs" is listed; turning files back on lists "a.bin" as well without
    // another setFolder.
    model.setFilesShown(false);
    model.setFolder(dir.path());
    EXPECT_EQ(model.count(), 1);
    model.setFilesShown(true);
    EXPECT_EQ(model.count(), 2);
    // A file that appears while the folder is shown is there once it is
    // opened again.
    QFile(dir.filePath(QStringLiteral("b.bin"))).open(QIODevice::WriteOnly);
    // The same folder given again with a trailing slash: a count of 3 shows that it was read again
    // and "b.bin" found.
    model.setFolder(dir.path() + QStringLiteral("/"));
    EXPECT_EQ(model.count(), 3);
}

TEST(FolderModel, AMissingFolderSaysSo)
{
    QTemporaryDir dir;
    FolderModel model;
    // "gone" is never created, so the folder is missing; the error must name the full path.
    model.setFolder(dir.filePath(QStringLiteral("gone")));
    EXPECT_EQ(model.count(), 0);
    EXPECT_TRUE(model.error().contains(dir.filePath(QStringLiteral("gone")))) << model.error().toStdString();
}

TEST(FolderModel, TypedTextsResolveAgainstTheFolderShown)
{
    FolderModel model;
    model.setFolder(QStringLiteral("/tmp"));
    // A relative name joins "/tmp", blanks are trimmed and ".." folded, doubled slashes and "."
    // drop out, "~" is the home folder, a file URL is percent-decoded, and blank text gives a null
    // string.
    EXPECT_EQ(model.resolve(QStringLiteral("fw.bin")), QStringLiteral("/tmp/fw.bin"));
    EXPECT_EQ(model.resolve(QStringLiteral(" ../etc/x ")), QStringLiteral("/etc/x"));
    EXPECT_EQ(model.resolve(QStringLiteral("/a//b/./c.bin")), QStringLiteral("/a/b/c.bin"));
    EXPECT_EQ(model.resolve(QStringLiteral("~/fw.bin")), QDir::homePath() + QStringLiteral("/fw.bin"));
    EXPECT_EQ(model.resolve(QStringLiteral("file:///tmp/a%20b.bin")), QStringLiteral("/tmp/a b.bin"));
    EXPECT_EQ(model.resolve(QStringLiteral("  ")), QString());
    // A path and its address go both ways, whatever the name holds.
    for (const char* name : {"/tmp/a b.bin", "/tmp/100%.bin", "/tmp/#1?.bin", "/tmp/Ünïcode ファイル.bin"}) {
        // A space, "%", "#", "?" and non-ASCII letters all need escaping in a URL, yet urlOf
        // followed by pathOf must return the path unchanged.
        const QString path = QString::fromUtf8(name);
        EXPECT_EQ(model.pathOf(model.urlOf(path)), path) << name;
    }
}

}  // namespace

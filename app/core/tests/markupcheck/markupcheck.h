#pragma once
// A test and picture aid, never part of the shipped program: the text items
// of a scene that would read their text as markup. The QML tests register it
// through their harness; the screenshot tour imports it as the module
// VyrnosTest from the plugin beside it, which only scripts/screenshots puts
// on the import path.
#include <QString>
#include <QStringList>

class QQuickItem;

namespace vyrnos::test {

// The text items under `root` (shown or not) that would read their text as
// markup: a Text or TextEdit, Qt Quick Controls' labels, fields and areas
// among them, whose format is not plain, other than a release note
// (NoteText, NoteArea) showing its cleaned note. One line each, naming the
// item and where it lies.
QStringList markupTextItems(const QQuickItem* root);
// The same over every Qt Quick window of the program.
QStringList markupTextItems();

// The singleton `MarkupCheck` (items(root = null)) in the module `uri` 1.0.
void registerMarkupCheck(const char* uri);

}  // namespace vyrnos::test

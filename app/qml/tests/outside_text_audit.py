#!/usr/bin/env python3
"""Outside texts on the screen go through the program's own components.

Fails when a page of the QML tree
- names a markup text format (rich, styled, automatic): outside texts are
  shown by PlainText, release notes by NoteText and NoteArea;
- shows Markdown other than by NoteText or NoteArea, which pass it through
  ReleaseNotes.markdown first;
- binds a plain Text or Label to a value that comes from outside the
  program (a device, the catalogue, the room service, the user);
- draws a text with Qt's own types, which read markup: a page that imports
  Qt Quick (or its controls) imports the program's module `Vyrnos 1.0`
  after it, whose Text, Label, fields and controls are plain; Qt Quick is
  imported under a name only by those types and by NoteText and NoteArea;
  no page uses a control that draws its own text without a plain one in
  the module, an attached ToolTip, or Qt.createQmlObject.
Usage: outside_text_audit.py <qml-folder>
"""
import os
import re
import sys

MARKUP = re.compile(r'\b(Text|TextEdit)\.(RichText|StyledText|AutoText)\b')
MARKDOWN = re.compile(r'\b(Text|TextEdit)\.MarkdownText\b')
# Names the pages read outside values by.
OUTSIDE = re.compile(r'(getProductName|product_?[nN]ame|productName|\bproduct\b|serial_number|serialNumber|'
                     r'shownSerial|getSerialNumber|current_version|currentVersion|\.version\b|roomName|ssid|'
                     r'\.sn\b|streamAddr|macText|failureReason|descriptionText|modelData\.name|\.status\b|'
                     r'root\.status|\bstatus\b|\bmessage\b|\bnotice\b|lastError|interruption|strLastVersion|'
                     r'updateFailure|rightShowTitle|fileName|\bnames\b)')
ELEMENT = re.compile(r'(?<![\w.])([A-Z]\w*)\s*\{')


def owner(lines, i, key='text:'):
    """The element whose `text:` (or other `key`) line i is."""
    line = lines[i]
    m = None
    for m in re.finditer(r'(?<![\w.])([A-Z]\w*)\s*\{', line[:line.find(key)]):
        pass
    if m:
        return m.group(1)
    ind = len(line) - len(line.lstrip())
    for j in range(i - 1, -1, -1):
        mm = ELEMENT.search(lines[j])
        if mm and len(lines[j]) - len(lines[j].lstrip()) < ind:
            return mm.group(1)
    return None


QT_IMPORT = re.compile(r'^import\s+(QtQuick(?:\.\w+)*)\s+[\d.]+\s*(?:as\s+(\w+))?\s*$')
MODULE_IMPORT = re.compile(r'^import\s+Vyrnos\s+1\.0\s*$')
DIR_IMPORT = re.compile(r'^import\s+"([^"]+)"\s*$')
MODULE_DIR = os.path.join('import', 'Vyrnos')
# The program's plain text types: every one Qt Quick draws markup with.
MUST_SHADOW = {'Text', 'TextEdit', 'Label', 'TextField', 'TextArea'}
# Qt Quick Controls that draw their own text and have no plain type in the module.
UNSHADOWED_CONTROLS = {'RoundButton', 'ToolButton', 'DelayButton', 'TabButton', 'CheckDelegate',
                       'RadioDelegate', 'SwitchDelegate', 'SwipeDelegate', 'GroupBox', 'MenuBarItem',
                       'DialogButtonBox'}


def shadowed_types(folder):
    names = set()
    for line in open(os.path.join(folder, MODULE_DIR, 'qmldir'), encoding='utf-8'):
        parts = line.split()
        if len(parts) == 3 and parts[2].endswith('.qml') and parts[0][0].isupper():
            names.add(parts[0])
    return names


def text_type_problems(folder, rel, text, lines, shadowed):
    """Texts drawn with Qt's own types instead of the module's plain ones."""
    problems = []
    code_lines = [l.split('//')[0] for l in lines]
    imports = [(i, l.strip()) for i, l in enumerate(code_lines) if l.startswith('import ')]
    name = os.path.basename(rel)
    in_module = os.path.dirname(rel) == MODULE_DIR
    qt = [(i, m) for i, m in ((i, QT_IMPORT.match(l)) for i, l in imports) if m]
    if in_module:
        # The module's own types name Qt's under a qualifier, each its own.
        for i, l in enumerate(code_lines):
            for m in re.finditer(r'(?<![\w.])(\w+)\.([A-Z]\w*)\s*\{', l):
                if m.group(2) in shadowed and name != m.group(2) + '.qml':
                    problems.append(f'{rel}:{i + 1}: Qt\'s {m.group(2)} outside its plain type: {l.strip()}')
        if any(not m.group(2) for _, m in qt) and element_names(text) & shadowed:
            problems.append(f'{rel}: draws Qt Quick\'s text types (import Qt Quick under a name)')
        return problems
    for i, m in qt:
        if m.group(2) and name not in ('NoteText.qml', 'NoteArea.qml'):
            problems.append(f'{rel}:{i + 1}: Qt Quick imported under a name, around the plain text types: {lines[i].strip()}')
    unnamed = [i for i, m in qt if not m.group(2)]
    if unnamed:
        module = [i for i, l in imports if MODULE_IMPORT.match(l)]
        if not module:
            problems.append(f'{rel}: imports Qt Quick without `import Vyrnos 1.0` (its texts would read markup)')
        elif module[-1] < max(unnamed):
            problems.append(f'{rel}:{module[-1] + 1}: `import Vyrnos 1.0` before a Qt Quick import, whose text types win')
    # Names a folder the page imports gives it (the program's own TabButton).
    here = os.path.join(folder, os.path.dirname(rel))
    local = set()
    for d in ['.'] + [m.group(1) for m in (DIR_IMPORT.match(l) for _, l in imports) if m]:
        path = os.path.normpath(os.path.join(here, d))
        if os.path.isdir(path):
            local |= {f[:-4] for f in os.listdir(path) if f.endswith('.qml')}
    if any(m.group(1) == 'QtQuick.Controls' for _, m in qt):
        for i, l in enumerate(code_lines):
            for m in re.finditer(r'(?<![\w.])([A-Z]\w*)\s*\{', l):
                if m.group(1) in UNSHADOWED_CONTROLS and m.group(1) not in local:
                    problems.append(f'{rel}:{i + 1}: {m.group(1)} draws its text with markup (no plain one in Vyrnos): {l.strip()}')
    for i, l in enumerate(code_lines):
        if re.search(r'(?<![\w.])ToolTip\.(text|visible|show|delay|timeout)\b', l):
            problems.append(f'{rel}:{i + 1}: an attached ToolTip draws with markup (use a ToolTip item): {l.strip()}')
        if 'createQmlObject' in l:
            problems.append(f'{rel}:{i + 1}: Qt.createQmlObject makes items outside the import rules: {l.strip()}')
    return problems


def element_names(text):
    return set(m.group(1) for m in ELEMENT.finditer(text))


def main(folder):
    problems = []
    shadowed = shadowed_types(folder)
    for missing in sorted(MUST_SHADOW - shadowed):
        problems.append(f'{MODULE_DIR}/qmldir: no plain {missing}')
    for base, _, files in os.walk(folder):
        for name in sorted(files):
            if not name.endswith('.qml'):
                continue
            path = os.path.join(base, name)
            rel = os.path.relpath(path, folder)
            text = open(path, encoding='utf-8').read()
            lines = text.split('\n')
            problems += text_type_problems(folder, rel, text, lines, shadowed)
            for i, line in enumerate(lines):
                code = line.split('//')[0]
                if MARKUP.search(code):
                    problems.append(f'{rel}:{i + 1}: a markup text format: {line.strip()}')
                if MARKDOWN.search(code) and name not in ('NoteText.qml', 'NoteArea.qml'):
                    problems.append(f'{rel}:{i + 1}: Markdown outside NoteText and NoteArea (which clean it first)')
                m = re.search(r'\btext:\s*(.*)$', code)
                if not m or not OUTSIDE.search(m.group(1)):
                    continue
                if owner(lines, i) in ('Text', 'Label'):
                    problems.append(f'{rel}:{i + 1}: an outside value in a plain Text (use PlainText): {line.strip()}')
            # Texts a page fills from its code ("nameText.text = info.product_name"),
            # and the Texts that show them.
            filled = set(m.group(1) for m in re.finditer(r'(?m)^\s*(\w+)\.text\s*=\s*(?!qsTr|qsTranslate|"|Qt\.binding)', text))
            # ... or hand to whoever uses them ("property alias text: label.text").
            filled |= set(m.group(1) for m in re.finditer(r'\balias\s+\w+\s*:\s*(\w+)\.text\b', text))
            for i, line in enumerate(lines):
                code = line.split('//')[0]
                m = re.search(r'\bid:\s*(\w+)', code)
                if m and m.group(1) in filled and owner(lines, i, 'id:') in ('Text', 'Label'):
                    problems.append(f'{rel}:{i + 1}: a Text filled from code or by its users (use PlainText): {line.strip()}')
                m = re.search(r'\btext:\s*(.*)$', code)
                if m and any(re.search(r'\b' + f + r'\.text\b', m.group(1)) for f in filled) \
                        and owner(lines, i) in ('Text', 'Label'):
                    problems.append(f'{rel}:{i + 1}: shows a text the page fills from its code (use PlainText): {line.strip()}')
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))

#!/usr/bin/env python3
"""Outside texts on the screen go through the program's own components.

Fails when a page of the QML tree
- names a markup text format (rich, styled, automatic): outside texts are
  shown by PlainText, release notes by NoteText;
- shows Markdown that has not passed ReleaseNotes.markdown;
- binds a plain Text or Label to a value that comes from outside the
  program (a device, the catalogue, the room service, the user).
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


def main(folder):
    problems = []
    for base, _, files in os.walk(folder):
        for name in sorted(files):
            if not name.endswith('.qml'):
                continue
            path = os.path.join(base, name)
            rel = os.path.relpath(path, folder)
            text = open(path, encoding='utf-8').read()
            lines = text.split('\n')
            for i, line in enumerate(lines):
                code = line.split('//')[0]
                if MARKUP.search(code):
                    problems.append(f'{rel}:{i + 1}: a markup text format: {line.strip()}')
                if MARKDOWN.search(code) and name != 'NoteText.qml' and 'ReleaseNotes.markdown' not in text:
                    problems.append(f'{rel}:{i + 1}: Markdown not passed through ReleaseNotes.markdown')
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

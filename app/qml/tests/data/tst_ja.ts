<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>SoftwareInfo</name>
    <message>
        <source>Language</source>
        <translation>言語</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
</context>
<context>
    <name>tst_language</name>
    <message>
        <source>Close Prompt</source>
        <translation>閉じる確認</translation>
    </message>
</context>
</TS>

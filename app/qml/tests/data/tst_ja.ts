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
    <name>DialogLogin</name>
    <message>
        <source>Login successful!</source>
        <translation>ログインに成功しました！</translation>
    </message>
    <message>
        <source>Login failed. %1</source>
        <translation>ログインに失敗しました。%1</translation>
    </message>
    <message>
        <source>Login failed. Please try again later.</source>
        <translation>ログインに失敗しました。しばらくしてからもう一度お試しください。</translation>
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

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>ravlenSettingsClass</name>
    <message>
        <source>Settings</source>
        <translation>Nastavení</translation>
    </message>
    <message>
        <source>Empty ^^</source>
        <translation>Prázdné ^^</translation>
    </message>
</context>
<context>
    <name>rvtray</name>
    <message>
        <source>No new messages</source>
        <extracomment>The tray icon&apos;s tooltip while no conference has new messages.</extracomment>
        <translation>Žádné nové zprávy</translation>
    </message>
    <message>
        <source>New messages in:</source>
        <extracomment>The tooltip&apos;s first line; the names of the conferences with new messages follow, one a line.</extracomment>
        <translation>Nové zprávy v konferencích:</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <extracomment>The tooltip&apos;s last line, after the first ten names: how many more conferences have new messages.</extracomment>
        <translation>
            <numerusform>a ještě %n konference</numerusform>
            <numerusform>a ještě %n konference</numerusform>
            <numerusform>a ještě %n konferencí</numerusform>
        </translation>
    </message>
</context>
</TS>

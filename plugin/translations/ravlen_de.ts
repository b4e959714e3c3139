<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>ravlenSettingsClass</name>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Empty ^^</source>
        <translation>Leer ^^</translation>
    </message>
</context>
<context>
    <name>rvtray</name>
    <message>
        <source>No new messages</source>
        <extracomment>The tray icon&apos;s tooltip while no conference has new messages.</extracomment>
        <translation>Keine neuen Nachrichten</translation>
    </message>
    <message>
        <source>New messages in:</source>
        <extracomment>The tooltip&apos;s first line; the names of the conferences with new messages follow, one a line.</extracomment>
        <translation>Neue Nachrichten in:</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <extracomment>The tooltip&apos;s last line, after the first ten names: how many more conferences have new messages.</extracomment>
        <translation>
            <numerusform>und %n weitere</numerusform>
            <numerusform>und %n weitere</numerusform>
        </translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>ravlenSettingsClass</name>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Empty ^^</source>
        <translation>Vide ^^</translation>
    </message>
</context>
<context>
    <name>rvtray</name>
    <message>
        <source>No new messages</source>
        <extracomment>The tray icon&apos;s tooltip while no conference has new messages.</extracomment>
        <translation>Aucun nouveau message</translation>
    </message>
    <message>
        <source>New messages in:</source>
        <extracomment>The tooltip&apos;s first line; the names of the conferences with new messages follow, one a line.</extracomment>
        <translation>Nouveaux messages dans&#xa0;:</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <extracomment>The tooltip&apos;s last line, after the first ten names: how many more conferences have new messages.</extracomment>
        <translation>
            <numerusform>et %n autre</numerusform>
            <numerusform>et %n autres</numerusform>
        </translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA">
<context>
    <name>ravlenSettingsClass</name>
    <message>
        <source>Settings</source>
        <translation>Налаштування</translation>
    </message>
    <message>
        <source>Empty ^^</source>
        <translation>Порожньо ^^</translation>
    </message>
</context>
<context>
    <name>rvtray</name>
    <message>
        <source>No new messages</source>
        <extracomment>The tray icon&apos;s tooltip while no conference has new messages.</extracomment>
        <translation>Немає нових повідомлень</translation>
    </message>
    <message>
        <source>New messages in:</source>
        <extracomment>The tooltip&apos;s first line; the names of the conferences with new messages follow, one a line.</extracomment>
        <translation>Нові повідомлення в конференціях:</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <extracomment>The tooltip&apos;s last line, after the first ten names: how many more conferences have new messages.</extracomment>
        <translation>
            <numerusform>і ще %n конференція</numerusform>
            <numerusform>і ще %n конференції</numerusform>
            <numerusform>і ще %n конференцій</numerusform>
        </translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>ravlenSettingsClass</name>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Empty ^^</source>
        <translation>空空如也 ^^</translation>
    </message>
</context>
<context>
    <name>rvtray</name>
    <message>
        <source>No new messages</source>
        <extracomment>The tray icon&apos;s tooltip while no conference has new messages.</extracomment>
        <translation>没有新消息</translation>
    </message>
    <message>
        <source>New messages in:</source>
        <extracomment>The tooltip&apos;s first line; the names of the conferences with new messages follow, one a line.</extracomment>
        <translation>有新消息的群聊：</translation>
    </message>
    <message numerus="yes">
        <source>and %n more</source>
        <extracomment>The tooltip&apos;s last line, after the first ten names: how many more conferences have new messages.</extracomment>
        <translation>
            <numerusform>还有 %n 个</numerusform>
        </translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>BrowserContentWrapper</name>
    <message>
        <source>The offline page could not be written.</source>
        <translation>无法写入离线页面。</translation>
    </message>
    <message>
        <source>The reason is in the program&apos;s log.</source>
        <translation>原因记录在程序日志中。</translation>
    </message>
</context>
</TS>

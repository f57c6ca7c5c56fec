<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>PVideoBreathLight</name>
    <message>
        <source>Video Exception</source>
        <translation>视频连接异常</translation>
    </message>
</context>
</TS>

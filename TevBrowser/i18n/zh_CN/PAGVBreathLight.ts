<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>PAGVBreathLight</name>
    <message>
        <source>AGV Exception</source>
        <translation>AGV连接异常</translation>
    </message>
</context>
</TS>

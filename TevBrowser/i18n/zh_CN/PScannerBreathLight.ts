<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>PScannerBreathLight</name>
    <message>
        <source>Scanner Exception</source>
        <translation>扫描仪连接异常</translation>
    </message>
</context>
</TS>

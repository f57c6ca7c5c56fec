<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>PWeighingBreathLight</name>
    <message>
        <source>Weighing Exception</source>
        <translation>称重连接异常</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>PPrintBreathLight</name>
    <message>
        <source>Printer Exception</source>
        <translation>打印机连接异常</translation>
    </message>
</context>
</TS>

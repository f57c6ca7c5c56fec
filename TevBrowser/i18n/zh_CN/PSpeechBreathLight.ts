<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>PSpeechBreathLight</name>
    <message>
        <source>Speech Exception</source>
        <translation>语音组件异常</translation>
    </message>
</context>
</TS>

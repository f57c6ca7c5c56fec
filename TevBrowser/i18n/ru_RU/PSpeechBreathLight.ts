<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>PSpeechBreathLight</name>
    <message>
        <source>Speech Exception</source>
        <translation>Speech Exception</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>PScannerBreathLight</name>
    <message>
        <source>Scanner Exception</source>
        <translation>Scanner Exception</translation>
    </message>
</context>
</TS>

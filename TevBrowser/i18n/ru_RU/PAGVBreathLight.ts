<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>PAGVBreathLight</name>
    <message>
        <source>AGV Exception</source>
        <translation>AGV Exception</translation>
    </message>
</context>
</TS>

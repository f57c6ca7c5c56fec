<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>PVideoBreathLight</name>
    <message>
        <source>Video Exception</source>
        <translation>Video Exception</translation>
    </message>
</context>
</TS>

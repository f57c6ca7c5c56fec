<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>PWeighingBreathLight</name>
    <message>
        <source>Weighing Exception</source>
        <translation>Weighing Exception</translation>
    </message>
</context>
</TS>

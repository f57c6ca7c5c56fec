<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>PNetDiagnosisWindow</name>
    <message>
        <source>Network Diagnosis</source>
        <translation>Network Diagnosis</translation>
    </message>
</context>
</TS>

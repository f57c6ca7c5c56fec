<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>PNetDiagnosisWindow</name>
    <message>
        <source>Network Diagnosis</source>
        <translation>网络诊断</translation>
    </message>
</context>
</TS>

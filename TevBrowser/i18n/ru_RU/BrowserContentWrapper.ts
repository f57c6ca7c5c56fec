<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>BrowserContentWrapper</name>
    <message>
        <source>The offline page could not be written.</source>
        <translation>Не удалось записать офлайн-страницу.</translation>
    </message>
    <message>
        <source>The reason is in the program&apos;s log.</source>
        <translation>Причина записана в журнал программы.</translation>
    </message>
</context>
</TS>

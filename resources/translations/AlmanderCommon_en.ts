<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AlmanderCommon</name>
    <message>
        <source>SameDayAtSpecificTime</source>
        <translation>On the same day at %1</translation>
    </message>
    <message>
        <source>DayBeforeAtSpecificTime</source>
        <translation>The day before at %1</translation>
    </message>
    <message>
        <source>DaysBeforeAtSpecificTime</source>
        <translation>%1 days before at %2</translation>
    </message>
    <message>
        <source>InTimeZoneFormat</source>
        <translation>in %1</translation>
    </message>
    <message>
        <source>startToEndWithTimezone</source>
        <translation> to </translation>
    </message>
    <message>
        <source>in local time</source>
        <translation>in local time</translation>
    </message>
</context>
</TS>

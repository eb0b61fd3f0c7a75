<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AlmanderCommon</name>
    <message>
        <source>SameDayAtSpecificTime</source>
        <translation>Am selben Tag um %1</translation>
    </message>
    <message>
        <source>DayBeforeAtSpecificTime</source>
        <translation>Am Vortag um %1</translation>
    </message>
    <message>
        <source>DaysBeforeAtSpecificTime</source>
        <translation>%1 Tage vorher um %2</translation>
    </message>
    <message>
        <source>before</source>
        <translation>vorher</translation>
    </message>
    <message>
        <source>after</source>
        <translation>nachher</translation>
    </message>
    <message>
        <source>On Date</source>
        <translation>Zum Termin</translation>
    </message>
    <message>
        <source>InTimeZoneFormat</source>
        <translation>in %1</translation>
    </message>
    <message>
        <source>startToEndWithTimezone</source>
        <translation> bis </translation>
    </message>
    <message>
        <source>in local time</source>
        <translation>in Ortszeit</translation>
    </message>
    <message numerus="yes">
        <source>%n day(s) overdue</source>
        <translation>
            <numerusform>%n Tag überfällig</numerusform>
            <numerusform>%n Tage überfällig</numerusform>
        </translation>
    </message>
</context>
</TS>

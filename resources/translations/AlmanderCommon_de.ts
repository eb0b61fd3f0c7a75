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
    <message>
        <source>KeyringLockedTitle</source>
        <translation>Der Schlüsselbund ist gesperrt</translation>
    </message>
    <message>
        <source>KeyringLockedText</source>
        <translation>Passwörter von Sync-Konten können erst gespeichert oder gelesen werden, wenn der Schlüsselbund entsperrt ist. Entsperren Sie ihn und starten Sie Almander neu.</translation>
    </message>
    <message>
        <source>UnreadableFolderTitle</source>
        <translation>Ein Kalenderordner kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>UnreadableFolderText</source>
        <translation>%1 kann nicht gelesen werden (%2). Seine Termine und Aufgaben werden erst wieder angezeigt, wenn er lesbar ist.</translation>
    </message>
    <message>
        <source>No items on this date</source>
        <translation>Keine Einträge an diesem Tag</translation>
    </message>
    <message>
        <source>Filter &gt;</source>
        <translation>Filter &gt;</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Anzeigen</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Ausblenden</translation>
    </message>
    <message>
        <source>(No Project)</source>
        <translation>(Kein Projekt)</translation>
    </message>
    <message>
        <source>Parent</source>
        <translation>Übergeordnet</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Erledigt</translation>
    </message>
    <message>
        <source>Organizer</source>
        <translation>Organisator</translation>
    </message>
    <message>
        <source>iBeacon</source>
        <translation>Beacon</translation>
    </message>
    <message>
        <source>Notify when</source>
        <translation>Benachrichtigen, wenn</translation>
    </message>
    <message>
        <source>Repeats With Parent</source>
        <translation>Wiederholt sich mit übergeordneter Aufgabe</translation>
    </message>
    <message>
        <source>Ends after %d occurrences</source>
        <translation>Endet nach %d Wiederholungen</translation>
    </message>
    <message>
        <source>Show Contact</source>
        <translation>Kontakt anzeigen</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keine</translation>
    </message>
    <message>
        <source>TravelAssist</source>
        <translation>Reise</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Heute</translation>
    </message>
    <message>
        <source>Quick Entry</source>
        <translation>Schnelleingabe</translation>
    </message>
    <message>
        <source>Show Event Heat Map</source>
        <translation>Termindichte anzeigen</translation>
    </message>
    <message>
        <source>Show the Today Sidebar</source>
        <translation>Heute-Seitenleiste anzeigen</translation>
    </message>
    <message>
        <source>Tomorrow</source>
        <translation>Morgen</translation>
    </message>
    <message>
        <source>Repetition not supported:</source>
        <translation>Wiederholung nicht unterstützt:</translation>
    </message>
    <message>
        <source>Imported as a single event, its repetition not kept:</source>
        <translation>Als einzelner Termin importiert, Wiederholung nicht übernommen:</translation>
    </message>
    <message>
        <source>Imported as a task that does not repeat, its repetition not kept:</source>
        <translation>Als nicht wiederkehrende Aufgabe importiert, Wiederholung nicht übernommen:</translation>
    </message>
    <message>
        <source>Repetition Not Kept</source>
        <translation>Wiederholung nicht übernommen</translation>
    </message>
    <message>
        <source>The calendar file was imported with changes.</source>
        <translation>Die Kalenderdatei wurde mit Änderungen importiert.</translation>
    </message>
    <message>
        <source>Default Task Calendar</source>
        <translation>Standard-Aufgabenkalender</translation>
    </message>
    <message>
        <source>iOS Reminders</source>
        <translation>iOS-Erinnerungen</translation>
    </message>
    <message>
        <source>Calendars</source>
        <translation>Kalender</translation>
    </message>
    <message>
        <source>Subscribed Calendars</source>
        <translation>Abonnierte Kalender</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Ohne Titel</translation>
    </message>
    <message>
        <source>Untitled Calendar</source>
        <translation>Unbenannter Kalender</translation>
    </message>
    <message>
        <source>Setting nil key on KMCalCalendarEK in setEKCalendar:withKey:</source>
        <translation>Setting nil key on KMCalCalendarEK in setEKCalendar:withKey:</translation>
    </message>
    <message>
        <source>Default Calendar</source>
        <translation>Standardkalender</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Lokal</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>Persönlich</translation>
    </message>
    <message>
        <source>Private</source>
        <translation>Privat</translation>
    </message>
    <message>
        <source>Confidential</source>
        <translation>Vertraulich</translation>
    </message>
    <message>
        <source>Event occurrence cancelled</source>
        <translation>Terminwiederholung abgesagt</translation>
    </message>
    <message>
        <source>New Event</source>
        <translation>Neuer Termin</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopie</translation>
    </message>
    <message>
        <source>New Note</source>
        <translation>Neue Notiz</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Aufgabe</translation>
    </message>
    <message>
        <source>New Task</source>
        <translation>Neue Aufgabe</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>Checklist</source>
        <translation>Checkliste</translation>
    </message>
    <message>
        <source>Context</source>
        <translation>Kontext</translation>
    </message>
    <message>
        <source>&lt;account not yet setup&gt;</source>
        <translation>&lt;Konto noch nicht eingerichtet&gt;</translation>
    </message>
    <message>
        <source>Cloud Sync</source>
        <translation>Cloud-Sync</translation>
    </message>
    <message>
        <source>KMODescription</source>
        <translation>Termine, Aufgaben und Notizen über die Cloud abgeglichen</translation>
    </message>
    <message>
        <source>My Calendar</source>
        <translation>Mein Kalender</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>Arbeit</translation>
    </message>
    <message>
        <source>Family</source>
        <translation>Familie</translation>
    </message>
    <message>
        <source>Inbox</source>
        <translation>Eingang</translation>
    </message>
    <message>
        <source>Evernote</source>
        <translation>Evernote</translation>
    </message>
    <message>
        <source>EvernoteDescription</source>
        <translation>Notizen eines Notizdienst-Kontos</translation>
    </message>
    <message>
        <source>Google Calendar</source>
        <translation>Google Calendar</translation>
    </message>
    <message>
        <source>GCal</source>
        <translation>GCal</translation>
    </message>
    <message>
        <source>GCalDescription</source>
        <translation>Termine eines Web-Kalenderkontos</translation>
    </message>
    <message>
        <source>Web Alert</source>
        <translation>Web-Hinweis</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>E-Mail</translation>
    </message>
    <message>
        <source>Text Message</source>
        <translation>SMS</translation>
    </message>
    <message>
        <source>Calendar Default</source>
        <translation>Kalenderstandard</translation>
    </message>
    <message>
        <source>Google Tasks</source>
        <translation>Google Tasks</translation>
    </message>
    <message>
        <source>GTask</source>
        <translation>GTask</translation>
    </message>
    <message>
        <source>GTaskDescription</source>
        <translation>Aufgaben eines Web-Aufgabenlisten-Kontos</translation>
    </message>
    <message>
        <source>Toodledo</source>
        <translation>Toodledo</translation>
    </message>
    <message>
        <source>ToodledoDescription</source>
        <translation>Aufgaben eines Aufgabendienst-Kontos</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Höchste</translation>
    </message>
    <message>
        <source>High</source>
        <translation>Hoch</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Niedrig</translation>
    </message>
    <message>
        <source>New Trigger</source>
        <translation>Neuer Auslöser</translation>
    </message>
    <message>
        <source>Legacy Templates</source>
        <translation>Ältere Vorlagen</translation>
    </message>
    <message>
        <source>Trigger %@ Made…</source>
        <translation>Auslöser %@ erstellt…</translation>
    </message>
    <message>
        <source>All Calendars/Tags</source>
        <translation>Alle Kalender/Tags</translation>
    </message>
    <message>
        <source>Missed at %@</source>
        <translation>Verpasst um %@</translation>
    </message>
    <message>
        <source>%@ missed notifications</source>
        <translation>%@ verpasste Mitteilungen</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansehen</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source> and </source>
        <translation> und </translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Wochenende</translation>
    </message>
    <message>
        <source>Weekday</source>
        <translation>Wochentag</translation>
    </message>
    <message>
        <source>day</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>Letzter</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>Custom Monthly Recurrence</source>
        <translation>Eigene monatliche Wiederholung</translation>
    </message>
    <message>
        <source>Every Day</source>
        <translation>Jeden Tag</translation>
    </message>
    <message>
        <source>Every Week</source>
        <translation>Jede Woche</translation>
    </message>
    <message>
        <source>month</source>
        <translation>Monat</translation>
    </message>
    <message>
        <source>Every Month</source>
        <translation>Jeden Monat</translation>
    </message>
    <message>
        <source>Every Year</source>
        <translation>Jedes Jahr</translation>
    </message>
    <message>
        <source>Custom Repeat</source>
        <translation>Eigene Wiederholung</translation>
    </message>
    <message>
        <source>Completed %@</source>
        <translation>Erledigt %@</translation>
    </message>
    <message>
        <source>Overdue</source>
        <translation>Überfällig</translation>
    </message>
    <message>
        <source>Reminders</source>
        <translation>Erinnerungen</translation>
    </message>
    <message>
        <source>No Dates</source>
        <translation>Ohne Datum</translation>
    </message>
    <message>
        <source>Mark as Uncomplete</source>
        <translation>Als unerledigt markieren</translation>
    </message>
    <message>
        <source>Mark as Complete</source>
        <translation>Als erledigt markieren</translation>
    </message>
    <message>
        <source>Remove Star</source>
        <translation>Stern entfernen</translation>
    </message>
    <message>
        <source>Make Starred</source>
        <translation>Mit Stern markieren</translation>
    </message>
    <message>
        <source>Priority</source>
        <translation>Priorität</translation>
    </message>
    <message>
        <source>Skip Occurrence</source>
        <translation>Wiederholung überspringen</translation>
    </message>
    <message>
        <source>Skip Occurrence Text</source>
        <translation>Diese Wiederholung wird übersprungen, und die Aufgabe rückt auf ihr nächstes Datum.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Do not show this message again</source>
        <translation>Diese Meldung nicht mehr anzeigen</translation>
    </message>
    <message>
        <source>Read Only</source>
        <translation>Schreibgeschützt</translation>
    </message>
    <message>
        <source>Cannot Change Read Only Items</source>
        <translation>Schreibgeschützte Einträge können nicht geändert werden</translation>
    </message>
    <message>
        <source>ConvertProjectQuestion</source>
        <translation>Die Aufgabe wird zum Projekt; ihre Unteraufgaben werden die Aufgaben des Projekts.</translation>
    </message>
    <message>
        <source>Convert To Project</source>
        <translation>In Projekt umwandeln</translation>
    </message>
    <message>
        <source>Delete Original %@</source>
        <translation>Original %@ löschen</translation>
    </message>
    <message>
        <source>DeleteAfterConversionQuestion</source>
        <translation>Original %@ löschen oder behalten?</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Behalten</translation>
    </message>
    <message>
        <source>Cannot Delete Read Only Items</source>
        <translation>Schreibgeschützte Einträge können nicht gelöscht werden</translation>
    </message>
    <message>
        <source>Delete Items</source>
        <translation>Einträge löschen</translation>
    </message>
    <message>
        <source>Delete Task</source>
        <translation>Aufgabe löschen</translation>
    </message>
    <message>
        <source>Delete Items Text</source>
        <translation>Die ausgewählten Einträge werden gelöscht. Das kann nicht rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>Delete Tasks &amp; Subtasks Text</source>
        <translation>Die ausgewählten Aufgaben und ihre Unteraufgaben werden gelöscht. Das kann nicht rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>Delete Tasks Text</source>
        <translation>Die ausgewählten Aufgaben werden gelöscht. Das kann nicht rückgängig gemacht werden.</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Kalender</translation>
    </message>
    <message>
        <source>EventKit Calendar invalid.</source>
        <translation>Systemkalender ungültig.</translation>
    </message>
    <message>
        <source>Nil external identifier.</source>
        <translation>Keine externe Kennung.</translation>
    </message>
    <message>
        <source>Apple Calendar Privacy Settings</source>
        <translation>Kalenderordner</translation>
    </message>
    <message>
        <source>Import Complete!</source>
        <translation>Import abgeschlossen!</translation>
    </message>
    <message>
        <source>Changes to a system calendar were not saved</source>
        <translation>Änderungen an einem Systemkalender wurden nicht gespeichert</translation>
    </message>
    <message>
        <source>Changes to %1 were not saved</source>
        <translation>Änderungen an %1 wurden nicht gespeichert</translation>
    </message>
    <message>
        <source>Events could not be written to their system calendar</source>
        <translation>Termine konnten nicht in ihren Systemkalender geschrieben werden</translation>
    </message>
    <message>
        <source>Tasks could not be written to their system calendar</source>
        <translation>Aufgaben konnten nicht in ihren Systemkalender geschrieben werden</translation>
    </message>
    <message>
        <source>Kept in %1: %2</source>
        <translation>Aufbewahrt in %1: %2</translation>
    </message>
    <message>
        <source>due:</source>
        <translation>fällig:</translation>
    </message>
    <message>
        <source>“%1” was changed by another program too</source>
        <translation>„%1“ wurde auch von einem anderen Programm geändert</translation>
    </message>
    <message>
        <source>The other program's %1 was kept.</source>
        <translation>%1 des anderen Programms wurde behalten.</translation>
    </message>
    <message>
        <source>Default Reminder</source>
        <translation>Standarderinnerung</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>Minuten</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>Stunden</translation>
    </message>
    <message>
        <source>days</source>
        <translation>Tage</translation>
    </message>
    <message>
        <source>weeks</source>
        <translation>Wochen</translation>
    </message>
    <message>
        <source>TZAutomatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 um %2</translation>
    </message>
    <message>
        <source>Scheduled: %1 to %2</source>
        <translation>Geplant: %1 bis %2</translation>
    </message>
    <message>
        <source>Zero Duration</source>
        <translation>0 Min.</translation>
    </message>
    <message>
        <source>hour</source>
        <translation>Stunde</translation>
    </message>
    <message>
        <source>min</source>
        <translation>Min.</translation>
    </message>
    <message>
        <source>mins</source>
        <translation>Min.</translation>
    </message>
    <message>
        <source>Week view starts on:</source>
        <translation>Wochenansicht beginnt am:</translation>
    </message>
    <message>
        <source>Month view starts on:</source>
        <translation>Monatsansicht beginnt am:</translation>
    </message>
    <message>
        <source>Default calendar:</source>
        <translation>Standardkalender:</translation>
    </message>
    <message>
        <source>Week view:</source>
        <translation>Wochenansicht:</translation>
    </message>
    <message>
        <source>Seven days</source>
        <translation>Sieben Tage</translation>
    </message>
    <message>
        <source>Work week</source>
        <translation>Arbeitswoche</translation>
    </message>
    <message>
        <source>Work week from Monday</source>
        <translation>Arbeitswoche ab Montag</translation>
    </message>
    <message>
        <source>Alarm sound:</source>
        <translation>Erinnerungston:</translation>
    </message>
    <message>
        <source>Work Hours…</source>
        <translation>Arbeitszeiten…</translation>
    </message>
    <message>
        <source>Work Hours</source>
        <translation>Arbeitszeiten</translation>
    </message>
    <message>
        <source>Start:</source>
        <translation>Beginn:</translation>
    </message>
    <message>
        <source>End:</source>
        <translation>Ende:</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Darstellung</translation>
    </message>
    <message>
        <source>Suspend Sync</source>
        <translation>Synchronisierung aussetzen</translation>
    </message>
    <message>
        <source>Open Almander</source>
        <translation>Almander öffnen</translation>
    </message>
    <message>
        <source>Import Calendar File…</source>
        <translation>Kalenderdatei importieren…</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Detach</source>
        <translation>Ablösen</translation>
    </message>
    <message>
        <source>NoMainApplicationTitle</source>
        <translation>Almander konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>NoMainApplicationText</source>
        <translation>Die Anwendung Almander ist auf diesem Computer nicht installiert. Installieren Sie sie, um mit allen Ihren Kalendern, Aufgaben und Notizen zu arbeiten.</translation>
    </message>
    <message>
        <source>New NLP Event Placeholder</source>
        <translation>Neuer Termin: Titel, Tag und Uhrzeit eingeben</translation>
    </message>
    <message>
        <source>New NLP Task Placeholder</source>
        <translation>Neue Aufgabe: Titel und Fälligkeit eingeben</translation>
    </message>
    <message>
        <source>Delete Recurring Event</source>
        <translation>Wiederkehrenden Termin löschen</translation>
    </message>
    <message>
        <source>Change Recurring Event</source>
        <translation>Wiederkehrenden Termin ändern</translation>
    </message>
    <message>
        <source>Delete Recurring Event Alert Text</source>
        <translation>Dieser Termin wiederholt sich. Welche seiner Vorkommen möchten Sie löschen?</translation>
    </message>
    <message>
        <source>Change Recurring Event Alert Text</source>
        <translation>Dieser Termin wiederholt sich. Welche seiner Vorkommen möchten Sie ändern?</translation>
    </message>
    <message>
        <source>Delete Multiple Recurring Events Alert Text</source>
        <translation>Einige der ausgewählten Termine wiederholen sich. Nur die ausgewählten Vorkommen werden gelöscht.</translation>
    </message>
    <message>
        <source>Change Multiple Recurring Events Alert Text</source>
        <translation>Einige der ausgewählten Termine wiederholen sich. Nur die ausgewählten Vorkommen werden geändert.</translation>
    </message>
    <message>
        <source>Arriving</source>
        <translation>Ankunft</translation>
    </message>
    <message>
        <source>Leaving</source>
        <translation>Abfahrt</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Projekt</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Aufgaben</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notizen</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Reset Appearance</source>
        <translation>Darstellung zurücksetzen</translation>
    </message>
    <message>
        <source>Text size:</source>
        <translation>Textgröße:</translation>
    </message>
    <message>
        <source>Day view text size:</source>
        <translation>Textgröße der Tagesansicht:</translation>
    </message>
    <message>
        <source>Month cell text size:</source>
        <translation>Textgröße der Monatszellen:</translation>
    </message>
    <message>
        <source>All-day events shown:</source>
        <translation>Angezeigte ganztägige Termine:</translation>
    </message>
    <message>
        <source>Default project:</source>
        <translation>Standardprojekt:</translation>
    </message>
    <message>
        <source>Icon:</source>
        <translation>Symbol:</translation>
    </message>
    <message>
        <source>Typeface:</source>
        <translation>Schrift:</translation>
    </message>
    <message>
        <source>Typeface</source>
        <translation>Schrift</translation>
    </message>
    <message>
        <source>New Event:</source>
        <translation>Neuer Termin:</translation>
    </message>
    <message>
        <source>New Note:</source>
        <translation>Neue Notiz:</translation>
    </message>
    <message>
        <source>New Task:</source>
        <translation>Neue Aufgabe:</translation>
    </message>
    <message>
        <source>System-wide shortcuts</source>
        <translation>Systemweite Tastenkürzel</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>CALENDARS</source>
        <translation>KALENDER</translation>
    </message>
    <message>
        <source>TAGS</source>
        <translation>TAGS</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Mittel</translation>
    </message>
    <message>
        <source>%d days ago</source>
        <translation>vor %d Tagen</translation>
    </message>
    <message>
        <source>%d days</source>
        <translation>%d Tage</translation>
    </message>
    <message>
        <source>%d weeks ago</source>
        <translation>vor %d Wochen</translation>
    </message>
    <message>
        <source>%d weeks</source>
        <translation>%d Wochen</translation>
    </message>
    <message>
        <source>Delete Event</source>
        <translation>Termin löschen</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this event?</source>
        <translation>Möchten Sie diesen Termin wirklich löschen?</translation>
    </message>
    <message>
        <source>Meeting Attendees</source>
        <translation>Teilnehmer der Besprechung</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>Termine</translation>
    </message>
    <message>
        <source>Due today</source>
        <translation>Heute fällig</translation>
    </message>
    <message>
        <source>Due Tomorrow</source>
        <translation>Morgen fällig</translation>
    </message>
    <message>
        <source>Tasks Starred</source>
        <translation>Markierte Aufgaben</translation>
    </message>
    <message>
        <source>Tasks In Progress</source>
        <translation>Aufgaben in Arbeit</translation>
    </message>
    <message>
        <source>Tasks Starting Today</source>
        <translation>Heute beginnende Aufgaben</translation>
    </message>
    <message>
        <source>Tasks Starting Tomorrow</source>
        <translation>Morgen beginnende Aufgaben</translation>
    </message>
    <message>
        <source>Focus</source>
        <translation>Fokus</translation>
    </message>
    <message>
        <source>Main Window</source>
        <translation>Hauptfenster</translation>
    </message>
    <message>
        <source>Today List</source>
        <translation>Heute-Liste</translation>
    </message>
    <message>
        <source>Weather</source>
        <translation>Wetter</translation>
    </message>
    <message>
        <source>Smart Filter</source>
        <translation>Intelligenter Filter</translation>
    </message>
    <message>
        <source>Show Events</source>
        <translation>Termine anzeigen</translation>
    </message>
    <message>
        <source>Due Tasks</source>
        <translation>Fällige Aufgaben</translation>
    </message>
    <message>
        <source>Overdue Tasks</source>
        <translation>Überfällige Aufgaben</translation>
    </message>
    <message>
        <source>Starred Tasks</source>
        <translation>Markierte Aufgaben</translation>
    </message>
    <message>
        <source>In Progress Tasks</source>
        <translation>Laufende Aufgaben</translation>
    </message>
    <message>
        <source>Tasks Starting</source>
        <translation>Beginnende Aufgaben</translation>
    </message>
    <message>
        <source>Next Actions</source>
        <translation>Nächste Schritte</translation>
    </message>
    <message>
        <source>Tasks Completed</source>
        <translation>Erledigte Aufgaben</translation>
    </message>
    <message>
        <source>Show Notes</source>
        <translation>Notizen anzeigen</translation>
    </message>
    <message>
        <source>Attendees</source>
        <translation>Teilnehmer</translation>
    </message>
    <message>
        <source>Please go to System Preferences and toggle all Privacy options for Almander.

Almander has access to Apple Calendar, but is not getting any data</source>
        <translation>Almander kann Ihre Kalenderordner öffnen, liest aber keine Kalender daraus.

Prüfen Sie, ob die Ordner unter ~/.local/share/calendars (oder die der Einstellung KMSystemCalendarFolders) lesbar sind und Ihre Kalender enthalten.</translation>
    </message>
    <message>
        <source>some event (at/on) &lt;start_date_time&gt; (for) &lt;duration&gt; … also with optional location

some event (at/on) &lt;start_time&gt; every &lt;timeframe / day of week&gt;

&lt;start_date_time&gt; some event

&lt;start_date_time&gt; some event at &lt;location&gt; (for)

Specify the calendar to put the event on (use the label calendar:, or cal:, or /:). You can type in just the first letters of the calendar and it will be matched

Specify tags for the event (use the label tags:, or tag:)</source>
        <translation>Termin (at/on) &lt;Beginn&gt; (for) &lt;Dauer&gt; … auch mit Ort

Termin (at/on) &lt;Uhrzeit&gt; every &lt;Zeitraum / Wochentag&gt;

&lt;Beginn&gt; Termin

&lt;Beginn&gt; Termin at &lt;Ort&gt; (for)

Den Kalender für den Termin angeben (mit calendar:, cal: oder /:). Die ersten Buchstaben des Kalendernamens genügen.

Schlagwörter für den Termin angeben (mit tags: oder tag:)</translation>
    </message>
    <message>
        <source>Change Calendar Alert</source>
        <translation>Wiederholten Termin verschieben</translation>
    </message>
    <message>
        <source>Change Calendar Alert Text</source>
        <translation>Dieser Termin wiederholt sich. Wird er in einen anderen Kalender verschoben, werden alle seine Termine verschoben.</translation>
    </message>
    <message>
        <source>Editor Change Calendar Alert Text</source>
        <translation>Dieser Termin wiederholt sich. Der neue Kalender gilt für alle seine Termine.</translation>
    </message>
    <message>
        <source>Change Recurrence Rule Alert</source>
        <translation>Wiederholung ändern</translation>
    </message>
    <message>
        <source>Change Recurrence Rule Alert Text</source>
        <translation>Die neue Wiederholung gilt für diesen und alle späteren Termine.</translation>
    </message>
    <message>
        <source>Change This Occurrence</source>
        <translation>Nur diesen Termin ändern</translation>
    </message>
    <message>
        <source>Change Future Occurrences</source>
        <translation>Alle künftigen Termine ändern</translation>
    </message>
    <message>
        <source>Change All Occurrences</source>
        <translation>Alle Termine ändern</translation>
    </message>
    <message>
        <source>Delete This Occurrence</source>
        <translation>Nur diesen Termin löschen</translation>
    </message>
    <message>
        <source>Delete Future Occurrences</source>
        <translation>Alle künftigen Termine löschen</translation>
    </message>
    <message>
        <source>Delete All Occurrences</source>
        <translation>Alle Termine löschen</translation>
    </message>
</context>
</TS>

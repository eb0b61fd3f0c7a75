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
    <message>
        <source>ResetSyncAccountDesktopNotificationMessage</source>
        <translation>This account has not been synced with its server yet. Merge the data of this computer with the server's, or erase the local data and take the server's?</translation>
    </message>
    <message>
        <source>Sync Timed Out</source>
        <translation>Sync timed out</translation>
    </message>
    <message>
        <source>Sync Timed Out Error</source>
        <translation>A sync step took too long, so the sync was stopped. It is tried again at the next sync.</translation>
    </message>
    <message>
        <source>Sync Alerts</source>
        <translation>Sync alerts</translation>
    </message>
    <message>
        <source>Sync Alerts Error</source>
        <translation>The same sync problem came up many times during the last sync. The account's sync messages tell more.</translation>
    </message>
    <message>
        <source>Failed User Authorization</source>
        <translation>Sign-in failed</translation>
    </message>
    <message>
        <source>OAuth2 Authorization Failed Error</source>
        <translation>The service no longer accepts this account's sign-in. Sign in to the account again.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>iconEditorToolTip</source>
        <translation>Icon and colour</translation>
    </message>
    <message>
        <source>tagsEditorToolTip</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>attendeesEditorToolTip</source>
        <translation>Attendees</translation>
    </message>
    <message>
        <source>commentsEditorToolTip</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>urlEditorToolTip</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>attachmentsEditorToolTip</source>
        <translation>Attachments</translation>
    </message>
    <message>
        <source>photosEditorToolTip</source>
        <translation>Photos</translation>
    </message>
    <message>
        <source>contextActionEditorToolTip</source>
        <translation>Project and context</translation>
    </message>
    <message>
        <source>priorityPercentEditorToolTip</source>
        <translation>Action, priority and percent complete</translation>
    </message>
    <message>
        <source>subtasksEditorToolTip</source>
        <translation>Subtasks and checklist items</translation>
    </message>
</context>
</TS>

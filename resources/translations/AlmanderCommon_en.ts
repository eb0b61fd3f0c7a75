<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AlmanderCommon</name>
    <message>
        <source>VoiceNoteRecord</source>
        <translation>Record a voice note</translation>
    </message>
    <message>
        <source>VoiceNotePlay</source>
        <translation>Play the voice note</translation>
    </message>
    <message>
        <source>VoiceNoteNoMicrophone</source>
        <translation>No microphone is connected: a voice note cannot be recorded.</translation>
    </message>
    <message>
        <source>VoiceNoteRecordingFailed</source>
        <translation>The recording failed.</translation>
    </message>
    <message>
        <source>VoiceNoteNotSaved</source>
        <translation>The voice recording could not be stored with the note. It is kept and tried again at the next save.</translation>
    </message>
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
    <message>
        <source> and </source>
        <translation> and </translation>
    </message>
    <message>
        <source>%1 (organizer)</source>
        <translation>%1 (organizer)</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 at %2</translation>
    </message>
    <message>
        <source>%@ missed notifications</source>
        <translation>%@ missed notifications</translation>
    </message>
    <message>
        <source>(No Project)</source>
        <translation>(No Project)</translation>
    </message>
    <message>
        <source>&lt;account not yet setup&gt;</source>
        <translation>&lt;account not yet setup&gt;</translation>
    </message>
    <message>
        <source>“%1” was changed by another program too</source>
        <translation>“%1” was changed by another program too</translation>
    </message>
    <message>
        <source>…tap on forecast date to show details…</source>
        <translation>…tap on forecast date to show details…</translation>
    </message>
    <message>
        <source>Add a contact</source>
        <translation>Add a contact</translation>
    </message>
    <message>
        <source>add attendees…</source>
        <translation>add attendees…</translation>
    </message>
    <message>
        <source>Alarm sound:</source>
        <translation>Alarm sound:</translation>
    </message>
    <message>
        <source>AlarmsRequireDueDate</source>
        <translation>Alarms need a due date</translation>
    </message>
    <message>
        <source>alert:</source>
        <translation>alert:</translation>
    </message>
    <message>
        <source>All Calendars/Tags</source>
        <translation>All Calendars/Tags</translation>
    </message>
    <message>
        <source>All Day</source>
        <translation>All Day</translation>
    </message>
    <message>
        <source>Almander found an unexpected item in the stuff that you were dragging.  Please contact support to let </source>
        <translation>Almander found an unexpected item in the stuff that you were dragging.  Please contact support to let </translation>
    </message>
    <message>
        <source>Appearance</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>Apple Calendar events cannot edit attendees</source>
        <translation>Apple Calendar events cannot edit attendees</translation>
    </message>
    <message>
        <source>Apple Calendar Privacy Settings</source>
        <translation>Calendar Folders</translation>
    </message>
    <message>
        <source>Calendar</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>Calendar Default</source>
        <translation>Calendar Default</translation>
    </message>
    <message>
        <source>Calendar files (*.ics)</source>
        <translation>Calendar files (*.ics)</translation>
    </message>
    <message>
        <source>Calendars</source>
        <translation>Calendars</translation>
    </message>
    <message>
        <source>CALENDARS</source>
        <translation>CALENDARS</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Cannot Change Read Only Items</source>
        <translation>Cannot Change Read Only Items</translation>
    </message>
    <message>
        <source>Cannot Delete Read Only Items</source>
        <translation>Cannot Delete Read Only Items</translation>
    </message>
    <message>
        <source>Changes to %1 were not saved</source>
        <translation>Changes to %1 were not saved</translation>
    </message>
    <message>
        <source>Events could not be written to their system calendar</source>
        <translation>Events could not be written to their system calendar</translation>
    </message>
    <message>
        <source>Tasks could not be written to their system calendar</source>
        <translation>Tasks could not be written to their system calendar</translation>
    </message>
    <message>
        <source>Kept in %1: %2</source>
        <translation>Kept in %1: %2</translation>
    </message>
    <message>
        <source>Changes to a system calendar were not saved</source>
        <translation>Changes to a system calendar were not saved</translation>
    </message>
    <message>
        <source>Checklist</source>
        <translation>Checklist</translation>
    </message>
    <message>
        <source>Cloud Sync</source>
        <translation>Cloud Sync</translation>
    </message>
    <message>
        <source>Complete</source>
        <translation>Complete</translation>
    </message>
    <message>
        <source>Completed</source>
        <translation>Completed</translation>
    </message>
    <message>
        <source>Completed %@</source>
        <translation>Completed %@</translation>
    </message>
    <message>
        <source>Computer</source>
        <translation>Computer</translation>
    </message>
    <message>
        <source>Confidential</source>
        <translation>Confidential</translation>
    </message>
    <message>
        <source>Conflicting Events</source>
        <translation>Conflicting Events</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Contacts</translation>
    </message>
    <message>
        <source>Context</source>
        <translation>Context</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Convert To Project</source>
        <translation>Convert To Project</translation>
    </message>
    <message>
        <source>ConvertProjectQuestion</source>
        <translation>The task becomes a project; its subtasks become the project's tasks.</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Custom Monthly Recurrence</source>
        <translation>Custom Monthly Recurrence</translation>
    </message>
    <message>
        <source>Custom Repeat</source>
        <translation>Custom Repeat</translation>
    </message>
    <message>
        <source>Custom…</source>
        <translation>Custom…</translation>
    </message>
    <message>
        <source>day</source>
        <translation>day</translation>
    </message>
    <message>
        <source>Day</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>days</source>
        <translation>days</translation>
    </message>
    <message>
        <source>Default Calendar</source>
        <translation>Default Calendar</translation>
    </message>
    <message>
        <source>Default calendar:</source>
        <translation>Default calendar:</translation>
    </message>
    <message>
        <source>Default Notes Calendar</source>
        <translation>Default Notes Calendar</translation>
    </message>
    <message>
        <source>Default project:</source>
        <translation>Default project:</translation>
    </message>
    <message>
        <source>Default Reminder</source>
        <translation>Default Reminder</translation>
    </message>
    <message>
        <source>Default Task Calendar</source>
        <translation>Default Task Calendar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Delete Event &amp; Notify Attendees</source>
        <translation>Delete Event &amp; Notify Attendees</translation>
    </message>
    <message>
        <source>Delete Items</source>
        <translation>Delete Items</translation>
    </message>
    <message>
        <source>Delete Items Text</source>
        <translation>The selected items are deleted. This cannot be undone.</translation>
    </message>
    <message>
        <source>Delete Original %@</source>
        <translation>Delete Original %@</translation>
    </message>
    <message>
        <source>Delete Task</source>
        <translation>Delete Task</translation>
    </message>
    <message>
        <source>Delete Tasks &amp; Subtasks Text</source>
        <translation>The selected tasks and their subtasks are deleted. This cannot be undone.</translation>
    </message>
    <message>
        <source>Delete Tasks Text</source>
        <translation>The selected tasks are deleted. This cannot be undone.</translation>
    </message>
    <message>
        <source>DeleteAfterConversionQuestion</source>
        <translation>Delete the original %@ or keep it?</translation>
    </message>
    <message>
        <source>Discard Changes</source>
        <translation>Discard Changes</translation>
    </message>
    <message>
        <source>Discard Changes Alert Text</source>
        <translation>The changes made in the editor are lost.</translation>
    </message>
    <message>
        <source>Do not show this message again</source>
        <translation>Do not show this message again</translation>
    </message>
    <message>
        <source>Don't Send</source>
        <translation>Don't Send</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Due</source>
        <translation>Due</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Email</source>
        <translation>Email</translation>
    </message>
    <message>
        <source>end repeat:</source>
        <translation>end repeat:</translation>
    </message>
    <message>
        <source>End:</source>
        <translation>End:</translation>
    </message>
    <message>
        <source>Ends</source>
        <translation>Ends</translation>
    </message>
    <message>
        <source>Ends after %d occurrences</source>
        <translation>Ends after %d occurrences</translation>
    </message>
    <message>
        <source>ends:</source>
        <translation>ends:</translation>
    </message>
    <message>
        <source>due:</source>
        <translation>due:</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>Event occurrence cancelled</source>
        <translation>Event occurrence cancelled</translation>
    </message>
    <message>
        <source>EventKit Calendar invalid.</source>
        <translation>EventKit Calendar invalid.</translation>
    </message>
    <message>
        <source>Evernote</source>
        <translation>Evernote</translation>
    </message>
    <message>
        <source>EvernoteDescription</source>
        <translation>Notes of a notes service account</translation>
    </message>
    <message>
        <source>Every Day</source>
        <translation>Every Day</translation>
    </message>
    <message>
        <source>Every Month</source>
        <translation>Every Month</translation>
    </message>
    <message>
        <source>Every Week</source>
        <translation>Every Week</translation>
    </message>
    <message>
        <source>Every Year</source>
        <translation>Every Year</translation>
    </message>
    <message>
        <source>Failed Importing Event</source>
        <translation>Failed Importing Event</translation>
    </message>
    <message>
        <source>Failed Updating Subscribed Calendar</source>
        <translation>Failed Updating Subscribed Calendar</translation>
    </message>
    <message>
        <source>Family</source>
        <translation>Family</translation>
    </message>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Filter &gt;</source>
        <translation>Filter &gt;</translation>
    </message>
    <message>
        <source>Filters</source>
        <translation>Filters</translation>
    </message>
    <message>
        <source>GCal</source>
        <translation>GCal</translation>
    </message>
    <message>
        <source>GCalDescription</source>
        <translation>Events of a web calendar account</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Google Calendar</source>
        <translation>Google Calendar</translation>
    </message>
    <message>
        <source>Google Tasks</source>
        <translation>Google Tasks</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>GTask</source>
        <translation>GTask</translation>
    </message>
    <message>
        <source>GTaskDescription</source>
        <translation>Tasks of a web task list account</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>High</source>
        <translation>High</translation>
    </message>
    <message>
        <source>hour</source>
        <translation>hour</translation>
    </message>
    <message>
        <source>hours</source>
        <translation>hours</translation>
    </message>
    <message>
        <source>iBeacon</source>
        <translation>Beacon</translation>
    </message>
    <message>
        <source>Icon:</source>
        <translation>Icon:</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>Import Calendar File</source>
        <translation>Import Calendar File</translation>
    </message>
    <message>
        <source>Import Complete!</source>
        <translation>Import Complete!</translation>
    </message>
    <message>
        <source>Inbox</source>
        <translation>Inbox</translation>
    </message>
    <message>
        <source>Inbox List Title</source>
        <translation>Inbox</translation>
    </message>
    <message>
        <source>iOS Reminders</source>
        <translation>iOS Reminders</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Keep</translation>
    </message>
    <message>
        <source>KMODescription</source>
        <translation>Events, tasks and notes synced through the cloud</translation>
    </message>
    <message>
        <source>Last</source>
        <translation>Last</translation>
    </message>
    <message>
        <source>Legacy Templates</source>
        <translation>Legacy Templates</translation>
    </message>
    <message>
        <source>Local</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>Location</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>Location Title</source>
        <translation>Location</translation>
    </message>
    <message>
        <source>Low</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>Mail</translation>
    </message>
    <message>
        <source>Make Starred</source>
        <translation>Make Starred</translation>
    </message>
    <message>
        <source>Mark as Complete</source>
        <translation>Mark as Complete</translation>
    </message>
    <message>
        <source>Mark as Uncomplete</source>
        <translation>Mark as Uncomplete</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message>
        <source>min</source>
        <translation>min</translation>
    </message>
    <message>
        <source>mins</source>
        <translation>mins</translation>
    </message>
    <message>
        <source>Missed at %@</source>
        <translation>Missed at %@</translation>
    </message>
    <message>
        <source>month</source>
        <translation>month</translation>
    </message>
    <message>
        <source>Move to Calendar</source>
        <translation>Move to Calendar</translation>
    </message>
    <message>
        <source>Movie at %@</source>
        <translation>Movie at %@</translation>
    </message>
    <message>
        <source>My Calendar</source>
        <translation>My Calendar</translation>
    </message>
    <message>
        <source>New Event</source>
        <translation>New Event</translation>
    </message>
    <message>
        <source>New Event:</source>
        <translation>New Event:</translation>
    </message>
    <message>
        <source>New Item</source>
        <translation>New Item</translation>
    </message>
    <message>
        <source>New Note</source>
        <translation>New Note</translation>
    </message>
    <message>
        <source>New Note:</source>
        <translation>New Note:</translation>
    </message>
    <message>
        <source>New Task</source>
        <translation>New Task</translation>
    </message>
    <message>
        <source>New Task:</source>
        <translation>New Task:</translation>
    </message>
    <message>
        <source>New Trigger</source>
        <translation>New Trigger</translation>
    </message>
    <message>
        <source>Nil external identifier.</source>
        <translation>Nil external identifier.</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>No Account</source>
        <translation>No Account</translation>
    </message>
    <message>
        <source>No Date</source>
        <translation>No Date</translation>
    </message>
    <message>
        <source>No Dates</source>
        <translation>No Dates</translation>
    </message>
    <message>
        <source>No items on this date</source>
        <translation>No items on this date</translation>
    </message>
    <message>
        <source>None</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Not Set</source>
        <translation>Not Set</translation>
    </message>
    <message>
        <source>Notes</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Notify attendees of meeting cancellation?</source>
        <translation>Notify attendees of meeting cancellation?</translation>
    </message>
    <message>
        <source>Notify when</source>
        <translation>Notify when</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>On Date</source>
        <translation>On Date</translation>
    </message>
    <message>
        <source>On My %@</source>
        <translation>On My %@</translation>
    </message>
    <message>
        <source>Organizer</source>
        <translation>Organizer</translation>
    </message>
    <message>
        <source>Other…</source>
        <translation>Other…</translation>
    </message>
    <message>
        <source>Overdue</source>
        <translation>Overdue</translation>
    </message>
    <message>
        <source>Parent</source>
        <translation>Parent</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Personal</source>
        <translation>Personal</translation>
    </message>
    <message>
        <source>Please go to System Preferences and toggle all Privacy options for </source>
        <translation>Please go to System Preferences and toggle all Privacy options for </translation>
    </message>
    <message>
        <source>Priority</source>
        <translation>Priority</translation>
    </message>
    <message>
        <source>Private</source>
        <translation>Private</translation>
    </message>
    <message>
        <source>Project</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>Quick Entry</source>
        <translation>Quick Entry</translation>
    </message>
    <message>
        <source>Read Only</source>
        <translation>Read Only</translation>
    </message>
    <message>
        <source>Reminders</source>
        <translation>Reminders</translation>
    </message>
    <message>
        <source>Remove Star</source>
        <translation>Remove Star</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>repeat:</source>
        <translation>repeat:</translation>
    </message>
    <message>
        <source>Repeats With Parent</source>
        <translation>Repeats With Parent</translation>
    </message>
    <message>
        <source>Repetition not supported:</source>
        <translation>Repetition not supported:</translation>
    </message>
    <message>
        <source>Imported as a single event, its repetition not kept:</source>
        <translation>Imported as a single event, its repetition not kept:</translation>
    </message>
    <message>
        <source>Imported as a task that does not repeat, its repetition not kept:</source>
        <translation>Imported as a task that does not repeat, its repetition not kept:</translation>
    </message>
    <message>
        <source>Repetition Not Kept</source>
        <translation>Repetition Not Kept</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Reset Appearance</source>
        <translation>Reset Appearance</translation>
    </message>
    <message>
        <source>Scheduled: %1 to %2</source>
        <translation>Scheduled: %1 to %2</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>Sensitivity:</source>
        <translation>Sensitivity:</translation>
    </message>
    <message>
        <source>Setting nil key on KMCalCalendarEK in setEKCalendar:withKey:</source>
        <translation>Setting nil key on KMCalCalendarEK in setEKCalendar:withKey:</translation>
    </message>
    <message>
        <source>Seven days</source>
        <translation>Seven days</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Show As:</source>
        <translation>Show As:</translation>
    </message>
    <message>
        <source>Show Contact</source>
        <translation>Show Contact</translation>
    </message>
    <message>
        <source>Show Event Heat Map</source>
        <translation>Show Event Heat Map</translation>
    </message>
    <message>
        <source>Show Task Filters</source>
        <translation>Show Task Filters</translation>
    </message>
    <message>
        <source>Show the Calendar Filter</source>
        <translation>Show the Calendar Filter</translation>
    </message>
    <message>
        <source>Show the Today Sidebar</source>
        <translation>Show the Today Sidebar</translation>
    </message>
    <message>
        <source>Skip Occurrence</source>
        <translation>Skip Occurrence</translation>
    </message>
    <message>
        <source>Skip Occurrence Text</source>
        <translation>This occurrence is skipped and the task moves to its next date.</translation>
    </message>
    <message>
        <source>Smart Groups</source>
        <translation>Smart Groups</translation>
    </message>
    <message>
        <source>Start:</source>
        <translation>Start:</translation>
    </message>
    <message>
        <source>Starts</source>
        <translation>Starts</translation>
    </message>
    <message>
        <source>starts:</source>
        <translation>starts:</translation>
    </message>
    <message>
        <source>Subscribed Calendars</source>
        <translation>Subscribed Calendars</translation>
    </message>
    <message>
        <source>Sync Account</source>
        <translation>Sync Account</translation>
    </message>
    <message>
        <source>System-wide shortcuts</source>
        <translation>System-wide shortcuts</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>TAGS</source>
        <translation>TAGS</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>Templates</source>
        <translation>Templates</translation>
    </message>
    <message>
        <source>Text Message</source>
        <translation>Text Message</translation>
    </message>
    <message>
        <source>Text size:</source>
        <translation>Text size:</translation>
    </message>
    <message>
        <source>The calendar file could not be imported.</source>
        <translation>The calendar file could not be imported.</translation>
    </message>
    <message>
        <source>The calendar file was imported with changes.</source>
        <translation>The calendar file was imported with changes.</translation>
    </message>
    <message>
        <source>The calendar server requires a user name and password.</source>
        <translation>The calendar server requires a user name and password.</translation>
    </message>
    <message>
        <source>The change could not be saved.</source>
        <translation>The change could not be saved.</translation>
    </message>
    <message>
        <source>%1 items of the file were imported before the import stopped.</source>
        <translation>%1 items of the file were imported before the import stopped.</translation>
    </message>
    <message>
        <source>The file holds no events or tasks.</source>
        <translation>The file holds no events or tasks.</translation>
    </message>
    <message>
        <source>The other program's %1 was kept.</source>
        <translation>The other program's %1 was kept.</translation>
    </message>
    <message>
        <source>The server asks for a password over an unencrypted (http) </source>
        <translation>The server asks for a password over an unencrypted (http) </translation>
    </message>
    <message>
        <source>This desktop offers no system-wide shortcuts: the shortcuts are kept </source>
        <translation>This desktop offers no system-wide shortcuts: the shortcuts are kept </translation>
    </message>
    <message>
        <source>time zone:</source>
        <translation>time zone:</translation>
    </message>
    <message>
        <source>times</source>
        <translation>times</translation>
    </message>
    <message>
        <source>Today</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Tomorrow</source>
        <translation>Tomorrow</translation>
    </message>
    <message>
        <source>Toodledo</source>
        <translation>Toodledo</translation>
    </message>
    <message>
        <source>ToodledoDescription</source>
        <translation>Tasks of a task service account</translation>
    </message>
    <message>
        <source>Top</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>TravelAssist</source>
        <translation>Travel</translation>
    </message>
    <message>
        <source>Trigger %@ Made…</source>
        <translation>Trigger %@ Made…</translation>
    </message>
    <message>
        <source>Typeface</source>
        <translation>Typeface</translation>
    </message>
    <message>
        <source>Typeface:</source>
        <translation>Typeface:</translation>
    </message>
    <message>
        <source>TZAutomatic</source>
        <translation>Automatic</translation>
    </message>
    <message>
        <source>Unexpected Item</source>
        <translation>Unexpected Item</translation>
    </message>
    <message>
        <source>Untitled Calendar</source>
        <translation>Untitled Calendar</translation>
    </message>
    <message>
        <source>Untitled Task</source>
        <translation>Untitled Task</translation>
    </message>
    <message>
        <source>User Name:</source>
        <translation>User Name:</translation>
    </message>
    <message>
        <source>View</source>
        <translation>View</translation>
    </message>
    <message>
        <source>WeatherError</source>
        <translation>Weather unavailable</translation>
    </message>
    <message>
        <source>Web Alert</source>
        <translation>Web Alert</translation>
    </message>
    <message>
        <source>Week starts on:</source>
        <translation>Week starts on:</translation>
    </message>
    <message>
        <source>Week view:</source>
        <translation>Week view:</translation>
    </message>
    <message>
        <source>Weekday</source>
        <translation>Weekday</translation>
    </message>
    <message>
        <source>Weekend</source>
        <translation>Weekend</translation>
    </message>
    <message>
        <source>Work</source>
        <translation>Work</translation>
    </message>
    <message>
        <source>Work Hours</source>
        <translation>Work Hours</translation>
    </message>
    <message>
        <source>Work Hours…</source>
        <translation>Work Hours…</translation>
    </message>
    <message>
        <source>Work week</source>
        <translation>Work week</translation>
    </message>
    <message>
        <source>Work week from Monday</source>
        <translation>Work week from Monday</translation>
    </message>
    <message>
        <source>Would you like to send a meeting update to the attendees?</source>
        <translation>Would you like to send a meeting update to the attendees?</translation>
    </message>
    <message>
        <source>Would you like to send attendees a meeting invite?</source>
        <translation>Would you like to send attendees a meeting invite?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Zero Duration</source>
        <translation>0 min</translation>
    </message>
    <message numerus="yes">
        <source>%n day(s) overdue</source>
        <translation>
            <numerusform>%n day overdue</numerusform>
            <numerusform>%n days overdue</numerusform>
        </translation>
    </message>
    <message>
        <source>%CompletedInteger</source>
        <translation>%1% Complete</translation>
    </message>
    <message>
        <source>(No Icon)</source>
        <translation>(No Icon)</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Add Tag</source>
        <translation>Add Tag</translation>
    </message>
    <message>
        <source>Add URL</source>
        <translation>Add URL</translation>
    </message>
    <message>
        <source>Add alarm</source>
        <translation>Add alarm</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Any</source>
        <translation>Any</translation>
    </message>
    <message>
        <source>Completed Date</source>
        <translation>Completed Date</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Daily</translation>
    </message>
    <message>
        <source>Due Date</source>
        <translation>Due Date</translation>
    </message>
    <message>
        <source>Each</source>
        <translation>Each</translation>
    </message>
    <message>
        <source>Erase local data</source>
        <translation>Erase local data</translation>
    </message>
    <message>
        <source>Note was not found on Evernote's Server</source>
        <translation>Note was not found on Evernote's Server</translation>
    </message>
    <message>
        <source>Evernote Rate Exceeded Error</source>
        <translation>The note service is busy. Try again in a few minutes.</translation>
    </message>
    <message>
        <source>EvernoteNoteFetchFailed</source>
        <translation>The note could not be fetched from the note service.</translation>
    </message>
    <message>
        <source>Every</source>
        <translation>Every</translation>
    </message>
    <message>
        <source>Failed Fetching Data</source>
        <translation>Failed Fetching Data</translation>
    </message>
    <message>
        <source>Failed Fetching Notes</source>
        <translation>Failed Fetching Notes</translation>
    </message>
    <message>
        <source>Failed Fetching Tasks</source>
        <translation>Failed Fetching Tasks</translation>
    </message>
    <message>
        <source>Failed Sending Child Task</source>
        <translation>Failed Sending Child Task</translation>
    </message>
    <message>
        <source>Fetching note from Evernote</source>
        <translation>Fetching note from Evernote</translation>
    </message>
    <message>
        <source>Fetching…</source>
        <translation>Fetching…</translation>
    </message>
    <message>
        <source>Frequency:</source>
        <translation>Frequency:</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>Icon</source>
        <translation>Icon</translation>
    </message>
    <message>
        <source>Include completed tasks</source>
        <translation>Include completed tasks</translation>
    </message>
    <message>
        <source>It was deleted while you edited it.</source>
        <translation>It was deleted while you edited it.</translation>
    </message>
    <message>
        <source>Keywords:</source>
        <translation>Keywords:</translation>
    </message>
    <message>
        <source>Merge data</source>
        <translation>Merge data</translation>
    </message>
    <message>
        <source>Missing Parent Task ID Error</source>
        <translation>The subtask "%1" was not sent because its parent task has not been sent yet.</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Monthly</translation>
    </message>
    <message>
        <source>NetworkOffline</source>
        <translation>The network connection appears to be offline.</translation>
    </message>
    <message>
        <source>No Notes Calendar Error</source>
        <translation>No notes calendar is chosen for this account, so its notes cannot be added.</translation>
    </message>
    <message>
        <source>No Task Calendar Error</source>
        <translation>No task calendar is chosen for this account, so its tasks cannot be added.</translation>
    </message>
    <message>
        <source>Not available for Reminders</source>
        <translation>Not available for Reminders</translation>
    </message>
    <message>
        <source>Not available for EK Events</source>
        <translation>Not available for EK Events</translation>
    </message>
    <message>
        <source>No Templates</source>
        <translation>No Templates</translation>
    </message>
    <message>
        <source>The event could not be saved.</source>
        <translation>The event could not be saved.</translation>
    </message>
    <message>
        <source>The event could not be written.</source>
        <translation>The event could not be written.</translation>
    </message>
    <message>
        <source>The event is no longer there.</source>
        <translation>The event is no longer there.</translation>
    </message>
    <message>
        <source>No Triggers</source>
        <translation>No Triggers</translation>
    </message>
    <message>
        <source>The task could not be saved.</source>
        <translation>The task could not be saved.</translation>
    </message>
    <message>
        <source>With Parent Task</source>
        <translation>With Parent Task</translation>
    </message>
    <message>
        <source>Completion Date</source>
        <translation>Completion Date</translation>
    </message>
    <message>
        <source>from:</source>
        <translation>from:</translation>
    </message>
    <message>
        <source>completed:</source>
        <translation>completed:</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Notebook</source>
        <translation>Notebook</translation>
    </message>
    <message>
        <source>On the</source>
        <translation>On the</translation>
    </message>
    <message>
        <source>On the:</source>
        <translation>On the:</translation>
    </message>
    <message>
        <source>Pin to calendar</source>
        <translation>Pin to calendar</translation>
    </message>
    <message>
        <source>Priority:</source>
        <translation>Priority:</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Remove alarm</source>
        <translation>Remove alarm</translation>
    </message>
    <message>
        <source>Repeat by Start Date Warning</source>
        <translation>"%1" repeats from its start date, which the service does not offer; it repeats from its due date there.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Show in New menu</source>
        <translation>Show in New menu</translation>
    </message>
    <message>
        <source>Smart Filter</source>
        <translation>Smart Filter</translation>
    </message>
    <message>
        <source>Start Date</source>
        <translation>Start Date</translation>
    </message>
    <message>
        <source>Sync Error</source>
        <translation>Sync Error</translation>
    </message>
    <message>
        <source>SyncTimeout</source>
        <translation>The request timed out.</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Tags</translation>
    </message>
    <message>
        <source>Template Name:</source>
        <translation>Template Name:</translation>
    </message>
    <message>
        <source>The marked row is incomplete. Complete or remove it to save.</source>
        <translation>The marked row is incomplete. Complete or remove it to save.</translation>
    </message>
    <message>
        <source>The marked rows are incomplete. Complete or remove them to save.</source>
        <translation>The marked rows are incomplete. Complete or remove them to save.</translation>
    </message>
    <message>
        <source>The note could not be saved.</source>
        <translation>The note could not be saved.</translation>
    </message>
    <message>
        <source>The smart filter could not be saved.</source>
        <translation>The smart filter could not be saved.</translation>
    </message>
    <message>
        <source>This account cannot start syncing because it is not yet authenticated.</source>
        <translation>This account cannot start syncing because it is not yet authenticated.</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>Unsupported Repeat Option</source>
        <translation>Unsupported Repeat Option</translation>
    </message>
    <message>
        <source>Untitled</source>
        <translation>Untitled</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Weekly</translation>
    </message>
    <message>
        <source>Yearly</source>
        <translation>Yearly</translation>
    </message>
    <message>
        <source>begins with</source>
        <translation>begins with</translation>
    </message>
    <message>
        <source>contains</source>
        <translation>contains</translation>
    </message>
    <message>
        <source>day(s)</source>
        <translation>day(s)</translation>
    </message>
    <message>
        <source>days after</source>
        <translation>days after</translation>
    </message>
    <message>
        <source>days before</source>
        <translation>days before</translation>
    </message>
    <message>
        <source>duration:</source>
        <translation>duration:</translation>
    </message>
    <message>
        <source>ends with</source>
        <translation>ends with</translation>
    </message>
    <message>
        <source>hours after</source>
        <translation>hours after</translation>
    </message>
    <message>
        <source>hours before</source>
        <translation>hours before</translation>
    </message>
    <message>
        <source>is after today</source>
        <translation>is after today</translation>
    </message>
    <message>
        <source>is before today</source>
        <translation>is before today</translation>
    </message>
    <message>
        <source>is between</source>
        <translation>is between</translation>
    </message>
    <message>
        <source>is greater than or equal to</source>
        <translation>is greater than or equal to</translation>
    </message>
    <message>
        <source>is greater than</source>
        <translation>is greater than</translation>
    </message>
    <message>
        <source>is in exactly</source>
        <translation>is in exactly</translation>
    </message>
    <message>
        <source>is in</source>
        <translation>is in</translation>
    </message>
    <message>
        <source>is less than or equal to</source>
        <translation>is less than or equal to</translation>
    </message>
    <message>
        <source>is less than</source>
        <translation>is less than</translation>
    </message>
    <message>
        <source>is like</source>
        <translation>is like</translation>
    </message>
    <message>
        <source>is not set</source>
        <translation>is not set</translation>
    </message>
    <message>
        <source>is not</source>
        <translation>is not</translation>
    </message>
    <message>
        <source>is on or after today</source>
        <translation>is on or after today</translation>
    </message>
    <message>
        <source>is on or before today</source>
        <translation>is on or before today</translation>
    </message>
    <message>
        <source>is today</source>
        <translation>is today</translation>
    </message>
    <message>
        <source>is within the next</source>
        <translation>is within the next</translation>
    </message>
    <message>
        <source>is</source>
        <translation>is</translation>
    </message>
    <message>
        <source>matches</source>
        <translation>matches</translation>
    </message>
    <message>
        <source>minutes after</source>
        <translation>minutes after</translation>
    </message>
    <message>
        <source>minutes before</source>
        <translation>minutes before</translation>
    </message>
    <message>
        <source>minutes</source>
        <translation>minutes</translation>
    </message>
    <message>
        <source>of the following are true</source>
        <translation>of the following are true</translation>
    </message>
    <message>
        <source>on date</source>
        <translation>on date</translation>
    </message>
    <message>
        <source>on the day</source>
        <translation>on the day</translation>
    </message>
    <message>
        <source>was exactly</source>
        <translation>was exactly</translation>
    </message>
    <message>
        <source>was within the last</source>
        <translation>was within the last</translation>
    </message>
    <message>
        <source>weekday</source>
        <translation>weekday</translation>
    </message>
    <message>
        <source>weekend day</source>
        <translation>weekend day</translation>
    </message>
    <message>
        <source>weeks</source>
        <translation>weeks</translation>
    </message>
    <message>
        <source>KeyringLockedTitle</source>
        <translation>The keyring is locked</translation>
    </message>
    <message>
        <source>KeyringLockedText</source>
        <translation>Passwords of sync accounts cannot be saved or read until the keyring is unlocked. Unlock it and start Almander again.</translation>
    </message>
    <message>
        <source>UnreadableFolderTitle</source>
        <translation>A calendar folder cannot be read</translation>
    </message>
    <message>
        <source>UnreadableFolderText</source>
        <translation>%1 cannot be read (%2). Its events and tasks are not shown until it can be read again.</translation>
    </message>
    <message>
        <source>Erasing from Local Database</source>
        <translation>Erasing from Local Database</translation>
    </message>
    <message>
        <source>Cleaning up: %@</source>
        <translation>Cleaning up: %@</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>Events</translation>
    </message>
    <message>
        <source>Calendar Item Templates</source>
        <translation>Calendar Item Templates</translation>
    </message>
    <message>
        <source>Tasks</source>
        <translation>Tasks</translation>
    </message>
    <message>
        <source>Task Templates</source>
        <translation>Task Templates</translation>
    </message>
    <message>
        <source>Triggers</source>
        <translation>Triggers</translation>
    </message>
    <message>
        <source>The local data of this account was not changed: %@</source>
        <translation>The local data of this account was not changed: %@</translation>
    </message>
    <message>
        <source>No backup of the database could be written.</source>
        <translation>No backup of the database could be written.</translation>
    </message>
    <message>
        <source>Context:</source>
        <translation>Context:</translation>
    </message>
    <message>
        <source>Action:</source>
        <translation>Action:</translation>
    </message>
    <message>
        <source>Add Tags</source>
        <translation>Add Tags</translation>
    </message>
    <message>
        <source>The tag could not be created.</source>
        <translation>The tag could not be created.</translation>
    </message>
    <message>
        <source>Add Color</source>
        <translation>Add Color</translation>
    </message>
    <message>
        <source>Remove Color</source>
        <translation>Remove Color</translation>
    </message>
    <message>
        <source>Failed Starting Sync Session</source>
        <translation>Could not start the sync session</translation>
    </message>
    <message>
        <source>Too Many Session Restarts Error</source>
        <translation>The sync session had to be restarted too many times. Please try again later.</translation>
    </message>
    <message>
        <source>KMO Invalid Response</source>
        <translation>The sync service sent a reply that could not be read.</translation>
    </message>
    <message>
        <source>KMO Server Error</source>
        <translation>The sync service reported an error: %1</translation>
    </message>
    <message>
        <source>User Already Exists Error Message</source>
        <translation>An account with this e-mail address already exists.</translation>
    </message>
    <message>
        <source>Session Already Active Message</source>
        <translation>Another sync session is already active for this account. Please try again in a few minutes.</translation>
    </message>
    <message>
        <source>Failed User Authorization Error</source>
        <translation>The user name or password of your sync account was not accepted.</translation>
    </message>
    <message>
        <source>Fix it now</source>
        <translation>Fix It Now</translation>
    </message>
    <message>
        <source>Fix it later</source>
        <translation>Fix It Later</translation>
    </message>
    <message>
        <source>Request Timeout Error Message</source>
        <translation>The sync service did not answer in time.</translation>
    </message>
    <message>
        <source>Failed Sending Data</source>
        <translation>Failed sending data</translation>
    </message>
    <message>
        <source>Failed Syncing Settings</source>
        <translation>Failed syncing settings</translation>
    </message>
    <message>
        <source>Unable to Send Attachment</source>
        <translation>Unable to send an attachment</translation>
    </message>
    <message>
        <source>Unable to Send Contacts Error</source>
        <translation>The contacts attached to items could not be sent: the address book cannot be read or saved.</translation>
    </message>
    <message>
        <source>No Address Book Fetching Contacts Error</source>
        <translation>Contacts attached to items could not be added: the address book cannot be read.</translation>
    </message>
    <message>
        <source>Outgoing Event Attachment Error</source>
        <translation>An attachment of the event “%1” could not be sent.</translation>
    </message>
    <message>
        <source>Outgoing Task Attachment Error</source>
        <translation>An attachment of the task “%1” could not be sent.</translation>
    </message>
    <message>
        <source>Outgoing Note Attachment Error</source>
        <translation>An attachment of the note “%1” could not be sent.</translation>
    </message>
    <message>
        <source>KMOTooLongTitle</source>
        <translation>Titles of %1 characters or more cannot be synced. Shorten the title to sync this item.</translation>
    </message>
    <message>
        <source>KMOTooLongURL</source>
        <translation>Web addresses of 500 characters or more cannot be synced. Shorten the address to sync this item.</translation>
    </message>
    <message>
        <source>Failed Creating New User Account</source>
        <translation>Could not create the sync account</translation>
    </message>
    <message>
        <source>Failed Fetching Data Statistics</source>
        <translation>Could not read the data statistics</translation>
    </message>
    <message>
        <source>Failed Fetching Dorudoze</source>
        <translation>Could not read the Dorudoze address</translation>
    </message>
    <message>
        <source>Failed Resetting KMO Server</source>
        <translation>Could not reset the sync service</translation>
    </message>
    <message>
        <source>Failed Resetting KMO Server Message</source>
        <translation>The sync service did not confirm that your data was deleted.</translation>
    </message>
    <message>
        <source>Sync</source>
        <translation>Sync</translation>
    </message>
    <message>
        <source>SyncDidNotSyncAllItems</source>
        <translation>Some items could not be synced. Check them and sync again.</translation>
    </message>
    <message>
        <source>Login Failure</source>
        <translation>Sign-in failed</translation>
    </message>
    <message>
        <source>No Auth Token</source>
        <translation>This account is not signed in to Google. Sign in to the account again.</translation>
    </message>
    <message>
        <source>Google Server Error</source>
        <translation>Google reported an error: %1</translation>
    </message>
    <message>
        <source>Google Server Not Found Error</source>
        <translation>Google's server could not be found. Check the network connection.</translation>
    </message>
    <message>
        <source>Google Network Offline Error</source>
        <translation>The computer is not connected to the internet.</translation>
    </message>
    <message>
        <source>Google Backend Error</source>
        <translation>Google's servers had a problem. The sync is tried again later.</translation>
    </message>
    <message>
        <source>Google Quota Exceeded Error</source>
        <translation>Google refused the request: the account's usage limit was reached. The sync is tried again later.</translation>
    </message>
    <message>
        <source>Google 410 Error</source>
        <translation>Google no longer has the changes asked for; the calendar is read again in full.</translation>
    </message>
    <message>
        <source>SyncErrorServerDownTryAgainlater</source>
        <translation>The server is down. Try again later.</translation>
    </message>
    <message>
        <source>SyncErrorServerErroringOutSetupDefault</source>
        <translation>The server reported an error. Check the account's settings.</translation>
    </message>
    <message>
        <source>SyncErrorServerUnavailable</source>
        <translation>The server is unavailable at the moment. Try again later.</translation>
    </message>
    <message>
        <source>Add New Event Failed</source>
        <translation>Add new event failed</translation>
    </message>
    <message>
        <source>Add New Event Failed Error</source>
        <translation>The event “%1” could not be added to Google Calendar: %2</translation>
    </message>
    <message>
        <source>Event Update Failed</source>
        <translation>Event update failed</translation>
    </message>
    <message>
        <source>Event Update Failed Error</source>
        <translation>The event “%1” could not be updated on Google Calendar: %2</translation>
    </message>
    <message>
        <source>Event Missing Calendar ID Error</source>
        <translation>The event “%1” was not sent: its calendar is not on Google Calendar.</translation>
    </message>
    <message>
        <source>Event Calendar Readonly Error</source>
        <translation>The event “%1” was not sent: its calendar is read-only.</translation>
    </message>
    <message>
        <source>Event Delete Failed</source>
        <translation>Event delete failed</translation>
    </message>
    <message>
        <source>Event Delete Failed Error</source>
        <translation>An event could not be deleted on Google Calendar: %1</translation>
    </message>
    <message>
        <source>Failed Retrieving Events</source>
        <translation>Failed retrieving events</translation>
    </message>
    <message>
        <source>No Local Calendar Error</source>
        <translation>The calendar “%1” has no local copy; its events were not fetched.</translation>
    </message>
    <message>
        <source>Failed Retrieving Calendars</source>
        <translation>Failed retrieving calendars</translation>
    </message>
    <message>
        <source>Authentication Failed</source>
        <translation>Authentication failed</translation>
    </message>
    <message>
        <source>Calendar Refresh Failed</source>
        <translation>Calendar refresh failed</translation>
    </message>
    <message>
        <source>Missing Refresh Calendar ID Error</source>
        <translation>The calendar to refresh is not known to Google.</translation>
    </message>
    <message>
        <source>local</source>
        <translation>local</translation>
    </message>
    <message>
        <source>Calendar Removed from Syncing</source>
        <translation>Calendar removed from syncing</translation>
    </message>
    <message>
        <source>Google Calendar Removed From Syncing Error</source>
        <translation>The calendar is no longer synced with Google and stays on this computer as “%1”.</translation>
    </message>
    <message>
        <source>Failed to Add Calendar</source>
        <translation>Failed to add calendar</translation>
    </message>
    <message>
        <source>Failed to Add Calendar Error</source>
        <translation>The calendar “%1” could not be added to Google: %2</translation>
    </message>
    <message>
        <source>Calendar Update Failed</source>
        <translation>Calendar update failed</translation>
    </message>
    <message>
        <source>Cannot Find Parent Task</source>
        <translation>Parent task not found</translation>
    </message>
    <message>
        <source>Cannot Find Parent Task Error</source>
        <translation>The parent of the task “%1” was not found; the task is kept where it is.</translation>
    </message>
    <message>
        <source>Cannot Find Tasklist ID</source>
        <translation>Task list not found</translation>
    </message>
    <message>
        <source>Cannot Find Tasklist ID Error</source>
        <translation>The task “%1” was not sent: its project has no Google task list yet.</translation>
    </message>
    <message>
        <source>Failed Retrieving Tasklists</source>
        <translation>Task lists could not be retrieved</translation>
    </message>
    <message>
        <source>Failed Retrieving Tasks</source>
        <translation>Tasks could not be retrieved</translation>
    </message>
    <message>
        <source>No Default Calendar Error</source>
        <translation>The account has no default task calendar, so new tasks from Google cannot be added.</translation>
    </message>
    <message>
        <source>Reset Google Tasks Failure</source>
        <translation>Google Tasks not fully reset</translation>
    </message>
    <message>
        <source>Reset Google Tasks Failure Error</source>
        <translation>%1 task lists could not be deleted from Google.</translation>
    </message>
    <message>
        <source>Task Delete Failed</source>
        <translation>Task delete failed</translation>
    </message>
    <message>
        <source>Task Delete Failed Error</source>
        <translation>A task could not be deleted on Google: %1</translation>
    </message>
    <message>
        <source>Task Update Failed</source>
        <translation>Task update failed</translation>
    </message>
    <message>
        <source>Task Update Failed Error</source>
        <translation>The task “%1” could not be sent to Google: %2</translation>
    </message>
    <message>
        <source>Tasklist Delete Failed</source>
        <translation>Task list delete failed</translation>
    </message>
    <message>
        <source>Tasklist Delete Failed Error</source>
        <translation>A task list could not be deleted on Google: %1</translation>
    </message>
    <message>
        <source>Tasklist Update Failed</source>
        <translation>Task list update failed</translation>
    </message>
    <message>
        <source>Tasklist Update Failed Error</source>
        <translation>The task list “%1” could not be sent to Google: %2</translation>
    </message>
    <message>
        <source>Calendar Update Failed Error</source>
        <translation>The changes to the calendar “%1” could not be sent to Google: %2</translation>
    </message>
    <message>
        <source>Calendar Changes Ignored</source>
        <translation>Calendar changes ignored</translation>
    </message>
    <message>
        <source>Calendar Changes Ignored Error</source>
        <translation>The calendar “%1” was changed on Google too, so its changes on this computer were not sent; Google's version is kept.</translation>
    </message>
    <message>
        <source>Pin to Calendar</source>
        <translation>Pin to Calendar</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>Send by Mail</source>
        <translation>Send by Mail</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>Delete Note</source>
        <translation>Delete Note</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this note?</source>
        <translation>Are you sure you want to delete this note?</translation>
    </message>
    <message>
        <source>DeleteSelectedNotesMessage</source>
        <translation>Are you sure you want to delete the selected notes?</translation>
    </message>
    <message>
        <source>Add Note Placeholder</source>
        <translation>Add a note</translation>
    </message>
    <message>
        <source>Failed Fetching Account Info</source>
        <translation>Failed Fetching Account Info</translation>
    </message>
    <message>
        <source>Failed Fetching Folders</source>
        <translation>Failed Fetching Folders</translation>
    </message>
    <message>
        <source>Failed Fetching Contexts</source>
        <translation>Failed Fetching Contexts</translation>
    </message>
    <message>
        <source>Failed Fetching Deleted Tasks</source>
        <translation>Failed Fetching Deleted Tasks</translation>
    </message>
    <message>
        <source>Failed Fetching Deleted Notes</source>
        <translation>Failed Fetching Deleted Notes</translation>
    </message>
    <message>
        <source>Toodledo Server Error</source>
        <translation>Toodledo reported an error: %1</translation>
    </message>
    <message>
        <source>Toodledo HTTP Error Message</source>
        <translation>Toodledo could not be reached: %1</translation>
    </message>
    <message>
        <source>Toodledo Request Timeout Error Message</source>
        <translation>Toodledo did not answer in time. The sync will be tried again later.</translation>
    </message>
    <message>
        <source>Toodledo Unexpected Reply Error</source>
        <translation>Toodledo sent a reply this version cannot read. Nothing was changed.</translation>
    </message>
    <message>
        <source>Failed Adding Folder</source>
        <translation>Failed Adding Folder “%1”</translation>
    </message>
    <message>
        <source>Failed Updating Folder</source>
        <translation>Failed Updating Folder “%1”</translation>
    </message>
    <message>
        <source>Failed Deleting Folder</source>
        <translation>Failed Deleting Folder</translation>
    </message>
    <message>
        <source>Failed Adding Context</source>
        <translation>Failed Adding Context “%1”</translation>
    </message>
    <message>
        <source>Failed Updating Context</source>
        <translation>Failed Updating Context “%1”</translation>
    </message>
    <message>
        <source>Failed Deleting Context</source>
        <translation>Failed Deleting Context</translation>
    </message>
    <message>
        <source>Failed Updating Folder UID Error</source>
        <translation>Toodledo did not return an id for the folder.</translation>
    </message>
    <message>
        <source>Failed Updating Context UID Error</source>
        <translation>Toodledo did not return an id for the context.</translation>
    </message>
    <message>
        <source>Failed Adding Tasks</source>
        <translation>Failed Adding Tasks</translation>
    </message>
    <message>
        <source>Failed Updating Tasks</source>
        <translation>Failed Updating Tasks</translation>
    </message>
    <message>
        <source>Failed Deleting Tasks</source>
        <translation>Failed Deleting Tasks</translation>
    </message>
    <message>
        <source>Failed Adding Notes</source>
        <translation>Failed Adding Notes</translation>
    </message>
    <message>
        <source>Failed Updating Notes</source>
        <translation>Failed Updating Notes</translation>
    </message>
    <message>
        <source>Failed Deleting Notes</source>
        <translation>Failed Deleting Notes</translation>
    </message>
    <message>
        <source>The event could not be moved to this calendar.</source>
        <translation>The event could not be moved to this calendar.</translation>
    </message>
    <message>
        <source>It stays in its calendar.</source>
        <translation>It stays in its calendar.</translation>
    </message>
    <message>
        <source>Week view starts on:</source>
        <translation>Week view starts on:</translation>
    </message>
    <message>
        <source>Month view starts on:</source>
        <translation>Month view starts on:</translation>
    </message>
    <message>
        <source>Day view text size:</source>
        <translation>Day view text size:</translation>
    </message>
    <message>
        <source>Month cell text size:</source>
        <translation>Month cell text size:</translation>
    </message>
    <message>
        <source>All-day events shown:</source>
        <translation>All-day events shown:</translation>
    </message>
    <message>
        <source>Suspend Sync</source>
        <translation>Suspend Sync</translation>
    </message>
    <message>
        <source>Open Almander</source>
        <translation>Open Almander</translation>
    </message>
    <message>
        <source>Import Calendar File…</source>
        <translation>Import Calendar File…</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>Detach</source>
        <translation>Detach</translation>
    </message>
    <message>
        <source>NoMainApplicationTitle</source>
        <translation>Almander could not be opened</translation>
    </message>
    <message>
        <source>NoMainApplicationText</source>
        <translation>The Almander application is not installed on this computer. Install it to work with your calendars, tasks and notes in full.</translation>
    </message>
    <message>
        <source>New NLP Event Placeholder</source>
        <translation>New event: type a title, a day and a time</translation>
    </message>
    <message>
        <source>New NLP Task Placeholder</source>
        <translation>New task: type a title and when it is due</translation>
    </message>
    <message>
        <source>Delete Recurring Event</source>
        <translation>Delete Recurring Event</translation>
    </message>
    <message>
        <source>Change Recurring Event</source>
        <translation>Change Recurring Event</translation>
    </message>
    <message>
        <source>Delete Recurring Event Alert Text</source>
        <translation>This event repeats. Which of its occurrences do you want to delete?</translation>
    </message>
    <message>
        <source>Change Recurring Event Alert Text</source>
        <translation>This event repeats. Which of its occurrences do you want to change?</translation>
    </message>
    <message>
        <source>Delete Multiple Recurring Events Alert Text</source>
        <translation>Some of the selected events repeat. Only the selected occurrences are deleted.</translation>
    </message>
    <message>
        <source>Change Multiple Recurring Events Alert Text</source>
        <translation>Some of the selected events repeat. Only the selected occurrences are changed.</translation>
    </message>
    <message>
        <source>Arriving</source>
        <translation>Arriving</translation>
    </message>
    <message>
        <source>Leaving</source>
        <translation>Leaving</translation>
    </message>
    <message>
        <source>before</source>
        <translation>before</translation>
    </message>
    <message>
        <source>after</source>
        <translation>after</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>%d days ago</source>
        <translation>%d days ago</translation>
    </message>
    <message>
        <source>%d days</source>
        <translation>%d days</translation>
    </message>
    <message>
        <source>%d weeks ago</source>
        <translation>%d weeks ago</translation>
    </message>
    <message>
        <source>%d weeks</source>
        <translation>%d weeks</translation>
    </message>
    <message>
        <source>Delete Event</source>
        <translation>Delete Event</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this event?</source>
        <translation>Are you sure you want to delete this event?</translation>
    </message>
    <message>
        <source>Meeting Attendees</source>
        <translation>Meeting Attendees</translation>
    </message>
    <message>
        <source>Due today</source>
        <translation>Due today</translation>
    </message>
    <message>
        <source>Due Tomorrow</source>
        <translation>Due Tomorrow</translation>
    </message>
    <message>
        <source>Tasks Starred</source>
        <translation>Tasks Starred</translation>
    </message>
    <message>
        <source>Tasks In Progress</source>
        <translation>Tasks In Progress</translation>
    </message>
    <message>
        <source>Tasks Starting Today</source>
        <translation>Tasks Starting Today</translation>
    </message>
    <message>
        <source>Tasks Starting Tomorrow</source>
        <translation>Tasks Starting Tomorrow</translation>
    </message>
    <message>
        <source>Tasks Starting</source>
        <translation>Tasks Starting</translation>
    </message>
    <message>
        <source>Next Actions</source>
        <translation>Next Actions</translation>
    </message>
    <message>
        <source>Tasks Completed</source>
        <translation>Tasks Completed</translation>
    </message>
    <message>
        <source>Please go to System Preferences and toggle all Privacy options for Almander.

Almander has access to Apple Calendar, but is not getting any data</source>
        <translation>Almander can open your calendar folders but reads no calendars from them.

Check that the folders under ~/.local/share/calendars (or those the setting KMSystemCalendarFolders names) are readable and hold your calendars.</translation>
    </message>
    <message>
        <source>some event (at/on) &lt;start_date_time&gt; (for) &lt;duration&gt; … also with optional location

some event (at/on) &lt;start_time&gt; every &lt;timeframe / day of week&gt;

&lt;start_date_time&gt; some event

&lt;start_date_time&gt; some event at &lt;location&gt; (for)

Specify the calendar to put the event on (use the label calendar:, or cal:, or /:). You can type in just the first letters of the calendar and it will be matched

Specify tags for the event (use the label tags:, or tag:)</source>
        <translation>some event (at/on) &lt;start_date_time&gt; (for) &lt;duration&gt; … also with optional location

some event (at/on) &lt;start_time&gt; every &lt;timeframe / day of week&gt;

&lt;start_date_time&gt; some event

&lt;start_date_time&gt; some event at &lt;location&gt; (for)

Specify the calendar to put the event on (use the label calendar:, or cal:, or /:). You can type in just the first letters of the calendar and it will be matched

Specify tags for the event (use the label tags:, or tag:)</translation>
    </message>
    <message>
        <source>Focus</source>
        <translation>Focus</translation>
    </message>
    <message>
        <source>Main Window</source>
        <translation>Main Window</translation>
    </message>
    <message>
        <source>Today List</source>
        <translation>Today List</translation>
    </message>
    <message>
        <source>Weather</source>
        <translation>Weather</translation>
    </message>
    <message>
        <source>Change Calendar Alert</source>
        <translation>Move Repeating Event</translation>
    </message>
    <message>
        <source>Change Calendar Alert Text</source>
        <translation>This event repeats. Moving it to another calendar moves all of its occurrences.</translation>
    </message>
    <message>
        <source>Editor Change Calendar Alert Text</source>
        <translation>This event repeats. The new calendar applies to all of its occurrences.</translation>
    </message>
    <message>
        <source>Change Recurrence Rule Alert</source>
        <translation>Change Repetition</translation>
    </message>
    <message>
        <source>Change Recurrence Rule Alert Text</source>
        <translation>The new repetition applies to this occurrence and all later ones.</translation>
    </message>
    <message>
        <source>Change This Occurrence</source>
        <translation>Change This Occurrence</translation>
    </message>
    <message>
        <source>Change Future Occurrences</source>
        <translation>Change Future Occurrences</translation>
    </message>
    <message>
        <source>Change All Occurrences</source>
        <translation>Change All Occurrences</translation>
    </message>
    <message>
        <source>Delete This Occurrence</source>
        <translation>Delete This Occurrence</translation>
    </message>
    <message>
        <source>Delete Future Occurrences</source>
        <translation>Delete Future Occurrences</translation>
    </message>
    <message>
        <source>Delete All Occurrences</source>
        <translation>Delete All Occurrences</translation>
    </message>
</context>
</TS>

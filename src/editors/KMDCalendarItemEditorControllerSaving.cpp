// The steps of a save the event and task editors take alike: the answers of a save that writes
// nothing, its start and end, the values both kinds store, and the warning of a failed save.
#include "editors/KMDCalendarItemEditorController.h"

#include "editors/EditorStoredValues.h"
#include "foundation/NSAlertBlocks.h"
#include "model/KMCalCalendarItem.h"
#include "model/KMTag.h"
#include "platform/base/KMLocalizedString.h"

#include <QWidget>

// An empty optional tells the caller to go on and write. Any value ends the save there and is the
// answer to give back.
std::optional<bool> KMDCalendarItemEditorController::answerWithoutWriting(const std::function<bool()> &timesCanBeStored,
                                                                          const std::function<void()> &beforeClosing)
{
    // Discarding and cancelling are checked before the times, so an editor whose times can't be
    // stored can still be closed.
    if (discardChanges() || userCanceledEditor()) {
        // The callback may be left empty, and calling an empty std::function throws.
        // timesCanBeStored gets no such check and must be callable.
        if (beforeClosing)
            beforeClosing();
        // The class name in the call picks this class's own version. An override of
        // saveEditorChanges that asks this method for an answer would otherwise be entered again.
        return KMDCalendarItemEditorController::saveEditorChanges();
    }
    // A save requested while one is running must not write a second time. It gets the flag that
    // completeSave sets, so it hears true only once the running save has finished its writing.
    if (isSaving())
        return m_saveCompleted;
    if (!timesCanBeStored()) {
        km::beep();
        return false;
    }
    return std::nullopt;
}

// The flag goes up before the focus is cleared, because losing focus can run handlers that ask for
// another save, and answerWithoutWriting then has to see that one is under way. Clearing the focus
// makes a field finish its edit, as a QLineEdit does with editingFinished, so text still being
// typed can reach the working copy before the write methods read it.
void KMDCalendarItemEditorController::beginSaving()
{
    setIsSaving(true);
    if (QWidget *w = window())
        if (QWidget *focus = w->focusWidget())
            focus->clearFocus();
}

// The flag is set before the closing call, so a save requested during that call is already
// answered with true.
bool KMDCalendarItemEditorController::completeSave()
{
    m_saveCompleted = true;
    return KMDCalendarItemEditorController::saveEditorChanges();
}

// Compares without writing anything. Each test here matches the one in the write method for the
// same value, so a change to one has to be made in the other, or an edit is either missed or
// reported with nothing to write.
bool KMDCalendarItemEditorController::sharedValuesDifferFrom(const KMCalCalendarItem *item) const
{
    return !sameEditedText(item->title(), itemTitle()) || !sameEditedText(item->icon(), icon()) ||
           !sameStoredColor(item->itemColor(), itemColor()) || item->sensitivity() != sensitivity() ||
           item->hasHTMLNotes() != notesAreRichText() || !sameEditedText(item->notes(), editorValues().rawNotesString()) ||
           !sameEditedText(item->value(u"url").toString(), URL()) ||
           !editorValues().tagsAreSameAsCalendarItemTags(rawObjects(item->tags())) ||
           !_editorLocationIsSameAsItemLocation(item->toMany(u"locations")) ||
           !editorValues().alarmsAreSameAsCalendarItemAlarms(rawObjects(item->orderedAlarms()));
}

bool KMDCalendarItemEditorController::writeTitle(KMCalCalendarItem *item) const
{
    return writeUnlessSame(sameEditedText(item->title(), itemTitle()), [&] { item->setTitle(itemTitle()); });
}

bool KMDCalendarItemEditorController::writeIcon(KMCalCalendarItem *item) const
{
    // No icon is stored as an invalid QVariant and not as an empty string. writeURL does the same
    // for the address.
    return writeUnlessSame(sameEditedText(item->icon(), icon()),
                              [&] { item->setValue(u"icon", icon().isEmpty() ? QVariant() : QVariant(icon())); });
}

bool KMDCalendarItemEditorController::writeItemColor(KMCalCalendarItem *item) const
{
    return writeUnlessSame(sameStoredColor(item->itemColor(), itemColor()), [&] {
        // An invalid QColor means that no colour is chosen and clears the stored value. A valid
        // one is passed as fractions from 0 to 1, so red 255 becomes 1.0.
        const QColor c = itemColor();
        item->setValue(u"itemColor", c.isValid() ? QVariant::fromValue(km::Color::deviceRGB(c.redF(), c.greenF(), c.blueF(), c.alphaF()))
                                                 : QVariant());
    });
}

bool KMDCalendarItemEditorController::writeNotes(KMCalCalendarItem *item) const
{
    // The same characters still count as a change when one side is HTML and the other plain text,
    // so the kind is compared along with the text.
    const bool same = item->hasHTMLNotes() == notesAreRichText() && sameEditedText(item->notes(), editorValues().rawNotesString());
    return writeUnlessSame(same, [&] { item->setNotes(editorValues().rawNotesString()); });
}

bool KMDCalendarItemEditorController::writeURL(KMCalCalendarItem *item) const
{
    return writeUnlessSame(sameEditedText(item->value(u"url").toString(), URL()),
                              [&] { item->setValue(u"url", URL().isEmpty() ? QVariant() : QVariant(URL())); });
}

bool KMDCalendarItemEditorController::writeTags(KMCalCalendarItem *item, KMCalCalendarStore *store) const
{
    // The tags are looked up inside the lambda, as the lookup goes to the store and is needed only
    // for a real change.
    return writeUnlessSame(editorValues().tagsAreSameAsCalendarItemTags(rawObjects(item->tags())), [&] {
        km::ostore::ObjectList tags;
        for (KMTag *tag : editorValues().tagSetFetchUsingStore(store))
            tags << km::ostore::ObjectRef<>(tag);
        item->setToMany(u"tags", tags);
    });
}

bool KMDCalendarItemEditorController::writeLocation(KMCalCalendarItem *item, KMCalCalendarStore *store) const
{
    return writeUnlessSame(_editorLocationIsSameAsItemLocation(item->toMany(u"locations")),
                              [&] { _applyEditorLocationToCalendarItemUsingStore(item, store); });
}

bool KMDCalendarItemEditorController::writeAlarms(KMCalCalendarItem *item, KMCalCalendarStore *store) const
{
    // generateAlarmsUsingStore inserts a new object for each alarm, so it must not run for alarms
    // that are unchanged. That is why it sits in the lambda and not in the argument list.
    return writeUnlessSame(editorValues().alarmsAreSameAsCalendarItemAlarms(rawObjects(item->orderedAlarms())),
                              [&] { item->setToMany(u"alarms", editorValues().generateAlarmsUsingStore(store)); });
}

bool KMDCalendarItemEditorController::writeSensitivity(KMCalCalendarItem *item) const
{
    return writeWhenDifferent(item->sensitivity(), sensitivity(), [&] { item->setSensitivity(sensitivity()); });
}

void KMDCalendarItemEditorController::alertSaveFailed(const QString &message, const km::Error &error)
{
    km::AlertRequest request;
    request.window = window();
    request.style = km::AlertStyle::Warning;
    request.message = message;
    request.informativeText = error.localizedDescription();
    request.buttons = {KMLocalizedString(QStringLiteral("OK"))};
    km::runModalAlert(request);
}

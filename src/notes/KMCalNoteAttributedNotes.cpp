/*
 * Builds a QTextDocument from a note's text, for store notes and for BXNote alike. Both answer
 * empty and plain notes themselves and send HTML through one shared reader, which gets the
 * attachment folder of the note's account.
 */
#include "notes/KMCalNoteAttributedNotes.h"

#include "intermediary/BXNote.h"
#include "model/KMCalAttachmentInfo.h"
#include "model/KMCalNote.h"
#include "model/KMSyncAccount.h"
#include "notes/NSAttributedStringLarvickHTML.h"
#include "notes/NSMutableStringLarvickHTML.h"

namespace km::notehtml {

std::unique_ptr<QTextDocument> attributedNotesForStoredHTML(const QString &html, const QString &basePath)
{
    // The rewrite works in place, so it gets a copy; the fallback below needs the stored text as
    // it was.
    QString display = html;
    convertHTMLForAttributedStringWithBasePath(display, basePath);
    std::unique_ptr<QTextDocument> doc = attributedStringForHTML(display, basePath);
    if (!doc) {
        doc = std::make_unique<QTextDocument>();
        doc->setPlainText(html);
    }
    return doc;
}

} // namespace km::notehtml

std::unique_ptr<QTextDocument> attributedNotes(const KMCalNote &note)
{
    const QString text = note.notes();
    if (text.isEmpty())
        return std::make_unique<QTextDocument>();
    if (!note.hasHTMLNotes()) {
        auto doc = std::make_unique<QTextDocument>();
        doc->setPlainText(text);
        return doc;
    }
    // The first sync record with a KMSyncAccount decides. A failed cast resets the pointer to
    // null, so without a match null is passed on.
    const KMSyncAccount *account = nullptr;
    for (const auto &record : note.syncInfo())
        if ((account = dynamic_cast<const KMSyncAccount *>(record->toOne(u"account"))))
            break;
    return km::notehtml::attributedNotesForStoredHTML(text, KMCalAttachmentInfo::BasePathForSyncAccount(account));
}

std::unique_ptr<QTextDocument> attributedNotes(const BXNote &note)
{
    const QString text = note.notes();
    if (text.isEmpty())
        return std::make_unique<QTextDocument>();
    if (!note.hasHTMLNotes()) {
        auto doc = std::make_unique<QTextDocument>();
        doc->setPlainText(text);
        return doc;
    }
    // Held in a local so that the raw pointer stays valid during the call.
    const std::shared_ptr<BXSyncAccount> account = note.syncAccount();
    return km::notehtml::attributedNotesForStoredHTML(text, KMCalAttachmentInfo::BasePathForBXSyncAccount(account.get()));
}

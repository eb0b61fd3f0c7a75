/*
 * Connects the inline object types to the cells that lay them out and paint them, through the
 * handler table of the document's layout.
 */
#include "richtext/LVAttachmentCells.h"

#include "richtext/LVAttachments.h"
#include "richtext/LVCheckboxAttachmentCell.h"
#include "richtext/LVHorizontalRuleAttachmentCell.h"
#include "richtext/LVTextAttachmentCell.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextDocument>
#include <QThread>

bool registerAttachmentCells(QTextDocument *document)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    // The order of the tests matters: document and app must be known non-null before their threads
    // are compared.
    if (!document || !app || QThread::currentThread() != app->thread() || document->thread() != app->thread())
        return false;
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    // An object type that already has a handler keeps it, so a repeated call neither replaces a
    // cell nor piles up new children on the document.
    if (!layout->handlerForObject(LVObjectType::Picture))
        layout->registerHandler(LVObjectType::Picture, new LVTextAttachmentCell(document));
    if (!layout->handlerForObject(LVObjectType::Checkbox))
        layout->registerHandler(LVObjectType::Checkbox, new LVCheckboxAttachmentCell(document));
    if (!layout->handlerForObject(LVObjectType::Rule))
        layout->registerHandler(LVObjectType::Rule, new LVHorizontalRuleAttachmentCell(document));
    return true;
}

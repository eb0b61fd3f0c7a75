/*
 * Prepares libical's error handling whenever a model object is made, and turns an object's UTF-8
 * text into a string.
 */
#include "icalendar/ICObject.h"

ICObject::ICObject()
{
    ic::ensureInitialised();
}

QString ICObject::iCalString() const
{
    const QByteArray text = iCalStringAsChar();
    // Keeps "no text" apart from empty text.
    if (text.isNull())
        return {};
    return QString::fromUtf8(text);
}

QString ICObject::charToString(const char *text, const QString &defaultValue)
{
    return ic::str(text, defaultValue);
}

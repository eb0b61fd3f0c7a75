// Common shape of text properties: the text, ALTREP, LANGUAGE and the X- parameters in text order.
#pragma once

#include "icalendar/ICProperty.h"
#include "icalendar/ICXParameter.h"

#include <QUrl>

class ICTextProperty : public ICProperty {
public:
    const QString &text() const { return m_text; }
    void setText(const QString &t) { m_text = t; }
    const QUrl &alternateRepresentation() const { return m_altrep; }
    void setAlternateRepresentation(const QUrl &u) { m_altrep = u; }
    const QString &language() const { return m_language; }
    void setLanguage(const QString &l) { m_language = l; }
    ICXParameterList &xParameters() { return m_xParameters; }
    const ICXParameterList &xParameters() const { return m_xParameters; }
    void setXParameters(const ICXParameterList &l) { m_xParameters = l; }

protected:
    explicit ICTextProperty(const QString &text = QString()) : m_text(text) {}
    // Reads the parameters: X-, LANGUAGE and (when withAltrep) ALTREP; others are logged with
    // "<logName>: unknown parameter type found: %@" (no line when logName is empty).
    void readParameters(icalproperty *p, const QString &logName, bool withAltrep = true);
    // Adds ALTREP, LANGUAGE and the X- parameters, in this order.
    void writeParameters(icalproperty *p, bool withAltrep = true) const;
    // A new text property of kind, null when the text is null.
    ic::PropertyPtr buildText(icalproperty_kind kind) const;
    // Appends the line of buildText and writeParameters straight from the fields; false, out
    // unchanged, for a null text or where libical must write a parameter.
    bool writeTextLine(QByteArray &out, const char *name, bool withAltrep = true, bool list = false) const;

private:
    QString m_text;
    QUrl m_altrep;
    QString m_language;
    ICXParameterList m_xParameters;
};

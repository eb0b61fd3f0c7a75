// The COMMENT property: comment text with ALTREP, LANGUAGE and X- parameters.
#pragma once

#include "icalendar/ICTextProperty.h"

// Stores nothing of its own: comment() and setComment() forward to the text of ICTextProperty, so
// both names always see one value, and the overrides only choose how that text is written.
class ICComment : public ICTextProperty {
public:
    ICComment() = default;
    explicit ICComment(const QString &comment) : ICTextProperty(comment) {}

    static std::shared_ptr<ICComment> commentWithProperty(icalproperty *p);

    const QString &comment() const { return text(); }
    void setComment(const QString &v) { setText(v); }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;
};

using ICCommentPtr = std::shared_ptr<ICComment>;

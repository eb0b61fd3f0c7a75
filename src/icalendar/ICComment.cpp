/*
 * Turns a libical property into a comment object and writes it back, as a new property or as a
 * COMMENT line. A null property gives null.
 */
#include "icalendar/ICComment.h"

std::shared_ptr<ICComment> ICComment::commentWithProperty(icalproperty *p)
{
    if (!p)
        return nullptr;
    auto o = std::make_shared<ICComment>(ic::str(icalproperty_get_comment(p), QStringLiteral("")));
    o->readParameters(p, QStringLiteral("ICComment"));
    return o;
}

ic::PropertyPtr ICComment::newIcalproperty() const
{
    ic::PropertyPtr p = buildText(ICAL_COMMENT_PROPERTY);
    writeParameters(p.get());
    return p;
}

bool ICComment::writeText(QByteArray &out) const
{
    return writeTextLine(out, "COMMENT");
}

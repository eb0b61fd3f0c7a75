// An attachment given by a URL.
#pragma once

#include "icalendar/ICAttachment.h"

#include <QUrl>

// Keeps no pointer to the icalattach it was read from: the constructor takes the URL out of it,
// and newIcalattach builds a new one on each call.
class ICURLAttachment : public ICAttachment {
public:
    ICURLAttachment() = default;
    explicit ICURLAttachment(const QUrl &url) : m_url(url) {}
    explicit ICURLAttachment(icalattach *a);

    static std::shared_ptr<ICURLAttachment> withIcalAttach(icalattach *a) { return std::make_shared<ICURLAttachment>(a); }

    const QUrl &url() const { return m_url; }
    void setUrl(const QUrl &u) { m_url = u; }

    ic::AttachPtr newIcalattach() const override;

private:
    QUrl m_url;
};

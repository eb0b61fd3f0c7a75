// The URL property.
#pragma once

#include "icalendar/ICValueProperty.h"

#include <QUrl>

// Default construction gives an empty QUrl, which Qt counts as invalid, so the property is not
// written until setUrl gets a valid URL.
class ICURL : public ICValueProperty {
public:
    ICURL() = default;
    explicit ICURL(const QUrl &url) : m_url(url) {}

    static std::shared_ptr<ICURL> urlWithURL(const QUrl &url) { return std::make_shared<ICURL>(url); }
    static std::shared_ptr<ICURL> urlWithProperty(icalproperty *p);

    const QUrl &url() const { return m_url; }
    void setUrl(const QUrl &u) { m_url = u; }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;

private:
    QUrl m_url;
};

using ICURLPtr = std::shared_ptr<ICURL>;

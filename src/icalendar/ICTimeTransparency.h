// The TRANSP property: OPAQUE 11001, OPAQUE-NOCONFLICT 11002, TRANSPARENT 11003, TRANSPARENT-NOCONFLICT 11004; X 11000, NONE 11099. The none value writes no property (libical would write an empty "TRANSP:" line that it refuses on reading).
#pragma once

#include "icalendar/ICValueProperty.h"

class ICTimeTransparency : public ICValueProperty {
public:
    ICTimeTransparency() = default;
    explicit ICTimeTransparency(int transparencyValue) : m_transparencyValue(transparencyValue) {}

    static std::shared_ptr<ICTimeTransparency> transparencyWithProperty(icalproperty *p);
    static std::shared_ptr<ICTimeTransparency> opaque() { return std::make_shared<ICTimeTransparency>(11001); }
    static std::shared_ptr<ICTimeTransparency> opaqueNoConflict() { return std::make_shared<ICTimeTransparency>(11002); }
    static std::shared_ptr<ICTimeTransparency> transparent() { return std::make_shared<ICTimeTransparency>(11003); }
    static std::shared_ptr<ICTimeTransparency> transparentNoConflict() { return std::make_shared<ICTimeTransparency>(11004); }

    int transparencyValue() const { return m_transparencyValue; }
    void setTransparencyValue(int v) { m_transparencyValue = v; }

    ic::PropertyPtr newIcalproperty() const override;

protected:
    bool writeText(QByteArray &out) const override;

private:
    int m_transparencyValue = 0;
};

using ICTimeTransparencyPtr = std::shared_ptr<ICTimeTransparency>;

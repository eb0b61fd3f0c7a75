// The focus row drawn from the row object alone: a colour mark, the title (wrapped) and, for
// events and tasks, their time or date line; attendees and weather show their text.
#pragma once

#include "focus/IFocusRowRenderer.h"

#include <QFont>
#include <QString>


class KMDFocusPlainRowRenderer : public IFocusRowRenderer {
public:
    static constexpr int kPadding = 4;
    static constexpr int kMarkWidth = 12;

    int measure(const KMDFocusItem &item, int width, bool narrow) override;
    void paint(QPainter *painter, const QRect &rect, const QPalette &palette, const KMDFocusItem &item,
               const FocusRowStyle &style) override;

    QFont titleFont() const;
    QFont detailFont() const;

private:
    struct Texts {
        QString title;
        QString detail;
    };
    static Texts textsOf(const KMDFocusItem &item);
    QRect titleBounds(const QString &title, int textWidth) const;
};

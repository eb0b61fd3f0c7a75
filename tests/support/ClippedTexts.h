// What a window shows cut off: the texts of its visible labels, buttons and check boxes that need
// more room than their widget has, and the widgets that stick out of their parent's visible area.
// A widget inside a scroll area is judged against the area's contents, not the viewport.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

namespace km::test {

inline QStringList clippedTexts(const QWidget *window)
{
    QStringList out;
    const auto name = [](const QWidget *w, const QString &text) {
        return QStringLiteral("%1 \"%2\" (%3x%4)")
            .arg(QString::fromLatin1(w->metaObject()->className()), text)
            .arg(w->width())
            .arg(w->height());
    };
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || w->width() <= 0 || w->height() <= 0)
            continue;
        // Sticking out of the parent (a scroll area's contents may be larger than its viewport).
        if (const QWidget *parent = w->parentWidget(); parent && !qobject_cast<const QAbstractScrollArea *>(parent)
                                                       && !(parent->parentWidget()
                                                            && qobject_cast<const QAbstractScrollArea *>(parent->parentWidget())))
            if (!parent->rect().contains(w->geometry()) && !w->isWindow())
                out << name(w, QStringLiteral("outside its parent %1").arg(QString::fromLatin1(parent->metaObject()->className())));
        if (const auto *label = qobject_cast<const QLabel *>(w)) {
            const QString text = label->text();
            if (text.isEmpty() || !label->pixmap().isNull())
                continue;
            const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                              -label->margin());
            QSize need;
            if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
                QTextDocument doc;
                doc.setDefaultFont(label->font());
                doc.setDocumentMargin(0);
                doc.setHtml(text);
                if (label->wordWrap())
                    doc.setTextWidth(room.width());
                need = QSize(label->wordWrap() ? 0 : int(doc.idealWidth()), label->wordWrap() ? int(doc.size().height()) : 0);
            } else if (label->wordWrap()) {
                need = QSize(0, label->fontMetrics()
                                    .boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | int(label->alignment()), text)
                                    .height());
            } else {
                const QRect r = label->fontMetrics().boundingRect(QRect(0, 0, 100000, 100000), int(label->alignment()), text);
                need = QSize(r.width(), r.height());
            }
            if (need.width() > room.width() + 1 || need.height() > room.height() + 1)
                out << name(label, text);
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(w)) {
            if (button->text().isEmpty() || qobject_cast<const QToolButton *>(button))
                continue;
            // The room the style leaves the text beside the indicator or inside the bevel.
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            QStyle::SubElement contents = QStyle::SE_PushButtonContents;
            if (qobject_cast<const QCheckBox *>(button))
                contents = QStyle::SE_CheckBoxContents;
            else if (qobject_cast<const QRadioButton *>(button))
                contents = QStyle::SE_RadioButtonContents;
            const QRect room = button->style()->subElementRect(contents, &option, button);
            QString shown = button->text();
            shown.remove(QLatin1Char('&'));
            int need = button->fontMetrics().horizontalAdvance(shown);
            if (!button->icon().isNull())
                need += button->iconSize().width() + 4;
            if (need > room.width() + 1)
                out << name(button, button->text());
        }
    }
    return out;
}

} // namespace km::test

/*
 * Turns the time zone manager's regions into rows for a combo box and paints each row in two
 * columns. The constructor fills m_allTimeZoneInfo once, and the model calls and the combo box
 * lookups then share its row numbers. displayStringForWidth joins name and abbreviation with a
 * tab; the delegate splits the text at that tab again and draws the halves separately, since it
 * needs them at opposite sides.
 */
#include "editors/ComboBoxTimeZoneDataSource.h"

#include "foundation/dates/TimeZoneManager.h"
#include "platform/base/KMLocalizedString.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>

ComboBoxTimeZoneDataSource::ComboBoxTimeZoneDataSource(bool includeNoneOption, QObject *parent)
    : QAbstractListModel(parent)
{
    if (includeNoneOption) {
        const QString none = KMLocalizedString(QStringLiteral("None"));
        // Added before the regions, so None is row 0. Its empty abbreviation makes
        // displayStringForWidth leave out the tab and the tab stop.
        m_allTimeZoneInfo.append({none, QString(), none});
    }
    const QString nameKey = QStringLiteral("timeZoneName"), alternateKey = QStringLiteral("alternateName"),
                  abbreviationKey = QStringLiteral("abbrevName");
    for (const QVariant &v : TimeZoneManager::getRegionsArrayWithoutAutomaticOption()) {
        const QVariantMap region = v.toMap();
        // A region lacking one of the three keys is dropped whole, so row numbers here need not
        // match positions in the manager's array.
        if (!region.contains(nameKey) || !region.contains(alternateKey) || !region.contains(abbreviationKey))
            continue;
        // Blanks replace underscores in the shown name only; the identifier is stored unchanged so
        // that it can still name the zone.
        m_allTimeZoneInfo.append({region.value(alternateKey).toString().replace(QLatin1Char('_'), QLatin1Char(' ')),
                                  region.value(abbreviationKey).toString(), region.value(nameKey).toString()});
    }
}

TimeZoneDisplayString ComboBoxTimeZoneDataSource::displayStringForWidth(const TimeZoneInfo &info, double width)
{
    if (info.abbreviation.isEmpty())
        return {info.alternateName, std::nullopt};
    // A box 300 wide puts the stop at 265. data and comboBoxCompletedString pass a width of 0 and
    // use just the text, so the stop they get has no effect.
    return {info.alternateName + QLatin1Char('\t') + info.abbreviation, width - kTabStopInset};
}

TimeZoneDisplayString ComboBoxTimeZoneDataSource::comboBoxObjectValueForItemAtIndex(const QComboBox *comboBox,
                                                                                    int index) const
{
    if (index < 0 || index >= m_allTimeZoneInfo.size())
        return {};
    return displayStringForWidth(m_allTimeZoneInfo[index], comboBox ? comboBox->width() : 0);
}

std::optional<QString> ComboBoxTimeZoneDataSource::comboBoxCompletedString(const QString &typed) const
{
    // Both sides are lowered, so case does not count. An empty prefix matches the first entry,
    // because every string starts with it.
    const QString prefix = typed.toLower();
    for (const TimeZoneInfo &info : m_allTimeZoneInfo)
        if (info.alternateName.toLower().startsWith(prefix))
            return displayStringForWidth(info, 0).text;
    return std::nullopt;
}

int ComboBoxTimeZoneDataSource::comboBoxIndexOfItemWithStringValue(const QString &text) const
{
    for (int i = 0; i < m_allTimeZoneInfo.size(); ++i) {
        const TimeZoneInfo &info = m_allTimeZoneInfo[i];
        if (info.alternateName + QLatin1Char('\t') + info.abbreviation == text)
            return i;
    }
    return -1;
}

int ComboBoxTimeZoneDataSource::rowCount(const QModelIndex &parent) const
{
    // The list is flat: rows hang under the invalid root index, and a real row has no children.
    return parent.isValid() ? 0 : numberOfItemsInComboBox();
}

QVariant ComboBoxTimeZoneDataSource::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_allTimeZoneInfo.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return displayStringForWidth(m_allTimeZoneInfo[index.row()], 0).text;
}

// ---- TimeZoneEntryDelegate ----

TimeZoneEntryDelegate::TimeZoneEntryDelegate(const ComboBoxTimeZoneDataSource *dataSource, QComboBox *comboBox)
    : QStyledItemDelegate(comboBox), m_dataSource(dataSource), m_comboBox(comboBox)
{
}

void TimeZoneEntryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const TimeZoneDisplayString shown = m_dataSource->comboBoxObjectValueForItemAtIndex(m_comboBox, index.row());
    // With its text emptied, the style draws the background, selection and focus but no label;
    // otherwise the name would be painted twice.
    opt.text.clear();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const qsizetype tab = shown.text.indexOf(QLatin1Char('\t'));
    // The view uses the same painter for other rows, so the font and pen set here must not leak
    // out.
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft, tab < 0 ? shown.text : shown.text.left(tab));
    if (tab >= 0 && shown.rightTabStop) {
        QRect abbreviation = text;
        // The stop counts from the row's left edge, not from the text rectangle, so the style's
        // text margin does not shift the abbreviations.
        abbreviation.setRight(option.rect.left() + int(*shown.rightTabStop));
        painter->drawText(abbreviation, Qt::AlignVCenter | Qt::AlignRight, shown.text.mid(tab + 1));
    }
    painter->restore();
}

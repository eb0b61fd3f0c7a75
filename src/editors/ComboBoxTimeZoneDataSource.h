// Every zone the system knows, for the combo box of the manual zone picker: each entry shown as its
// readable name with the abbreviation flush right ("New York - America\tEST"), and completion of what
// the user types against the start of the names. The list is fixed when the data source is made.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <optional>

class QComboBox;

// One entry: alternateName is shown and matched ("_" as blanks), abbreviation shown at the right
// (empty only for None), timeZoneName the zone identifier.
struct TimeZoneInfo {
    QString alternateName;
    QString abbreviation;
    QString timeZoneName;
};

// The display text of an entry and its one right-aligned tab stop (none without an abbreviation).
struct TimeZoneDisplayString {
    QString text;
    std::optional<double> rightTabStop;
};

class ComboBoxTimeZoneDataSource : public QAbstractListModel {
    Q_OBJECT
public:
    // The gap between a box's right edge and the abbreviations' right edge.
    static constexpr double kTabStopInset = 35;

    // initWithIncludeNoneOption:
    explicit ComboBoxTimeZoneDataSource(bool includeNoneOption, QObject *parent = nullptr);

    int numberOfItemsInComboBox() const { return int(m_allTimeZoneInfo.size()); }
    // The entry's text laid out for the box's width; nothing beyond the list.
    TimeZoneDisplayString comboBoxObjectValueForItemAtIndex(const QComboBox *comboBox, int index) const;
    // The whole display text of the first entry whose name starts with the typed text (any case).
    std::optional<QString> comboBoxCompletedString(const QString &typed) const;
    // The first entry whose "name\tabbreviation" is the text exactly; -1 when none is.
    int comboBoxIndexOfItemWithStringValue(const QString &text) const;
    const QList<TimeZoneInfo> &_allTimeZoneInfo() const { return m_allTimeZoneInfo; }

    static TimeZoneDisplayString displayStringForWidth(const TimeZoneInfo &info, double width);

    // The model of the box: the plain display text.
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    QList<TimeZoneInfo> m_allTimeZoneInfo;
};

// Paints a box's entries with the name at the left and the abbreviation right-aligned at the
// entry's tab stop.
class TimeZoneEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TimeZoneEntryDelegate(const ComboBoxTimeZoneDataSource *dataSource, QComboBox *comboBox);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const ComboBoxTimeZoneDataSource *m_dataSource;
    QPointer<QComboBox> m_comboBox;
};

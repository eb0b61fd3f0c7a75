// The background of the quick entry window: a rounded fill, dark in a dark palette.
#pragma once

#include <QWidget>

namespace km::quickentry {

class QuickEntryView : public QWidget {
    Q_OBJECT
public:
    explicit QuickEntryView(QWidget *parent = nullptr);
    // White at 0.2 when the palette is dark, else white.
    static QColor fillColor(const QPalette &palette);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace km::quickentry

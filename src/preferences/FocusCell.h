// One row of the Focus pane's sections table: the title, its check box and, for a smart filter,
// the detail "Smart Filter"; the row's section is its represented object.
#pragma once

#include "preferences/FocusPrefsObject.h"

#include <QWidget>

class QCheckBox;
class QLabel;

class FocusCell : public QWidget {
    Q_OBJECT
public:
    // identifier: "FocusCell" or "FocusSmartCell".
    explicit FocusCell(const QString &identifier, QWidget *parent = nullptr);
    QLabel *textLabel;
    QCheckBox *checkbox;
    QLabel *detailLabel;
    FocusPrefsObject::Ptr representedObject;
};


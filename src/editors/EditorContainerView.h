// The editor's content container: it can hold the keyboard focus itself, so a click on its empty
// space takes the focus and ends the editing of a field.
#pragma once

#include <QWidget>

class EditorContainerView : public QWidget {
    Q_OBJECT
public:
    explicit EditorContainerView(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

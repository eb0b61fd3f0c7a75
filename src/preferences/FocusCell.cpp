/*
 * Lays out one row as check box, stretching title and detail text, with the detail shown only for
 * the smart identifier; the texts, state and represented section are left for the creator to fill
 * in.
 */
#include "preferences/FocusCell.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>

FocusCell::FocusCell(const QString &identifier, QWidget *parent) : QWidget(parent)
{
    setObjectName(identifier);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 1, 6, 1);
    checkbox = new QCheckBox(this);
    checkbox->setObjectName(QStringLiteral("checkbox"));
    textLabel = new QLabel(this);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    detailLabel = new QLabel(this);
    detailLabel->setObjectName(QStringLiteral("detailLabel"));
    detailLabel->setEnabled(false);
    layout->addWidget(checkbox);
    layout->addWidget(textLabel, 1);
    layout->addWidget(detailLabel);
    detailLabel->setVisible(identifier == QLatin1String("FocusSmartCell"));
}

#include "noteviews/KMDNotesDetailEditorController.h"

#include "platform/base/KMLocalizedString.h"

#include <QLineEdit>
#include <QPalette>
#include <QVBoxLayout>

KMDNotesDetailEditorController::KMDNotesDetailEditorController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("KMDNotesDetailEditorController"));
    auto *layout = new QVBoxLayout(this);
    m_titleField = new QLineEdit(this);
    m_titleField->setObjectName(QStringLiteral("titleField"));
    m_titleField->setPlaceholderText(KMLocalizedString(QStringLiteral("Title")));
    layout->addWidget(m_titleField);
    layout->addStretch(1);
    // The darker panel colour of the palette behind the fields.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Mid));
    setPalette(p);
    setMinimumWidth(200);
    connect(m_titleField, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_name = text;
        setDirty(true);
    });
}

void KMDNotesDetailEditorController::setIcon(const QString &icon)
{
    m_icon = icon;
}

void KMDNotesDetailEditorController::setPinnedDate(std::optional<km::Date> date)
{
    m_pinnedDate = date;
}

void KMDNotesDetailEditorController::setDirty(bool dirty)
{
    m_dirty = dirty;
    if (!m_refreshing)
        emit dirtyChanged(dirty);
}

void KMDNotesDetailEditorController::refreshFields()
{
    m_refreshing = true;
    m_titleField->setText(m_name);
    m_refreshing = false;
    setDirty(false);
}

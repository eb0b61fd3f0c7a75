// The heading pane of an item template: its name, keywords, whether the New menu lists it, and
// whether it serves events, tasks or both. It holds plain values; no editor opens it yet.
#pragma once

#include "editors/SubEditorViewController.h"

#include <QStringList>
#include <QVariant>
#include <optional>

class LVTokenGrowthField;
class QButtonGroup;
class QCheckBox;
class QLineEdit;

class TemplateTitleController : public SubEditorViewController {
    Q_OBJECT
    Q_PROPERTY(QVariant triggerTitle READ triggerTitleValue WRITE setTriggerTitleValue NOTIFY triggerTitleChanged)
    Q_PROPERTY(QVariant keywords READ keywordsValue WRITE setKeywordsValue NOTIFY keywordsChanged)
    Q_PROPERTY(bool showInNewMenu READ showInNewMenu WRITE setShowInNewMenu NOTIFY showInNewMenuChanged)
    Q_PROPERTY(qint64 triggerType READ triggerType WRITE setTriggerType NOTIFY triggerTypeChanged)
public:
    explicit TemplateTitleController(QObject *parent = nullptr);

    std::optional<QString> triggerTitle() const { return m_triggerTitle; }
    void setTriggerTitle(const std::optional<QString> &title);
    QVariant triggerTitleValue() const { return m_triggerTitle ? QVariant(*m_triggerTitle) : QVariant(); }
    void setTriggerTitleValue(const QVariant &value);
    std::optional<QStringList> keywords() const { return m_keywords; }
    void setKeywords(const std::optional<QStringList> &keywords);
    QVariant keywordsValue() const { return m_keywords ? QVariant(*m_keywords) : QVariant(); }
    void setKeywordsValue(const QVariant &value);
    bool showInNewMenu() const { return m_showInNewMenu; }
    void setShowInNewMenu(bool show);
    // 0 event template, 1 task template, 2 both.
    qint64 triggerType() const { return m_triggerType; }
    void setTriggerType(qint64 type);

    QLineEdit *templateNameField() const { return m_templateNameField; }
    LVTokenGrowthField *keywordsField() const { return m_keywordsField; }
    QButtonGroup *triggerTypeControl() const { return m_triggerTypeControl; }
    QCheckBox *showInNewMenuBox() const { return m_showInNewMenuBox; }

    // The name field takes the focus when asked and the view is in a shown window.
    void viewBecameActive() override;

signals:
    void triggerTitleChanged();
    void keywordsChanged();
    void showInNewMenuChanged();
    void triggerTypeChanged();

private:
    std::optional<QString> m_triggerTitle;
    std::optional<QStringList> m_keywords;
    bool m_showInNewMenu = false;
    qint64 m_triggerType = 2;
    QLineEdit *m_templateNameField = nullptr;
    LVTokenGrowthField *m_keywordsField = nullptr;
    QButtonGroup *m_triggerTypeControl = nullptr;
    QCheckBox *m_showInNewMenuBox = nullptr;
    bool m_loading = false;
};

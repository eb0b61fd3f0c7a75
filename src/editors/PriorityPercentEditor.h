// The task editor's priority and percent-complete pane: a named level in a pop-up, or a
// letter-number priority (a letter box and a number box 1-99) in task mode 0, and the percent on a
// slider; with its three helpers (the percent label's transformer, the slider's ticks, the
// level-to-index table).
#pragma once

#include "editors/SubEditorViewController.h"
#include "model/KMCalFCPriority.h"
#include "settings/PreferencesBindingTransformers.h"

#include <QSlider>
#include <QVariant>

class QComboBox;
class QLabel;

// A number n as the localized "%CompletedInteger" text of n followed by ":"; one way only.
class KMCompletePercentStringTransformer : public km::BindingTransformer {
public:
    ValueClass transformedValueClass() const override { return ValueClass::String; }
    QVariant transformedValue(const QVariant &value) const override;
};

// Priority values (0 None, 1 Top, 5 High, 10 Medium, 15 Low) <-> the pop-up's indexes.
class TaskPriorityTransformer : public PreferencesBindingTransformers {
public:
    std::optional<Mapping> preferenceToSelectedIndexMapping() const override;
};

// The percent slider: tick i stands at 5·i.
class KMPercentageSliderCell : public QSlider {
    Q_OBJECT
public:
    explicit KMPercentageSliderCell(QWidget *parent = nullptr);
    static int tickMarkValueAtIndex(int index) { return index * 5; }
};

class PriorityPercentEditor : public SubEditorViewController {
    Q_OBJECT
    Q_PROPERTY(int taskPriority READ taskPriority WRITE setTaskPriority NOTIFY taskPriorityChanged)
    Q_PROPERTY(int percentComplete READ percentComplete WRITE setPercentComplete NOTIFY percentCompleteChanged)
    Q_PROPERTY(int taskMode READ taskMode WRITE setTaskMode NOTIFY taskModeChanged)
    Q_PROPERTY(QVariant FCPriority READ FCPriorityValue WRITE setFCPriorityValue NOTIFY FCPriorityChanged)
    Q_PROPERTY(bool accountTypeIsReminder READ accountTypeIsReminder NOTIFY accountTypeIsReminderChanged)
    Q_PROPERTY(bool shouldEnableFCNumericalField READ shouldEnableFCNumericalField NOTIFY shouldEnableFCNumericalFieldChanged)
public:
    explicit PriorityPercentEditor(QObject *parent = nullptr);

    int taskPriority() const { return m_taskPriority; }
    void setTaskPriority(int priority);
    int percentComplete() const { return m_percentComplete; }
    void setPercentComplete(int percent);
    int taskMode() const { return m_taskMode; }
    void setTaskMode(int mode);
    std::optional<KMCalFCPriority> FCPriority() const { return m_FCPriority; }
    void setFCPriority(const std::optional<KMCalFCPriority> &priority);
    // The priority as a value (invalid for none).
    QVariant FCPriorityValue() const;
    void setFCPriorityValue(const QVariant &value);
    bool accountTypeIsReminder() const { return accountType() == 1; }
    bool shouldEnableFCNumericalField() const { return m_FCPriority.has_value(); }

    QComboBox *priorityPopup() const { return m_priorityPopup; }
    QComboBox *FCPriorityField() const { return m_FCPriorityField; }
    QComboBox *FCNumericalField() const { return m_FCNumericalField; }
    KMPercentageSliderCell *percentSlider() const { return m_percentSlider; }
    QLabel *percentLabel() const { return m_percentLabel; }

signals:
    void taskPriorityChanged();
    void percentCompleteChanged();
    void taskModeChanged();
    void FCPriorityChanged();
    void accountTypeIsReminderChanged();
    void shouldEnableFCNumericalFieldChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showRelevantPriorityFields();
    void updateInterfaceToReflectCurrentSyncAccountType();
    void letterTextChanged(const QString &text);
    void comboBoxSelectionDidChange(QComboBox *box, int index);
    void reloadFields();

    int m_taskPriority = 0;
    int m_percentComplete = 0;
    int m_taskMode = 1;
    std::optional<KMCalFCPriority> m_FCPriority;
    bool m_loading = false;
    QComboBox *m_priorityPopup = nullptr;
    QComboBox *m_FCPriorityField = nullptr;
    QComboBox *m_FCNumericalField = nullptr;
    KMPercentageSliderCell *m_percentSlider = nullptr;
    QLabel *m_percentLabel = nullptr;
};

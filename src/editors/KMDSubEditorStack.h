// The column of sub-editor panes of the item editor: the permanent panes (time chooser, status
// chooser) on top, the optional panes the field picker opens below them in the order of the
// editor's options, a divider line above each pane and one closing divider at the bottom. Panes
// open and close animated on their maximum height.
#pragma once

#include "editors/KMDEditorFieldPicker.h"
#include "editors/SubEditorSectionInfo.h"
#include "editors/SubEditorViewController.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QFrame;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// Seconds an opening or closing pane of this open height animates.
double subEditorAnimationDuration(int height);

// Where an optional pane goes in the shown list: after the permanent panes up to the first one
// pinned below the optional panes (pin 2), then after the shown options that come before it.
// Past the end of the shown list it goes at the end and *beyondEnd is set.
int subEditorInsertIndex(const QList<int> &permanentPins, int optionIndex, const QSet<int> &activeOptions,
                         int shownCount, bool *beyondEnd = nullptr);

// The optional panes the loaded values need, in opening order.
struct KMDEditorSectionInputs {
    QString icon;
    bool hasItemColor = false;
    int tagCount = 0;
    QString URL;
    QString notes;
    int attachmentCount = 0;
    int photoCount = 0;
};
QStringList sectionsRequiredForInfo(const KMDEditorSectionInputs &inputs);

class KMDSubEditorStack : public QObject {
    Q_OBJECT
public:
    // paneForType answers the factory's pane of a section type (null for none).
    using PaneForType = std::function<SubEditorViewController *(const QString &type)>;
    explicit KMDSubEditorStack(PaneForType paneForType, QObject *parent = nullptr);
    ~KMDSubEditorStack() override;

    // The column's widget (a vertical layout, closing divider at the bottom).
    QWidget *stackView() const { return m_stack; }
    // The scroll view that holds the column (made on first use): it asks for the column's whole
    // height but scrolls once its window is shorter, and brings a widget of the column that takes
    // the focus into view.
    QScrollArea *scrollView();
    // Scrolls the column so that a widget of it shows whole (as far as the viewport allows).
    void scrollWidgetIntoView(QWidget *widget);

    void setOptions(const QList<SubEditorSectionInfo> &options) { m_options = options; }
    const QList<SubEditorSectionInfo> &options() const { return m_options; }
    void setFieldPicker(KMDEditorFieldPicker *picker) { m_fieldPicker = picker; }
    // Added at once at their positions, not animated.
    void setPermanentSubEditors(const QList<SubEditorViewController *> &panes);
    const QList<SubEditorViewController *> &permanentSubEditors() const { return m_permanent; }

    bool setupIsDone() const { return m_setupIsDone; }
    // Set-up done: the shown panes are told they became active.
    void setSetupIsDone(bool done);

    QList<SubEditorViewController *> visibleSubEditors() const;

    // The pane of a section type; a type without one logs "Invalid section type passed to %s".
    SubEditorViewController *subEditorViewControllerForSectionType(const QString &type) const;
    int insertIndexForSubEditorType(const SubEditorSectionInfo &info) const;
    void addSubEditor(SubEditorViewController *pane, int index, bool animated);
    void removeSubEditor(SubEditorViewController *pane, bool animated);

    void showSubEditor(const QString &type, bool animated);
    void showSubEditorAtIndex(int index, bool updateFieldPickerButtonState, bool animated);
    void hideSubEditorAtIndex(int index, bool updateFieldPickerButtonState, bool animated);
    // Shows each listed type the editor offers (and enableOption allows), not animated, button on.
    void addSections(const QStringList &types, const std::function<bool(int)> &enableOption = {});
    // The types stored under the settings key, in stored order.
    static QStringList subEditorsToAutomaticallyOpenForKey(const QString &key);
    // Closes every optional pane, not animated, and turns all field buttons off.
    void removeAllSubEditors();

    // The shown pane whose band (from its divider down to the next one) holds a point of the stack view.
    SubEditorViewController *subEditorAtPoint(const QPoint &point) const;
    // An animation of the column is running.
    bool isAnimating() const { return m_running > 0; }

signals:
    void animationsFinished();
    // A pane was inserted into or taken out of the shown list.
    void subEditorsChanged();

private:
    struct Entry {
        QPointer<SubEditorViewController> pane;
        QFrame *divider = nullptr;
    };
    int optionIndexOfType(const QString &type) const;
    QFrame *makeDivider() const;
    void animationEnded();

    PaneForType m_paneForType;
    QWidget *m_stack = nullptr;
    QPointer<QScrollArea> m_scrollView;
    QVBoxLayout *m_layout = nullptr;
    QFrame *m_closingDivider = nullptr;
    QList<SubEditorSectionInfo> m_options;
    KMDEditorFieldPicker *m_fieldPicker = nullptr;
    QList<SubEditorViewController *> m_permanent;
    QList<Entry> m_shown;
    bool m_setupIsDone = false;
    int m_running = 0;
};

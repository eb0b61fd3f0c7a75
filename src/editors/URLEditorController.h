// The link pane of the event and task editors, and the two panes with no behaviour of their own
// (attachments, photos).
#pragma once

#include "editors/SubEditorViewController.h"

class KMDTextViewWithPlaceholder;

class URLEditorController : public SubEditorViewController {
    Q_OBJECT
    Q_PROPERTY(QString URL READ URL WRITE setURL NOTIFY URLChanged)
public:
    explicit URLEditorController(QObject *parent = nullptr);

    QString URL() const { return m_URL; }
    void setURL(const QString &url);
    KMDTextViewWithPlaceholder *urlField() const { return m_urlField; }

    // Shows the link (or nothing) in the field, then takes the focus when asked.
    void viewBecameActive() override;

signals:
    void URLChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QWidget *initialFirstResponder() const override;

private:
    QString m_URL;
    KMDTextViewWithPlaceholder *m_urlField = nullptr;
    bool m_loading = false;
};

// Panes whose whole content is their view.
class AttachmentChooserController : public SubEditorViewController {
    Q_OBJECT
public:
    explicit AttachmentChooserController(QObject *parent = nullptr);
};

class PhotoChooserController : public SubEditorViewController {
    Q_OBJECT
public:
    explicit PhotoChooserController(QObject *parent = nullptr);
};

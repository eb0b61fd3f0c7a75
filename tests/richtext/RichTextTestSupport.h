// Fixtures of the rich text tests: an editor over a QTextEdit that keeps a selection of several
// ranges, a structure dump of a document, and a capture of qWarning lines.
#pragma once

#include "richtext/LVRichTextEditor.h"

#include <QMutex>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextEdit>
#include <memory>
#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const LVTextRange &r, std::ostream *os)
{
    *os << '{' << r.location << ", " << r.length << '}';
}

class TestEditor : public LVRichTextEditor {
public:
    TestEditor();

    QTextEdit *textView() const override { return m_view.get(); }
    void setTextView(QTextEdit *) override {}
    LVRichTextEditorProtocol *delegate() const override { return nullptr; }
    void setDelegate(LVRichTextEditorProtocol *) override {}
    bool editable() const override { return !m_view->isReadOnly(); }
    void setEditable(bool editable) override { m_view->setReadOnly(!editable); }
    QUrl resourceBasePath() const override { return {}; }
    void setResourceBasePath(const QUrl &) override {}

    // Several ranges, as a text view with a multiple selection has them; the view shows the first.
    QList<LVTextRange> selectedTextRanges() const override;
    void setSelectedTextRanges(const QList<LVTextRange> &ranges) override;

    QTextDocument *doc() const { return m_view->document(); }
    void select(qint64 location, qint64 length = 0) { setSelectedTextRanges({{location, length}}); }
    // Appends text (a "\n" starts a paragraph) or an object character with the format.
    void append(const QString &text, const QTextCharFormat &format = {});
    void appendObject(const QTextCharFormat &objectFormat);
    QString text() const;
    // Undo steps the document holds (undoes them all, then redoes them).
    int undoSteps() const;

    using LVRichTextEditor::attributeAtRanges;
    using LVRichTextEditor::paragraphRange;

private:
    std::unique_ptr<QTextEdit> m_view;
    QList<LVTextRange> m_ranges;
};

// One line per paragraph: its block properties, then its runs as text{properties}; objects read
// [picture], [box:on], [box:off] and [rule], tabs \t. Adjacent text runs that dump alike are joined.
QString dump(const QTextDocument *doc);

// The undo steps a user has in the document (undoes them all, then redoes them).
int undoSteps(QTextDocument *doc);

QTextCharFormat bold();
QTextCharFormat sized(qreal points, bool italic = false);
QTextCharFormat linked(QTextCharFormat format, const QString &href);

extern const char *const kListTabs; // the list paragraph's tab stops as dump() prints them

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;

private:
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message);
    QtMessageHandler m_previous;
};

// The strip of small status icons of an item row: flag, alarm, note, recurrence or changed
// recurrence, meeting, subtask, parent task and location, then the task action. Icons sit in rows
// of at most six, right-aligned, each 16 x 16 on a 19-point pitch. A painter over its row's rect;
// the icon images are shared, loaded once. Main thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

class EventIconView {
public:
    static constexpr int kIconSide = 16;
    static constexpr int kPitch = 19;
    static constexpr int kPerRow = 6;

    struct PlacedIcon {
        int index = 0; // into imageNames()
        QRect rect;    // in the strip's own top-down coordinates
    };

    EventIconView();

    bool isFlagged() const { return m_flags[0]; }
    bool hasAlarm() const { return m_flags[1]; }
    bool hasNote() const { return m_flags[2]; }
    bool hasRecurrence() const { return m_flags[3]; }
    bool hasBrokenRecurrence() const { return m_flags[4]; }
    bool isMeeting() const { return m_flags[5]; }
    bool isInTree() const { return m_flags[6]; }
    bool isParent() const { return m_flags[7]; }
    bool hasLocation() const { return m_flags[8]; }
    qint64 taskAction() const { return m_taskAction; }
    std::optional<QColor> tint() const { return m_tint; }
    double iconAlpha() const { return m_iconAlpha; }
    unsigned imageAlignment() const { return m_imageAlignment; }

    void setIsFlagged(bool on) { setFlag(0, on); }
    void setHasAlarm(bool on) { setFlag(1, on); }
    void setHasNote(bool on) { setFlag(2, on); }
    // Recurrence and changed recurrence exclude each other.
    void setHasRecurrence(bool on);
    void setHasBrokenRecurrence(bool on);
    void setIsMeeting(bool on) { setFlag(5, on); }
    void setIsInTree(bool on) { setFlag(6, on); }
    void setIsParent(bool on) { setFlag(7, on); }
    void setHasLocation(bool on) { setFlag(8, on); }
    void setTaskAction(qint64 action);
    void setTint(std::optional<QColor> tint) { m_tint = tint; }
    void setIconAlpha(double alpha) { m_iconAlpha = alpha; }
    // 0 centres the icon rows vertically; any other value puts the first row at the top.
    void setImageAlignment(unsigned alignment) { m_imageAlignment = alignment; }

    // The number of icons shown (set flags, plus one for an action above 0 that has an image).
    int countIcons() const;
    // Zero for none, 16 x 16 for one, else min(n, 6) x 19 by ceil(n / 6) x 19.
    QSize intrinsicContentSize() const;
    QSize sizeThatFits(const QSize &) const { return intrinsicContentSize(); }
    // Where each icon goes in a strip of that size; empty when the size or the count is zero.
    QList<PlacedIcon> layoutIcons(const QSize &size) const;
    // The composed strip, transparent where no icon is; a null image when nothing shows.
    QImage composedImage(const QSize &size) const;
    // Draws the strip into rect.
    void paint(QPainter *painter, const QRect &rect) const;

    // The shared image names by index: the nine flags, then the actions 1 to 10 at 8 + action.
    static const QList<QString> &imageNames();
    // The shared image of an index (null when missing).
    static QImage iconImage(int index);

private:
    void setFlag(int i, bool on) { m_flags[i] = on; }
    QList<int> iconIndexes() const;

    bool m_flags[9] = {};
    qint64 m_taskAction = 0;
    std::optional<QColor> m_tint;
    double m_iconAlpha = 0.5;
    unsigned m_imageAlignment = 1;
};

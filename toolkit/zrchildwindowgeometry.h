#ifndef ZRCHILDWINDOWGEOMETRY_H
#define ZRCHILDWINDOWGEOMETRY_H

#include <QObject>
#include <QRect>

#include <optional>

class QWidget;

// Keeps a child widget that has a native window of its own where the program put it. The X server tells of each place
// and size it gives a child window, and Qt takes what it tells for the widget's geometry. On a busy machine the notice
// of an earlier change may be handled after a later change, and would move the widget back to where it was until the
// next notice came. Only the program moves its child windows, so a notice that differs from the geometry it gave last
// is an old one: the widget is put back at once and the notice goes no further.
class ZrChildWindowGeometry : public QObject
{
    Q_OBJECT

public:
    // Once per child; the child owns what this adds to it.
    static void keep(QWidget &child);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ZrChildWindowGeometry(QWidget &child);

    std::optional<QRect> m_given;
};

#endif

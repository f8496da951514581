#ifndef KSHARED_KCOMBOBOX_H
#define KSHARED_KCOMBOBOX_H

#include "kshared/kshared_global.h"

#include <QComboBox>
#include <QMap>
#include <QString>

class QLineEdit;

namespace KSHARED {

// The drop-down list of the module pages: a read-only, centred text field
// (a click anywhere opens the list), elided entries with the hovered entry's
// full text as a tool tip, and a text colour that tells an entry without
// data (grey) from one with data (dark, or the colour set for its value).
class KSHARED_EXPORT KComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit KComboBox(QWidget *parent = nullptr);
    ~KComboBox() override;

    // The text colour of entries whose Qt::UserRole value is data; takes
    // effect at the next change of the current entry.
    void setItemColor(int data, const QString &color);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private slots:
    void slotTextChanged(const QString &text);

private:
    QLineEdit *m_lineEdit = nullptr;
    QString m_noDataColor;
    QMap<int, QString> m_itemColors;
};

} // namespace KSHARED

#endif

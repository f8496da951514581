#ifndef KMODMONITOR_KBUSTRAVELSDETAILBUTTON_H
#define KMODMONITOR_KBUSTRAVELSDETAILBUTTON_H

#include <QPushButton>

namespace KMODMONITOR {

// A row button of the travels table: the travel whose trip map it opens.
class KBusTravelsDetailButton : public QPushButton
{
    Q_OBJECT

public:
    KBusTravelsDetailButton(const QString &text, QWidget *parent = nullptr);
    ~KBusTravelsDetailButton() override;

    int id = -1;
};

} // namespace KMODMONITOR

#endif

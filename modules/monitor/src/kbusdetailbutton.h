#ifndef KMODMONITOR_KBUSDETAILBUTTON_H
#define KMODMONITOR_KBUSDETAILBUTTON_H

#include <QPushButton>

namespace KMODMONITOR {

// A row button of the bus list: the bus it opens the travels of.
class KBusDetailButton : public QPushButton
{
    Q_OBJECT

public:
    KBusDetailButton(const QString &text, QWidget *parent = nullptr);
    ~KBusDetailButton() override;

    int kid = -1;
    QString deviceNo;
    QString deviceName;
};

} // namespace KMODMONITOR

#endif

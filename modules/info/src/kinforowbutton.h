#ifndef KMODINFO_KINFOROWBUTTON_H
#define KMODINFO_KINFOROWBUTTON_H

#include <QPushButton>

namespace KMODINFO {

// A "查看详情" button laid over a table cell, carrying the id of its row;
// the style sheet picks its look by the property named at construction.
class KInfoRowButton : public QPushButton
{
    Q_OBJECT

public:
    KInfoRowButton(int id, const char *styleProperty, QWidget *parent);
    ~KInfoRowButton() override;

    int id() const { return m_id; }

private:
    int m_id;
};

} // namespace KMODINFO

#endif

#ifndef KSHARED_KTABBUTTON_H
#define KSHARED_KTABBUTTON_H

#include "kshared/kshared_global.h"

#include <QPushButton>
#include <QString>

namespace KSHARED {

// One text tab of KTabWidget's title row. The selected tab is the disabled
// one, which the style sheet marks.
class KSHARED_EXPORT KTabButton : public QPushButton
{
    Q_OBJECT

public:
    explicit KTabButton(QWidget *parent = nullptr);
    ~KTabButton() override;

    void setName(const QString &name);
    QString name() const;

    // As wide as the text plus 12 pixels, 28 pixels high.
    QSize sizeHint() const override;

private:
    QString m_name;
};

} // namespace KSHARED

#endif

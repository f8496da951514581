#ifndef KSHARED_KWIDGET_H
#define KSHARED_KWIDGET_H

#include "kshared/kshared_global.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace KSHARED {

// Plain widget with a settable background colour and an identifier that is
// unique to the object and fixed at construction.
class KSHARED_EXPORT KWidget : public QWidget
{
    Q_OBJECT

public:
    explicit KWidget(QWidget *parent = nullptr);
    ~KWidget() override;

    void setBackgroundColor(const QColor &color);
    // A random UUID in its braced form.
    QString getUuidFlag() const;

private:
    const QString m_uuidFlag;
};

} // namespace KSHARED

#endif

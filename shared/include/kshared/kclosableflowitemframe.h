#ifndef KSHARED_KCLOSABLEFLOWITEMFRAME_H
#define KSHARED_KCLOSABLEFLOWITEMFRAME_H

#include "kshared/kshared_global.h"

#include <QFrame>
#include <QString>
#include <QVariant>

namespace KSHARED {

namespace Ui {
class KClosableFlowItemFrame;
}

// An item for KFlowLayout: a fixed-size frame with a title (elided when too
// long, the full title as tool tip), a close button that announces closing,
// and a value the owner attaches. The owner decides what closing means.
class KSHARED_EXPORT KClosableFlowItemFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KClosableFlowItemFrame(const QString &title, QWidget *parent = nullptr);
    ~KClosableFlowItemFrame() override;

    void setData(const QVariant &data);
    QVariant getData() const;

signals:
    void signalClosed();

private:
    void init();
    void connectSignalsAndSlots();
    QString getShowTitle();

    Ui::KClosableFlowItemFrame *ui;
    QString m_title;
    QVariant m_data;
};

} // namespace KSHARED

#endif

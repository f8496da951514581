#ifndef KSIGNIN_KSIGNINSUCCESSWT_H
#define KSIGNIN_KSIGNINSUCCESSWT_H

#include "ksignin/ksignin_global.h"

#include <QString>
#include <QWidget>

class QKeyEvent;

namespace KSIGNIN {

namespace Ui {
class KSignInSuccessWt;
}

// Last wizard page: the success text and the way back to the login page.
class KSIGNIN_EXPORT KSignInSuccessWt : public QWidget
{
    Q_OBJECT

public:
    explicit KSignInSuccessWt(QWidget *parent = nullptr);
    ~KSignInSuccessWt() override;

    void setSuccessText(const QString &text);

signals:
    void signalNext();

private slots:
    void slotNext();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void init();

    Ui::KSignInSuccessWt *ui;
};

} // namespace KSIGNIN

#endif

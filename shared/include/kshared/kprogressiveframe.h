#ifndef KSHARED_KPROGRESSIVEFRAME_H
#define KSHARED_KPROGRESSIVEFRAME_H

#include "kshared/kshared_global.h"

#include <QFrame>

namespace KSHARED {

class KProgressiveContentFrame;

namespace Ui {
class KProgressiveFrame;
}

// A drill-down stack: a root page, deeper pages pushed by the owner, their
// titles as a breadcrumb row ("title1 / title2 / ...", the last one dark),
// and a go-back button that deletes the top page. Pushing and going back call
// no page hook; the owner calls enterFrame of the pages it pushes.
class KSHARED_EXPORT KProgressiveFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KProgressiveFrame(QWidget *parent = nullptr);
    ~KProgressiveFrame() override;

    // Puts the root page at position 0 (shown at once on an empty stack).
    void setDefaultFrame(KProgressiveContentFrame *frame);
    // Pushes a page and shows it. The stack owns it until go-back.
    void goDeepFrame(KProgressiveContentFrame *frame);

private slots:
    void slotGoBack();

private:
    void updateTitleState();

    Ui::KProgressiveFrame *ui;
};

} // namespace KSHARED

#endif

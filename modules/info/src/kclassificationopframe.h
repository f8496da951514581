#ifndef KMODINFO_KCLASSIFICATIONOPFRAME_H
#define KMODINFO_KCLASSIFICATIONOPFRAME_H

#include <QFrame>

namespace KMODINFO {

namespace Ui {
class KClassificationOpFrame;
}

// The three buttons of a row of the types table; each reports the row's
// type id.
class KClassificationOpFrame : public QFrame
{
    Q_OBJECT

public:
    explicit KClassificationOpFrame(QWidget *parent = nullptr);
    ~KClassificationOpFrame() override;

    void setClassificationId(int id);
    int classificationId() const { return m_id; }

signals:
    void signalChooseKidGarten(int id);
    void signalEditClassification(int id);
    void signalDeleteClassification(int id);

public slots:
    void slotChoose();
    void slotEdit();
    void slotDelete();

private:
    Ui::KClassificationOpFrame *ui;
    int m_id = -1;
};

} // namespace KMODINFO

#endif

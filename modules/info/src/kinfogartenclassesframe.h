#ifndef KMODINFO_KINFOGARTENCLASSESFRAME_H
#define KMODINFO_KINFOGARTENCLASSESFRAME_H

#include "kinfolisttabframe.h"

#include <QMap>
#include <QString>

namespace KMODINFO {

// The list tab of the classes of a kindergarten, with a "查看详情" button
// per class that asks for the class's page.
class KInfoGartenClassesFrame : public KInfoListTabFrame
{
    Q_OBJECT

public:
    explicit KInfoGartenClassesFrame(QWidget *parent = nullptr);
    ~KInfoGartenClassesFrame() override;

signals:
    void signalShowClassDetail(int kid, int classId, const QString &className);

public slots:
    void slotClassBack(const QByteArray &bytes);
    void slotShowDetail();

private:
    QMap<int, QString> m_names;
};

} // namespace KMODINFO

#endif

#ifndef KSHARED_KMONITORSINGLEDATA_H
#define KSHARED_KMONITORSINGLEDATA_H

#include "kshared/kvideo.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace KSHARED {

// Paging of the single-camera view: asks the camera list for a page of one
// camera at a position and reads the camera into a record.
class KMonitorSingleData : public QObject
{
    Q_OBJECT

public:
    explicit KMonitorSingleData(QObject *parent = nullptr);

    void setItemInfo(int videoVersion, const QString &urlTemplate, const QString &kid, int index);
    void requestMonitor(int page);

    int currentPage() const { return pageNum; }
    bool hasNextPage() const { return hasNext; }
    bool isPending() const { return prevPending || nextPending; }

signals:
    void signalVideoShow(KVideo video, bool hasPrev, bool hasNext);

public slots:
    void slotNext();
    void slotPrev();
    void slotRequestMonitorBack(const QByteArray &content);

private:
    int videoVersion = 1;
    QString urlTemplate;
    QString kid;
    int pageNum = 1;
    int pageSize = 1;
    bool hasNext = true;
    bool prevPending = false;
    bool nextPending = false;
    // Each request carries the number of the camera choice it belongs to; a
    // reply for an earlier choice is dropped.
    quint64 m_choice = 0;
    // The page shown before a step, for a step whose reply fails.
    int m_pageBefore = 1;
};

} // namespace KSHARED

#endif

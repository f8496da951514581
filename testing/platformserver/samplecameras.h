// The camera lists of the sample data as a server keeps them: pages cut by
// "pageNum" and "pageSize" of the cameras of the asked kindergarten ("kid"),
// an important-area tree made of every camera of every list (kindergarten,
// area, camera), and an important list that follow, unfollow and a saved
// tree change for the later lists.
#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

namespace vktest {

class SampleCameras
{
public:
    // The sample replies of the list routes and the follow list (any of
    // them may be empty: that list is then left as it is).
    void load(const QByteArray& all, const QByteArray& follows, const QByteArray& kitchen);
    bool hasAll() const { return !m_allTemplate.isEmpty(); }
    bool hasKitchen() const { return !m_kitchenTemplate.isEmpty(); }
    bool hasFollows() const { return !m_followTemplate.isEmpty(); }

    // The reply bodies; the form values as the client sends them. A "kid"
    // that is empty or not above 0 asks for every kindergarten.
    QByteArray allPage(const QString& pageNum, const QString& pageSize, const QString& kid);
    QByteArray followPage(const QString& pageNum, const QString& pageSize, const QString& kid);
    QByteArray kitchenPage(const QString& pageNum, const QString& pageSize, const QString& kid);
    QByteArray tree();
    // False when the camera or the follow is unknown.
    bool follow(const QString& deviceGuid);
    bool unfollow(const QString& evrId);
    // "kidAreaChannel" values "kid:channel:area:guid": the new important list.
    void saveImportant(const QStringList& keys);

    // Longest page served.
    static constexpr int kMaxPageSize = 1000;

    // The reply template with its list (the result's or its "pageInfo"'s)
    // and figures set to page "pageNum" of "pageSize" cameras of the asked
    // kindergarten; a missing page size serves every camera on one page.
    static QByteArray page(const QJsonObject& replyTemplate, const QJsonArray& cameras,
                           const QString& pageNum, const QString& pageSize, const QString& kid);

private:
    QJsonArray withFollows(const QJsonArray& cameras) const;

    QMutex m_mutex;
    QJsonObject m_allTemplate, m_followTemplate, m_kitchenTemplate;
    QJsonArray m_all, m_kitchen;
    QHash<QString, QJsonObject> m_known;  // deviceGuid -> camera
    QStringList m_knownOrder;             // deviceGuids in list order
    QHash<QString, int> m_follows;  // deviceGuid -> evrId
    QStringList m_followOrder;      // deviceGuids in the order followed
    int m_nextEvrId = 1;
};

}  // namespace vktest

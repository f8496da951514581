// The camera lists of the sample data as a server keeps them: pages cut by
// "pageNum" and "pageSize", and an important list that follow, unfollow and
// a saved tree change for the later lists.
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
    // The sample replies of the list routes, the follow list and the tree
    // (any of them may be empty: that list is then left as it is).
    void load(const QByteArray& all, const QByteArray& follows, const QByteArray& kitchen,
              const QByteArray& tree);
    bool hasAll() const { return !m_allTemplate.isEmpty(); }
    bool hasKitchen() const { return !m_kitchenTemplate.isEmpty(); }
    bool hasFollows() const { return !m_followTemplate.isEmpty(); }
    bool hasTree() const { return !m_tree.isEmpty(); }

    // The reply bodies; the form values as the client sends them.
    QByteArray allPage(const QString& pageNum, const QString& pageSize);
    QByteArray followPage(const QString& pageNum, const QString& pageSize);
    QByteArray kitchenPage(const QString& pageNum, const QString& pageSize);
    QByteArray tree();
    // False when the camera or the follow is unknown.
    bool follow(const QString& deviceGuid);
    bool unfollow(const QString& evrId);
    // "kidAreaChannel" values "kid:channel:area:guid": the new important list.
    void saveImportant(const QStringList& keys);

    // Longest page served.
    static constexpr int kMaxPageSize = 1000;

private:
    QByteArray page(const QJsonObject& replyTemplate, const QJsonArray& cameras,
                    const QString& pageNum, const QString& pageSize);
    QJsonArray withFollows(const QJsonArray& cameras) const;

    QMutex m_mutex;
    QJsonObject m_allTemplate, m_followTemplate, m_kitchenTemplate;
    QJsonArray m_all, m_kitchen, m_tree;
    QHash<QString, QJsonObject> m_known;  // deviceGuid -> camera
    QHash<QString, int> m_follows;  // deviceGuid -> evrId
    QStringList m_followOrder;      // deviceGuids in the order followed
    int m_nextEvrId = 1;
};

}  // namespace vktest

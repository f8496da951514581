/*
 * Pages camera lists from JSON loaded once, with a follow table deciding the evrId each camera
 * shows. load() fills the templates, lists, guid index and follows. A page method picks a list,
 * stamps it through withFollows() and lets page() filter, cut and write the reply. follow(),
 * unfollow() and saveImportant() change the follow table, and the next page or tree reads it.
 * These entry points each lock m_mutex, which is not recursive, so they must not call one another;
 * withFollows() relies on its caller's lock.
 */
#include "samplecameras.h"

#include <QJsonDocument>
#include <QSet>

namespace vktest {

namespace {

// Malformed JSON or a top-level array yields an empty object instead of an error, and hasAll() and
// its siblings then report that list as missing.
QJsonObject parse(const QByteArray& body)
{
    return QJsonDocument::fromJson(body).object();
}

// The object holding "list": the result itself or its "pageInfo".
QJsonObject pageOf(const QJsonObject& reply)
{
    const QJsonObject result = reply.value(QLatin1String("result")).toObject();
    const QJsonValue info = result.value(QLatin1String("pageInfo"));
    return info.isObject() ? info.toObject() : result;
}

// A form number, or the fallback when it is missing or no number.
int formNumber(const QString& text, int fallback)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : fallback;
}

}  // namespace

void SampleCameras::load(const QByteArray& all, const QByteArray& follows,
                         const QByteArray& kitchen)
{
    QMutexLocker lock(&m_mutex);
    m_allTemplate = parse(all);
    m_followTemplate = parse(follows);
    m_kitchenTemplate = parse(kitchen);
    m_all = pageOf(m_allTemplate).value(QLatin1String("list")).toArray();
    m_kitchen = pageOf(m_kitchenTemplate).value(QLatin1String("list")).toArray();
    // Every camera of the lists by its device, the first listing winning: a
    // follow may name one of any list.
    const QJsonArray followed = pageOf(m_followTemplate).value(QLatin1String("list")).toArray();
    for (const QJsonArray& list : {m_all, followed, m_kitchen}) {
        for (const QJsonValue& v : list) {
            const QString guid = v.toObject().value(QLatin1String("deviceGuid")).toString();
            // A camera without a deviceGuid stays in its list but is not indexed, so it cannot be
            // followed and gets no tree leaf.
            if (!guid.isEmpty() && !m_known.contains(guid)) {
                m_known.insert(guid, v.toObject());
                // QHash iterates in no defined order, so this list keeps the sequence that tree()
                // walks.
                m_knownOrder.append(guid);
            }
        }
    }
    // The sample's important cameras: those of the follow list, then those
    // of the whole list that carry an id.
    QJsonArray important = followed;
    for (const QJsonValue& v : qAsConst(m_all))
        important.append(v);
    for (const QJsonValue& v : important) {
        const QJsonObject camera = v.toObject();
        const int id = camera.value(QLatin1String("evrId")).toInt(-1);
        const QString guid = camera.value(QLatin1String("deviceGuid")).toString();
        // A missing, non-numeric or non-positive evrId means not followed. The first id met for a
        // guid wins, so the follow list's id beats the whole list's.
        if (id <= 0 || guid.isEmpty() || m_follows.contains(guid))
            continue;
        m_follows.insert(guid, id);
        m_followOrder.append(guid);
        // Stays above each id in use: ids 5 and 9 leave it at 10, so follow() cannot hand out a
        // taken one.
        m_nextEvrId = qMax(m_nextEvrId, id + 1);
    }
}

QJsonArray SampleCameras::withFollows(const QJsonArray& cameras) const
{
    QJsonArray out;
    for (const QJsonValue& v : cameras) {
        QJsonObject camera = v.toObject();
        // Overwrites the id that came with the sample, which goes stale once follows change; a
        // camera not in the table shows -1.
        camera.insert(QLatin1String("evrId"),
                      m_follows.value(camera.value(QLatin1String("deviceGuid")).toString(), -1));
        out.append(camera);
    }
    return out;
}

QByteArray SampleCameras::page(const QJsonObject& replyTemplate, const QJsonArray& listed,
                               const QString& pageNumText, const QString& pageSizeText, const QString& kidText)
{
    // The asked kindergarten's cameras only; "", 0 or less is every one.
    const qint64 kid = kidText.toLongLong();
    QJsonArray cameras;
    // JSON numbers are doubles, exact up to 2^53. A kindergartenId stored as text reads as 0 and
    // drops out whenever a kid above 0 is asked.
    for (const QJsonValue& v : listed)
        if (kid <= 0 || qint64(v.toObject().value(QLatin1String("kindergartenId")).toDouble()) == kid)
            cameras.append(v);
    const int total = cameras.size();
    // The fallback of 1 for an empty list keeps the divisor below above zero. The cap also holds
    // for a missing size: 1200 cameras then make pages of 1000 and 200.
    const int size = qBound(1, formNumber(pageSizeText, total > 0 ? total : 1), kMaxPageSize);
    const int pages = total == 0 ? 0 : (total + size - 1) / size;
    // Out-of-range pages are clamped. With 45 cameras at 20 a page, pages is (45 + 19) / 20 = 3,
    // so page 9 becomes 3 and the loop takes indices 40 to 44. An empty list answers page 1 of 0.
    const int pageNum = qBound(1, formNumber(pageNumText, 1), qMax(pages, 1));
    QJsonArray list;
    for (int i = (pageNum - 1) * size; i < total && i < pageNum * size; ++i)
        list.append(cameras.at(i));

    QJsonObject reply = replyTemplate;
    QJsonObject result = reply.value(QLatin1String("result")).toObject();
    const bool wrapped = result.value(QLatin1String("pageInfo")).isObject();
    QJsonObject info = wrapped ? result.value(QLatin1String("pageInfo")).toObject() : result;
    info.insert(QLatin1String("total"), total);
    info.insert(QLatin1String("pageNum"), pageNum);
    info.insert(QLatin1String("pageSize"), size);
    info.insert(QLatin1String("pages"), pages);
    info.insert(QLatin1String("hasNextPage"), pageNum < pages);
    info.insert(QLatin1String("list"), list);
    // Qt's JSON objects are values, so each changed inner object has to be inserted back into its
    // parent or the reply keeps the template's figures.
    if (wrapped) {
        result.insert(QLatin1String("pageInfo"), info);
        QJsonObject count = result.value(QLatin1String("count")).toObject();
        if (!count.isEmpty()) {
            count.insert(QLatin1String("videoNum"), total);
            result.insert(QLatin1String("count"), count);
        }
    } else {
        result = info;
    }
    reply.insert(QLatin1String("result"), result);
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

QByteArray SampleCameras::allPage(const QString& pageNum, const QString& pageSize, const QString& kid)
{
    QMutexLocker lock(&m_mutex);
    return page(m_allTemplate, withFollows(m_all), pageNum, pageSize, kid);
}

QByteArray SampleCameras::followPage(const QString& pageNum, const QString& pageSize, const QString& kid)
{
    QMutexLocker lock(&m_mutex);
    QJsonArray followed;
    // saveImportant() takes guids without looking them up, so one that is not in the index is
    // skipped here.
    for (const QString& guid : qAsConst(m_followOrder))
        if (m_known.contains(guid))
            followed.append(m_known.value(guid));
    return page(m_followTemplate, withFollows(followed), pageNum, pageSize, kid);
}

QByteArray SampleCameras::kitchenPage(const QString& pageNum, const QString& pageSize, const QString& kid)
{
    QMutexLocker lock(&m_mutex);
    return page(m_kitchenTemplate, withFollows(m_kitchen), pageNum, pageSize, kid);
}

QByteArray SampleCameras::tree()
{
    QMutexLocker lock(&m_mutex);
    // Every camera of every list under its kindergarten and area, in list
    // order, so the dialog can show (and save) each important camera. Area
    // ids are unique across the sample's kindergartens.
    QJsonArray nodes;
    QSet<QString> made;
    auto node = [](const QString& id, const QString& parentId, const QString& name, qint64 kid) {
        return QJsonObject{{QLatin1String("id"), id},       {QLatin1String("parentId"), parentId},
                           {QLatin1String("name"), name},   {QLatin1String("nocheck"), 0},
                           {QLatin1String("checked"), 0},   {QLatin1String("kid"), double(kid)}};
    };
    int channel = 0;
    for (const QString& guid : qAsConst(m_knownOrder)) {
        const QJsonObject camera = m_known.value(guid);
        const qint64 kid = qint64(camera.value(QLatin1String("kindergartenId")).toDouble());
        const QString gartenId = QStringLiteral("k%1").arg(kid);
        const QString areaId = QStringLiteral("a%1").arg(camera.value(QLatin1String("areaId")).toInt());
        // One set serves both kinds of node because the k and a prefixes keep kindergarten 5 and
        // area 5 apart. Parents are appended before their children.
        if (!made.contains(gartenId)) {
            made.insert(gartenId);
            nodes.append(node(gartenId, QStringLiteral("0"),
                              camera.value(QLatin1String("kindergartenName")).toString(), kid));
        }
        if (!made.contains(areaId)) {
            made.insert(areaId);
            nodes.append(node(areaId, gartenId, camera.value(QLatin1String("areaName")).toString(), kid));
        }
        QJsonObject leaf = node(QStringLiteral("c%1").arg(++channel), areaId,
                                camera.value(QLatin1String("channelName")).toString(), kid);
        leaf.insert(QLatin1String("guid"), guid);
        leaf.insert(QLatin1String("checked"), m_follows.contains(guid) ? 1 : 0);
        nodes.append(leaf);
    }
    const QJsonObject reply{{QLatin1String("status"), 0},
                            {QLatin1String("result"), nodes},
                            {QLatin1String("message"), QString()},
                            {QLatin1String("debugMessage"), QString()}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

bool SampleCameras::follow(const QString& deviceGuid)
{
    QMutexLocker lock(&m_mutex);
    if (deviceGuid.isEmpty() || !m_known.contains(deviceGuid))
        return false;
    // Following twice keeps the first id and place and still returns true.
    if (!m_follows.contains(deviceGuid)) {
        m_follows.insert(deviceGuid, m_nextEvrId++);
        m_followOrder.append(deviceGuid);
    }
    return true;
}

bool SampleCameras::unfollow(const QString& evrId)
{
    QMutexLocker lock(&m_mutex);
    const int id = formNumber(evrId, -1);
    // The table is keyed by guid, so an id needs a scan. Text that is no number becomes -1, which
    // the id > 0 test rejects.
    for (auto it = m_follows.begin(); it != m_follows.end(); ++it) {
        if (it.value() == id && id > 0) {
            // Must come before erase(), which invalidates the iterator and its key.
            m_followOrder.removeOne(it.key());
            m_follows.erase(it);
            return true;
        }
    }
    return false;
}

void SampleCameras::saveImportant(const QStringList& keys)
{
    QMutexLocker lock(&m_mutex);
    QHash<QString, int> kept;
    QStringList order;
    for (const QString& key : keys) {
        // Takes everything from the fourth field on, so a guid may hold colons: "7:2:15:ab:cd"
        // gives "ab:cd". A key with fewer than three colons gives an empty guid and is skipped.
        const QString guid = key.section(QLatin1Char(':'), 3);
        if (guid.isEmpty() || kept.contains(guid))
            continue;
        // m_follows is still the old table here, so a camera that stays keeps its id. With A at 4
        // and the next id 10, saving A and B gives A 4 and B 10 and leaves the next id at 11.
        kept.insert(guid, m_follows.value(guid, m_nextEvrId));
        if (!m_follows.contains(guid))
            ++m_nextEvrId;
        order.append(guid);
    }
    // Replaces the whole table, so an empty key list clears the follows.
    m_follows = kept;
    m_followOrder = order;
}

}  // namespace vktest

// Reply envelope and paged result, form text encoding, code pages, and what
// the request log keeps of a request and its reply.
#include "kshared/kcodepage.h"
#include "kshared/kformtext.h"
#include "kshared/kreplyenvelope.h"

#include "krequestlog.h"

#include "jsonutil/cjson_getters.h"

#include <QTextCodec>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

using namespace KSHARED;

// Feeds literal bytes and strings to the reply parser, the form encoder, the code page conversions
// and the request log, and compares what comes out. A reply goes through KReplyEnvelope, whose
// result is then handed to KPageInfo::fromResult. The log tests take forms, addresses and replies
// separately: secret values have to vanish while names and neighbouring values stay readable. The
// tests share no state of their own, but codePages swaps the process-wide locale codec and has to
// put it back.
class TestKReplyData : public QObject
{
    Q_OBJECT

private slots:
    // Whatever cannot be read falls back to status -1 or an empty text, so none of the bad replies
    // here passes as a success.
    void envelope_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("isJson");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("debugMessage");
        QTest::addColumn<QString>("resultString");

        QTest::newRow("success with token")
            << QByteArray(R"({"status":0,"result":"tok","message":"","debugMessage":""})") << true << 0
            << "" << "" << "tok";
        QTest::newRow("error with messages")
            << QByteArray(R"({"status":-1,"message":"无权限","debugMessage":"denied"})") << true << -1
            << QStringLiteral("无权限") << "denied" << "";
        QTest::newRow("token refused") << QByteArray(R"({"status":5})") << true << 5 << "" << "" << "";
        // The text "0" is not converted to a number; it counts as no status, so the reply is a
        // failure.
        QTest::newRow("status as text fails") << QByteArray(R"({"status":"0"})") << true << -1 << ""
                                              << "" << "";
        // An array is valid JSON, so isJson is true, but the status inside its first element is
        // not looked up.
        QTest::newRow("array root has no status") << QByteArray(R"([{"status":0}])") << true << -1
                                                  << "" << "" << "";
        QTest::newRow("html error page") << QByteArray("<html>404</html>") << false << -1 << "" << ""
                                         << "";
        QTest::newRow("empty after network failure") << QByteArray() << false << -1 << "" << "" << "";
        // The reply is a success, but its result is no string: resultString is empty, and the
        // object has to be read through result().
        QTest::newRow("result object is not a string")
            << QByteArray(R"({"status":0,"result":{"a":1}})") << true << 0 << "" << "" << "";
    }

    void envelope()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, isJson);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, debugMessage);
        QFETCH(QString, resultString);

        KReplyEnvelope reply(bytes);
        QCOMPARE(reply.isJson(), isJson);
        QCOMPARE(reply.status(), status);
        // Only 0 is success: the 5 of a refused token fails just as -1 does.
        QCOMPARE(reply.isSuccess(), status == 0);
        QCOMPARE(reply.message(), message);
        QCOMPARE(reply.debugMessage(), debugMessage);
        QCOMPARE(reply.resultString(), resultString);
    }

    // A number absent from the reply reads as 0 and an absent flag as false.
    void pageInfo_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("pageNum");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("hasNextPage");
        QTest::addColumn<int>("listSize");

        QTest::newRow("in result")
            << QByteArray(R"({"status":0,"result":{"total":12,"pageNum":2,"pageSize":10,"pages":2,"list":[{},{}]}})")
            << 12 << 2 << 2 << false << 2;
        // The page sits one level deeper, under pageInfo; it carries no total, so total is 0
        // although one entry is listed.
        QTest::newRow("in pageInfo")
            << QByteArray(R"({"status":0,"result":{"pageInfo":{"pages":3,"hasNextPage":true,"pageNum":1,"list":[{}]}}})")
            << 0 << 1 << 3 << true << 1;
        // Without a total, size supplies the count, here 7; the empty list does not lower it.
        QTest::newRow("count named size")
            << QByteArray(R"({"status":0,"result":{"size":7,"pageNum":1,"pages":1,"list":[]}})") << 7 << 1 << 1
            << false << 0;
        QTest::newRow("list is not an array")
            << QByteArray(R"({"status":0,"result":{"total":1,"list":"x"}})") << 1 << 0 << 0 << false << 0;
        // There is no result to hand on here, so fromResult has to accept what result() returns in
        // that case.
        QTest::newRow("no result") << QByteArray(R"({"status":-1})") << 0 << 0 << 0 << false << 0;
    }

    void pageInfo()
    {
        QFETCH(QByteArray, bytes);
        KReplyEnvelope reply(bytes);
        const KPageInfo page = KPageInfo::fromResult(reply.result());
        // QTEST takes the expected value straight from the named column of the current row, which
        // is why these columns need no QFETCH.
        QTEST(page.total, "total");
        QTEST(page.pageNum, "pageNum");
        QTEST(page.pages, "pages");
        QTEST(page.hasNextPage, "hasNextPage");
        QTEST(page.listSize(), "listSize");
    }

    void formTextEncodesReservedCharacters_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("encoded");
        // A form decoder reads a bare + as a space, so a real plus must go out as %2B.
        QTest::newRow("plus") << "a+b" << "a%2Bb";
        QTest::newRow("ampersand and equals") << "x&y=z" << "x%26y%3Dz";
        QTest::newRow("space") << "a b" << "a%20b";
        QTest::newRow("percent") << "100%" << "100%25";
        QTest::newRow("chinese") << QStringLiteral("北京") << "%E5%8C%97%E4%BA%AC";
        QTest::newRow("unreserved kept") << "A-z.0_9~" << "A-z.0_9~";
    }

    void formTextEncodesReservedCharacters()
    {
        QFETCH(QString, value);
        QFETCH(QString, encoded);
        QCOMPARE(FormText(KFormFields{{QStringLiteral("k"), value}}), QStringLiteral("k=") + encoded);

        // The same value given through a query, as the pages build forms.
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("k"), value);
        // QUrlQuery leaves a + as it is when it writes itself out, so this overload has to escape
        // the value itself to match the first one.
        QCOMPARE(FormText(query), QStringLiteral("k=") + encoded);
    }

    void formTextKeepsOrderAndDecodesBack()
    {
        const QString text = FormText(KFormFields{{"name", QStringLiteral("张 三+1")}, {"pageNum", "1"}, {"kid", ""}});
        QCOMPARE(text, QStringLiteral("name=%E5%BC%A0%20%E4%B8%89%2B1&pageNum=1&kid="));
        // A server's form decoder gets the value back exactly.
        QUrlQuery back(text);
        QCOMPARE(back.queryItemValue("name", QUrl::FullyDecoded), QStringLiteral("张 三+1"));
        // Pure ASCII, so the jobs' Latin-1 conversion cannot damage it.
        QCOMPARE(text.toLatin1(), text.toUtf8());
    }

    void codePages()
    {
        QCOMPARE(WideToUtf8(std::wstring()), std::string());
        QCOMPARE(Utf8ToWide("服务端异常"), std::wstring(L"服务端异常"));

        // The locale codec belongs to the whole process. It is put back before the comparisons
        // that follow, because a failing QCOMPARE returns at once and would leave GBK set for
        // later tests.
        QTextCodec *saved = QTextCodec::codecForLocale();
        // With GBK set here, the expected bytes do not depend on the machine's own locale.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("GBK"));
        const std::string gbk = Utf8ToAnsi("服务端异常");
        const std::string back = AnsiToUtf8(gbk);
        const std::wstring wide = AnsiToWide(gbk);
        const std::string ansi = WideToAnsi(L"服务端异常");
        QTextCodec::setCodecForLocale(saved);

        // GBK writes each of the five characters in two bytes, 5 x 2 = 10; the first is B7 FE.
        QCOMPARE(gbk, std::string("\xB7\xFE\xCE\xF1\xB6\xCB\xD2\xEC\xB3\xA3"));
        QCOMPARE(gbk.size(), size_t(10));
        QCOMPARE(back, std::string("服务端异常"));
        QCOMPARE(wide, std::wstring(L"服务端异常"));
        QCOMPARE(ansi, gbk);
    }

    // A blanked field keeps its name and its place; just the value goes.
    void passwordFieldsBlanked_data()
    {
        QTest::addColumn<QByteArray>("form");
        QTest::addColumn<QByteArray>("logged");
        QTest::newRow("sign-in") << QByteArray("username=admin&password=d49c3faf7a85f2d915728d010e203560")
                                 << QByteArray("username=admin&password=");
        QTest::newRow("password change") << QByteArray("opassword=aaa&npassword=bbb&x=1")
                                         << QByteArray("opassword=&npassword=&x=1");
        QTest::newRow("service password") << QByteArray("kid=3&pwd=123456") << QByteArray("kid=3&pwd=");
        // accessToken and servicePwd match by their last word, mypwd by its ending without a word
        // break, and pwd2 in spite of the digit.
        QTest::newRow("secret names by their last word")
            << QByteArray("accessToken=a&apiKey=b&servicePwd=c&mypwd=d&pwd2=e&sign=f")
            << QByteArray("accessToken=&apiKey=&servicePwd=&mypwd=&pwd2=&sign=");
        QTest::newRow("one-time codes, session ids, copies of passwords")
            << QByteArray("smscode=246810&authCode=a&sessionId=b&passwordConfirm=c&pwdHash=d&tokenValue=e&n=1")
            << QByteArray("smscode=&authCode=&sessionId=&passwordConfirm=&pwdHash=&tokenValue=&n=1");
        // bypass ends in pass, author begins with auth and signIn with sign, yet they must come
        // out unchanged: a plain search for parts of the name would blank them.
        QTest::newRow("look-alike names kept")
            << QByteArray("pwdLength=8&tokenType=b&keyword=c&author=d&bypass=e&kidAreaChannel=1:2:3:G"
                          "&passengerCount=3&signIn=1")
            << QByteArray("pwdLength=8&tokenType=b&keyword=c&author=d&bypass=e&kidAreaChannel=1:2:3:G"
                          "&passengerCount=3&signIn=1");
        // %77 is the letter w, so the name has to be decoded before it is judged; the log still
        // shows it as it was sent.
        QTest::newRow("encoded name still blanked") << QByteArray("pass%77ord=x") << QByteArray("pass%77ord=");
        // A secret name without a value gains an equals sign, so pwd becomes pwd=.
        QTest::newRow("field without value") << QByteArray("pwd&a=1") << QByteArray("pwd=&a=1");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void passwordFieldsBlanked()
    {
        QFETCH(QByteArray, form);
        QFETCH(QByteArray, logged);
        QCOMPARE(RequestLog::blankPasswordFields(form), logged);
    }

    // Each row: a request address and the text the log shows of it.
    void urlForLogMasks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("logged");
        QTest::newRow("password")
            << "http://127.0.0.1:8080/anon/findPwd/setPassword?phone=1380000&password=abcdef0123&code=9"
            << "http://127.0.0.1:8080/anon/findPwd/setPassword?phone=1380000&password=&code=9";
        QTest::newRow("token of a GET")
            << "http://h/education/list?token=tk-SECRET&pageNum=1" << "http://h/education/list?token=&pageNum=1";
        QTest::newRow("secret names by their last word")
            << "http://h/x?accessToken=a&X-Amz-Signature=b&X-Amz-Credential=c&sign=d&appKey=e&n=1"
            << "http://h/x?accessToken=&X-Amz-Signature=&X-Amz-Credential=&sign=&appKey=&n=1";
        QTest::newRow("look-alike names kept")
            << "http://h/x?tokenType=bearer&keyword=k&keyframe=1&author=a&bypass=b&passengerCount=3&signIn=1"
            << "http://h/x?tokenType=bearer&keyword=k&keyframe=1&author=a&bypass=b&passengerCount=3&signIn=1";
        // smscode is blanked, but opcode stays although it ends in code too.
        QTest::newRow("code of the recovery wizard")
            << "http://127.0.0.1:8080/anon/findPwd/validateSms?smscode=246810&opcode=0c1d"
            << "http://127.0.0.1:8080/anon/findPwd/validateSms?smscode=&opcode=0c1d";
        QTest::newRow("one-time codes, session ids, copies and hashes of passwords, plurals")
            << "http://h/x?smscode=1&authCode=2&verifyCode=3&sessionId=4&jsessionid=5&passwordConfirm=6"
               "&password_confirmation=7&pwdConfirm=8&passwordMd5=9&pwdHash=10&tokenValue=11&passphrase=12"
               "&passcode=13&tokens=14&passwords=15&secrets=16&key=17&n=1"
            << "http://h/x?smscode=&authCode=&verifyCode=&sessionId=&jsessionid=&passwordConfirm="
               "&password_confirmation=&pwdConfirm=&passwordMd5=&pwdHash=&tokenValue=&passphrase="
               "&passcode=&tokens=&passwords=&secrets=&key=&n=1";
        // A semicolon separates items just as an ampersand does; otherwise the value of a would
        // run on over the token.
        QTest::newRow("semicolon items") << "http://h/x?a=1;token=t;b=2" << "http://h/x?a=1;token=;b=2";
        QTest::newRow("user information") << "http://user:pa55@h/x?n=1" << "http://***@h/x?n=1";
        // %54 is the letter T; unlike in the form, the name is shown decoded here.
        QTest::newRow("encoded name") << "http://h/x?access%54oken=t&n=1" << "http://h/x?accessToken=&n=1";
        // The part after # can carry items as well, and the token there is blanked like one in the
        // query.
        QTest::newRow("fragment items") << "http://h/x#access_token=t&n=1" << "http://h/x#access_token=&n=1";
        QTest::newRow("no query") << "http://h/login" << "http://h/login";
    }

    void urlForLogMasks()
    {
        QFETCH(QString, url);
        QFETCH(QString, logged);
        QCOMPARE(RequestLog::urlForLog(QUrl(url)), logged);
    }

    // Each row: a reply, the secrets it holds (none may reach the log) and
    // texts around them that must stay readable.
    void secretMembersMasked_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("secrets");
        QTest::addColumn<QStringList>("kept");

        // The tab after the colon is how cJSON prints a formatted member, so this kept text also
        // fixes that a parsed reply is printed afresh, with the value replaced by asterisks.
        QTest::newRow("cloud camera description in a list")
            << QByteArray(R"({"status":0,"result":{"pageInfo":{"list":[{"channelName":"大一班","rtmpType":3,)"
                          R"("tkLiveUrl":{"data":{"deviceId":"dev-7","token":"ck-SECRET-1","nodes":[]}}}]}}})")
            << QStringList{"ck-SECRET-1"} << QStringList{"dev-7", "大一班", "\"token\":\t\"***\""};
        QTest::newRow("every name, mixed case")
            << QByteArray(R"({"TOKEN":"s-a","Password":"s-b","PWD":"s-c","Secret":"s-d","KEY":"s-e",)"
                          R"("accesskey":"s-f","SecretKey":"s-g","accessToken":"s-h","REFRESHTOKEN":"s-i"})")
            << QStringList{"s-a", "s-b", "s-c", "s-d", "s-e", "s-f", "s-g", "s-h", "s-i"}
            << QStringList{"TOKEN", "Password", "PWD", "SecretKey", "REFRESHTOKEN"};
        QTest::newRow("deep inside arrays of arrays")
            << QByteArray(R"([[{"a":[{"b":{"qiniuToken":"s-deep","name":"n1"}}]}],{"key":"s-top"}])")
            << QStringList{"s-deep", "s-top"} << QStringList{"n1", "qiniuToken"};
        // The whole value goes, whatever its type. No other member may hold true, since that word
        // must not occur anywhere in the output.
        QTest::newRow("values of any type")
            << QByteArray(R"({"token":123456789,"password":{"plain":"s-obj"},"key":["s-arr"],"pwd":true})")
            << QStringList{"123456789", "s-obj", "s-arr", "true"} << QStringList{"\"pwd\""};
        // keyId and tokenExpireTime stay although they begin with a secret word, while sessionId
        // and tokenValue in the next row are hidden, so the first word alone cannot decide.
        QTest::newRow("names that only look alike stay")
            << QByteArray(R"({"tokenType":"bearer","keyword":"园","monkey":"m","passengerCount":2,"token":"s-x",)"
                          R"("keyframe":"kf","author":"au","bypass":"bp","tokenExpireTime":"te","signIn":"si",)"
                          R"("pwdLength":"pl","keyId":"ki"})")
            << QStringList{"s-x"}
            << QStringList{"bearer", "园", "\"m\"", "2", "\"kf\"", "\"au\"", "\"bp\"", "\"te\"", "\"si\"",
                           "\"pl\"", "\"ki\""};
        QTest::newRow("a secret word before another word")
            << QByteArray(R"({"smscode":"s-1","authCode":"s-2","sessionId":"s-3","JSESSIONID":"s-4",)"
                          R"("passwordConfirm":"s-5","passwordMd5":"s-6","tokenValue":"s-7","passwords":["s-8"],)"
                          R"("passphrase":"s-9","captcha":"s-10","verifyCode":"s-11","jsessionid":"s-12",)"
                          R"("password_confirmation":"s-13","pwdConfirm":"s-14","pwdHash":"s-15",)"
                          R"("passcode":"s-16","tokens":["s-17"],"secrets":{"a":"s-18"},"name":"n-kept"})")
            << QStringList{"s-1", "s-2", "s-3", "s-4", "s-5", "s-6", "s-7", "s-8", "s-9", "s-10", "s-11", "s-12",
                           "s-13", "s-14", "s-15", "s-16", "s-17", "s-18"}
            << QStringList{"n-kept", "passwordConfirm"};
        QTest::newRow("secret names by their last word")
            << QByteArray(R"({"accessKeySecret":"s-aks","appSecret":"s-as","clientSecret":"s-cs","apiKey":"s-ak",)"
                          R"("appKey":"s-apk","userPassword":"s-up","oldPassword":"s-op","servicePwd":"s-sp",)"
                          R"("passwd":"s-pw","authorization":"s-au","cookie":"s-ck","X-Amz-Signature":"s-sg"})")
            << QStringList{"s-aks", "s-as", "s-cs", "s-ak", "s-apk", "s-up", "s-op", "s-sp", "s-pw", "s-au",
                           "s-ck", "s-sg"}
            << QStringList{"accessKeySecret", "servicePwd", "X-Amz-Signature"};
        // Undoing the escapes once gives data a text holding an object, and undoing them again
        // gives inner a text holding accessToken, so the masking has to go into texts repeatedly.
        QTest::newRow("token two texts deep")
            << QByteArray("{\"data\":\"{\\\"inner\\\":\\\"{\\\\\\\"accessToken\\\\\\\":\\\\\\\"s-2deep\\\\\\\",\\\\\\\"n\\\\\\\":\\\\\\\"n2\\\\\\\"}\\\"}\"}")
            << QStringList{"s-2deep"} << QStringList{"inner", "n2"};
        // The at sign here belongs to the query, not to user information in front of a host. In
        // the second address the value ab@s-at2 runs up to the ampersand and has to go whole.
        QTest::newRow("an at sign in the query of an address")
            << QByteArray("{\"cam\":\"rtsp://10.0.0.5/live?mail=ops@x.cn&token=s-at1&ch=1\","
                          "\"rel\":\"rtsp://h/s?pwd=ab@s-at2&ch=2\"}")
            << QStringList{"s-at1", "s-at2"} << QStringList{"ch=1", "ch=2", "token=***"};
        // The password ab/cd holds a slash, so the user information reaches to the at sign and not
        // just to the first slash; the host and path behind it stay. The last two texts have no
        // scheme, and the form is a bare list of items.
        QTest::newRow("addresses inside texts")
            << QByteArray(R"({"url":"http://h/p?accessToken=s-u1&x=1","cam":"rtsp://admin:ab/cd@10.0.0.5/live",)"
                          R"("rel":"/api/get?sign=s-u3&page=2","form":"token=s-u4&n=5"})")
            << QStringList{"s-u1", "ab/cd", "s-u3", "s-u4"}
            << QStringList{"x=1", "10.0.0.5/live", "page=2", "n=5", "accessToken=***"};
        QTest::newRow("texts inside arrays")
            << QByteArray("{\"list\":[\"rtsp://u:s-arr1@h/x\",\"{\\\"pwd\\\":\\\"s-arr2\\\",\\\"ch\\\":\\\"c7\\\"}\"]}")
            << QStringList{"s-arr1", "s-arr2"} << QStringList{"h/x", "c7"};
        QTest::newRow("a member named key, whatever it holds")
            << QByteArray(R"({"result":[{"key":"1:admin:hunter2:x"},{"KEY":"0123456789abcdef0123456789abcdef"},)"
                          R"({"key":"1000001:3:12:DEV0033","name":"n1"}]})")
            << QStringList{"hunter2", "0123456789abcdef0123456789abcdef", "DEV0033"} << QStringList{"n1"};
        // Cut off in the middle of a value, the reply is no longer valid JSON and has to be masked
        // as text. The last value has no closing quote and still goes, and "k":1 keeps its form
        // without a tab.
        QTest::newRow("a member named key in a reply cut short")
            << QByteArray("{\"result\":[{\"key\":\"1:admin:hunter2:x\",\"k\":1},{\"key\":\"0123456789abcdef")
            << QStringList{"hunter2", "0123456789abcdef"} << QStringList{"\"k\":1"};
        QTest::newRow("description passed on as a string")
            << QByteArray("{\"url\":\"{\\\"data\\\":{\\\"token\\\":\\\"s-str\\\"}}\"}")
            << QStringList{"s-str"} << QStringList{"url"};
        QTest::newRow("reply cut short")
            << QByteArray("{\"list\":[{\"Token\":\"s-cut1\",\"accessKey\": \"s-cut2\"},{\"pwd\":\"s-cut3")
            << QStringList{"s-cut1", "s-cut2", "s-cut3"} << QStringList{"list", "accessKey"};
    }

    void secretMembersMasked()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, secrets);
        QFETCH(QStringList, kept);
        // Both modes must hide the secrets, but the kept texts are checked only when sensitive is
        // false, since the other mode blanks more.
        for (bool sensitive : {false, true}) {
            const QString logged = RequestLog::replyForLog(reply, sensitive);
            for (const QString &secret : secrets)
                QVERIFY2(!logged.contains(secret), qPrintable(logged));
            if (sensitive)
                continue;
            for (const QString &text : kept)
                QVERIFY2(logged.contains(text), qPrintable(text + " missing in " + logged));
        }
    }

    // Arrays, objects and JSON held in texts count toward one bound on
    // nesting: a reply built to nest deeply is masked on a small stack, its
    // depths hidden whole, while an ordinary deep reply still shows.
    void deepNestingOnASmallStack()
    {
        const auto nest = [](const QByteArray &inner, int levels) {
            return QByteArray(levels, '[') + inner + QByteArray(levels, ']');
        };
        const auto asText = [](QByteArray json) {
            // Backslashes are doubled before the quotes are escaped; the other way round, the
            // backslashes just added in front of the quotes would be doubled too and the text
            // would end early.
            json.replace("\\", "\\\\").replace("\"", "\\\"");
            return "\"" + json + "\"";
        };
        QByteArray textsInArrays = nest(R"({"token":"s-arrays","name":"n1"})", 990);
        // Seven rounds on top of the first give 8 x 990 = 7920 arrays, though no text nests deeper
        // than 991 by itself. Each round turns n backslashes before a quote into 2n + 1, so the
        // innermost quotes end up with 127.
        for (int level = 1; level < 8; ++level)
            textsInArrays = nest(asText(textsInArrays), 990);
        QByteArray objects = R"({"pwd":"s-objects"})";
        for (int level = 0; level < 990; ++level)
            objects = "{\"a\":" + objects + "}";
        QByteArray ordinary = R"({"pwd":"s-ordinary","name":"n-ordinary"})";
        // Ten rounds of an object and an array give 20 levels around the inner object; in round 5
        // the inside is turned into a text first, so JSON within a text is covered too.
        for (int level = 0; level < 10; ++level)
            ordinary = "{\"list\":[" + (level == 5 ? asText(ordinary) : ordinary) + "]}";

        QStringList logged;
        // The thread fills logged through a reference; the list is read only after wait has
        // returned true, so it needs no lock.
        QThread *thread = QThread::create([&] {
            for (const QByteArray &reply : {textsInArrays, objects, ordinary})
                for (bool sensitive : {false, true})
                    logged << RequestLog::replyForLog(reply, sensitive);
        });
        // The size takes effect only if set before start. On 512 KB, recursion through all of the
        // levels could overflow the stack and crash the test.
        thread->setStackSize(512 * 1024);
        thread->start();
        QVERIFY(thread->wait(60000));
        delete thread;
        // Three replies in two modes each: even places hold the plain form, so 0 is the arrays, 2
        // the objects and 4 the ordinary reply.
        QCOMPARE(logged.size(), 6);
        for (const QString &text : logged)
            for (const char *secret : {"s-arrays", "s-objects", "s-ordinary"})
                QVERIFY2(!text.contains(QLatin1String(secret)), qPrintable(text.left(300)));
        QVERIFY(logged[0].contains("***"));
        QVERIFY(logged[2].contains("***"));
        QVERIFY2(logged[4].contains("n-ordinary"), qPrintable(logged[4]));
    }

    void sensitiveReplyBlanksResult()
    {
        const QByteArray reply(R"({"status":0,"Result":"secret-token","result":"secret-2","message":"ok"})");
        // result is no secret name by itself, so its value shows unless the caller passes true for
        // a reply that carries a secret there.
        const QString plain = RequestLog::replyForLog(reply, false);
        QVERIFY(plain.contains("secret-token"));
        const QString hidden = RequestLog::replyForLog(reply, true);
        QVERIFY2(!hidden.contains("secret"), qPrintable(hidden));
        QVERIFY(hidden.contains("\"message\""));
        QVERIFY(hidden.contains("\"Result\""));

        // Without members to pick out, the plain mode returns this text unchanged, while the
        // sensitive mode must not show it.
        QCOMPARE(RequestLog::replyForLog("not json secret", false), QStringLiteral("not json secret"));
        QVERIFY(!RequestLog::replyForLog("not json secret", true).contains("secret"));
    }
};

// Nothing here creates a widget, so a QCoreApplication without a GUI is enough.
QTEST_GUILESS_MAIN(TestKReplyData)
#include "test_kreplydata.moc"

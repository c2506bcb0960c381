/*
 * Tries a source's link= or json= option against one day without downloading the file. Start
 * expands the day's URL and asks for the page. PageReceived follows redirects up to the pacing
 * limit, then looks for the link on the page. Every outcome ends in Finish, which emits Finished
 * with a URL and file name or with a problem. The _running flag gates each handler, so late
 * signals after an end are ignored.
 */
#include "core/download/PageTest.h"

#include "core/base/Clock.h"
#include "core/download/DayRequest.h"
#include "core/download/PageLink.h"
#include "core/download/Placeholders.h"
#include "core/download/RunPacing.h"
#include "core/http/ErrorUtilities.h"
#include "core/http/HTTPSocket.h"

PageTest::PageTest(QObject* parent) : QObject(parent), _client(new HTTPSocket(this))
{
    connect(_client, &HTTPSocket::PageReceived, this, &PageTest::PageReceived);
    connect(_client, &HTTPSocket::Error, this, &PageTest::Failed);
    // The size is checked as bytes arrive, so an oversized page is cut off at the first progress
    // report past the limit rather than read whole.
    connect(_client, &HTTPSocket::ReceiveProgress, this, [this](int bytes, int, const QByteArray&) {
        if (_running && bytes > PageLink::kMaxPageBytes) {
            _client->Disconnect();
            Finish(QString(), QString(),
                   QStringLiteral("the day's page is larger than %1 MiB").arg(PageLink::kMaxPageBytes / (1024 * 1024)));
        }
    });
}

PageTest::~PageTest() = default;

void PageTest::Start(const Source& source, const Date& day, const ProxySettings& proxy)
{
    // Cancel drops any request still in flight before the new test's state replaces the old one's.
    Cancel();
    _source = source;
    _day = day;
    _proxy = proxy;
    _url = ExpandPlaceholders(source.urlTemplate, day);
    _hops = 0;
    _running = true;
    if (!source.Options().FindsFileOnPage()) {
        // Said from the event loop, as every other end is.
        QMetaObject::invokeMethod(
            this, [this] { Finish(QString(), QString(), QStringLiteral("set link= or json= first")); },
            Qt::QueuedConnection);
        return;
    }
    Ask();
}

void PageTest::Cancel()
{
    _client->Disconnect();
    _running = false;
}

void PageTest::Ask()
{
    const SourceOptions& options = _source.Options();
    QString problem;
    // A cookie file that fails to load gives no cookies; `problem` is not reported by the test.
    const QList<CookieFile::Cookie> cookies =
        options.cookiesFile.isEmpty() ? QList<CookieFile::Cookie>()
                                      : LoadCookies(options.cookiesFile, problem).value_or(QList<CookieFile::Cookie>());
    DayRequest request;
    request.proxy = _proxy;
    request.referer = _source.referer;
    request.agent = options.agent;
    request.cookies = cookies;
    // Keep-alive is asked for only when the source uses HTTP/1.1.
    request.keepAlive = options.http == SourceOptions::HttpVersion::Http11;
    request.headerLines = options.headers;
    _client->Apply(request.Settings(_url, Clock::CurrentMoment()));
    _client->Get(_url);
}

void PageTest::PageReceived(const QString& /*url*/, int httpStatus, const InternetHeaders* headers,
                            const QByteArray& content)
{
    if (!_running) {
        return;
    }
    // Each redirect asks again through Ask with the same options; _hops stops a loop at
    // Pacing::kMaxRedirects, after which the redirect answer is judged like any other status.
    if (_source.Options().followRedirects && _hops < Pacing::kMaxRedirects) {
        const QByteArray location = headers ? headers->Value("Location") : QByteArray();
        if (const std::optional<QString> next = Pacing::RedirectTarget(httpStatus, location, _url)) {
            ++_hops;
            _url = *next;
            Ask();
            return;
        }
    }
    // Any status other than 200, including a redirect that is not followed, ends the test with the
    // status code and its text.
    if (httpStatus != 200) {
        Finish(QString(), QString(),
               QStringLiteral("the page %1 answered %2:%3")
                   .arg(_url)
                   .arg(httpStatus)
                   .arg(ErrorUtilities::GetHTTPStatus(httpStatus)));
        return;
    }
    const PageLink::Found found = PageLink::InSourcePage(content, _source.Options(), _day, _url);
    if (!found.Ok()) {
        Finish(QString(), QString(), found.problem);
        return;
    }
    // name= decides the name when it is given; otherwise the name comes from the found link's
    // path.
    QString name = DayFileName(_source, _day);
    if (name.isEmpty()) {
        name = PageLink::FileNameOfLink(found.url);
    }
    Finish(found.url, name, QString());
}

void PageTest::Failed(int code)
{
    if (_running) {
        Finish(QString(), QString(), QStringLiteral("the page could not be fetched (Error %1)").arg(code));
    }
}

void PageTest::Finish(const QString& url, const QString& fileName, const QString& problem)
{
    // The guard makes Finished fire at most once per Start, even when an error arrives after the
    // size limit has already ended the test.
    if (!_running) {
        return;
    }
    _running = false;
    _client->Disconnect();
    Q_EMIT Finished(url, fileName, problem);
}

#pragma once

#include "core/base/Date.h"
#include "core/download/Source.h"
#include "core/settings/ProxySettings.h"

#include <QObject>
#include <QString>

class HTTPSocket;
class InternetHeaders;

// Asks for one day's page of a source that finds its file there (link= or json=) and says what it
// found, saving nothing: for the Options dialog's Test button. The request goes as a run's would
// (referer, agent, cookies, header lines, redirects as the options say).
class PageTest : public QObject
{
    Q_OBJECT
public:
    explicit PageTest(QObject* parent = nullptr);
    ~PageTest() override;

    // Starts the test of `source` for `day`; a test still going is dropped.
    void Start(const Source& source, const Date& day, const ProxySettings& proxy = ProxySettings());
    void Cancel();
    bool IsRunning() const { return _running; }

Q_SIGNALS:
    // The address found, with the name the file would be saved under; or why none was found
    // (`url` empty). Raised once per Start, never from inside it.
    void Finished(const QString& url, const QString& fileName, const QString& problem);

private:
    void PageReceived(const QString& url, int httpStatus, const InternetHeaders* headers, const QByteArray& content);
    void Failed(int code);
    void Ask();
    void Finish(const QString& url, const QString& fileName, const QString& problem);

    HTTPSocket* _client;
    Source _source;
    Date _day;
    ProxySettings _proxy;
    QString _url;
    int _hops = 0;
    bool _running = false;
};

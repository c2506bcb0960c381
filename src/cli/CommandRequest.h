#pragma once

#include "cli/FetchCommand.h"
#include "core/fetch/FetchRequest.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>

// What a tessaly-fetch command line asks the core to fetch: one job for SOURCE, or one per source
// for --all, each with its days counted from its own "today" and its folder.
struct CommandRequest
{
    FetchRequest request;
    // One line when nothing can be fetched (exit status 64); empty when the request may run.
    QString usageError;
    // With --all: a source was left out (its options cannot be read), so the run's status is at
    // least a usage error.
    bool sourceLeftOut = false;

    // The request for `options` over `sources` at `now`. `say` takes each line for standard error
    // (options not known; sources of --all left out); `remembered` gives the folders the history
    // remembers, asked only for --all without -d.
    static CommandRequest Make(const FetchCommand::Options& options, const QList<Source>& sources, const QDateTime& now,
                               const std::function<void(const QString&)>& say,
                               const std::function<QHash<QString, QString>()>& remembered);
};

#pragma once

#include "core/base/Date.h"

#include <QString>

// The month's three-letter upper-case abbreviation ("JAN" .. "DEC"); empty for any other number.
QString GetMStr(int month);

// Turns a URL template with date placeholders (<YYYY>, <YY>, <Y>, <MMM>, <MM>, <M>, <DD>, <D>)
// into the URL of one day. Only year, month and day of `date` are used.
QString ExpandPlaceholders(const QString& tmpl, const Date& date);

// The name a download is saved under: the text after the last "/" of the URL (the whole URL when it
// has none), query and fragment included; empty when the URL ends in "/" or is empty.
QString FileNameFromURL(const QString& url);

#pragma once

#include <QString>

// Reason texts for the HTTP status codes the download log names.
namespace ErrorUtilities {

// The short reason text for `code`, or the empty string for a code the table lacks.
QString GetHTTPStatus(int code);

} // namespace ErrorUtilities

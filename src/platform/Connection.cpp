/*
 * Gives Connection and TlsConnection out-of-line destructors, each defaulted.
 */
#include "platform/Connection.h"

Connection::~Connection() = default;

TlsConnection::~TlsConnection() = default;

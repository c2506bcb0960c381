#!/usr/bin/env bash
# Makes the certificates that the TLS tests use, into this folder. Run it again only to replace
# them all (the authority's key is thrown away, so no certificate can be added to the set later).
#
#   authority.pem                     the tests' own authority, which the tests trust
#   server.pem / server.key           127.0.0.1, localhost and tessaly.test, signed by it
#   other-host.pem / other-host.key   elsewhere.test only, signed by it
#   expired.pem / expired.key         127.0.0.1, valid in 2001 only, signed by it
#   not-yet-valid.pem / .key          127.0.0.1, valid from 2200 on, signed by it
#   stranger.pem / stranger.key       127.0.0.1, signed by an authority nobody trusts
#   self-signed.pem / self-signed.key 127.0.0.1, signed by itself
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

authority() { # name, subject
    key "$work/$1.key"
    mkdir -p "$work/$1"
    : >"$work/$1/index.txt"
    echo 1000 >"$work/$1/serial"
    cat >"$work/$1.cnf" <<CNF
[ca]
default_ca = this
[this]
dir = $work/$1
database = \$dir/index.txt
serial = \$dir/serial
new_certs_dir = \$dir
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[anything]
commonName = supplied
[authority]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = \$ENV::NAMES
authorityKeyIdentifier = keyid
CNF
    openssl req -new -key "$work/$1.key" -subj "/CN=$2" -out "$work/$1.csr"
    NAMES=none openssl ca -batch -notext -selfsign -config "$work/$1.cnf" -keyfile "$work/$1.key" \
        -extensions authority -startdate 20200101000000Z -enddate 20991231235959Z \
        -in "$work/$1.csr" -out "$work/$1.pem" 2>/dev/null
}

leaf() { # authority, name, names, start, end
    key "$2.key"
    openssl req -new -key "$2.key" -subj "/CN=$2" -out "$work/$2.csr"
    NAMES="$3" openssl ca -batch -notext -config "$work/$1.cnf" -cert "$work/$1.pem" -keyfile "$work/$1.key" \
        -extensions leaf -startdate "$4" -enddate "$5" -in "$work/$2.csr" -out "$2.pem" 2>/dev/null
}

authority authority "Tessaly Test Authority"
authority stranger-authority "Unknown Test Authority"
cp "$work/authority.pem" authority.pem

local_names="IP:127.0.0.1,DNS:localhost,DNS:tessaly.test"
leaf authority server "$local_names" 20200101000000Z 20991231235959Z
leaf authority other-host "DNS:elsewhere.test" 20200101000000Z 20991231235959Z
leaf authority expired "$local_names" 20010101000000Z 20011231235959Z
leaf authority not-yet-valid "$local_names" 22000101000000Z 22991231235959Z
leaf stranger-authority stranger "$local_names" 20200101000000Z 20991231235959Z

key self-signed.key
openssl req -new -x509 -key self-signed.key -subj "/CN=self-signed" -days 36500 \
    -addext "subjectAltName=$local_names" -out self-signed.pem

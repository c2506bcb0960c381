#pragma once

#include <QString>

// The application's version record, set when the program is built.
struct VersionRecord
{
    int major = 0;
    int minor = 0;
    int revision = 0;
    // 0 development, 1 alpha, 2 beta, 3 final.
    int stage = 0;
    int nonRelease = 0;
};

// The record of this build.
VersionRecord AppVersionRecord();

// "major.minor.revision" and the stage: "1.2.0 (Dev. 7)", "1.2.0a (7)", "1.2.0b (7)", "1.2.0 (7)"
// for stages 0 to 3, and "1.2.0" alone for any other stage code.
QString VersionString(const VersionRecord& version);

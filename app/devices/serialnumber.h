// The maker's serial-number pattern and the production date it encodes.
// Used by the facade (restoring a lost serial number) and by device kinds
// that refuse upgrades for units made before a per-model date.
#pragma once

#include <QString>

struct SerialNumberInfo
{
    QString group1;          // two hexadecimal digits
    QString group2;          // two letters or digits
    QString productionDate;  // "YY-MM-DD", empty when the date is not valid
    QString group4;          // six letters or digits
    bool valid = false;      // exactly when productionDate is not empty
};

// Eighteen characters: two of any kind, then the four groups (capitals only).
SerialNumberInfo parseSerialNumber(const QString& serialNumber);
// Six hexadecimal digits (year, month and day bytes, each offset by 0x88) to
// "YY-MM-DD" in hexadecimal digits; empty when year (below 0x88), month or
// day is out of range.
QString decodeSerialDate(const QString& code);

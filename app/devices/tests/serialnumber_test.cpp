/*
 * Checks serial-number decoding. decodeSerialDate is run over a table of six-character codes,
 * where an empty expected date marks a code it must refuse. parseSerialNumber must split an
 * eighteen-character number into its groups or mark it invalid.
 */
#include "serialnumber.h"

#include <gtest/gtest.h>

TEST(SerialNumber, DecodesDateBytesOffsetBy0x88)
{
    struct Case
    {
        const char* code;
        const char* date;
    } cases[] = {
        {"AC9AA7", "24-12-1f"},
        {"AC8995", "24-01-0d"},
        {"AC8890", ""},  // month byte 136
        {"AC9BA7", ""},  // month byte 155
        {"AC8988", ""},  // day byte 136
        {"AC89B9", "24-01-31"},
        {"AC89BA", ""},  // day byte 186
        {"ac9aa7", "24-12-1f"},
        {"AC9AA", ""},
        {"AC9AA70", ""},
        {"+C9AA7", ""},
        {"", ""},
        // The year byte: 0x88 is year 00; below it there is no year.
        {"8889A0", "00-01-18"},
        {"FF89A0", "77-01-18"},
        {"8789A0", ""},
        {"0089A0", ""},
        {"8A8C93", "02-04-0b"},
    };
    // Each expected date is the three bytes less 0x88, printed in hex, so 8A8C93 gives 02-04-0b; a
    // failure prints the code that failed.
    for (const auto& c : cases)
        EXPECT_EQ(decodeSerialDate(QString::fromLatin1(c.code)), QString::fromLatin1(c.date)) << c.code;
}

TEST(SerialNumber, ParsesTheFourGroupsOfAnEighteenCharacterNumber)
{
    // Characters 2-3, 4-5, 6-11 and 12-17 make the four groups, and the third is given back
    // decoded as a date.
    const SerialNumberInfo info = parseSerialNumber(QStringLiteral("xy1FAB8A8C93QWERTY"));
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.group1, "1F");
    EXPECT_EQ(info.group2, "AB");
    EXPECT_EQ(info.productionDate, "02-04-0b");
    EXPECT_EQ(info.group4, "QWERTY");
}

TEST(SerialNumber, LowerCaseOrWrongLengthGivesAnEmptyInvalidRecord)
{
    // A lower-case letter in a group, a length of 17 or 19, or an empty text is refused with every
    // field empty; the lower-case leading pair is accepted.
    for (const char* sn :
         {"xy1FaB8A8C93QWERTY", "xy1FAB8A8C93QWERTy", "xy1FAB8A8C93QWERT", "xy1FAB8A8C93QWERTYZ", ""}) {
        const SerialNumberInfo info = parseSerialNumber(QString::fromLatin1(sn));
        EXPECT_FALSE(info.valid) << sn;
        EXPECT_TRUE(info.group1.isEmpty() && info.group2.isEmpty() && info.productionDate.isEmpty()
                    && info.group4.isEmpty())
            << sn;
    }
    // A year byte out of range: not valid either.
    EXPECT_FALSE(parseSerialNumber(QStringLiteral("xy1FAB1289A0QWERTY")).valid);
    // Matching pattern, impossible date: groups kept, not valid.
    const SerialNumberInfo bad = parseSerialNumber(QStringLiteral("xy1FABAC8890QWERTY"));
    EXPECT_FALSE(bad.valid);
    EXPECT_EQ(bad.group1, "1F");
}

#pragma once

#include <QStringList>

// Everything QAbstractItemModelTester reported since the last call.
QStringList takeModelTestComplaints();

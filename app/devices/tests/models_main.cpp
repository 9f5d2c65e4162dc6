// One application object for the list-model tests; QAbstractItemModelTester
// complaints (category qt.modeltest) are collected so a test can fail on them.
#include "modeltestlog.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>

namespace {
QMutex g_lock;
QStringList g_complaints;
QtMessageHandler g_previous = nullptr;

void handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (ctx.category && QByteArray(ctx.category).startsWith("qt.modeltest") && type >= QtWarningMsg) {
        QMutexLocker locker(&g_lock);
        g_complaints.append(msg);
    }
    if (g_previous)
        g_previous(type, ctx, msg);
}
}  // namespace

QStringList takeModelTestComplaints()
{
    QMutexLocker locker(&g_lock);
    QStringList out;
    out.swap(g_complaints);
    return out;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    g_previous = qInstallMessageHandler(handler);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

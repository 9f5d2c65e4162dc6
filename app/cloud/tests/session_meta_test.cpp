// The QML pages reach SessionManager by name through its meta-object; its
// signals and slots keep their names, argument lists and order.
#include <QMetaMethod>

#include <gtest/gtest.h>

#include "cloud/sessionmanager.h"

namespace {

// Lists the public methods of one kind, signals or slots, that SessionManager's meta-object
// exposes, as normalized signatures in meta-object index order.
QStringList methods(QMetaMethod::MethodType type)
{
    QStringList out;
    const QMetaObject& mo = SessionManager::staticMetaObject;
    // Starting at methodOffset() skips every method inherited from the base classes, so only what
    // SessionManager itself declares is compared.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        // Non-public methods are left out, so making one of these slots protected or private
        // removes it from the list and fails the test; methodSignature() gives the normalized
        // form, such as "response(QString,QString)" with no const or references.
        if (m.methodType() == type && m.access() == QMetaMethod::Public)
            out << QString::fromLatin1(m.methodSignature());
    }
    return out;
}

TEST(SessionMeta, SignalsInDeclarationOrder)
{
    // A form that takes one argument fewer, such as downLoadFirmStart with two QStrings after the
    // one with three, is a separate entry and must stay in this place.
    const QStringList expected = {
        "textMessageReceived(QString)",
        "connected()",
        "disconnected()",
        "response(QString,QString)",
        "getSeedRep(QString)",
        "getTeamListRep(QString)",
        "getProjListRep(QString)",
        "createRoomRep(QString)",
        "getRoomIdRep(QString)",
        "getFirmVersionRep(QString)",
        "getFirmVersionStrApiRep(QString,QString)",
        "loginRep(QString)",
        "removeRoomRep(QString)",
        "unbindingRep(QString)",
        "changeLogRep(QString)",
        "downLoadFirmStart(QString,QString,QString)",
        "downLoadFirmStart(QString,QString)",
        "fwDownloadSpeedTestDone(QString,QString,QString,QString)",
        "generalSpeedTestDone(QString,QString)",
        "downLoadFirmFinish(QString,QString)",
        "loginCodeRep(int,QString)",
        "loginWithCodeRep(int,QString)",
        "loginCheckRep(int,QString)",
        "serviceRefused(QString,QString,QString)",
    };
    // QStringList equality checks count and order together, so renaming, reordering, adding or
    // removing any public signal fails here.
    EXPECT_EQ(methods(QMetaMethod::Signal), expected);
}

TEST(SessionMeta, SlotsInDeclarationOrder)
{
    const QStringList expected = {
        "sendMessage(QString)",
        "httpLoginStart(QString,QString)",
        "httpLoginFinal(QString)",
        "httpGetTeamList()",
        "httpGetSeed()",
        "httpGetProjList(QString,QString)",
        "httpCreateRoom(QString,QString,int)",
        "httpGetRoomId(QString)",
        "httpDisconnectRoom()",
        "reconnect(QString)",
        "reconnect()",
        "httpUnbinding(QString)",
        "httpGetChangeLog()",
        "httpSendLoginCode(QString,int)",
        "httpLoginWithCode(QString,QString)",
        "httpLoginCheck(QString)",
        "init()",
        "getCurrentRoomID()",
        "httpGetSoftVersion(QString,QString,QString,bool,bool)",
        "httpGetSoftVersion(QString,QString,QString,bool)",
        "httpGetSoftVersionStrApi(QString,QVariantMap)",
        "httpGetSoftVersionStrApi(QString)",
        "downLoadFirm(QString,QString,QString)",
        "downLoadFirmFastestUrl(QString,QString,QString,QString)",
        "fwDownloadSpeedTest(QString,QString,QString)",
        "generalNetworkSpeedTest(QString)",
        "onDownLoadFirmFinish(QString,QString)",
        "onConnected()",
        "onHttpLogin(QString)",
        "onDisconnected()",
        "httpRequest(QByteArray,QByteArray)",
        "httpRequest(QByteArray)",
        "onHttpResponse(QNetworkReply*)",
        "onWebSocketError(QAbstractSocket::SocketError)",
    };
    // Private slots are not checked, so only public ones need to keep their names and places in
    // this list.
    EXPECT_EQ(methods(QMetaMethod::Slot), expected);
}

}  // namespace

#include "cloud/messagehandler.h"
#include "routes.h"

#include "abstractdevice.h"
#include "cloud/messagebuilder.h"
#include "cloud/refusallog.h"
#include "cloud/sessionmanager.h"
#include "devicemanager.h"
#include "logtext.h"
#include "outsidejsonlog.h"

#include <QDebug>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <stdexcept>

using json = nlohmann::json;

namespace {

QString text(const json& j)
{
    return QString::fromStdString(j.get<std::string>());
}

// A member that must be text; a missing member or another type throws.
QString textParam(const json& cmd, const char* name)
{
    const json& v = cmd.at("Param").at(name);
    if (!v.is_string())
        throw std::invalid_argument(std::string("\"") + name + "\" is not a text");
    return text(v);
}

// A member that must be a whole number (true, 1.5 or "3" are not).
long long integerParam(const json& cmd, const char* name)
{
    const json& v = cmd.at("Param").at(name);
    if (!v.is_number_integer())
        throw std::invalid_argument(std::string("\"") + name + "\" is not an integer");
    return v.get<long long>();
}

constexpr int kRefusedCode = 1;

json memberOrNull(const json& cmd, const char* name)
{
    const auto it = cmd.find(name);
    return it == cmd.end() ? json() : *it;
}

// What a room message may hold: a method name well beyond the longest one
// handled; "Class" and "Seq" as the room service sends them (a word, a
// number); a serial number as long as a USB string descriptor can make it
// in UTF-8; a package address signed for a content network.
constexpr int kMethodBytes = 64;
constexpr int kClassBytes = 256;
constexpr int kSeqBytes = 64;
constexpr int kSerialBytes = 384;
constexpr int kMd5Bytes = 32;
constexpr int kUrlBytes = 8192;

}  // namespace

const std::vector<MessageHandler::FieldBound>& MessageHandler::fieldBounds()
{
    static const std::vector<FieldBound> bounds = {
        {nullptr, "Method", false, false, kMethodBytes},
        {"Reboot", "Class", false, true, kClassBytes},
        {"Reboot", "Seq", false, true, kSeqBytes},
        {"Reboot", "SerialNumber", true, false, kSerialBytes},
        {"KeepAlive", "Class", false, true, kClassBytes},
        {"KeepAlive", "Seq", false, true, kSeqBytes},
        {"CloudUpgrade", "Class", false, true, kClassBytes},
        {"CloudUpgrade", "Seq", false, true, kSeqBytes},
        {"CloudUpgrade", "Md5", true, false, kMd5Bytes},
        {"CloudUpgrade", "Url", true, false, kUrlBytes},
        {"CloudUpgrade", "SerialNumber", true, false, kSerialBytes},
        {"CloudProgress", "Seq", false, true, kSeqBytes},
        {"CloudProgress", "SerialNumber", true, false, kSerialBytes},
        {"CloudProgress", "Url", true, false, kUrlBytes},
    };
    return bounds;
}

QString MessageHandler::fieldProblem(const json& cmd, const FieldBound& field)
{
    if (!cmd.is_object())
        return QString();
    const json* holder = &cmd;
    if (field.inParam) {
        const auto param = cmd.find("Param");
        if (param == cmd.end() || !param->is_object())
            return QString();
        holder = &*param;
    }
    const auto it = holder->find(field.name);
    if (it == holder->end())
        return QString();
    std::size_t size = 0;
    if (field.copied)
        size = it->dump(-1, ' ', false, json::error_handler_t::replace).size();
    else if (it->is_string())
        size = it->get_ref<const std::string&>().size();
    if (size <= std::size_t(field.maxBytes))
        return QString();
    return QStringLiteral("\"%1\" is %2 bytes long, more than %3")
        .arg(QLatin1String(field.name))
        .arg(qulonglong(size))
        .arg(field.maxBytes);
}

MessageHandler::MessageHandler(QObject* parent)
    : QObject(parent), m_refusalLog(new RefusalLog(QStringLiteral("MessageHandler"), this))
{
    m_actions.insert(QStringLiteral("Reboot"), &MessageHandler::onReboot);
    m_actions.insert(QStringLiteral("KeepAlive"), &MessageHandler::onKeepAlive);
    m_actions.insert(QStringLiteral("CloudUpgrade"), &MessageHandler::onCloudUpgrade);
    m_actions.insert(QStringLiteral("CloudProgress"), &MessageHandler::onCloudProgress);
    m_responses.insert(QStringLiteral("Reboot"), &MessageHandler::replyOrder);
    m_responses.insert(QStringLiteral("KeepAlive"), &MessageHandler::replySuccess);
    m_responses.insert(QStringLiteral("CloudUpgrade"), &MessageHandler::replyOrder);
    m_responses.insert(QStringLiteral("CloudProgress"), &MessageHandler::replyCloudProgress);
}

MessageHandler::~MessageHandler() = default;

void MessageHandler::setSessionManager(SessionManager* session)
{
    if (!session) {
        m_send = nullptr;
        return;
    }
    QPointer<SessionManager> guarded(session);
    m_send = [guarded](const QString& msg) {
        if (guarded)
            guarded->sendMessage(msg);
    };
}

void MessageHandler::setSendFunction(std::function<void(const QString&)> send)
{
    m_send = std::move(send);
}

void MessageHandler::setRefusalLogPeriod(int ms)
{
    m_refusalLog->setPeriod(ms);
}

// The refusal of the command being handled, for m_refusal. The line names
// the peer's values (its serial number); the reason may quote them.
void MessageHandler::logRefusal(const QString& kind, const QString& line)
{
    m_refusalLog->refused(kind, m_refusal, line + QStringLiteral(" refused: ") + vyrnos::outsideValue(m_refusal, 1024));
}

void MessageHandler::send(const QString& text)
{
    if (m_send)
        m_send(text);
}

QString MessageHandler::upgradeOrderProblem(const QString& url, const QString& md5, long long dst)
{
    // The package is fetched by the verified download and flashed only when
    // its MD5 matches; a local path or another scheme would let the room
    // service flash any file of this computer.
    // The device downloads only sources spelled "http..." (case-sensitive)
    // and takes anything else for a local file, so the spelling is checked
    // as well as the parsed address.
    const QUrl u(url, QUrl::StrictMode);
    const bool webSpelling = url.startsWith(QLatin1String("http://")) || url.startsWith(QLatin1String("https://"));
    if (!webSpelling || !u.isValid() || u.host().isEmpty())
        return QStringLiteral("the package address is not an http(s) address");
    static const QRegularExpression hex32(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    if (!hex32.match(md5).hasMatch())
        return QStringLiteral("the MD5 is not 32 hexadecimal digits");
    if (dst < 0 || dst > 0xFFFF)
        return QStringLiteral("the destination %1 does not fit 16 bits").arg(dst);
    return QString();
}

void MessageHandler::webSocketMessage(QString rep)
{
    // Whole messages stay out of the log: they may carry signed addresses.
    const QByteArray utf8 = rep.toUtf8();
    if (!vyrnos::acceptOutsideJson(utf8, "the room link"))
        return;
    // What an earlier command left unanswered (it failed) says nothing of this one.
    m_refusal.clear();
    m_queuedOnly = false;
    try {
        const json cmd = json::parse(utf8.constData(), utf8.constData() + utf8.size());
        const json& methodValue = cmd.at("Method");
        if (!methodValue.is_string())
            throw std::invalid_argument("\"Method\" is not a text");
        // Every member read is held to its bound before anything is done
        // with it: nothing beyond is kept, queued or copied back.
        const std::string& name = methodValue.get_ref<const std::string&>();
        for (const FieldBound& field : fieldBounds()) {
            if (field.method && name != field.method)
                continue;
            m_refusal = fieldProblem(cmd, field);
            if (m_refusal.isEmpty())
                continue;
            const QString kind = QStringLiteral("a ") + vyrnos::outsideValue(QString::fromStdString(name))
                + QStringLiteral(" message");
            logRefusal(kind, QStringLiteral("MessageHandler: ") + kind);
            replyRefused(cmd);
            return;
        }
        const QString method = text(methodValue);
        if (const Handler action = m_actions.value(method))
            (this->*action)(cmd);
        else
            qDebug().noquote() << "MessageHandler::webSocketMessage"
                               << "\"Method\": \"" + vyrnos::outsideValue(method) + "\" does not match a handler funtion";
        if (const Handler response = m_responses.value(method))
            (this->*response)(cmd);
    } catch (const std::exception& e) {
        qDebug().noquote() << "MessageHandler::webSocketMessage" << vyrnos::outsideValue(std::string(e.what()));
    }
}

void MessageHandler::onReboot(const json& cmd)
{
    const QString sn = textParam(cmd, "SerialNumber");
    // The answer says what became of the order: a reboot that reached no
    // device, or that the device did not take, is refused, not done.
    m_refusal = m_reboot ? m_reboot(sn) : QStringLiteral("reboots are not carried out here");
    if (!m_refusal.isEmpty())
        logRefusal(QStringLiteral("reboot"), QStringLiteral("MessageHandler: reboot of ") + vyrnos::outsideValue(sn));
}

void MessageHandler::onKeepAlive(const json&) {}

void MessageHandler::onCloudUpgrade(const json& cmd)
{
    const QString md5 = textParam(cmd, "Md5");
    const QString url = textParam(cmd, "Url");
    const long long dst = integerParam(cmd, "Destination");
    const QString sn = textParam(cmd, "SerialNumber");
    // A refused order is answered with its reason (replyOrder), never
    // dropped: the room service would wait for it.
    m_refusal = upgradeOrderProblem(url, md5, dst);
    // The verified download fetches plain http only from this computer:
    // such an order could never run, so it is refused now, not
    // acknowledged and failed later.
    if (m_refusal.isEmpty()) {
        const QString why = routes::fetchUrlProblem(QUrl(url, QUrl::StrictMode));
        if (!why.isEmpty())
            m_refusal = QStringLiteral("the package address cannot be fetched: ") + why;
    }
    // Destination 0 names no unit: never queued (it would flash what the
    // last upgrade addressed).
    if (m_refusal.isEmpty() && dst == 0)
        m_refusal = QStringLiteral("the destination names no unit");
    if (m_refusal.isEmpty() && m_orderCheck)
        m_refusal = m_orderCheck(sn, int(dst), url, md5);
    if (!m_refusal.isEmpty()) {
        // The address itself stays out of the log: it may carry an access key.
        logRefusal(QStringLiteral("remote upgrade"),
                   QStringLiteral("MessageHandler: remote upgrade for ") + vyrnos::outsideValue(sn));
        return;
    }
    // Taken: it starts after the settle delay when its device is here and
    // online; otherwise it waits, and is answered as queued, not as done.
    AbstractDevice* dev = m_devices ? m_devices->getDeviceBySerialNumber(sn) : nullptr;
    m_queuedOnly = m_devices && (!dev || dev->getState() != AbstractDevice::Online);
    emit sigDeviceUpdate(sn, int(dst), url, md5);
}

void MessageHandler::onCloudProgress(const json&) {}

void MessageHandler::replySuccess(const json& cmd)
{
    const json ack = {{"code", 0},
                      {"data",
                       {{"Class", memberOrNull(cmd, "Class")},
                        {"Method", memberOrNull(cmd, "Method")},
                        {"Param", {{"Result", true}}},
                        {"Seq", memberOrNull(cmd, "Seq")}}},
                      {"msg", "success"}};
    send(QString::fromStdString(ack.dump(-1, ' ', false, json::error_handler_t::strict)));
}

void MessageHandler::replyOrder(const json& cmd)
{
    if (m_refusal.isEmpty() && m_queuedOnly) {
        m_queuedOnly = false;
        const json answer = {{"code", 0},
                             {"data",
                              {{"Class", memberOrNull(cmd, "Class")},
                               {"Method", memberOrNull(cmd, "Method")},
                               {"Param", {{"Result", true}, {"State", "queued"}}},
                               {"Seq", memberOrNull(cmd, "Seq")}}},
                             {"msg", "queued"}};
        send(QString::fromStdString(answer.dump(-1, ' ', false, json::error_handler_t::strict)));
        return;
    }
    if (m_refusal.isEmpty()) {
        replySuccess(cmd);
        return;
    }
    replyRefused(cmd);
}

void MessageHandler::replyRefused(const json& cmd)
{
    // What is copied back is held to the bounds of every message: a member
    // beyond them goes back as null.
    const auto echo = [&cmd](const char* name, bool copied, int maxBytes) {
        const FieldBound field{nullptr, name, false, copied, maxBytes};
        return fieldProblem(cmd, field).isEmpty() ? memberOrNull(cmd, name) : json();
    };
    // A non-zero code: a room service that reads only "code" must not take
    // the refusal for a success.
    const json answer = {{"code", kRefusedCode},
                         {"data",
                          {{"Class", echo("Class", true, kClassBytes)},
                           {"Method", echo("Method", false, kMethodBytes)},
                           {"Param", {{"Reason", m_refusal.toStdString()}, {"Result", false}}},
                           {"Seq", echo("Seq", true, kSeqBytes)}}},
                         {"msg", "refused"}};
    m_refusal.clear();
    send(QString::fromStdString(answer.dump(-1, ' ', false, json::error_handler_t::strict)));
}

void MessageHandler::replyCloudProgress(const json& cmd)
{
    if (!m_devices || !m_builder)
        return;
    AbstractDevice* dev = m_devices->getDeviceBySerialNumber(textParam(cmd, "SerialNumber"));
    if (!dev)
        return;
    const json& seq = cmd.at("Seq");
    if (!seq.is_number_integer())
        throw std::invalid_argument("\"Seq\" is not an integer");
    // The room service's own Seq goes back as it came.
    const long long seqValue
        = seq.is_number_unsigned() ? static_cast<long long>(seq.get<unsigned long long>()) : seq.get<long long>();
    if (m_progress) {
        // The question may name the order: its destination and package.
        // Only "SerialNumber" and "Seq" are required; a mistyped or null
        // optional member is left out, and the plain question is answered.
        const json& param = cmd.at("Param");
        int dst = -1;
        const auto d = param.find("Destination");
        if (d != param.end() && d->is_number_integer()) {
            // Outside 16 bits it names no order (rather than any).
            const bool fits = d->is_number_unsigned() ? d->get<unsigned long long>() <= 0xFFFF
                                                      : d->get<long long>() >= 0 && d->get<long long>() <= 0xFFFF;
            dst = fits ? d->get<int>() : 0x10000;
        }
        const auto u = param.find("Url");
        const QString url = u != param.end() && u->is_string() ? text(*u) : QString();
        const Progress p = m_progress(dev->getSerialNumber(), dst, url);
        send(m_builder->buildCloudProgress(dev->getSerialNumber(), p.schedule, seqValue, p.state, p.reason));
        return;
    }
    send(m_builder->buildCloudProgress(dev->getSerialNumber(), dev->getUpdateProgress(), seqValue));
}

// Figures of the log handler's work on the thread that logs:
//   log.handler_typical_ns: the line of a typical message (a device's event
//     with a few values) as the handler makes it (vyrnos::logLine: masked,
//     escaped, cut).
//   log.handler_typical_ratio: the same against copying the message's text.
//   log.handler_config_us, log.handler_config_ratio: the same for the line
//     that logs a device's 24 KB configuration, as the program logs it (the
//     configuration masked as JSON first, by the caller).
//   log.config_mask_us: that masking of the configuration as JSON
//     (vyrnos::maskConfigJsonSecrets), the caller's part.
//   log.mask_nested_140k_ms: the masker (vyrnos::redactSecrets) on a line of
//     140 K characters of objects nested in each other's "value", each
//     naming a secret: no structure may be read again per level.
//   log.mask_unclosed_64k_ms: the same on 64 K characters of ',"val":('
//     never closed, in an object that names a secret.
//   log.mask_long_flat_ms: the same on a line of 1 M characters of pairs
//     that name no secret, the value that names one at its end.
//   log.mask_config_960k_ms: vyrnos::maskConfigJsonSecrets on 960 KB of
//     JSON whose texts hold such lines.
// Each time is the least of many runs (the machine's noise only adds), and
// each ratio compares least with least.
#include "figures.h"

#include "logging.h"
#include "secrets.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QString>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

namespace {

// Least time of one call (ns) over `rounds` rounds of `calls` calls each.
double leastNs(const std::function<void()>& f, int rounds, int calls)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < calls; ++i)
            f();
        best = std::min(best, double(t.nsecsElapsed()) / calls);
    }
    return best;
}

// A camera's configuration as its units report it, about 24 KB of compact
// JSON: settings of each unit, presets, network and accounts (two secrets).
QString configuration()
{
    nlohmann::ordered_json c;
    c["model"] = "ZQ67";
    c["serial"] = "OV24A4AC0777";
    c["network"] = {{"dhcp", true},       {"ip", "192.168.10.23"}, {"mask", "255.255.255.0"},
                    {"gateway", "192.168.10.1"}, {"dns", {"192.168.10.1", "9.9.9.9"}},
                    {"wifi", {{"ssid", "Meeting-Room-4"}, {"password", "c0nf-r00m-secret"}, {"channel", 36}}}};
    c["accounts"] = {{{"name", "admin"}, {"pass", "adm1n-secret-pw"}, {"level", 3}}};
    for (int u = 0; u < 20; ++u) {
        nlohmann::ordered_json unit;
        unit["id"] = u;
        unit["name"] = "Unit " + std::to_string(u);
        unit["firmware"] = "2.4." + std::to_string(u);
        for (const char* k : {"brightness", "contrast", "saturation", "sharpness", "hue", "gamma", "white_balance",
                              "exposure", "gain", "zoom", "pan", "tilt", "focus", "backlight", "noise_reduction"})
            unit["video"][k] = {{"value", 50 + u}, {"min", 0}, {"max", 100}, {"auto", u % 2 == 0}};
        for (int p = 0; p < 4; ++p)
            unit["presets"].push_back({{"index", p}, {"label", "Preset " + std::to_string(p)},
                                       {"pan", p * 10}, {"tilt", -p * 5}, {"zoom", 1.5 * p}});
        unit["audio"] = {{"volume", 70}, {"mute", false}, {"eq", "speech"}, {"aec", true}, {"agc", true}};
        c["units"].push_back(unit);
    }
    return QString::fromStdString(c.dump());
}

// A line of `chars` characters: objects nested in each other's "value",
// each naming a secret.
QString nestedLine(int chars)
{
    const QString level = QStringLiteral(R"({"name":"key","value":)");
    QString line;
    line.reserve(chars + 16);
    while (line.size() + level.size() < chars)
        line += level;
    return line + QStringLiteral(R"("leaf")");
}

// `chars` characters of ',"val":(' never closed, in an object that names a secret.
QString unclosedLine(int chars)
{
    QString line = QStringLiteral(R"({"name":"password")");
    while (line.size() < chars)
        line += QStringLiteral(R"(,"val":()");
    return line;
}

// About `chars` characters of pairs that name no secret, then one that does.
QString flatLine(int chars)
{
    QString line = QStringLiteral("{");
    for (int i = 0; line.size() < chars; ++i)
        line += QStringLiteral(R"("k%1":"v",)").arg(i);
    return line + QStringLiteral(R"("value":"hunter2secret","name":"token"})");
}

// About `bytes` of JSON: objects whose texts hold nested and unclosed lines.
QString hostileJson(int bytes)
{
    nlohmann::ordered_json doc = nlohmann::ordered_json::array();
    std::size_t size = 0;
    for (int i = 0; size < std::size_t(bytes); ++i) {
        const std::string note = (i % 2 ? nestedLine(16000) : unclosedLine(16000)).toStdString();
        doc.push_back({{"id", i}, {"note", note}, {"name", "password"}});
        size += note.size() + 64;
    }
    return QString::fromStdString(doc.dump());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool text = !QCoreApplication::arguments().contains(QStringLiteral("--benchmark_format=json"));

    const QString typical = QStringLiteral(
        "VideoDevice::onDeviceInfo ZQ67 sn: OV24A4AC0777 firmware: 2.4.11 state: 1 units: 3 path: /dev/hidraw4");
    const QString config = configuration();
    const QString masked = vyrnos::maskConfigJsonSecrets(config);
    const QString configLine = QStringLiteral("VideoDevice::onGetConfigJson ZQ67 src: 2  data: ") + masked;
    std::fprintf(stderr, "configuration: %d characters\n", int(config.size()));

    QString sink;
    const auto copyOf = [&](const QString& s) {
        return [&] { sink = QString(s.constData(), s.size()); };
    };
    const auto lineOf = [&](const QString& s) {
        return [&] { sink = vyrnos::logLine(s); };
    };
    // --only=typical or --only=config runs that line alone, 1,000 times
    // (for an instruction count under callgrind).
    const QStringList args = QCoreApplication::arguments();
    for (const QString& only : {QStringLiteral("typical"), QStringLiteral("config")}) {
        if (args.contains("--only=" + only)) {
            for (int i = 0; i < 1000; ++i)
                lineOf(only == "typical" ? typical : configLine)();
            return 0;
        }
    }
    const double copyTypical = leastNs(copyOf(typical), 30, 2000);
    const double lineTypical = leastNs(lineOf(typical), 30, 2000);
    const double copyConfig = leastNs(copyOf(configLine), 30, 200);
    const double lineConfig = leastNs(lineOf(configLine), 30, 20);
    const double maskConfig = leastNs([&] { sink = vyrnos::maskConfigJsonSecrets(config); }, 20, 5);
    const QString nested = nestedLine(140000);
    const QString unclosed = unclosedLine(64 * 1024);
    const QString flat = flatLine(1024 * 1024);
    const QString hostile = hostileJson(960 * 1024);
    const double maskNested = leastNs([&] { sink = vyrnos::redactSecrets(nested); }, 5, 1);
    const double maskUnclosed = leastNs([&] { sink = vyrnos::redactSecrets(unclosed); }, 5, 1);
    const double maskFlat = leastNs([&] { sink = vyrnos::redactSecrets(flat); }, 5, 1);
    const double maskHostile = leastNs([&] { sink = vyrnos::maskConfigJsonSecrets(hostile); }, 5, 1);

    bench::Figures figures{
        {"log.handler_typical_ns", lineTypical},
        {"log.handler_typical_ratio", lineTypical / copyTypical},
        {"log.handler_config_us", lineConfig / 1e3},
        {"log.handler_config_ratio", lineConfig / copyConfig},
        {"log.config_mask_us", maskConfig / 1e3},
        {"log.mask_nested_140k_ms", maskNested / 1e6},
        {"log.mask_unclosed_64k_ms", maskUnclosed / 1e6},
        {"log.mask_long_flat_ms", maskFlat / 1e6},
        {"log.mask_config_960k_ms", maskHostile / 1e6},
    };
    bench::printFigures(figures, text, 2);
    return 0;
}

#!/usr/bin/env python3
"""Writes FakeDevice's recording overrides of every AbstractDevice operation.

Reads the device base header and, for each virtual slot whose argument and
result types QML can pass, writes an override that records the call with
its arguments (and answers a scripted reply). Slots that FakeDevice keeps by
hand (identity, state, configuration cells) and slots with argument types
QML cannot pass are left out. Run by the build: a new operation in the base
class is recorded without touching the tests.
"""
import re
import sys

HANDWRITTEN = {
    "getState", "setState", "getCount", "setCount", "getMuteState", "setMuteState", "getUpdateState",
    "setUpdateState", "getUpdateProgress", "setUpdateProgress", "getProduct", "getProductName",
    "getDeviceType", "getSerialNumber", "getSerialNumberUsb", "getCurrentVersion", "getLatestVersion",
    "getUniqueId", "getImagePath", "getDeviceModel", "getConfig", "getCascades", "getCascade",
    "getIndexId", "getPath", "getDeviceConf", "getConfigs",
}
ARG_TYPES = {"int", "uint", "ushort", "float", "double", "bool", "QString", "QVariant", "qulonglong",
             "const char*"}
RESULTS = {"int": "toInt()", "float": "toFloat()", "double": "toDouble()", "bool": "toBool()",
           "QString": "toString()", "QVariant": "", "void": None}


def split_args(text):
    args, depth, cur = [], 0, ""
    for ch in text:
        if ch in "(<":
            depth += 1
        elif ch in ")>":
            depth -= 1
        if ch == "," and depth == 0:
            args.append(cur)
            cur = ""
        else:
            cur += ch
    if cur.strip():
        args.append(cur)
    return [a.split("=")[0].strip() for a in args]


def parse(header):
    text = open(header).read()
    start = text.index("public slots:")
    end = text.index("signals:", start)
    body = text[start:end]
    out = []
    for m in re.finditer(r"virtual\s+([\w:]+\s*\*?)\s+(\w+)\s*\(", body):
        ret, name = m.group(1).replace(" ", ""), m.group(2)
        i, depth = m.end(), 1
        while depth:
            depth += {"(": 1, ")": -1}.get(body[i], 0)
            i += 1
        args = split_args(body[m.end():i - 1])
        out.append((ret, name, args))
    return out


def main(header, output):
    lines = ["// Generated from abstractdevice.h by gen_fakedevice.py.", ""]
    for ret, name, args in parse(header):
        if name in HANDWRITTEN or ret not in RESULTS:
            continue
        params, values, ok = [], [], True
        for n, a in enumerate(args):
            m = re.match(r"(const\s+char\s*\*|[\w:]+)\s*(\w+)?$", a)
            if not m:
                ok = False
                break
            t = re.sub(r"\s+", "", m.group(1)).replace("constchar*", "const char*")
            if t not in ARG_TYPES:
                ok = False
                break
            pname = "a%d" % n
            params.append("%s %s" % (t, pname))
            values.append("QVariant(QString::fromUtf8(%s))" % pname if t == "const char*" else
                          "QVariant::fromValue(%s)" % pname)
        if not ok:
            continue
        call = 'record(QStringLiteral("%s"), QVariantList{%s})' % (name, ", ".join(values))
        conv = RESULTS[ret]
        if conv is None:
            stmt = "%s;" % call
        elif conv == "":
            stmt = "return %s;" % call
        else:
            stmt = "return %s.%s;" % (call, conv)
        lines.append("    %s %s(%s) override { %s }" % (ret, name, ", ".join(params), stmt))
    open(output, "w").write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
